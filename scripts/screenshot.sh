#!/usr/bin/env bash
# Takes the README's screenshot of the main window with a few wallpapers, under Xvfb.
# usage: scripts/screenshot.sh [BUILD_DIR] [OUT.png]
#   (needs xvfb, x11-apps, x11-utils, x11-xserver-utils, netpbm, xdotool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/main-window.png}
tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A private home: the user's own settings, lists and desktop are never touched.
export HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share
export XDG_CACHE_HOME=$tmp/.cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$tmp/Pictures"
chmod 700 "$XDG_RUNTIME_DIR"

# A few colourful pictures drawn by netpbm.
names=("Autumn Camouflage" "Harbour Lights" "Meadow Squiggles" "Picnic Gingham" "Madras Weave"
       "Highland Tartan")
patterns=(-camo -poles -squig -gingham3 -madras -tartan)
sizes=("1920 1080" "2560 1440" "1600 1200" "1280 1024" "1920 1200" "3000 2000")
reg=$tmp/list.reg
{
  printf 'Windows Registry Editor Version 5.00\n\n'
  printf '[HKEY_CURRENT_USER\\Software\\Scenerist\\Wallpapers]\n'
  for i in "${!names[@]}"; do
    file=$tmp/Pictures/${names[$i]}.jpg
    # shellcheck disable=SC2086
    ppmpat "${patterns[$i]}" ${sizes[$i]} 2>/dev/null | pnmtojpeg -quality=85 > "$file"
    printf '"File%07d"="\\"%s\\",%d,0,0"\n' "$i" "$file" $((i % 5))
  done
  printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\CurrentWallpaper]\n'
  printf '"Wallpaper"="%s"\n' "$tmp/Pictures/${names[1]}.jpg"
  # Two monitors, each with a picture of its own: the strip above the preview shows them.
  printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\Monitors]\n"Mode"=dword:00000001\n'
  printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\Monitors\\LEFT]\n'
  printf '"CurrentWallpaper"="%s"\n"Connector"="LEFT"\n' "$tmp/Pictures/${names[1]}.jpg"
  printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\Monitors\\RIGHT]\n'
  printf '"CurrentWallpaper"="%s"\n"Connector"="RIGHT"\n' "$tmp/Pictures/${names[2]}.jpg"
} > "$reg"
"$build/src/tools/reg/scenerist-reg" import "$reg"

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3> "$tmp/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$tmp/display")
xrandr --setmonitor '*LEFT' 1280/340x1080/290+0+0 screen > /dev/null
xrandr --setmonitor RIGHT 640/170x1080/290+1280+0 none > /dev/null
QT_QPA_PLATFORM=xcb "$build/src/app/scenerist" &
app_pid=$!
for _ in $(seq 200); do xwininfo -name Scenerist > /dev/null 2>&1 && break; sleep 0.1; done
sleep 2  # the first paint and the preview
info=$(xwininfo -name Scenerist)
x=$(awk '/Absolute upper-left X/ {print $4}' <<< "$info")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<< "$info")
# Another row previewed, so the current wallpaper's bold row shows apart from the selection.
xdotool mousemove --sync $((x + 50)) $((y + 76)) click 1 mousemove --sync $((x + 400)) $((y + 300))
sleep 2
w=$(awk '/Width:/ {print $2}' <<< "$info")
h=$(awk '/Height:/ {print $2}' <<< "$info")
mkdir -p "$(dirname "$out")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$x" -top "$y" -width "$w" -height "$h" |
  pnmtopng > "$out"
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=
echo "screenshot: $out (${w}x${h})"
