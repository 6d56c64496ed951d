#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three ways: the
# normal build, the build with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the libFuzzer targets for a short run each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Everything the run puts in the temporary directory goes into a private one,
# which must be empty again at the end.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/varlin-test-XXXXXX")
# Test servers that give up root (innd as news, the Gopher servers as nobody)
# must reach their own folders inside it; each test's folder is private still.
chmod 755 "$run_tmp"
trap 'rm -rf "$run_tmp"' EXIT
export TMPDIR="$run_tmp"

echo "== format"
scripts/format.sh --check

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARLIN_TESTS=ON -DVARLIN_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== sanitizer build"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DVARLIN_SANITIZE=ON -DVARLIN_TESTS=ON -DVARLIN_BENCH=OFF >/dev/null
cmake --build build-san -j"$jobs"
(cd build-san && ctest --output-on-failure -j"$jobs")

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARLIN_FUZZ=ON -DVARLIN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs")

echo "== temporary files"
left=$(find "$run_tmp" -mindepth 1 -print)
if [ -n "$left" ]; then
  echo "the run left these in its temporary directory:"
  echo "$left"
  exit 1
fi
echo "none left behind"
