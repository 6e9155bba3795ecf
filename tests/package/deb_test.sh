#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg, converts an example with
# the installed morla from another directory, finds its man page, and removes
# it again. Needs root (dpkg) and a system where morla is not installed yet.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "deb_test: $*" >&2
  exit 1
}

if dpkg -s morla >/dev/null 2>&1; then
  fail "a morla package is installed already; not touching it"
fi
rm -f build/package/*.deb
cmake --workflow --preset package >/dev/null
debs=(build/package/*.deb)
((${#debs[@]} == 1)) || fail "not one package: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[[ $deb == "build/package/morla_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "file name $deb"
[[ $(dpkg-deb -f "$deb" Package Version Recommends) == \
   $'Package: morla\nVersion: '"$version"$'\nRecommends: xdg-utils' ]] ||
  fail "control fields: $(dpkg-deb -f "$deb")"

work=$(mktemp -d)
trap 'dpkg -r morla >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -i "$deb" >/dev/null
[[ $(command -v morla) == /usr/bin/morla ]] || fail "morla is not /usr/bin/morla"

examples=/usr/share/doc/morla/examples
cd "$work"
out=$(morla "$examples/hello" //out=hello.tap //name=hello //noopen)
[[ $out == $'MORLA 1.22\n\n'"$examples/hello.bas" ]] || fail "output: $out"
expected='13 00 00 00 68 65 6c 6c 6f 20 20 20 20 20 0a 00 00 00 0a 00 42 0c 00 ff 00 0a 06 00 f5 22 48 49 22 0d 0a'
hex=$(od -An -tx1 -v hello.tap | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[[ $hex == "$expected" ]] || fail "tape: $hex"
# The version the build was given is the package's.
[[ $(morla //version) == $'MORLA 1.22\n\nmorla version '"$version" ]] ||
  fail "version: $(morla //version)"
[[ $(man -w morla) == /usr/share/man/man1/morla.1* ]] ||
  fail "man -w morla: $(man -w morla 2>&1)"
[[ -f /usr/share/doc/morla/LICENSE ]] || fail "no licence installed"
cd - >/dev/null

dpkg -r morla >/dev/null
[[ ! -e /usr/bin/morla ]] || fail "/usr/bin/morla left after dpkg -r"
echo "deb_test: $deb installs, converts, has its man page and removes"
