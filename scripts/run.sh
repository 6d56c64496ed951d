#!/usr/bin/env bash
# Installs what is missing, builds the browser and starts it on its start page
# (or on the URL or file given). The program runs in the directory the command
# was started from, so a relative file name means a file there, and the file
# dialogs start there too.
set -euo pipefail
start=$PWD
tree=$(cd "$(dirname "$0")/.." && pwd)
cd "$tree"
scripts/deps.sh run
# Only the program: the tests and benchmarks need packages that scripts/test.sh
# installs. It has a build folder of its own, so that it never changes what the
# test builds are configured with.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARLIN_TESTS=OFF -DVARLIN_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target Varlin
cd "$start"
exec "$tree/build-run/app/Varlin" "$@"
