#!/usr/bin/env bash
# Keys and links in the preview on a real X display with a window manager, as a writer meets them,
# with the real program and what it draws read back from the X server:
# - the welcome tour of a first launch takes Return, the arrows and Escape without a click;
# - the document, opened from the Open dialog, is drawn at its first showing;
# - Page Down moves the page as soon as it shows, without a click in it first;
# - a click on a web link hands the address to the desktop's opener once (a double click too) and
#   leaves the page drawn;
# - a click on a link to a local file that is no document opens nothing until the question it
#   raises is answered with Open (Escape, its default, opens nothing);
# - a document that asks for a refresh is previewed, and stays drawn.
# The desktop's opener is a stand-in first on the PATH (the program starts xdg-open), which records
# what it is handed.
#
# Usage: preview_links_display_journey.sh QUILLO_PROGRAM
set -u
program=$1
limit=30   # seconds a page may take to come on a loaded machine

. "$(dirname "$0")/display_session.sh"
display_session_start

mkdir -p "$work/bin" "$work/docs"
cat > "$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >> "$work/opened"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
: > "$work/opened"

web="https://example.org/quillo-journey"
docs=$(cd "$work/docs" && pwd -P)  # where the files really are: the question names that
{
  printf '# Links\n\n'
  printf '[Website link whose words run over more than one line of the page, so that it is easy to find and to hit on the screen wherever the column stands](%s)\n\n' "$web"
  printf '[Package file beside the document, whose words also run over more than one line of the page so that it is easy to find and to hit](setup.deb)\n\n'
  for i in $(seq 120); do printf 'Paragraph %d of plain words, so that the page runs over several screens.\n\n' "$i"; done
} > "$docs/links.md"
printf 'not really a package\n' > "$docs/setup.deb"
printf '# Refreshed\n\n<meta http-equiv="refresh" content="1; url=%s/refreshed">\n\nA page that asks to be refreshed.\n' "$web" > "$docs/refresh.md"

