#!/usr/bin/env bash
# Builds the release morla, writes the benchmark sources, and prints, for
# each benchmark program (typical, number-dense, number-dense with a warning
# on one line in 13):
#  - callgrind instruction counts of morla (with and without the check),
#    zmakebas and cp on the same ~30 KB program, and the ratios P1
#    (morla / zmakebas, morla / cp) and the check's cost against compiling;
#  - morla's count on a 1 MB program of the same kind and the slope P2
#    (instructions per extra source byte from 30 KB to 1 MB);
#  - what a warning costs;
#  - the CPU time of morla against zmakebas (hyperfine), and the pages each
#    touches (minor faults);
#  - peak resident memory (GNU time) and time of morla on the large inputs and
#    the hostile label sources, against the source size.
# usage: bench/measure.sh [MORLA_BINARY]  (default: build the release preset)
# Needs valgrind, zmakebas, hyperfine and GNU time (/usr/bin/time).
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
# Each benchmark program at 30 KB beside the same kind at 1 MB.
pairs=("prog big" "dense dense-big" "deffn deffn-big")
declare -A with without warnings bytes
printf '%-8s %7s %10s %10s %10s %9s %11s %5s %12s %6s %6s %5s\n' source bytes \
  morla nocheck zmakebas cp "morla 1MB" \
  warn "P1 zmakebas" "P1 cp" check P2
for pair in "${pairs[@]}"; do
  read -r name big <<<"$pair"
  m=$(instructions "$morla" "$name" //noopen)
  n=$(instructions "$morla" "$name" //noopen //nocheck)
  z=$(instructions zmakebas -a 10 -o z.tap "$name.bas")
  c=$(instructions cp "$name.bas" copy.bas)
  b=$(instructions "$morla" "$big" //noopen)
  "$morla" "$name" //noopen >/dev/null 2>warnings.txt || true
  w=$(grep -c ': warning: ' warnings.txt || true)
  with[$name]=$m without[$name]=$n warnings[$name]=$w
  bytes[$name]=$(stat -c %s warnings.txt)
  small=$(stat -c %s "$name.bas")
  large=$(stat -c %s "$big.bas")
  # check: what the check adds, against compiling alone (goal <= 0.5);
  # P1 goals: <= 0.15 x zmakebas and <= 2 x cp; P2 goal: <= 25 instructions
  # per extra source byte from 30 KB to 1 MB.
  awk -v s="$name" -v m="$m" -v n="$n" -v z="$z" -v c="$c" -v b="$b" \
    -v w="$w" -v sm="$small" -v l="$large" 'BEGIN {
    printf "%-8s %7d %10d %10d %10d %9d %11d %5d %12.3f %6.2f %6.2f %5.1f\n",
      s, sm, m, n, z, c, b, w, m / z, m / c, (m - n) / n, (b - m) / (l - sm) }'
done
echo "(goals: P1 <= 0.15 x zmakebas and <= 2 x cp, check <= 0.5 x compiling"
echo " (morla - nocheck) / nocheck, P2 <= 25 instructions per extra byte)"
# dense and deffn differ only in where 46 DEF FNs stand.
awk -v a="${with[deffn]}" -v b="${with[dense]}" -v wa="${warnings[deffn]}" \
  -v wb="${warnings[dense]}" -v bytes="${bytes[deffn]}" 'BEGIN {
  if (wa > wb) printf "a warning: %d instructions (deffn against dense), %d bytes written\n",
    (a - b) / (wa - wb), bytes / wa }'

echo
echo "CPU time (user + system, mean) and wall time (median), hyperfine, one run"
echo "of both commands on each source:"
printf '%-8s %10s %10s %7s %10s %10s %7s\n' source "morla ms" "zmakebas" ratio \
  "wall ms" zmakebas ratio
for pair in "${pairs[@]}"; do
  read -r name big <<<"$pair"
  nice -n 0 hyperfine -N --runs 300 --warmup 20 --export-json h.json \
    "$morla $name //noopen" "zmakebas -a 10 -o z.tap $name.bas" >/dev/null 2>&1
  python3 - "$name" <<'PY'
import json, sys
m, z = json.load(open("h.json"))["results"]
cpu = lambda r: (r["user"] + r["system"]) * 1000
print("%-8s %10.3f %10.3f %7.2f %10.3f %10.3f %7.2f" % (
    sys.argv[1], cpu(m), cpu(z), cpu(m) / cpu(z), m["median"] * 1000,
    z["median"] * 1000, m["median"] / z["median"]))
PY
done

echo
echo "Pages touched (minor faults) and peak resident KB, GNU time, one run each:"
printf '%-8s %13s %13s %13s\n' source morla "//nocheck" zmakebas
faults() {  # "faults/peak KB" of one command
  /usr/bin/time -f "%R/%M" -o t.out "$@" >/dev/null 2>&1 || true
  tail -n 1 t.out
}
for pair in "${pairs[@]}"; do
  read -r name big <<<"$pair"
  printf '%-8s %13s %13s %13s\n' "$name" "$(faults "$morla" "$name" //noopen)" \
    "$(faults "$morla" "$name" //noopen //nocheck)" \
    "$(faults zmakebas -a 10 -o z.tap "$name.bas")"
done

echo
printf '%-18s %10s %12s %8s %7s  %s\n' source bytes "peak KB" "x src" seconds outcome
for name in wide long sparse ones apart same-1m same-4m same-16m distinct-1m \
    distinct-4m distinct-16m cascade-1m cascade-4m cascade-16m at-1m at-4m \
    at-16m unused-1m unused-4m unused-16m short-16m indented-16m \
    prefixes-16m spaced-16m reaching-16m pairs-16m; do
  size=$(stat -c %s "$name.bas")
  # A run past a minute or 6 GB of address space is cut short.
  status=0
  /usr/bin/time -f "%M %e" -o t.out timeout 60 prlimit --as=6000000000 \
    "$morla" "$name" //noopen >out.txt 2>err.txt || status=$?
  read -r peak seconds < <(tail -n 1 t.out)
  outcome=$(tail -n 1 out.txt | cut -c1-30)
  [[ -s err.txt ]] && outcome="$outcome, warnings: $(grep -c ': warning: ' err.txt || true)"
  ((status == 124)) && outcome="cut short after 60 s"
  awk -v n="$name" -v b="$size" -v p="$peak" -v t="$seconds" -v o="$outcome" \
    'BEGIN { printf "%-18s %10d %12d %8.2f %7s  %s%s\n", n, b, p, p * 1024 / b, t, o,
             p * 1024 <= 2 * b + 8 * 1048576 ? "" : "  (over 2 x source + 8 MB)" }'
done
