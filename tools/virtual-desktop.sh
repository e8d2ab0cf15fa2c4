# A virtual X11 desktop for demonstrations and measurements: Xvfb on a free
# display, a backdrop, a compositor (translucent windows) and trayer as the
# tray. Sourced by scripts/run and bench/desktop-figures, not run.
#
#   desktop_start FOLDER HELPER   starts it all; exports DISPLAY
#   desktop_start_app FOLDER APP  starts the application with its settings
#                                 in FOLDER; sets APP_PID
#   desktop_stop                  ends everything started here, by pid
#   desktop_window_frame W H      "X Y" of a visible application window of
#                                 that size, or nothing

DESKTOP_PIDS=()

# Waits up to SECONDS for COMMAND to succeed, looking every 20 ms.
desktop_wait() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.02
  done
}

desktop_start() {
  local folder=$1 helper=$2
  mkdir -p "$folder/runtime"
  chmod 700 "$folder/runtime"
  # Qt programs want a private runtime folder.
  [ -n "${XDG_RUNTIME_DIR:-}" ] || export XDG_RUNTIME_DIR="$folder/runtime"
  rm -f "$folder/display"
  # Xvfb picks a free display and writes its number to the given descriptor.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$folder/display" \
    >"$folder/xvfb.log" 2>&1 </dev/null &
  DESKTOP_PIDS+=($!)
  desktop_wait 10 test -s "$folder/display" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$folder/display")"

  # The backdrop first, so the rest is stacked above it.
  "$helper" wallpaper >"$folder/wallpaper.log" 2>&1 </dev/null &
  DESKTOP_PIDS+=($!)
  desktop_wait 10 grep -q ready "$folder/wallpaper.log" || { echo "no backdrop" >&2; return 1; }
  xcompmgr >"$folder/xcompmgr.log" 2>&1 </dev/null &
  DESKTOP_PIDS+=($!)
  # The XEmbed tray host only gets the icon when no D-Bus tray is reachable.
  env -u DBUS_SESSION_BUS_ADDRESS trayer --edge top --align right --widthtype request --height 26 \
    --SetDockType true --transparent true --alpha 60 --tint 0xe8e8ec >"$folder/trayer.log" 2>&1 </dev/null &
  DESKTOP_PIDS+=($!)
}

desktop_start_app() {
  local folder=$1 app=$2
  mkdir -p "$folder/config" "$folder/data"
  env -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE \
    XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" XDG_RUNTIME_DIR="$folder/runtime" \
    "$app" >"$folder/app.log" 2>&1 </dev/null &
  APP_PID=$!
  DESKTOP_PIDS+=($APP_PID)
}

desktop_stop() {
  local index pid
  for ((index = ${#DESKTOP_PIDS[@]} - 1; index >= 0; index--)); do
    pid=${DESKTOP_PIDS[index]}
    kill "$pid" 2>/dev/null || continue
    # The application quits 0.3 s after the request; give everything a moment.
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
}

desktop_window_frame() {
  local width=$1 height=$2 id
  for id in $(xdotool search --onlyvisible --class orvane 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ]; then
      echo "$X $Y"
      return 0
    fi
  done
  return 1
}