failures=0
check() {  # check WHAT COMMAND...: runs the command and says how it went
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
opened_count() { wc -l < "$work/opened"; }
opened() { [ "$(opened_count)" -eq "$1" ]; }  # so many things were handed over, read when asked
within() {  # within SECONDS COMMAND...: true once the command is, polled
  local end=$((SECONDS + $1)); shift
  while [ "$SECONDS" -le "$end" ]; do "$@" && return 0; sleep 0.25; done
  return 1
}

# The page: the window's area below its menu bar and above its bottom bar.
name='links\.md'
page_area() {
  local x y width height
  read -r x y width height < <(display_window_geometry "$name")
  echo "$((width - 40))x$((height - 130))+$((x + 20))+$((y + 40))"
}
shot() { xdotool mousemove 1 1; display_shot "$1" "$(page_area)"; }
activate() { xdotool windowactivate --sync "$(display_find_window "$name")" >/dev/null 2>&1; }
page_drawn_apart_from() {  # the page is drawn, and it is not the picture given
  shot "$work/now.png"
  display_drawn "$work/now.png" && display_differs "$work/now.png" "$1"
}
page_is() { shot "$work/now.png"; display_drawn "$work/now.png" && ! display_differs "$work/now.png" "$1"; }

# Where the links stand on the screen: "X Y" of the middle of each line of link-coloured text,
# top to bottom (the middle of a line of a link's words is on the link, spaces included).
link_lines() {
  local area ox oy
  area=$(page_area)
  ox=${area#*+}; oy=${ox#*+}; ox=${ox%%+*}
  display_shot "$work/links.png" "$area"
  convert "$work/links.png" +repage -fuzz 18% -fill white -opaque '#2a6db0' -fuzz 0 -fill black +opaque white \
    -colorspace gray "$work/mask.png"
  local runs
  runs=$(convert "$work/mask.png" -scale '1x!' -depth 8 txt:- | awk -F'[,:() ]+' '
    NR > 1 { row = $2; value = $(NF - 1); blue = value + 0 > 8 }
    NR > 1 && blue && !inRun { inRun = 1; first = row }
    NR > 1 && !blue && inRun { inRun = 0; if (row - first > 4) print first, row - 1 }')
  local first last geometry width
  width=$(identify -format '%w' "$work/mask.png")
  while read -r first last; do
    [ -n "$first" ] || continue
    geometry=$(convert "$work/mask.png" -crop "${width}x$((last - first + 1))+0+$first" +repage -format '%@' info:)
    # WxH+X+Y of the blue in that band
    local w=${geometry%%x*} x=${geometry#*+}
    x=${x%%+*}
    echo "$((ox + x + w / 2)) $((oy + (first + last) / 2))"
  done <<< "$runs"
}

# A first launch: the welcome tour comes up and takes the keys without a click.
"$program" >"$work/quillo.log" 2>&1 &
quillo=$!
pids+=($quillo)
tour='^Welcome to Quillo$'
[ -n "$(display_wait_window "$tour")" ] || { echo "the welcome tour never appeared"; cat "$work/quillo.log"; exit 1; }
sleep 1
tour_shot() {
  local x y width height
  read -r x y width height < <(display_window_geometry "$tour")
  display_shot "$1" "${width}x${height}+$x+$y"
}
tour_is() { tour_shot "$work/tour-now.png"; ! display_differs "$work/tour-now.png" "$1"; }
tour_is_not() { tour_shot "$work/tour-now.png"; display_differs "$work/tour-now.png" "$1"; }
check "the welcome tour has the keys" test "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Welcome to Quillo"
tour_shot "$work/tour-first.png"
xdotool key Return
check "Return presses Next" within 5 tour_is_not "$work/tour-first.png"
sleep 1
xdotool key Left
check "the Left arrow goes back" within 5 tour_is "$work/tour-first.png"
xdotool key Escape
check "Escape closes the tour" within 5 eval '[ -z "$(display_find_window "$tour")" ]'

# The document comes from the Open dialog, into the window the launch gave.
untitled=$(display_wait_window '^Untitled$')
[ -n "$untitled" ] || { echo "the untitled window never appeared; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr "\n" "|")"; cat "$work/quillo.log"; exit 1; }
xdotool windowactivate --sync "$untitled" >/dev/null 2>&1
xdotool key ctrl+o
[ -n "$(display_wait_window '^Open$')" ] || { echo "the Open dialog never appeared"; exit 1; }
sleep 1
xdotool type --delay 20 "$docs/links.md"
xdotool key Return
[ -n "$(display_wait_window "$name")" ] || { echo "the document window never appeared"; cat "$work/quillo.log"; exit 1; }
activate
sleep 3
shot "$work/editor.png"
display_drawn "$work/editor.png" || { echo "the editor's text is not on the screen"; exit 1; }

xdotool key ctrl+r
within "$limit" page_drawn_apart_from "$work/editor.png" || { echo "the preview's page was never drawn"; exit 1; }
sleep 1
shot "$work/top.png"

# The keys move the page at once.
activate
xdotool key Next
check "Page Down moves the page as soon as it shows" within 5 page_drawn_apart_from "$work/top.png"
xdotool key ctrl+Home
check "Ctrl+Home takes it back to its top" within 5 page_is "$work/top.png"

mapfile -t lines < <(link_lines)
if [ "${#lines[@]}" -lt 4 ]; then
  echo "the links were not found on the screen (${#lines[@]} lines of link text)"
  cp "$work/links.png" "${TMPDIR:-/tmp}/preview-links-journey.png" 2>/dev/null
  exit 1
fi
read -r webX webY <<< "${lines[0]}"
read -r fileX fileY <<< "${lines[${#lines[@]} - 1]}"

# A click on the web link: handed over once, and the page stays drawn long after.
xdotool mousemove "$webX" "$webY" click 1
check "the web link is handed over" within 10 opened 1
sleep 12
check "the page is still drawn 12 s after the click" page_is "$work/top.png"
check "the web link went once, as it is written" test "$(cat "$work/opened")" = "$web"
xdotool mousemove "$webX" "$webY" click --repeat 2 --delay 120 1
sleep 4
check "a double click hands it over once more, not twice" opened 2

# A click on the local file: a question, and nothing opens until it is answered.
question_shown() { [ -n "$(display_find_window '^Quillo$')" ]; }
answer() {  # the keys go to the question
  xdotool windowactivate --sync "$(display_find_window '^Quillo$')" >/dev/null 2>&1
  sleep 0.5
  xdotool key "$@"
}
xdotool mousemove "$fileX" "$fileY" click 1
check "the local file raises a question" within 10 question_shown
sleep 2
check "nothing opens while it is asked" opened 2
answer Escape
check "Escape answers it" within 10 eval '! question_shown'
sleep 2
check "and opens nothing" opened 2
xdotool mousemove "$fileX" "$fileY" click 1
check "a second click asks again" within 10 question_shown
answer shift+Tab space
check "Open hands the file over" within 10 opened 3
check "the file handed over is the one asked about" test "$(tail -n1 "$work/opened")" = "file://$docs/setup.deb"
check "the page is still drawn after the question" within 5 page_is "$work/top.png"

activate
xdotool key Escape
check "Escape goes back to the text" within 10 page_is "$work/editor.png"

# A document that asks for a refresh: its page is drawn and stays.
name='refresh\.md'
"$program" "$docs/refresh.md" >>"$work/quillo.log" 2>&1 &
pids+=($!)
[ -n "$(display_wait_window "$name")" ] || { echo "the second document's window never appeared"; exit 1; }
activate
sleep 3
shot "$work/editor2.png"
xdotool key ctrl+r
check "a page that asks for a refresh is drawn" within "$limit" page_drawn_apart_from "$work/editor2.png"
sleep 5
check "and is still drawn once the refresh was due" page_drawn_apart_from "$work/editor2.png"
check "nothing was opened for it" opened 3

kill -0 "$quillo" 2>/dev/null || { echo "the program ended during the journey"; cat "$work/quillo.log"; exit 1; }
echo "$failures checks failed"
[ "$failures" -eq 0 ]
