#!/usr/bin/env bash
# scripts/run.sh started from another directory: the program runs in that
# directory and gets the file name as it was typed. The script is run on a copy
# of the scripts folder, with deps.sh and cmake replaced by stand-ins, so that
# nothing is installed or built.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/scripts" "$work/bin" "$work/somewhere else"
cp "$src/scripts/run.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/deps.sh"
# cmake --build makes a program that tells where it runs and what it got.
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
[ "$1" = --build ] || exit 0
mkdir -p build-run/app
printf '#!/bin/sh\npwd > "$VARLIN_RUN_OUT"\nfor a; do echo "$a"; done >> "$VARLIN_RUN_OUT"\n' > build-run/app/Varlin
chmod +x build-run/app/Varlin
STUB
chmod +x "$work/tree/scripts/run.sh" "$work/tree/scripts/deps.sh" "$work/bin/cmake"

cd "$work/somewhere else"
echo '<title>Here</title>' >page.html
PATH="$work/bin:$PATH" VARLIN_RUN_OUT="$work/out" ../tree/scripts/run.sh page.html
expected=$(printf '%s\n%s' "$work/somewhere else" page.html)
if [ "$(cat "$work/out")" != "$expected" ]; then
  echo "run.sh started the program as:"
  cat "$work/out"
  echo "expected it in the starting directory with page.html"
  exit 1
fi
[ ! -e "$work/tree/page.html" ] || { echo "run.sh worked in the tree"; exit 1; }
echo "run.sh starts the program where it was started"
