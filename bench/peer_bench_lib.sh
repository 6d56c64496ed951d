# Shell helpers the side-by-side benchmark scripts share; sourced, not run.
#
# The sourcing script sets `work` (its private temporary folder) and `python`
# before calling them. Every server started here is remembered in
# `server_pids` and stopped by peer_bench_cleanup, which also stops the
# process group named in each "$work"/*.pid file and removes the folder.
# shellcheck shell=bash

server_pids=()

stop_group() {  # the process group named in a pid file, if it is still there
    local pid
    pid=$(cat "$1" 2>/dev/null) || return 0
    [[ -n "$pid" ]] && kill -TERM -- "-$pid" 2>/dev/null || true
}

peer_bench_cleanup() {
    local file pid
    for file in "$work"/*.pid; do [[ -e "$file" ]] && stop_group "$file"; done
    for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

# A new Xvfb (-screen 0 1024x768x24, a white root) named $1, pinned to the core
# $xvfb_cpu when that is set; its display (":N") goes into $display and its
# process id into $xvfb_pid.
start_xvfb() {
    local name=$1 file="$work/$1.display"
    : >"$file"
    local pin=()
    [[ -n "${xvfb_cpu:-}" ]] && pin=(taskset -c "$xvfb_cpu")
    "${pin[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -wr -noreset \
        3>"$file" >"$work/$name.log" 2>&1 &
    xvfb_pid=$!
    server_pids+=("$xvfb_pid")
    local i
    for ((i = 0; i < 200; i++)); do
        if [[ -s "$file" ]]; then
            display=:$(tr -d '\n' <"$file")
            return 0
        fi
        sleep 0.05
    done
    echo "$0: Xvfb did not start" >&2
    cat "$work/$name.log" >&2
    return 1
}

stop_server() {  # one server started here, by its process id
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# python3's http.server over the folder $1 on 127.0.0.1 and a free port; the
# port goes into $http_port.
start_http_server() {
    "$python" -u -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$work/http.log" 2>&1 &
    server_pids+=($!)
    http_port=
    local i
    for ((i = 0; i < 200; i++)); do
        http_port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$work/http.log")
        [[ -n "$http_port" ]] && return 0
        sleep 0.05
    done
    echo "$0: http.server did not start" >&2
    cat "$work/http.log" >&2
    return 1
}
