#!/usr/bin/env bash
# Formats every C++ source of the tree with .clang-format; with --check, changes
# nothing and fails naming the files that are not formatted. Generated sources
# (the logo frames) are left as their script writes them.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v git >/dev/null || { echo "scripts/format.sh needs git (scripts/deps.sh test installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^app/images/vl_logo_frames.cpp$')
if [ "${1:-}" = --check ]; then
  bad=()
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted (run scripts/format.sh): ${bad[*]}" >&2
    exit 1
  fi
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 -P "$(nproc)" clang-format --style=file -i
