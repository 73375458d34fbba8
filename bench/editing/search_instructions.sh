#!/usr/bin/env bash
# The instructions of each of the find bar's searches of `editing_bench FILE search` (all
# threads, the searching one and the window's), over node-api.md, mix.md and a line of 300,000 "a":
# the counts are zeroed as a search starts and dumped under the text's and the search's name once
# its count is in.
# A build whose budget reads the wall clock runs out of it under valgrind's slowdown: run one with
# the clock slowed as much, e.g. with
#   LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 FAKETIME="+0 x0.01"
# Usage: bench/editing/search_instructions.sh [build/bin/editing_bench] [path/to/node-api.md]
set -euo pipefail
bench=${1:-build/bin/editing_bench}
corpus=${2:-../shared/bench/node-api.md}
out=$(mktemp -d)
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out/cg.%p" \
    "$bench" "$corpus" search >/dev/null 2>"$out/log" || { cat "$out/log"; exit 1; }
for f in $(ls "$out"/cg.* | awk -F. '{print $NF" "$0}' | sort -n | cut -d" " -f2); do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    total=$(sed -n 's/^totals: //p;s/^summary: //p' "$f" | head -1)
    [ -n "$name" ] && printf '%s\t%s\n' "$name" "$total"
done
rm -rf "$out"
