#!/bin/sh
# Checks the module-include check on a small tree whose faults are known: an
# include upward, one through "../", one a module's line does not name but a
# file's own section does, a module without a section and a section without
# a module; then that a tree without faults passes and a missing README fails.
set -u
here=$(dirname "$0")
fixture=$here/module_includes_fixture
status=0

listing=$(sh "$here/module_includes.sh" --src "$fixture/src")
rc=$?
if [ "$rc" -ne 1 ]; then echo "a tree with faults exited $rc, not 1"; status=1; fi
if [ "$(printf '%s\n' "$listing" | LC_ALL=C sort)" != "$(cat "$fixture/expected.txt")" ]; then
  echo "listing differs from expected.txt:"; echo "$listing"; status=1
fi

clean=$(mktemp -d)
mkdir -p "$clean/low" "$clean/high"
printf '## low\nMay include: nothing.\n\n## high\nMay include: low.\n' > "$clean/README.md"
printf '#pragma once\n' > "$clean/low/L.h"
printf '#include "low/L.h"\n' > "$clean/high/A.cpp"
listing=$(sh "$here/module_includes.sh" --src "$clean")
rc=$?
if [ "$rc" -ne 0 ] || [ -n "$listing" ]; then echo "a tree without faults exited $rc with: $listing"; status=1; fi

rm "$clean/README.md"
sh "$here/module_includes.sh" --src "$clean" >/dev/null 2>&1
rc=$?
if [ "$rc" -ne 2 ]; then echo "a tree without a README exited $rc, not 2"; status=1; fi
rm -rf "$clean"

exit $status
