#!/usr/bin/env bash
# Installs, with apt-get, whatever the build needs and this machine lacks.
#   deps.sh run    what building and running the browser needs
#   deps.sh test   that, and what the tests, fuzzers and benchmarks need
# Then it checks that every program of its [programs] list that those packages
# bring is there, and stops with the package to install when one is not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
section() { sed -n "/^\[$1\]/,/^\[/p" "$here/packages.txt" | grep -v -e '^\[' -e '^#' || true; }
want=$(section run)
[ "${1:-run}" = test ] && want="$want $(section test)"

# Each program of the list whose package is wanted: found on PATH, at its
# path, or (python3:NAME) as a module of Debian's python3.
check_programs() {
  local program pkg bad=0
  while read -r program pkg; do
    [ -n "$program" ] || continue
    grep -qxF "$pkg" <<<"$(tr ' ' '\n' <<<"$want")" || continue
    case "$program" in
      python3:*) /usr/bin/python3 -c "import ${program#python3:}" 2>/dev/null && continue ;;
      /*) [ -x "$program" ] && continue ;;
      *) command -v "$program" >/dev/null 2>&1 && continue ;;
    esac
    echo "deps.sh: $program is missing; it comes with the Debian package $pkg (apt-get install $pkg)" >&2
    bad=1
  done <<<"$(section programs)"
  return $bad
}

missing=()
for pkg in $want; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  check_programs
  exit
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# inn2 comes last, on its own (below).
others=()
news=no
for pkg in "${missing[@]}"; do
  if [ "$pkg" = inn2 ]; then news=yes; else others+=("$pkg"); fi
done
# Services that come with a package (nginx) are started by the tests themselves.
[ ${#others[@]} -eq 0 ] || $sudo apt-get install -y -qq --no-install-recommends "${others[@]}" >/dev/null
if [ $news = yes ]; then
  # inn2's set-up fails when the machine's name has no domain and inn.conf names
  # none ("hostname does not resolve or domain not set in inn.conf"). inn.conf
  # comes with inn2-inews: install that first and give it a domain when needed.
  # The tests start INN themselves with a private configuration, so the
  # system's news server is kept from starting while it is installed.
  $sudo apt-get install -y -qq --no-install-recommends inn2-inews >/dev/null
  conf=/etc/news/inn.conf
  if ! grep -Eq '^domain:[[:space:]]*[^[:space:]]' "$conf" && ! hostname --fqdn 2>/dev/null | grep -q '\.'; then
    if grep -q '^domain:' "$conf"; then
      $sudo sed -i 's/^domain:.*/domain:                      localdomain/' "$conf"
    else
      echo "domain:                      localdomain" | $sudo tee -a "$conf" >/dev/null
    fi
  fi
  policy=/usr/sbin/policy-rc.d
  own_policy=no
  if [ ! -e $policy ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee $policy >/dev/null
    $sudo chmod 755 $policy
    own_policy=yes
  fi
  status=0
  $sudo apt-get install -y -qq --no-install-recommends inn2 >/dev/null || status=$?
  [ $own_policy = no ] || $sudo rm -f $policy
  [ $status -eq 0 ] || exit $status
fi
check_programs
