#!/usr/bin/env bash
# A text dragged out of one document's window into another's on a real X display, while another
# program changes the first document's file under the drag: the change is taken in during the
# drag, and the text leaves the first document from where it stands then, never from where it
# stood before. What both files hold once saved is read back and compared.
#
# Usage: drag_display_journey.sh QUILLO_PROGRAM
set -u
program=$1
source "$(dirname "$0")/display_session.sh"
display_session_start
limit=60   # seconds a window or a save may take on a loaded machine

# Waits until the file holds exactly the text given.
holds() {
  local _
  printf '%s' "$2" > "$work/expected"
  for _ in $(seq $((limit * 4))); do
    cmp -s "$1" "$work/expected" && return 0
    alive "before $(basename "$1") was saved"
    sleep 0.25
  done
  echo "$(basename "$1") holds:"
  cat "$1"
  return 1
}
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

ours=$'Words dragged away by the writer\nand the line after them\n'
theirs=$'A line another program added\n'
printf '%s' "$ours" > "$work/a.md"
printf '' > "$work/b.md"

display_session_spawn "$program" "$work/a.md" >"$work/quillo.log" 2>&1
quillo=${pids[-1]}
a=$(display_wait_window 'a\.md' "$limit")
[ -n "$a" ] || fail "the first document's window never appeared"
"$program" "$work/b.md" >"$work/handover.log" 2>&1
b=$(display_wait_window 'b\.md' "$limit")
[ -n "$b" ] || fail "the second document's window never appeared"
xdotool windowsize "$a" 650 600 windowmove "$a" 20 50
xdotool windowsize "$b" 650 600 windowmove "$b" 720 50
sleep 1

# Everything of the first document selected, and pressed on at the start of its first line.
xdotool windowactivate --sync "$a" >/dev/null 2>&1
sleep 0.3
xdotool key --window "$a" ctrl+a
sleep 0.3
geometry "$a"
xdotool mousemove $((X + 40)) $((Y + 45))
sleep 0.2
xdotool mousedown 1
for step in 5 10 20 40 80 160; do
  xdotool mousemove $((X + 40 + step)) $((Y + 45))
  sleep 0.1
done
# While the text is dragged, another program adds a line at the top of the file; the document,
# with nothing unsaved, takes it in.
sleep 0.5
{ printf '%s' "$theirs"; printf '%s' "$ours"; } > "$work/a.tmp" && mv "$work/a.tmp" "$work/a.md"
sleep 3
alive "while the text was dragged"
geometry "$b"
for step in 200 100 50 0; do
  xdotool mousemove $((X + 100 - step)) $((Y + 45))
  sleep 0.1
done
sleep 0.3
xdotool mouseup 1
sleep 1
alive "after the drop"

for window in "$a" "$b"; do
  xdotool windowactivate --sync "$window" >/dev/null 2>&1
  sleep 0.3
  xdotool key --window "$window" ctrl+s
done
holds "$work/b.md" "$ours" || fail "the second document did not get the dragged text"
holds "$work/a.md" "$theirs" || fail "the first document lost other characters than the ones dragged away"
echo "the dragged text left the first document from where it stood after the other program's change"
