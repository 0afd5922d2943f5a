#!/usr/bin/env bash
# `scenerist --next` until the root window shows the new picture, beside feh and xwallpaper, on a
# bare 3840 x 2160 Xvfb screen (no desktop: the X11 root backend draws), side by side in one run.
# usage: bench/tray/next.sh [BUILD_DIR] [ROUNDS=7]
# needs: xvfb, x11-utils, trayer, dbus, imagemagick, feh, xwallpaper
# Cases, interleaved in every round:
#   tray  - `scenerist --next` sent to an instance running in the tray, its window hidden
#   dbus  - `gdbus call ... Next` to the same instance over the session bus
#   shown - the same sent to another instance whose main window is shown (`--show` once)
#   alone - `scenerist --next` with none running (does the work itself and ends)
#   feh   - `feh --no-fehbg --bg-scale FILE`
#   xwp   - `xwallpaper --stretch FILE`
# For each: the wall time to the command's exit, the time until the root's _XROOTPMAP_ID changed
# (seen by `xprop -root -spy` in the background), the processor time of the command (and of the
# instance for "tray"), the command's peak memory and the X server's processor time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-7}
scenerist=$build/src/app/scenerist
# shellcheck source=bench/tray/common.sh
source "$root/bench/tray/common.sh"

im=/usr/bin/convert  # ImageMagick itself
# The photo-like input of bench/render: a smooth fractal with fine grain, about 5.9 MB.
$im -size 1500x1000 -seed 3 plasma:fractal -blur 0x2 -resize 6000x4000! \
  -attenuate 0.25 +noise Gaussian -quality 90 "$tmp/photo1.jpg"
cp "$tmp/photo1.jpg" "$tmp/photo2.jpg"
ls -l "$tmp/photo1.jpg"

# Homes with the same list of two entries (Fit to Screen), the second one current: "tray" and
# "shown" run an instance each in theirs, "alone" never runs one in its own.
make_home() {
  use_home "$1"
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    options_reg 2 0 0 0
    printf '[HKEY_CURRENT_USER\\Software\\Scenerist\\Wallpapers]\n'
    printf '"File%07d"="\\"%s\\",2,0,0"\n' 0 "$tmp/photo1.jpg" 1 "$tmp/photo2.jpg"
    printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\CurrentWallpaper]\n'
    printf '"Wallpaper"="%s"\n' "$tmp/photo2.jpg"
  } > "$1/list.reg"
  "$build/src/tools/reg/scenerist-reg" import "$1/list.reg"
}
make_home "$tmp/alone"
make_home "$tmp/tray"
make_home "$tmp/shown"

start_xvfb 3840x2160
start_bus
start_trayer
xserver=${started[0]}
# The tray instance first: it owns the bus name the dbus case calls.
use_home "$tmp/tray"
"$scenerist" >"$tmp/tray.log" 2>&1 &
tray_instance=$!
started+=("$tray_instance")
wait_listening
use_home "$tmp/shown"
"$scenerist" >"$tmp/shown.log" 2>&1 &
shown_instance=$!
started+=("$shown_instance")
wait_listening
"$scenerist" --show
sleep 2

# Every change of the root's picture, stamped as it arrives.
xprop -root -spy _XROOTPMAP_ID 2>/dev/null > >(while read -r line; do
  echo "$EPOCHREALTIME $line"
done > "$tmp/spy.log") &
started+=($!)
sleep 1

