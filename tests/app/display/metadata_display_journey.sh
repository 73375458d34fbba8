#!/usr/bin/env bash
# Documents that begin with more "key: value" lines than ICU's stack holds for the highlighter's
# metadata pattern (25,000 and 100,000 lines of "a: b"), handed by later launches to the real
# program on a real X display, beside a new document with typed text that was never saved. The
# program must live through both, every text must stay, and typing and saving must still work:
# what each document's file holds on disk afterwards is read back and compared.
#
# Usage: metadata_display_journey.sh QUILLO_PROGRAM
set -u
program=$1
source "$(dirname "$0")/display_session.sh"
display_session_start
limit=60   # seconds a window or a save may take on a loaded machine

# Waits until the file holds exactly what the second file holds.
saved_as() {
  local _
  for _ in $(seq $((limit * 4))); do
    cmp -s "$1" "$2" && return 0
    alive "before $(basename "$1") was saved"
    sleep 0.25
  done
  return 1
}
type_into() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  sleep 0.3
  xdotool type --delay 20 "$2"
}

for lines in 25000 100000; do
  { yes 'a: b' | head -n "$lines"; echo 'Body text'; } > "$work/meta$lines.md"
done

display_session_spawn "$program" >"$work/quillo.log" 2>&1
quillo=${pids[-1]}
untitled=$(display_wait_window 'Untitled' "$limit")
[ -n "$untitled" ] || fail "the new document's window never appeared"
type_into "$untitled" "Typed before the long files"

for lines in 25000 100000; do
  name="meta$lines.md"
  { printf 'Top '; cat "$work/$name"; printf 'More'; } > "$work/expected-$lines.md"
  "$program" "$work/$name" >"$work/handover-$lines.log" 2>&1
  window=$(display_wait_window "meta$lines" "$limit")
  sleep 1   # the first highlighting pass runs once the window shows
  alive "while it opened $name"
  [ -n "$window" ] || fail "the window of $name never appeared"
  # Typing at the top, in the block itself, and at the end; then Save.
  xdotool windowactivate --sync "$window" >/dev/null 2>&1
  xdotool key --window "$window" ctrl+Home
  type_into "$window" "Top "
  xdotool key --window "$window" ctrl+End
  type_into "$window" "More"
  xdotool key --window "$window" ctrl+s
  saved_as "$work/$name" "$work/expected-$lines.md" || fail "$name was not saved with what was typed"
  alive "after $name was typed in and saved"
  echo "$name: opened, typed in and saved"
done

# The new document still holds its text: more is typed, and it is saved through the save panel.
xdotool windowactivate --sync "$untitled" >/dev/null 2>&1
xdotool key --window "$untitled" ctrl+End
type_into "$untitled" " and after"
xdotool key --window "$untitled" ctrl+s
panel=$(display_wait_window '^Save' "$limit")
[ -n "$panel" ] || fail "the save panel never appeared"
xdotool windowactivate --sync "$panel" >/dev/null 2>&1
xdotool key ctrl+a
xdotool type --delay 10 "$work/untitled.md"
xdotool key Return
printf 'Typed before the long files and after' > "$work/expected-untitled.md"
saved_as "$work/untitled.md" "$work/expected-untitled.md" || fail "the new document was not saved with its text"
alive "after the new document was saved"
echo "the new document kept its text and was saved"
