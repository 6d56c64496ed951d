#!/usr/bin/env bash
# Configures the tree the way scripts/run.sh does, in a private folder, on a
# machine that has none of the test libraries: GoogleTest and Google Benchmark
# are hidden from CMake, and XTest and the rest must not even be looked for.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

line=$(grep -E '^cmake -S \. -B build-run ' "$src/scripts/run.sh") || {
  echo "scripts/run.sh has no configure line for build-run" >&2
  exit 1
}
# The options run.sh passes, without its output redirection.
opts=$(sed -e 's/^cmake -S \. -B build-run //' -e 's/ *>.*$//' <<<"$line")
# shellcheck disable=SC2086
cmake -S "$src" -B "$work/build" $opts \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DXTST_LIBRARY=XTST_LIBRARY-NOTFOUND >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  echo "configuring as scripts/run.sh does failed" >&2
  exit 1
}
grep -q '^VARLIN_TESTS:BOOL=OFF$' "$work/build/CMakeCache.txt" || {
  echo "scripts/run.sh configures the tests" >&2
  exit 1
}
# The program is a target; no test program is.
cmake --build "$work/build" --target help >"$work/targets"
grep -q '\.\.\. Varlin$' "$work/targets" || { echo "no Varlin target" >&2; exit 1; }
if grep -qE '_tests$' "$work/targets"; then
  echo "test targets were configured" >&2
  exit 1
fi
echo "run build configures with the program's libraries only"
