#!/usr/bin/env bash
# Runs a command inside its own Xvfb server.
#   with-xvfb.sh DEPTH command [args...]
# The server picks a free display number itself (-displayfd), so any number of
# these can run side by side; it is stopped when the command ends.
set -u
depth=$1; shift
dir=$(mktemp -d)
# A SIGTERM that reaches the server while it resets (its last client has just
# left) can be lost, and the server then runs on: ask again each second, and
# after five seconds stop it outright.
stop_xvfb() {
  local tries
  for tries in 1 2 3 4 5; do
    kill "$xvfb" 2>/dev/null || break
    for _ in $(seq 1 20); do
      kill -0 "$xvfb" 2>/dev/null || break 2
      sleep 0.05
    done
  done
  kill -KILL "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap stop_xvfb EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x"$depth" -nolisten tcp \
     3>"$dir/display" >"$dir/log" 2>&1 &
xvfb=$!
for _ in $(seq 1 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "with-xvfb: Xvfb did not start" >&2; cat "$dir/log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
