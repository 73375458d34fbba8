# A real X display with a window manager for the journeys that drive the real program: sourced
# by a journey script, never run alone.
#
#   source display_session.sh
#   display_session_start [WIDTHxHEIGHT]   # Xvfb on a free display, openbox, a work folder
#   display_session_spawn COMMAND...        # runs COMMAND in the background; ended at exit
#   display_window_for NAME [SECONDS]       # the id of the visible window whose title holds NAME
#
# After display_session_start: DISPLAY names the display, $session_work is a folder of the
# session's own (removed at exit), and the program's settings, data, cache and runtime folders
# are in it, so a journey never reads or writes the user's. Needs Xvfb, openbox and xdotool.

session_pids=()
session_work=""

display_session_finish() {
  local p
  for p in "${session_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$session_work" ] && rm -rf "$session_work"
}

display_session_spawn() {
  "$@" &
  session_pids+=($!)
}

display_session_start() {
  local size=${1:-1400x900} tool
  for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
  done
  session_work=$(mktemp -d)
  trap display_session_finish EXIT
  # The server picks a free display number and tells it on a descriptor.
  exec 3> "$session_work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$session_work/xvfb.log" 2>&1 &
  session_pids+=($!)
  local _
  for _ in $(seq 100); do [ -s "$session_work/display" ] && break; sleep 0.1; done
  exec 3>&-
  [ -s "$session_work/display" ] || { echo "Xvfb did not start"; cat "$session_work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$session_work/display")"
  unset QT_QPA_PLATFORM
  openbox >"$session_work/openbox.log" 2>&1 &
  session_pids+=($!)
  sleep 1
  export XDG_CONFIG_HOME="$session_work/config" XDG_DATA_HOME="$session_work/data"
  export XDG_CACHE_HOME="$session_work/cache" XDG_RUNTIME_DIR="$session_work/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

display_window_for() {
  local name=$1 seconds=${2:-30} window="" _
  for _ in $(seq $((seconds * 10))); do
    window=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | tail -n1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}
