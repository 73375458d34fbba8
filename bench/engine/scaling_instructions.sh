#!/usr/bin/env bash
# Counts the instructions mdconvert spends on a pathological input at n and at 2n repetitions,
# with callgrind: unlike wall-clock time, the counts do not depend on what else the machine is
# doing, so the ratio shows plainly whether a family grows linearly.
#   bench/engine/scaling_instructions.sh [mdconvert] [n]
set -euo pipefail
mdconvert=${1:-build/bin/mdconvert}
n=${2:-16000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {  # file -> instructions
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$mdconvert" --opts 0x20872 --format html "$1" \
    2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}

families=(
  "emphasis runs|*a**b* "
  "strong and emphasis openers|**a _b "
  "nested brackets|["
  "asterisks|*"
  "nested quotes|> "
  "unclosed div lines|<div>"$'\n'
  "unclosed critic insertions|{++ "
  "many dollars|\$a "
)
printf '%-30s %14s %14s %6s\n' family "instr(n)" "instr(2n)" ratio
for entry in "${families[@]}"; do
  name=${entry%%|*}
  piece=${entry#*|}
  python3 -c 'import sys; sys.stdout.write(sys.argv[1] * int(sys.argv[2]) + "x\n")' "$piece" "$n" > "$work/a.md"
  python3 -c 'import sys; sys.stdout.write(sys.argv[1] * int(sys.argv[2]) + "x\n")' "$piece" "$((2 * n))" > "$work/b.md"
  a=$(count "$work/a.md")
  b=$(count "$work/b.md")
  printf '%-30s %14s %14s %6.2f\n' "$name" "$a" "$b" "$(echo "$b / $a" | bc -l)"
done
