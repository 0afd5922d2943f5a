# Shared by the tray benchmarks: a private home, an Xvfb display, a tray host and a session bus,
# all ended on exit. Sourced, never run.
# shellcheck shell=bash

tmp=$(mktemp -d)
started=()
cleanup() {
  local pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[$i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  [[ -n ${bus_pid:-} ]] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# use_home DIR: every later command reads and writes its settings, lists and sockets there only.
use_home() {
  export HOME=$1 XDG_CONFIG_HOME=$1/.config XDG_DATA_HOME=$1/.local/share
  export XDG_CACHE_HOME=$1/.cache XDG_RUNTIME_DIR=$1/run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# start_xvfb WxH: a bare X server (no desktop, no window manager); sets DISPLAY.
start_xvfb() {
  unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID
  unset KDE_FULL_SESSION SWAYSOCK HYPRLAND_INSTANCE_SIGNATURE
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3> "$tmp/display" 2>/dev/null &
  started+=($!)
  for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
  DISPLAY=:$(cat "$tmp/display")
  export DISPLAY
  export QT_QPA_PLATFORM=xcb
}

# A private session bus with no status-notifier watcher on it, as on a plain X11 session.
start_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=${out%%$'\n'*}
  bus_pid=${out##*$'\n'}
}

# An XEmbed tray host, so the program lives as an icon with its window hidden.
start_trayer() {
  trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
    --transparent false >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && return 0
    sleep 0.1
  done
  echo "trayer shows no panel" >&2
  return 1
}

# options_reg STYLE CYCLE HOURS MINS: the whole options record (a missing value hides the rest).
options_reg() {
  printf '[HKEY_CURRENT_USER\\Software\\Scenerist\\Options]\n'
  printf '"ChangeOnStartup"=dword:00000000\n"AutoClose"=dword:00000000\n'
  printf '"SelectRandom"=dword:00000000\n"Cycle"=dword:%08x\n' "$2"
  printf '"HideDesktopIcons"=dword:00000000\n"ShowPaths"=dword:00000000\n'
  printf '"CycleHours"=dword:%08x\n"CycleMins"=dword:%08x\n' "$3" "$4"
  printf '"SuppressDuringScreenSaver"=dword:00000001\n"DefaultStyle"=dword:%08x\n' "$1"
  printf '"DefaultXPos"=dword:00000000\n"DefaultYPos"=dword:00000000\n"DefaultTile"=dword:00000000\n'
  printf '"PlayWave"=dword:00000000\n"WaveFile"=""\n"RemoveInvalidImages"=dword:00000000\n'
  printf '"TrashInvalidImages"=dword:00000000\n"StretchFilter"=dword:00000000\n\n'
}

# wait_listening: until the program started in the current home listens on its socket.
wait_listening() {
  local socket
  socket=$XDG_RUNTIME_DIR/scenerist-$(id -u)-scenerist
  for _ in $(seq 300); do
    [[ -S $socket ]] && return 0
    sleep 0.1
  done
  echo "scenerist does not answer" >&2
  return 1
}
