#!/usr/bin/env bash
# A picture per monitor on a bare X server (the X11 root backend draws), side by side in one run.
# usage: bench/monitors/monitors.sh [BUILD_DIR] [ROUNDS=5]
# needs: xvfb, x11-xserver-utils, x11-utils, dbus, imagemagick
# Cases, interleaved in every round:
#   one    - `scenerist --next` (no instance) on one 3840 x 2160 monitor, one picture as today
#   three  - the same on three 3840 x 2160 monitors side by side, each its own picture
#   layout - an instance running with two 3840 x 2160 monitors, each its own picture; the second
#            monitor is taken away and added again a pixel off (xrandr --delmonitor and
#            --setmonitor) and the time until the root's picture is new is taken
# Every picture is its own 6000 x 4000 JPEG. For "one" and "three": the wall time to the exit,
# the command's processor time and its peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
scenerist=$build/src/app/scenerist
# shellcheck source=bench/tray/common.sh
source "$root/bench/tray/common.sh"

im=/usr/bin/convert  # ImageMagick itself
for i in 1 2 3 4; do
  $im -size 1500x1000 -seed "$i" plasma:fractal -blur 0x2 -resize 6000x4000! \
    -attenuate 0.25 +noise Gaussian -quality 90 "$tmp/photo$i.jpg"
done

# make_home DIR MODE: four pictures (Fit to Screen) in the list, the first current.
make_home() {
  use_home "$1"
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    options_reg 2 0 0 0
    printf '[HKEY_CURRENT_USER\\Software\\Scenerist\\Wallpapers]\n'
    for i in 1 2 3 4; do printf '"File%07d"="\\"%s\\",2,0,0"\n' $((i - 1)) "$tmp/photo$i.jpg"; done
    printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\CurrentWallpaper]\n'
    printf '"Wallpaper"="%s"\n' "$tmp/photo1.jpg"
    printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\Monitors]\n"Mode"=dword:%08x\n' "$2"
  } > "$1/list.reg"
  "$build/src/tools/reg/scenerist-reg" import "$1/list.reg"
}

# xvfb_with WxH MONITOR...: a server of its own; each monitor as NAME GEOMETRY OUTPUT.
xvfb_with() {
  local size=$1
  shift
  rm -f "$tmp/display"
  start_xvfb "$size"
  while (($#)); do
    xrandr --setmonitor "$1" "$2" "$3"
    shift 3
  done
}

results=$tmp/results.txt
alone() {  # name display home
  DISPLAY=$2
  use_home "$3"
  local t0 t1
  t0=$EPOCHREALTIME
  /usr/bin/time -f "%M %U %S" -o "$tmp/time.txt" "$scenerist" --next >/dev/null
  t1=$EPOCHREALTIME
  read -r mem user sys < "$tmp/time.txt"
  awk -v n="$1" -v t="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" -v m="$mem" \
    -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" \
    'BEGIN {printf "%s %.3f %.2f %d\n", n, t, c, m / 1024}' >> "$results"
}

make_home "$tmp/one" 0
make_home "$tmp/three" 1
make_home "$tmp/layout" 1
xvfb_with 3840x2160
one_display=$DISPLAY
xvfb_with 11520x2160 '*A' 3840/600x2160/340+0+0 screen B 3840/600x2160/340+3840+0 none \
  C 3840/600x2160/340+7680+0 none
three_display=$DISPLAY
xvfb_with 7680x2160 '*A' 3840/600x2160/340+0+0 screen B 3840/600x2160/340+3840+0 none
layout_display=$DISPLAY
start_bus

use_home "$tmp/layout"
"$scenerist" >"$tmp/layout.log" 2>&1 &
started+=($!)
wait_listening
"$scenerist" --next
xprop -root -spy _XROOTPMAP_ID 2>/dev/null > >(while read -r line; do
  echo "$EPOCHREALTIME $line"
done > "$tmp/spy.log") &
started+=($!)
sleep 1
relayout() {  # moves B by a pixel each round and waits for the root's new picture
  DISPLAY=$layout_display
  local lines t0 seen
  lines=$(wc -l < "$tmp/spy.log")
  t0=$EPOCHREALTIME
  # A monitor is replaced by taking it away and adding it again, as a re-plug does.
  xrandr --delmonitor B
  xrandr --setmonitor B "3840/600x2160/340+$((3840 - $1 % 2))+0" none
  seen=
  for _ in $(seq 500); do
    seen=$(tail -n +$((lines + 1)) "$tmp/spy.log" | head -n 1 | cut -d' ' -f1)
    [[ -n $seen ]] && break
    sleep 0.01
  done
  awk -v t0="$t0" -v s="${seen:-nan}" 'BEGIN {printf "layout %.3f 0 0\n", s - t0}' >> "$results"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < rounds; r++)); do
  alone one "$one_display" "$tmp/one"
  alone three "$three_display" "$tmp/three"
  relayout "$r"
  sleep 0.5
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
printf '%-7s %8s %8s %9s   (medians of %d rounds)\n' case wall-s cpu-s peak-MiB "$rounds"
for c in one three layout; do
  col() { awk -v n="$c" -v f="$1" '$1 == n {print $f}' "$results" | median; }
  printf '%-7s %8s %8s %9s\n' "$c" "$(col 2)" "$(col 3)" "$(col 4)"
done
echo "all rounds:"; cat "$results"