instance_ns() { awk '{s += $1} END {printf "%.0f\n", s}' /proc/"$instance"/task/*/schedstat; }
instance=$tray_instance
xserver_ns() { awk '{s += $1} END {printf "%.0f\n", s}' /proc/"$xserver"/task/*/schedstat; }
results=$tmp/results.txt
run() {  # name, home, command...
  local name=$1 home=$2 lines t0 t1 seen cpu_i0 cpu_i1 cpu_x0 cpu_x1
  shift 2
  use_home "$home"
  instance=$tray_instance
  [[ $name == shown ]] && instance=$shown_instance
  lines=$(wc -l < "$tmp/spy.log")
  cpu_i0=$(instance_ns)
  cpu_x0=$(xserver_ns)
  t0=$EPOCHREALTIME
  /usr/bin/time -f "%M %U %S" -o "$tmp/time.txt" "$@" >/dev/null 2>"$tmp/err.txt" ||
    { echo "$name failed: $(cat "$tmp/err.txt")" >&2; return 1; }
  t1=$EPOCHREALTIME
  # The change may be reported only after the exit: wait up to 5 s for it.
  seen=
  for _ in $(seq 500); do
    seen=$(tail -n +$((lines + 1)) "$tmp/spy.log" | head -n 1 | cut -d' ' -f1)
    [[ -n $seen ]] && break
    sleep 0.01
  done
  cpu_i1=$(instance_ns)
  cpu_x1=$(xserver_ns)
  [[ -n $seen ]] || { echo "$name: the root picture did not change" >&2; seen=nan; }
  read -r mem user sys < "$tmp/time.txt"
  awk -v n="$name" -v t0="$t0" -v t1="$t1" -v s="$seen" -v m="$mem" -v u="$user" -v y="$sys" \
    -v i="$((cpu_i1 - cpu_i0))" -v x="$((cpu_x1 - cpu_x0))" 'BEGIN {
      printf "%s %.3f %.3f %.2f %.3f %d %.3f\n", n, t1 - t0, s - t0, u + y, i / 1e9, m / 1024, x / 1e9 }' \
    >> "$results"
  sleep 0.5
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
cases=(tray dbus shown alone feh xwp)
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < ${#cases[@]}; k++)); do
    # A different case goes first in each round.
    c=${cases[$(((k + r) % ${#cases[@]}))]}
    case $c in
      tray) run tray "$tmp/tray" "$scenerist" --next ;;
      dbus) run dbus "$tmp/tray" gdbus call --session --dest io.github.scenerist.Scenerist \
        --object-path /io/github/scenerist/Scenerist --method io.github.scenerist.Scenerist1.Next ;;
      shown) run shown "$tmp/shown" "$scenerist" --next ;;
      alone) run alone "$tmp/alone" "$scenerist" --next ;;
      feh) run feh "$tmp/alone" feh --no-fehbg --bg-scale "$tmp/photo1.jpg" ;;
      xwp) run xwp "$tmp/alone" xwallpaper --stretch "$tmp/photo1.jpg" ;;
    esac
  done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in tray shown; do
  [[ $i == tray ]] && pid=$tray_instance || pid=$shown_instance
  echo "$i instance after the run: $(awk '$1 == "VmRSS:" || $1 == "VmHWM:" {printf "%s %s kB  ", $1, $2}' /proc/"$pid"/status)"
done

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
printf '%-6s %9s %9s %12s %12s %9s %10s   (medians of %d rounds)\n' case exit-s root-s cmd-cpu-s inst-cpu-s peak-MiB xvfb-cpu-s "$rounds"
declare -A root_s
for c in "${cases[@]}"; do
  col() { awk -v n="$c" -v f="$1" '$1 == n {print $f}' "$results" | median; }
  root_s[$c]=$(col 3)
  printf '%-6s %9s %9s %12s %12s %9s %10s\n' "$c" "$(col 2)" "${root_s[$c]}" "$(col 4)" "$(col 5)" "$(col 6)" "$(col 7)"
done
awk -v a="${root_s[tray]}" -v d="${root_s[dbus]}" -v w="${root_s[shown]}" -v b="${root_s[alone]}" -v f="${root_s[feh]}" -v x="${root_s[xwp]}" 'BEGIN {
  best = f < x ? f : x
  printf "ratios to the faster peer (%.3f s), by time to the root change: tray %.2f, dbus %.2f and window shown %.2f (goal 0.5), alone %.2f (goal 0.7)\n", best, a / best, d / best, w / best, b / best }'
echo "all rounds:"; cat "$results"
