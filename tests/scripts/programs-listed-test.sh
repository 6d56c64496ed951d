#!/usr/bin/env bash
# Every program the tests and benchmarks start is in scripts/packages.txt's
# [programs] list with a package of its [run] or [test] list, and deps.sh stops
# at once, naming the package, when a listed program is missing.
set -euo pipefail
export LC_ALL=C
src=$1
list=$src/scripts/packages.txt
section() { sed -n "/^\[$1\]/,/^\[/p" "$list" | grep -v -e '^\[' -e '^#' || true; }
packages=$(printf '%s\n%s\n' "$(section run)" "$(section test)")
programs=$(section programs | awk '{ n = $1; sub(/.*\//, "", n); print n }')
status=0

while read -r program pkg; do
  grep -qxF "$pkg" <<<"$packages" || { echo "$program's package $pkg is not in [run] or [test]"; status=1; }
done <<<"$(section programs)"

# Names a source starts: exec*("x", posix_spawn*(..., "x", ServerProcess({"x",
# subprocess.*(["x", and the first word of a command line in a string
# ("x -option", "... | x ").
cd "$src"
# (This file is left out: its patterns would match themselves.)
files=$({ git ls-files tests bench fuzz 2>/dev/null ||
  find tests bench fuzz -type f; } | grep -E '\.(cpp|h|sh|py)$' | grep -vxF tests/scripts/programs-listed-test.sh)
# shellcheck disable=SC2086
started=$({
  grep -hoE 'exec[lv]p?e?\("[^"]+"' $files | sed -E 's/.*\("//; s/"$//'
  grep -hoE 'posix_spawnp?\([^,]*, *"[^"]+"' $files | sed -E 's/.*, *"//; s/"$//'
  grep -hoE 'ServerProcess\(\{"[^"]+"' $files | sed -E 's/.*\{"//; s/"$//'
  grep -hoE 'subprocess\.[a-z_]+\(\[ *"[^"]+"' $files | sed -E 's/.*\[ *"//; s/"$//'
  grep -hoE '"[a-z][a-zA-Z0-9_+.-]* -[a-zA-Z-]' $files | sed -E 's/^"//; s/ .*//'
  grep -hoE '"[^"]*\| [a-z][a-zA-Z0-9_+.-]* ' $files | sed -E 's/.*\| //; s/ $//'
} | sed 's/.*\///' | sort -u)
# The base system's commands, and words of strings that are no command: a
# viewer or filter named in a type-table or mail case is never started.
base=" sh bash env cat grep rm mv cp sed awk wc sort tr head tail true false kill sleep gunzip "
base+="view filtered-by behavior break memory name return scheme set_state shadow state "
for name in $started; do
  [[ "$base" == *" $name "* ]] && continue
  grep -qxF "$name" <<<"$programs" && continue
  # A word of a string that names no program here is a false match, unless
  # it was started by exec, spawn or a server: those are always programs.
  if [[ "$(command -v "$name" 2>/dev/null)" == /* ]] ||
    grep -qE "(exec[lv]p?e?\\(|posix_spawnp?\\([^,]*, *|ServerProcess\\(\\{|subprocess\\.[a-z_]+\\(\\[ *)\"([^\"]*/)?$name\"" $files; then
    echo "$name is started by a test or benchmark but is not in [programs] of scripts/packages.txt"
    status=1
  fi
done

# deps.sh on a list whose program is missing stops, naming the package.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/scripts/deps.sh" "$work/"
printf '[run]\ncoreutils\n[programs]\nno-such-program-here coreutils\nls coreutils\n[end]\n' >"$work/packages.txt"
if "$work/deps.sh" run 2>"$work/err"; then
  echo "deps.sh went on with a missing program"
  status=1
elif ! grep -q 'no-such-program-here is missing; it comes with the Debian package coreutils' "$work/err"; then
  echo "deps.sh did not name the missing program's package:"
  cat "$work/err"
  status=1
fi
[ $status -ne 0 ] || echo "every started program is listed, and a missing one stops deps.sh"
exit $status
