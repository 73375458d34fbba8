# A real X display of the journey's own, with a window manager, and what the display journeys read
# back from it. Sourced by the journey scripts; it needs Xvfb, openbox, xdotool and ImageMagick
# (scripts/setup installs them).
#
# display_session_start: makes $work (removed at exit with every process in $pids), starts Xvfb on
# a free display and openbox on it, and gives the programs started afterwards settings, data and
# cache of their own. display_session_spawn COMMAND... runs a command in the background, ended at
# exit like the rest.

work=""
pids=()

display_session_finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
}

display_session_spawn() {
  "$@" &
  pids+=($!)
}

display_session_start() {
  local tool
  for tool in Xvfb openbox xdotool import convert compare identify; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
  done
  work=$(mktemp -d)
  trap display_session_finish EXIT
  # The server picks a free number and tells it on a descriptor.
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
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# The newest visible window whose name matches the pattern. The program may make its window anew
# (for the web engine's drawing), so it is looked up each time it is needed.
display_find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1; }

# Waits up to 30 s (or the seconds given) for a window whose name matches and prints its id.
display_wait_window() {
  local window="" seconds=${2:-30}
  for _ in $(seq $((seconds * 10))); do
    window=$(display_find_window "$1")
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

# "X Y WIDTH HEIGHT" of the window whose name matches. While the program makes its window anew
# there is none for a moment: it is waited for.
display_window_geometry() {
  local WINDOW="" SCREEN="" WIDTH="" HEIGHT="" X="" Y="" window
  for _ in $(seq 50); do
    window=$(display_find_window "$1")
    [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    [ -n "$WIDTH" ] && [ -n "$HEIGHT" ] && break
    sleep 0.1
  done
  echo "${X:-0} ${Y:-0} ${WIDTH:-0} ${HEIGHT:-0}"
}

# A screenshot of the screen, cropped to a geometry (WxH+X+Y) when one is given.
display_shot() {
  if [ -n "${2:-}" ]; then import -window root -crop "$2" "$1" 2>/dev/null; else import -window root "$1" 2>/dev/null; fi
}
# Text stands on the picture: its grey levels spread.
display_drawn() {
  local deviation
  deviation=$(convert "$1" -colorspace gray -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0)
  awk "BEGIN { exit !($deviation > 0.05) }"
}
# Two pictures differ in more than a few scattered pixels.
display_differs() { [ "$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | cut -d' ' -f1)" -gt 2000 ] 2>/dev/null; }

# For journeys that run the program as $quillo, logging to $work/quillo.log: fail ends the journey
# with the reason, a picture of the screen named after the script and the end of the program's
# log; alive fails when the program has ended.
fail() {
  echo "$*"
  import -window root "${TMPDIR:-/tmp}/$(basename "$0" .sh | tr _ -).png" 2>/dev/null
  tail -n 20 "$work/quillo.log"
  exit 1
}
alive() { kill -0 "$quillo" 2>/dev/null || fail "the program ended $1"; }
