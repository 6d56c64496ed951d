#!/usr/bin/env bash
# Our median cut to 256 colours against ImageMagick's `convert -colors 256` and
# netpbm's `pnmquant 256`, whole process against whole process, on three
# photographs of about 107k, 354k and 967k distinct colours (made afresh by
# make-bench-images.sh). Prints, per picture: the distinct colours, the median
# time of our tool, of convert and of pnmquant over REPS runs (5 by default),
# taken in turn and pinned to one core (CORE, 2 by default), our time over
# convert's, and the PSNR of our result and of pnmquant's against the original
# with the difference.
#
#   bench/median_cut_vs_imagemagick.sh [BUILD_DIR [BEFORE_TOOL]]
#
# BUILD_DIR holds bench/bench_quantize (default: build/ beside this folder);
# BEFORE_TOOL, another build of the same tool, adds a column for it.
# Everything written goes to a private temporary folder, removed on exit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
tool=$build/bench/bench_quantize
before=${2:-}
reps=${REPS:-5}
core=${CORE:-2}
for program in "$tool" ${before:+"$before"}; do
    [[ -x $program ]] || { echo "no $program (build the bench_quantize target)" >&2; exit 2; }
done
for program in convert identify pnmquant taskset; do
    command -v "$program" >/dev/null || { echo "$program is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/median-cut-vs.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

# Seconds one command takes, pinned to the core.
seconds() {
    local start end
    start=$(date +%s%N)
    taskset -c "$core" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$here/make-bench-images.sh" "$work" many-colours >/dev/null

header="colours   our s"
[[ -n $before ]] && header+="  before s"
header+="    IM s  ours/IM  pnmquant s  our PSNR  pnmquant PSNR   diff"
[[ -n $before ]] && header+="  before PSNR"
echo "$header"
for size in 408x306 816x612 1688x1266; do
    picture=$work/many-$size.ppm
    ours=() theirs=() olds=() netpbm=()
    for ((i = 0; i < reps; ++i)); do
        ours+=("$(seconds "$tool" "$picture" "$work/ours.ppm")")
        [[ -n $before ]] && olds+=("$(seconds "$before" "$picture" "$work/before.ppm")")
        theirs+=("$(seconds convert "$picture" -colors 256 "$work/im.ppm")")
        netpbm+=("$(seconds sh -c 'pnmquant 256 "$1" >"$2"' _ "$picture" "$work/pnmquant.ppm")")
    done
    our_s=$(median "${ours[@]}")
    im_s=$(median "${theirs[@]}")
    our_psnr=$("$tool" --psnr "$picture" "$work/ours.ppm")
    pnm_psnr=$("$tool" --psnr "$picture" "$work/pnmquant.ppm")
    line=$(printf '%7s  %6s' "$("$tool" --count "$picture")" "$our_s")
    [[ -n $before ]] && line+=$(printf '  %8s' "$(median "${olds[@]}")")
    line+=$(awk -v o="$our_s" -v m="$im_s" -v n="$(median "${netpbm[@]}")" -v p="$our_psnr" -v q="$pnm_psnr" \
        'BEGIN { printf "  %6s  %7.2f  %10s  %8.2f  %13.2f  %+5.2f", m, o / m, n, p, q, p - q }')
    [[ -n $before ]] && line+=$(printf '  %11s' "$("$tool" --psnr "$picture" "$work/before.ppm")")
    echo "$line"
done
