#!/usr/bin/env bash
# A form page in Varlin beside links2 -g and dillo: first paint, PageDown and the
# X server's growth, in one run.
#
#   bench/form_page_vs_peers.sh [RUNS]        (RUNS: 5 unless given)
#
# The page holds FIELDS text fields (2,000 unless set) and SELECTS option menus
# (50) of OPTIONS options (100) each, one control to a paragraph with a label.
# It is made in a private temporary folder and served with python3's
# http.server on 127.0.0.1 and a free port. Every browser is started with the
# page's URL in a window of 640 x 700 pixels, under a new Xvfb of its own for
# each run (-screen 0 1024x768x24, a white root), with a private HOME; the runs
# are interleaved. For each (bench/first_paint_watch.py):
#   - the first paint, timed from the browser's start: the screen is read with
#     xwd until it holds the page's text and stays unchanged for half a second;
#   - the X server's growth, in a second start of the browser under another new
#     Xvfb whose screen is never read (a capture would count): its resident size
#     (VmRSS) three seconds after the start less the one before, and again three
#     seconds after the PageDowns; and once more with a page of one heading,
#     for what the browser's own window costs the server;
#   - PAGEDOWNS PageDowns (100) sent at once with xdotool, the pointer over the
#     page: the time until the screen stays unchanged, over their number. Varlin
#     runs with catchPriorAndNext on, so that the key scrolls its View, and with
#     a blinkRate of 0: a blinking text cursor would never let the screen rest.
# The table gives medians, and the ratios Varlin over links2 -g and over dillo.
#
# Settings: VARLIN (the program, build/app/Varlin of this tree), VARLIN_BASELINE
# (another build of the program, say of an older commit: it runs interleaved
# with the others and gets a row of its own), FIELDS,
# SELECTS, OPTIONS, PAGEDOWNS, BENCH_CPU (a core each browser is pinned to with
# taskset; none when empty), XVFB_CPU (the same for the X servers), BARE_MOTIF
# (bench_bare_motif_shell of this tree's build unless set; empty for none: a
# Motif shell with the kinds of widgets of a document window and no browser
# code, whose growth of the server is measured like the blank page's, for what
# the Motif window costs on its own).
# Everything started is stopped, and the temporary folder is removed, however
# the script ends. links2 and dillo are needed by this script alone
# (scripts/packages.txt [test]); the browser never needs them.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
runs=${1:-5}
varlin=${VARLIN:-$top/build/app/Varlin}
baseline=${VARLIN_BASELINE:-}
bare=${BARE_MOTIF-$top/build/bench/bench_bare_motif_shell}
fields=${FIELDS:-2000}
selects=${SELECTS:-50}
options=${OPTIONS:-100}
pagedowns=${PAGEDOWNS:-100}
bench_cpu=${BENCH_CPU:-}
xvfb_cpu=${XVFB_CPU:-}
python=/usr/bin/python3
watch="$here/first_paint_watch.py"

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS]" >&2; exit 2; }
for count in "$fields" "$selects" "$options" "$pagedowns"; do
    [[ "$count" =~ ^[0-9]+$ ]] || { echo "$0: FIELDS, SELECTS, OPTIONS and PAGEDOWNS are counts" >&2; exit 2; }
done
for tool in links2 dillo Xvfb xwd xdotool "$python"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/packages.txt [test])" >&2; exit 2; }
done
[[ -x "$varlin" ]] || { echo "$0: no program at $varlin (build it, or set VARLIN)" >&2; exit 2; }
[[ -z "$baseline" || -x "$baseline" ]] || { echo "$0: no program at $baseline (VARLIN_BASELINE)" >&2; exit 2; }
[[ -z "$bare" || -x "$bare" ]] || { echo "$0: no program at $bare (build bench_bare_motif_shell, or set BARE_MOTIF)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/form-page.XXXXXX")
# shellcheck source=bench/peer_bench_lib.sh
source "$here/peer_bench_lib.sh"
trap peer_bench_cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$work/site" "$work/home-varlin" "$work/home-links2/.links2" "$work/home-dillo"
"$python" - "$fields" "$selects" "$options" >"$work/site/form.html" <<'PAGE'
import sys
fields, selects, options = (int(n) for n in sys.argv[1:4])
out = ["<html><head><title>Form page</title></head><body><h1>A long form</h1>",
       '<form method="post" action="/submit">']
# The option menus stand evenly among the text fields.
every = fields // selects if selects else 0
made = 0
for i in range(fields):
    out.append('<p>Field number %d <input name="f%d" size="20" value="value %d">' % (i, i, i))
    if every and (i + 1) % every == 0 and made < selects:
        items = "".join("<option>Option %d of menu %d" % (j, made) for j in range(options))
        out.append('<p>Menu number %d <select name="s%d">%s</select>' % (made, made, items))
        made += 1
while made < selects:
    items = "".join("<option>Option %d of menu %d" % (j, made) for j in range(options))
    out.append('<p>Menu number %d <select name="s%d">%s</select>' % (made, made, items))
    made += 1
