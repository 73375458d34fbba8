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

for tool in Xvfb openbox xdotool import convert compare; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
done
[ -r "$document" ] || { echo "cannot read $document"; exit 1; }

work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# A display of our own: the server picks a free number and tells it on a descriptor.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The program runs with settings, data and cache of its own.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A long document: the given one, repeated whole until it is over 1.5 MB.
: > "$work/long.md"
while [ "$(stat -c %s "$work/long.md")" -lt 1500000 ]; do cat "$document" >> "$work/long.md"; done
"$program" "$work/long.md" >"$work/quillo.log" 2>&1 &
quillo=$!
pids+=($quillo)

find_window() { xdotool search --onlyvisible --name 'long\.md' 2>/dev/null | tail -n1; }
window=""
for _ in $(seq 300); do
  window=$(find_window)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the document window never appeared"; cat "$work/quillo.log"; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1
sleep 3

# The page area: a band of the window below its menu bar, where the editor's text and the
# preview's page both stand.
# The program may make its window anew (for the web engine's drawing), so it is looked up each time.
# While the window is made anew there is none for a moment: it is waited for.
area() {
  local WIDTH="" HEIGHT="" X="" Y=""
  for _ in $(seq 50); do
    window=$(find_window)
    [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    [ -n "$WIDTH" ] && [ -n "$HEIGHT" ] && break
    sleep 0.1
  done
  echo "$((${WIDTH:-0} - 80))x$((${HEIGHT:-0} / 2))+$((${X:-0} + 40))+$((${Y:-0} + 60))"
}
shot() { import -window root -crop "$(area)" "$1" 2>/dev/null; }
deviation() { convert "$1" -colorspace gray -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0; }
drawn() { awk "BEGIN { exit !($(deviation "$1") > 0.05) }"; }
differs() { [ "$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | cut -d' ' -f1)" -gt 2000 ] 2>/dev/null; }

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
