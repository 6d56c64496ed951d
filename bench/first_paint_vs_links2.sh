#!/usr/bin/env bash
# First paint of a large page, Varlin beside links2 -g, in one run.
#
#   bench/first_paint_vs_links2.sh [RUNS]        (RUNS: 5 unless given)
#
# Makes the page with gen_big_html.py of the shared benchmark folder beside the
# tree (../shared/bench, else /work/shared/bench; PAGE_MB megabytes, 5.5
# unless set) in a private temporary folder and serves it with python3's
# http.server on 127.0.0.1 and a free port: both browsers fetch it over HTTP
# from the same server. Each browser runs under an Xvfb of its own
# (-screen 0 1024x768x24, a white root) with a private HOME, and the runs are
# interleaved:
#   - Varlin (CCI GET): Varlin is started on a blank page with its CCI port;
#     once that page is drawn, "GET URL <page> OUTPUT CURRENT" is sent and
#     timed to its reply and to the first paint;
#   - Varlin (started with the URL): `Varlin URL`, timed from its start;
#   - links2 -g: `links2 -g -driver x URL`, timed from its start.
# The first paint is seen in the same way for all three (bench/first_paint_watch.py):
# the screen is read with xwd until it holds the page's text and stays
# unchanged for half a second; the time is when that picture was first read.
# A browser may paint the top of the page and go on working on the rest: the
# end of its work is when it has used no processor time for half a second, and
# memory is its peak resident size (VmHWM) then.
# The table gives medians, and the ratios Varlin over links2.
#
# Settings: VARLIN (the program, build/app/Varlin of this tree), VARLIN_BASELINE
# (another build of the program, say of an older commit: its CCI GET runs
# interleaved with the others and gets a row of its own), PAGE_MB, PAGE_FILE
# (an HTML file to serve instead of a generated page, such as a large manual),
# GEN_BIG_HTML (the page maker), PROFILE (a folder: one more CCI GET is then
# recorded with perf record -g into PROFILE/perf.data, and its reports, self
# time by function, callers and inclusive time, are written there), BENCH_CPU
# (a core each browser is pinned to with taskset; none when empty), XVFB_CPU
# (the same for the X servers).
# Everything started is stopped, and the temporary folder is removed, however
# the script ends. links2 is needed by this script alone (scripts/packages.txt
# [test]); the browser never needs it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
runs=${1:-5}
varlin=${VARLIN:-$top/build/app/Varlin}
page_mb=${PAGE_MB:-5.5}
page_file=${PAGE_FILE:-}
gen=${GEN_BIG_HTML:-$top/../shared/bench/gen_big_html.py}
[[ -r "$gen" || -n "${GEN_BIG_HTML:-}" ]] || gen=/work/shared/bench/gen_big_html.py
baseline=${VARLIN_BASELINE:-}
bench_cpu=${BENCH_CPU:-}
xvfb_cpu=${XVFB_CPU:-}
python=/usr/bin/python3
watch="$here/first_paint_watch.py"

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS]" >&2; exit 2; }
for tool in links2 Xvfb xwd "$python"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/packages.txt [test])" >&2; exit 2; }
done
[[ -x "$varlin" ]] || { echo "$0: no program at $varlin (build it, or set VARLIN)" >&2; exit 2; }
[[ -z "$baseline" || -x "$baseline" ]] || { echo "$0: no program at $baseline (VARLIN_BASELINE)" >&2; exit 2; }
[[ -z "$page_file" || -r "$page_file" ]] || { echo "$0: cannot read $page_file (PAGE_FILE)" >&2; exit 2; }
[[ -n "$page_file" || -r "$gen" ]] || { echo "$0: no page maker at $gen (set GEN_BIG_HTML)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/first-paint.XXXXXX")
# shellcheck source=bench/peer_bench_lib.sh
source "$here/peer_bench_lib.sh"
trap peer_bench_cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$work/site" "$work/home-varlin" "$work/home-links2/.links2"
if [[ -n "$page_file" ]]; then
    cp -- "$page_file" "$work/site/big.html"
else
    "$python" "$gen" "$page_mb" >"$work/site/big.html"
fi
echo '<html><head><title>Blank</title></head><body></body></html>' >"$work/site/blank.html"
# An empty configuration: links2 then skips its first-start welcome dialog.
: >"$work/home-links2/.links2/links.cfg"

start_http_server "$work/site"
page="http://127.0.0.1:$http_port/big.html"
blank="http://127.0.0.1:$http_port/blank.html"

