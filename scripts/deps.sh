#!/usr/bin/env bash
# Installs, with apt-get, whatever the build needs and this machine lacks.
#   deps.sh run    what building and running the browser needs
#   deps.sh test   that, and what the tests, fuzzers and benchmarks need
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=$(sed -n "/^\[run\]/,/^\[/p" "$here/packages.txt" | grep -v '^\[' || true)
if [ "${1:-run}" = test ]; then
  want="$want $(sed -n "/^\[test\]/,/^\[/p" "$here/packages.txt" | grep -v '^\[' || true)"
fi
missing=()
for pkg in $want; do
  case "$pkg" in \#*) continue ;; esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# Services that come with a package (nginx) are started by the tests themselves.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
