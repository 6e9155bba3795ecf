#!/usr/bin/env bash
# Builds the release morla, writes the benchmark sources, and prints
#  - callgrind instruction counts of morla, zmakebas and cp on the same ~30 KB
#    program, and the ratios P1 (morla / zmakebas, morla / cp);
#  - morla's count on a 1 MB program and the slope P2 (instructions per extra
#    source byte from 30 KB to 1 MB);
#  - peak resident memory (GNU time) and time of morla on the large inputs and
#    the hostile label sources, against the source size.
# usage: bench/measure.sh [MORLA_BINARY]  (default: build the release preset)
# Needs valgrind, zmakebas and GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
  morla=$(realpath "$1")
else
  cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
  morla=$PWD/build/release/morla
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_sources.py "$work"
cd "$work"

instructions() {  # the callgrind total of one command
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" >/dev/null 2>&1 || true
  sed -n 's/^summary: //p' cg.out
}
morla_30k=$(instructions "$morla" prog //noopen)
nocheck_30k=$(instructions "$morla" prog //noopen //nocheck)
zmakebas_30k=$(instructions zmakebas -a 10 -o z.tap prog.bas)
cp_30k=$(instructions cp prog.bas copy.bas)
morla_1m=$(instructions "$morla" big //noopen)
small=$(stat -c %s prog.bas)
large=$(stat -c %s big.bas)
printf '%-40s %12s\n' "command on prog.bas ($small bytes)" instructions
printf '%-40s %12d\n' "morla prog //noopen" "$morla_30k" \
  "morla prog //noopen //nocheck" "$nocheck_30k" \
  "zmakebas -a 10 -o z.tap prog.bas" "$zmakebas_30k" \
  "cp prog.bas copy.bas" "$cp_30k"
printf '%-40s %12d\n' "morla big //noopen ($large bytes)" "$morla_1m"
awk -v m="$morla_30k" -v z="$zmakebas_30k" -v c="$cp_30k" -v b="$morla_1m" \
  -v s="$small" -v l="$large" 'BEGIN {
  printf "P1: morla / zmakebas = %.3f (goal <= 0.15), morla / cp = %.2f (goal <= 2)\n", m / z, m / c
  printf "P2: %.1f instructions per extra source byte (goal <= 25)\n", (b - m) / (l - s)
}'

echo
printf '%-18s %10s %12s %8s %7s  %s\n' source bytes "peak KB" "x src" seconds outcome
for name in wide long sparse ones same-1m same-4m distinct-1m distinct-4m \
    cascade-1m cascade-4m at-1m at-4m; do
  size=$(stat -c %s "$name.bas")
  # A run past a minute or 6 GB of address space is cut short.
  status=0
  /usr/bin/time -f "%M %e" -o t.out timeout 60 prlimit --as=6000000000 \
    "$morla" "$name" //noopen >out.txt 2>/dev/null || status=$?
  read -r peak seconds < <(tail -n 1 t.out)
  outcome=$(tail -n 1 out.txt | cut -c1-30)
  ((status == 124)) && outcome="cut short after 60 s"
  awk -v n="$name" -v b="$size" -v p="$peak" -v t="$seconds" -v o="$outcome" \
    'BEGIN { printf "%-18s %10d %12d %8.2f %7s  %s%s\n", n, b, p, p * 1024 / b, t, o,
             p * 1024 <= 2 * b + 8 * 1048576 ? "" : "  (over 2 x source + 8 MB)" }'
done
