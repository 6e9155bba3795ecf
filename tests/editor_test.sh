#!/bin/sh
# The editor set-ups that the README shows, tried for real on a file with
# warnings and an error: its vim lines (taken from the README itself) make :make fill the
# quickfix list with each finding at its line and column, and every
# FILE:LINE:COLUMN line matches the pattern of the $gcc problem matcher that
# its VS Code task uses, while no other line does. Exit 77 (skipped) where
# vim is not installed.
# usage: editor_test.sh MORLA README
set -eu
morla=$1
readme=$2
command -v vim >/dev/null 2>&1 || { echo "vim is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n '/^```vim$/,/^```$/p' "$readme" | sed '1d;$d' >"$work/morla.vim"
[ -s "$work/morla.vim" ] || { echo "no vim block in $readme"; exit 1; }
mkdir "$work/bin"
ln -s "$morla" "$work/bin/morla"
cd "$work"
printf '@top\r\nLET s=0: DEF FN d(x)=x*2\r\nFOR ab=1 TO 10\r\nIF s THEN 100\r\n%s\r\n' \
  'PRINT "unended' >game.bas

# What vim's quickfix list holds: FILE:LINE:COLUMN:TYPE:TEXT per entry.
cat >dump.vim <<'END'
call writefile(map(filter(getqflist(), 'v:val.valid'), {_, e ->
      \ bufname(e.bufnr) . ':' . e.lnum . ':' . e.col . ':' . e.type . ':' .
      \ e.text}), 'quickfix.txt')
END
PATH="$work/bin:$PATH" timeout 60 vim -es -N -u morla.vim -i NONE \
  -c 'silent make!' -c 'source dump.vim' -c 'qa!' game.bas >/dev/null 2>&1 ||
  true
cat >expected.txt <<'END'
game.bas:2:10:w:DEF FN is not the first statement of its line: its parameters get no room, and FN stops with "Q Parameter error"
game.bas:3:7:w:FOR needs a single-letter variable
game.bas:4:11:w:THEN must be followed by a statement
game.bas:5:7:e:Unterminated string
END
if ! cmp -s expected.txt quickfix.txt; then
  echo "vim's quickfix list differs from what was expected:"
  diff expected.txt quickfix.txt || true
  exit 1
fi

# The pattern of $gcc (vscode-cpptools), over everything morla wrote.
"$morla" game //lint >output.txt 2>&1 || true
command -v python3 >/dev/null 2>&1 || exit 0
python3 - output.txt <<'END'
import re, sys
gcc = re.compile(r"^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error):\s+(.*)$")
found = [m.group(1, 2, 3, 4) for m in map(gcc.match, open(sys.argv[1]).read().splitlines()) if m]
expected = [("game.bas", "2", "10", "warning"), ("game.bas", "3", "7", "warning"),
            ("game.bas", "4", "11", "warning"), ("game.bas", "5", "7", "error")]
if found != expected:
    sys.exit(f"$gcc reads {found}, not {expected}")
END
