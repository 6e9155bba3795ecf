#!/bin/sh
# Installs the build tree into a scratch prefix with `cmake --install` and
# checks what lands there: the program (stripped, as the README's install
# command asks, and it runs from there), its man page with the project's
# version, the licence and the examples.
set -eu
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
for f in bin/morla share/man/man1/morla.1 share/doc/morla/LICENSE \
    share/doc/morla/examples/hello.bas share/doc/morla/examples/labels.bas \
    share/doc/morla/examples/numbers.bas; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
if readelf -S "$prefix/bin/morla" | grep -q -e '\.symtab' -e '\.debug_'; then
  echo "bin/morla is not stripped"; exit 1
fi
grep -q "^\.TH MORLA 1 .* \"morla $version\"" "$prefix/share/man/man1/morla.1" ||
  { echo "the man page does not name version $version"; exit 1; }
cd "$prefix"
"$prefix/bin/morla" share/doc/morla/examples/hello //out=hello.tap //noopen >/dev/null
[ "$(wc -c <hello.tap)" -eq 35 ] || { echo "hello.tap is not 35 bytes"; exit 1; }
