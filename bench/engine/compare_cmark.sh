#!/usr/bin/env bash
# Converts a file to HTML with mdconvert and with cmark in the same run and
# prints both throughputs and the time ratio (best CPU time of RUNS, whole
# processes, so that other load on the machine counts less) and, with valgrind,
# both instruction counts. The default file
# is the shared benchmark document beside the project: ../shared/bench/node-api.md.
#   bench/engine/compare_cmark.sh [BUILD_DIR] [FILE] [RUNS]
set -euo pipefail
project=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
file=${2:-$project/../shared/bench/node-api.md}
runs=${3:-7}
mdconvert="$build/bin/mdconvert"
command -v cmark >/dev/null || { echo "cmark is not installed (Debian package cmark)"; exit 1; }
[ -x "$mdconvert" ] || { echo "no $mdconvert; build the mdconvert target first"; exit 1; }
bytes=$(stat -c %s "$file")

best() {  # best CPU time (user + system) in seconds of "$@" over $runs runs
  local best=1000 t
  for _ in $(seq "$runs"); do
    t=$( { TIMEFORMAT='%3U %3S'; time "$@" > /dev/null; } 2>&1 | awk '{print $1 + $2}')
    best=$(echo "if ($t < $best) $t else $best" | bc -l)
  done
  echo "$best"
}

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

for opts in 0x20872 0x0; do
  md=$(best "$mdconvert" --opts "$opts" "$file")
  cm=$(best cmark "$file")
  printf 'options %-8s mdconvert %7.1f ms %6.1f MB/s | cmark %7.1f ms %6.1f MB/s | ratio %.2f\n' "$opts" \
    "$(echo "$md * 1000" | bc -l)" "$(echo "$bytes / $md / 1000000" | bc -l)" \
    "$(echo "$cm * 1000" | bc -l)" "$(echo "$bytes / $cm / 1000000" | bc -l)" "$(echo "$md / $cm" | bc -l)"
done
printf 'peak resident: mdconvert %s KB, cmark %s KB, input %s KB\n' "$(peak_kb "$mdconvert" --opts 0x20872 "$file")" \
  "$(peak_kb cmark "$file")" "$((bytes / 1024))"
# Instruction counts do not move with other load on the machine; wall and CPU times do.
if command -v valgrind >/dev/null; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
  md=$(count "$mdconvert" --opts 0x20872 "$file")
  cm=$(count cmark "$file")
  printf 'instructions (callgrind), options 0x20872: mdconvert %s, cmark %s, ratio %.2f\n' "$md" "$cm" "$(echo "$md / $cm" | bc -l)"
fi
