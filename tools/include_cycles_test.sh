#!/bin/sh
# Checks the include-cycle lister on a small tree whose cycles are known: a
# cycle through a header/source pair and a "../" include, one that crosses two
# modules, and a module that only includes into a cycle without being on it.
set -u
here=$(dirname "$0")
fixture=$here/include_cycles_fixture
status=0

listing=$(sh "$here/include_cycles.sh" --src "$fixture/src")
rc=$?
if [ "$rc" -ne 1 ]; then echo "a tree with cycles exited $rc, not 1"; status=1; fi
if [ "$listing" != "$(cat "$fixture/expected.txt")" ]; then
  echo "listing differs from expected.txt:"; echo "$listing"; status=1
fi

listing=$(sh "$here/include_cycles.sh" --src "$fixture/src" clean)
rc=$?
if [ "$rc" -ne 0 ] || [ "$listing" != "clean: no include cycle" ]; then
  echo "a module free of cycles exited $rc with: $listing"; status=1
fi

sh "$here/include_cycles.sh" --src "$fixture/src" clean other >/dev/null
rc=$?
if [ "$rc" -ne 1 ]; then echo "a cycle in a named module exited $rc, not 1"; status=1; fi

sh "$here/include_cycles.sh" --src "$fixture/src" missing >/dev/null 2>&1
rc=$?
if [ "$rc" -ne 2 ]; then echo "an unknown module exited $rc, not 2"; status=1; fi

exit $status
