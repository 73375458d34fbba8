#!/bin/sh
# Lists the source files under a source folder and the includes between them,
# for the include checks (include_cycles.sh, module_includes.sh).
#
#   tools/src_includes.sh DIR
#
# Prints "F <path>" for every .h, .hpp, .cpp and .cc file, then "E <from> <to>"
# for every #include "..." line that names one of those files, read from DIR
# or from the including file's own folder ("../" allowed). Paths are relative
# to DIR and sorted, so the listing reads the same on every run.
set -eu
cd "$1"
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) |
  sed 's|^\./||' | LC_ALL=C sort | xargs awk '
    FNR == 1 { print "F " FILENAME }
    /^[ \t]*#[ \t]*include[ \t]*"/ { name = $0; sub(/^[^"]*"/, "", name); sub(/".*/, "", name); print "I " name }' |
LC_ALL=C awk '
function dirname(path) { if (path !~ /\//) return ""; sub(/\/[^\/]*$/, "", path); return path "/" }
function normal(path,  parts, n, i, out, k, stack) {
  n = split(path, parts, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "." || parts[i] == "") continue
    if (parts[i] == "..") { if (k > 0) k--; continue }
    stack[++k] = parts[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
  return out
}
$1 == "F" { current = $2; files[current] = 1; order[++nfiles] = current; next }
$1 == "I" { inc[++ninc] = current SUBSEP $2; next }
END {
  for (i = 1; i <= nfiles; i++) print "F " order[i]
  for (k = 1; k <= ninc; k++) {
    split(inc[k], pair, SUBSEP)
    target = normal(pair[2])
    if (!(target in files)) target = normal(dirname(pair[1]) pair[2])
    if (target in files) print "E " pair[1] " " target
  }
}'