out.append('<p><input type="submit" value="Send"></form></body></html>')
print("\n".join(out))
PAGE
echo '<html><head><title>Blank</title></head><body><h1>Blank</h1></body></html>' >"$work/site/blank.html"
# An empty configuration: links2 then skips its first-start welcome dialog.
: >"$work/home-links2/.links2/links.cfg"

start_http_server "$work/site"
page="http://127.0.0.1:$http_port/form.html"
blank_page="http://127.0.0.1:$http_port/blank.html"
echo "page: $page ($fields text fields, $selects menus of $options options, $(stat -c %s "$work/site/form.html")" \
    "bytes); $runs runs each, interleaved${bench_cpu:+, browsers pinned to core $bench_cpu}"

results="$work/results"
: >"$results"
watch_run() {  # mode, what runs, then more of first_paint_watch.py's arguments; its line goes into $watch_line
    local mode=$1 what=$2 status=0
    shift 2
    start_xvfb "xvfb-$mode"
    watch_line=$("$python" "$watch" "$mode" --display "$display" --pidfile "$work/browser.pid" --cpu "$bench_cpu" \
        --xserver-pid "$xvfb_pid" "$@") || status=$?
    stop_server "$xvfb_pid"
    [[ $status -eq 0 ]] || echo "$0: $what failed" >&2
    return $status
}

one_run() {  # label, home, then the browser's command line without the URL
    local label=$1 home=$2 timing memory
    shift 2
    watch_run launch "$label: the run" --home "$home" --pagedowns "$pagedowns" -- "$@" "$page"
    timing=$watch_line
    # The server's growth on a server of its own, whose screen is never read.
    watch_run memory "$label: the memory run" --home "$home" --pagedowns "$pagedowns" -- "$@" "$page"
    memory=$watch_line
    # And with a page of one heading: what the browser's own window costs the server.
    watch_run memory "$label: the memory run of the blank page" --home "$home" -- "$@" "$blank_page"
    echo "$label $timing $memory blank_$watch_line" >>"$results"
    echo "  $label: $timing $memory blank_$watch_line"
}

varlin_settings=(-xrm "*catchPriorAndNext: True" -xrm "*blinkRate: 0" -xrm "*defaultWidth: 640"
    -xrm "*defaultHeight: 700")
for ((run = 1; run <= runs; run++)); do
    echo "run $run"
    one_run varlin "$work/home-varlin" "$varlin" "${varlin_settings[@]}"
    if [[ -n "$baseline" ]]; then
        one_run baseline "$work/home-varlin" "$baseline" "${varlin_settings[@]}"
    fi
    rm -f "$work/home-links2/.links2"/socket-*
    one_run links2 "$work/home-links2" links2 -g -driver x -mode 640x700
    one_run dillo "$work/home-dillo" dillo -g 640x700+0+0
    if [[ -n "$bare" ]]; then
        watch_run memory "the bare Motif shell: the memory run" --home "$work/home-varlin" -- "$bare" -geometry 640x700
        echo "bare blank_$watch_line" >>"$results"
        echo "  bare Motif shell: blank_$watch_line"
    fi
done

"$python" - "$results" "$here" <<'EOF_TABLE'
import sys
sys.path.insert(0, sys.argv[2])
from peer_results import median_of, read_runs
runs = read_runs(sys.argv[1])
def median(label, key):
    return median_of(runs, label, key)
print()
print("| browser | first paint | PageDown | X server growth (paint) | (after the PageDowns) | (blank page) |"
      " peak memory |")
print("|---|---|---|---|---|---|---|")
names = (("varlin", "Varlin"), ("links2", "links2 -g"), ("dillo", "dillo"))
for label, name in (("baseline", "Varlin before"),) + names:
    if label not in runs:
        continue
    print("| %s | %.3f s | %.2f ms | %.2f MB | %.2f MB | %.2f MB | %.0f MB |" % (
        name, median(label, "paint"), median(label, "pagedown_ms"), median(label, "xserver_kb") / 1024,
        median(label, "xserver_after_kb") / 1024, median(label, "blank_xserver_kb") / 1024,
        median(label, "hwm_kb") / 1024))
print()
print("| Varlin over | first paint | PageDown | X server growth (paint) | (after the PageDowns) | (blank page) |")
print("|---|---|---|---|---|---|")
for label, name in names[1:]:
    ratios = [median("varlin", key) / median(label, key) if median(label, key) > 0 else float("nan")
              for key in ("paint", "pagedown_ms", "xserver_kb", "xserver_after_kb", "blank_xserver_kb")]
    print("| %s | %.2fx | %.2fx | %.2fx | %.2fx | %.2fx |" % ((name,) + tuple(ratios)))
if "bare" in runs:
    print()
    print("a bare Motif shell of the same kinds of widgets, no browser code: the X server grows %.2f MB" %
          (median("bare", "blank_xserver_kb") / 1024))
print()
print("medians of %d runs; MB = 2^20 bytes; the X server's growth is its VmRSS after less before" % len(runs["varlin"]))
EOF_TABLE
