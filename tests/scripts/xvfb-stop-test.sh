#!/usr/bin/env bash
# with-xvfb.sh stops a server that ignores SIGTERM (as one does whose signal
# came while it reset) and keeps the command's exit code.
#   xvfb-stop-test.sh SOURCE_DIR
set -u
src=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/Xvfb" <<'PY'
#!/usr/bin/python3
import os, signal, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
with open(os.environ["FAKE_PID_FILE"], "w") as f:
    f.write(str(os.getpid()))
os.write(3, b"99\n")
time.sleep(600)
PY
chmod +x "$dir/Xvfb"
export FAKE_PID_FILE="$dir/pid"
start=$(date +%s)
PATH="$dir:$PATH" "$src/tests/support/with-xvfb.sh" 24 sh -c 'test "$DISPLAY" = ":99" && exit 7'
rc=$?
took=$(( $(date +%s) - start ))
fail=0
[ "$rc" -eq 7 ] || { echo "exit code $rc, not the command's 7"; fail=1; }
[ "$took" -le 15 ] || { echo "took $took s to stop the server"; fail=1; }
if [ -s "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
  echo "the server still runs"
  kill -KILL "$(cat "$dir/pid")"
  fail=1
fi
exit $fail
