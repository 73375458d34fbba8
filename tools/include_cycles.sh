#!/bin/sh
# Lists include cycles between the source files of each module under src/.
#
#   tools/include_cycles.sh [--src DIR] [MODULE...]
#
# A header and its source file (Foo.h, Foo.cpp) count as one unit, so
# "A.cpp includes B.h, B.cpp includes A.h" is a cycle: neither can be
# understood, tested or moved without the other. Only #include "..." lines
# that name a file under src/ are followed, from src/ or from the including
# file's own folder (src_includes.sh lists them). A cycle that crosses modules is listed under each module
# it touches.
#
# With MODULE arguments the script exits 1 when any of those modules has a
# cycle; without, it lists every module and exits 1 on any cycle at all.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$here/../src
if [ "${1:-}" = "--src" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--src DIR] [MODULE...]" >&2; exit 2; }
  src=$2
  shift 2
fi
[ -d "$src" ] || { echo "$0: no source folder $src" >&2; exit 2; }
cd "$src"

for module in "$@"; do
  [ -d "$module" ] || { echo "$0: no module src/$module" >&2; exit 2; }
done

sh "$here/src_includes.sh" . |
LC_ALL=C awk -v wanted="$*" '
function unit(path) { sub(/\.(h|hpp|cpp|cc)$/, "", path); return path }
function module_of(u,  parts) { split(u, parts, "/"); return parts[1] }
# Tarjan: index, lowlink and an explicit stack; recursion depth stays below the unit count.
function connect(v,  i, w) {
  idx[v] = lowl[v] = ++counter
  stk[++top] = v; onstk[v] = 1
  for (i = 1; i <= nout[v]; i++) {
    w = out[v, i]
    if (!(w in idx)) { connect(w); if (lowl[w] < lowl[v]) lowl[v] = lowl[w] }
    else if (onstk[w] && idx[w] < lowl[v]) lowl[v] = idx[w]
  }
  if (lowl[v] == idx[v]) {
    ncomp++; size[ncomp] = 0
    do { w = stk[top--]; onstk[w] = 0; comp[w] = ncomp; member[ncomp, ++size[ncomp]] = w } while (w != v)
  }
}
# Shortest way from a unit back to itself inside its component, as "a -> b -> a".
function example(c,  start, head, tail, queue, prev, v, i, w, path) {
  start = member[c, 1]
  for (i = 2; i <= size[c]; i++) if (member[c, i] < start) start = member[c, i]
  head = 1; tail = 0; queue[++tail] = start
  while (head <= tail) {
    v = queue[head++]
    for (i = 1; i <= nout[v]; i++) {
      w = out[v, i]
      if (comp[w] != c) continue
      if (w == start) {
        path = start
        while (v != start) { path = v " -> " path; v = prev[v] }
        return start " -> " path
      }
      if (!(w in prev)) { prev[w] = v; queue[++tail] = w }
    }
  }
  return start
}
$1 == "F" { units[unit($2)] = 1; next }
$1 == "E" {
  from = unit($2); to = unit($3)
  if (from == to || ((from, to) in seen)) next
  seen[from, to] = 1
  out[from, ++nout[from]] = to
  next
}
END {
  for (u in units) if (!(u in idx)) connect(u)

  nwanted = split(wanted, list, " ")
  if (nwanted == 0) for (u in units) { m = module_of(u); if (!(m in picked)) { picked[m] = 1; list[++nwanted] = m } }
  else for (i = 1; i <= nwanted; i++) picked[list[i]] = 1
  # Modules in name order, so the listing reads the same on every run.
  for (i = 1; i <= nwanted; i++) for (j = i + 1; j <= nwanted; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }

  failed = 0
  for (i = 1; i <= nwanted; i++) {
    m = list[i]; found = 0
    for (c = 1; c <= ncomp; c++) {
      if (size[c] < 2) continue
      touches = 0
      for (j = 1; j <= size[c]; j++) if (module_of(member[c, j]) == m) touches = 1
      if (!touches) continue
      found++
      printf "%s: cycle of %d units: %s\n", m, size[c], example(c)
      for (j = 1; j <= size[c]; j++) names[j] = member[c, j]
      for (j = 1; j <= size[c]; j++) for (k = j + 1; k <= size[c]; k++) if (names[k] < names[j]) { t = names[j]; names[j] = names[k]; names[k] = t }
      for (j = 1; j <= size[c]; j++) printf "    %s\n", names[j]
    }
    if (found) failed = 1
    else printf "%s: no include cycle\n", m
  }
  exit failed
}'
