#!/bin/sh
# Checks that the modules under src/ include only what src/README.md lets them.
#
#   tools/module_includes.sh [--src DIR]
#
# The README gives every module a section, "## name", with one line
# "May include: a, b." naming the other modules its files may include
# ("May include: nothing." for none). A section may also name one file
# ("## app/main.cpp"): that file is held to its own line instead of its
# module's. Only #include "..." lines that name a file under src/ are followed,
# from src/ or from the including file's own folder (src_includes.sh lists
# them). Each fault is one line: an include the README does not let, a module
# without a section or without its line, a section that names no module or
# file. Exits 1 on any fault, 2 when the folder or its README is missing.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$here/../src
if [ "${1:-}" = "--src" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--src DIR]" >&2; exit 2; }
  src=$2
fi
[ -d "$src" ] || { echo "$0: no source folder $src" >&2; exit 2; }
[ -f "$src/README.md" ] || { echo "$0: no $src/README.md" >&2; exit 2; }
cd "$src"

modules=$(find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')

sh "$here/src_includes.sh" . |
LC_ALL=C awk -v modules="$modules" '
function module_of(path,  parts) { if (path !~ /\//) return ""; split(path, parts, "/"); return parts[1] }
function trim(s) { gsub(/^[ \t`]+|[ \t`.]+$/, "", s); return s }
BEGIN {
  nmod = split(modules, list, " ")
  for (i = 1; i <= nmod; i++) is_module[list[i]] = 1
  section = ""
  while ((getline line < "README.md") > 0) {
    if (line ~ /^## /) { section = trim(substr(line, 4)); sections[section] = 1; continue }
    if (section == "" || line !~ /^May include:/) continue
    has_line[section] = 1
    n = split(substr(line, length("May include:") + 1), names, ",")
    for (j = 1; j <= n; j++) {
      name = trim(names[j])
      if (name != "" && name != "nothing") allowed[section, name] = 1
    }
  }
}
$1 == "F" { files[$2] = 1; next }
$1 == "E" { edge[++nedges] = $2 SUBSEP $3; next }
END {
  faults = 0
  for (i = 1; i <= nmod; i++) {
    m = list[i]
    if (!(m in sections)) { print "src/" m ": no section in src/README.md"; faults++ }
    else if (!(m in has_line)) { print "src/" m ": its section has no \"May include:\" line"; faults++ }
  }
  for (s in sections) {
    if (!(s in is_module) && !(s in files)) { print "src/README.md: section " s " names no module or file"; faults++ }
    else if ((s in files) && !(s in has_line)) { print "src/" s ": its section has no \"May include:\" line"; faults++ }
  }
  for (k = 1; k <= nedges; k++) {
    split(edge[k], pair, SUBSEP)
    target = pair[2]
    from = module_of(pair[1]); to = module_of(target)
    if (from == "" || to == "" || from == to) continue
    held = (pair[1] in sections) ? pair[1] : from
    if ((held, to) in allowed) continue
    printf "src/%s: includes %s, which src/README.md does not let %s include\n", pair[1], target, held
    faults++
  }
  exit faults ? 1 : 0
}'
