#!/usr/bin/env bash
# Installs what is missing, builds the browser and starts it on its start page
# (or on the URL or file given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Varlin
exec build/app/Varlin "$@"