start_xvfb xvfb-varlin
display_varlin=$display
start_xvfb xvfb-links2
display_links2=$display
echo "page: $page ($(stat -c %s "$work/site/big.html") bytes); Varlin on $display_varlin, links2 on $display_links2;" \
    "$runs runs each, interleaved${bench_cpu:+, browsers pinned to core $bench_cpu}"

results="$work/results"
: >"$results"
one_run() {  # label, then first_paint_watch.py's arguments
    local label=$1 line
    shift
    line=$("$python" "$watch" "$@") || { echo "$0: $label: the run failed" >&2; return 1; }
    echo "$label $line" >>"$results"
    echo "  $label: $line"
}

for ((run = 1; run <= runs; run++)); do
    echo "run $run"
    cci_port=$(free_port)
    one_run varlin_cci cci --display "$display_varlin" --home "$work/home-varlin" --pidfile "$work/browser.pid" \
        --cpu "$bench_cpu" --port "$cci_port" --url "$page" -- "$varlin" -cciPort "$cci_port" "$blank"
    rm -f "$work/home-links2/.links2"/socket-*
    one_run links2 launch --display "$display_links2" --home "$work/home-links2" --pidfile "$work/browser.pid" \
        --cpu "$bench_cpu" -- links2 -g -driver x "$page"
    if [[ -n "$baseline" ]]; then
        cci_port=$(free_port)
        one_run baseline_cci cci --display "$display_varlin" --home "$work/home-varlin" \
            --pidfile "$work/browser.pid" --cpu "$bench_cpu" --port "$cci_port" --url "$page" \
            -- "$baseline" -cciPort "$cci_port" "$blank"
    fi
    one_run varlin_launch launch --display "$display_varlin" --home "$work/home-varlin" \
        --pidfile "$work/browser.pid" --cpu "$bench_cpu" -- "$varlin" "$page"
done

if [[ -n "${PROFILE:-}" ]]; then
    # One more CCI GET, recorded by perf from the request to the paint.
    mkdir -p "$PROFILE"
    cci_port=$(free_port)
    one_run varlin_profiled cci --display "$display_varlin" --home "$work/home-varlin" \
        --pidfile "$work/browser.pid" --cpu "$bench_cpu" --port "$cci_port" --url "$page" \
        --perf "$PROFILE/perf.data" -- "$varlin" -cciPort "$cci_port" "$blank"
    perf report -i "$PROFILE/perf.data" --no-children --sort dso,symbol --stdio -g none --percent-limit 0.3 \
        >"$PROFILE/first-paint-profile.txt" 2>/dev/null
    perf report -i "$PROFILE/perf.data" --no-children --sort symbol --stdio -g caller,0.5,callee,function,percent \
        --percent-limit 2 >"$PROFILE/first-paint-callers.txt" 2>/dev/null
    perf report -i "$PROFILE/perf.data" --children --sort symbol --stdio -g none --percent-limit 1 \
        >"$PROFILE/first-paint-inclusive.txt" 2>/dev/null
    echo "profile of one CCI GET: $PROFILE/first-paint-{profile,callers,inclusive}.txt and perf.data"
fi

"$python" - "$results" "$here" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from peer_results import median_of, read_runs
runs = read_runs(sys.argv[1])
def median(label, key):
    return median_of(runs, label, key)
links_paint, links_mb = median("links2", "paint"), median("links2", "hwm_kb") / 1024
print()
print("| browser | first paint | end of work | memory | CCI reply | time ratio over links2 -g | memory ratio |")
print("|---|---|---|---|---|---|---|")
for label, name in (("baseline_cci", "Varlin before (CCI GET)"), ("varlin_cci", "Varlin (CCI GET)"),
                    ("varlin_launch", "Varlin (started with the URL)"), ("links2", "links2 -g")):
    if label not in runs:
        continue
    paint, mb = median(label, "paint"), median(label, "hwm_kb") / 1024
    reply = "%.2f s" % median(label, "reply") if label.endswith("_cci") else "-"
    print("| %s | %.2f s | %.2f s | %.0f MB | %s | %.2fx | %.2fx |" % (name, paint, median(label, "done"), mb, reply,
                                                                      paint / links_paint, mb / links_mb))
print()
print("medians of %d runs; MB = 2^20 bytes of peak resident size (VmHWM); Varlin's peak with the blank"
      " page, before the CCI GET: %.0f MB" % (len(runs["links2"]), median("varlin_cci", "blank_hwm_kb") / 1024))
EOF
