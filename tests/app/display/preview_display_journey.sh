#!/usr/bin/env bash
# The preview of a long document on a real X display with a window manager, as a writer meets it:
# the real program opens the document, Ctrl+R shows the preview and Escape closes it, five times in
# a row. Each time the page itself must be drawn on the screen (read back from the X server), not
# only loaded: the offscreen platform cannot see a preview that stays an empty frame.
#
# Usage: preview_display_journey.sh QUILLO_PROGRAM DOCUMENT [OPENS]
set -u
program=$1
document=$2
opens=${3:-5}
limit=30   # seconds a showing may take on a loaded machine before it counts as never drawn

[ -r "$document" ] || { echo "cannot read $document"; exit 1; }

. "$(dirname "$0")/display_session.sh"
display_session_start

# A long document: the given one, repeated whole until it is over 1.5 MB.
: > "$work/long.md"
while [ "$(stat -c %s "$work/long.md")" -lt 1500000 ]; do cat "$document" >> "$work/long.md"; done
"$program" "$work/long.md" >"$work/quillo.log" 2>&1 &
quillo=$!
pids+=($quillo)

find_window() { display_find_window 'long\.md'; }
window=$(display_wait_window 'long\.md')
[ -n "$window" ] || { echo "the document window never appeared"; cat "$work/quillo.log"; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1
sleep 3

# The page area: a band of the window below its menu bar, where the editor's text and the
# preview's page both stand.
area() {
  local x y width height
  read -r x y width height < <(display_window_geometry 'long\.md')
  echo "$((width - 80))x$((height / 2))+$((x + 40))+$((y + 60))"
}
shot() { display_shot "$1" "$(area)"; }
drawn() { display_drawn "$1"; }
differs() { display_differs "$1" "$2"; }

shot "$work/editor.png"
drawn "$work/editor.png" || { echo "the editor's text is not on the screen"; exit 1; }

failures=0
for open in $(seq "$opens"); do
  start=$(date +%s%N)
  window=$(find_window)
  xdotool key --window "$window" ctrl+r
  seen=""
  while :; do
    sleep 0.25
    shot "$work/now.png"
    elapsed=$(awk -v now="$(date +%s%N)" -v start="$start" 'BEGIN { printf "%.2f", (now - start) / 1e9 }')
    # Drawn: text on the screen that is not the editor's.
    if drawn "$work/now.png" && differs "$work/now.png" "$work/editor.png"; then seen=$elapsed; break; fi
    awk "BEGIN { exit !($elapsed > $limit) }" && break
  done
  if [ -n "$seen" ]; then
    printf 'showing %d: page drawn after %.1f s\n' "$open" "$seen"
  else
    printf 'showing %d: no page drawn within %d s\n' "$open" "$limit"
    cp "$work/now.png" "${TMPDIR:-/tmp}/preview-display-journey-$open.png" 2>/dev/null
    failures=$((failures + 1))
  fi
  window=$(find_window)
  xdotool key --window "$window" Escape
  # Back in the editor before the next showing.
  for _ in $(seq 80); do
    sleep 0.25
    shot "$work/now.png"
    ! differs "$work/now.png" "$work/editor.png" && break
  done
done

kill -0 "$quillo" 2>/dev/null || { echo "the program ended during the journey"; cat "$work/quillo.log"; exit 1; }
echo "pages drawn in $((opens - failures)) of $opens showings"
[ "$failures" -eq 0 ]
