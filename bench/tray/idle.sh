#!/usr/bin/env bash
# Scenerist idle in an XEmbed tray with a 10,000-item list and the cycle on (1 hour): processor
# time, wakeups and resident memory over a quiet stretch, then the system calls of 30 s.
# usage: bench/tray/idle.sh [BUILD_DIR] [SECONDS=120] [STRACE_SECONDS=30]
# needs: xvfb, x11-utils, trayer, dbus, imagemagick, strace
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-120}
strace_seconds=${3:-30}
scenerist=$build/src/app/scenerist
# shellcheck source=bench/tray/common.sh
source "$root/bench/tray/common.sh"
use_home "$tmp/home"

# 10,000 entries, links to three small pictures.
mkdir -p "$tmp/pictures"
convert -size 640x400 plasma:red-blue -quality 85 "$tmp/a.jpg"
convert -size 800x600 gradient:green-yellow "$tmp/b.png"
convert -size 1024x768 plasma:fractal -quality 85 "$tmp/c.jpg"
reg=$tmp/list.reg
{
  printf 'Windows Registry Editor Version 5.00\n\n'
  options_reg 2 1 1 0
  printf '[HKEY_CURRENT_USER\\Software\\Scenerist\\Wallpapers]\n'
  srcs=(a.jpg b.png c.jpg)
  for ((i = 0; i < 10000; i++)); do
    s=${srcs[$((i % 3))]}
    f=$tmp/pictures/picture-$i.${s##*.}
    ln -s "$tmp/$s" "$f"
    printf '"File%07d"="\\"%s\\",%d,0,0"\n' "$i" "$f" 2
  done
  printf '\n[HKEY_CURRENT_USER\\Software\\Scenerist\\CurrentWallpaper]\n'
  printf '"Wallpaper"="%s"\n' "$tmp/pictures/picture-0.jpg"
} > "$reg"
"$build/src/tools/reg/scenerist-reg" import "$reg"

start_xvfb 1920x1080
start_bus
start_trayer
"$scenerist" >"$tmp/out.log" 2>&1 &
pid=$!
started+=("$pid")
wait_listening

# Processor time of all threads in nanoseconds (schedstat), in clock ticks (stat), the number of
# times the threads were put on a processor, and the voluntary context switches.
cpu_ns() { awk '{s += $1} END {printf "%.0f\n", s}' /proc/"$pid"/task/*/schedstat; }
cpu_ticks() { awk '{print $14 + $15}' /proc/"$pid"/stat; }
status() { awk -v k="$1:" '$1 == k {print $2}' /proc/"$pid"/status; }

# Settled: two seconds in a row with under 1 ms of processor time.
for _ in $(seq 120); do
  a=$(cpu_ns); sleep 2; b=$(cpu_ns)
  (( b - a < 1000000 )) && break
done
docked=no
xwininfo -root -tree | grep -q '("scenerist" "Scenerist")' && docked=yes
shown=no
for id in $(xwininfo -root -children | awk '/"Scenerist":/ {print $1}'); do
  xwininfo -id "$id" | grep -q IsViewable && shown=yes
done
echo "start-up: $(( $(cpu_ns) / 1000000 )) ms of processor time; icon docked: $docked; window shown: $shown"
echo "threads: $(ls /proc/"$pid"/task | wc -l); status: $("$scenerist" --status | tr '\n' ' ')"

# Per thread: a worker that ends while we wait (a pool thread expires after 30 idle seconds)
# takes its past time with it, so sums over all threads would go down; only the threads that
# live through the wait are compared, and the ones that ended are named.
per_thread() {
  for t in /proc/"$pid"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(cat "$t"/schedstat)" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t"/status)" "$(cat "$t"/comm)"
  done 2>/dev/null
}
per_thread > "$tmp/threads0"; t0=$(cpu_ticks)
sleep "$seconds"
per_thread > "$tmp/threads1"; t1=$(cpu_ticks)
read -r ns runs switches ended < <(awk 'NR == FNR {ns[$1] = $2; r[$1] = $4; v[$1] = $5; n[$1] = $6; next}
  ($1 in ns) {dns += $2 - ns[$1]; dr += $4 - r[$1]; dv += $5 - v[$1]; delete n[$1]}
  END {e = ""; for (k in n) e = e n[k] ","; printf "%d %d %d %s\n", dns, dr, dv, (e == "" ? "none" : e)}' \
  "$tmp/threads0" "$tmp/threads1")
ms=$(awk -v d="$ns" 'BEGIN {printf "%.2f", d / 1e6}')
per_min=$(awk -v d="$ns" -v s="$seconds" 'BEGIN {printf "%.3f", d / 1e6 * 60 / s}')
echo "idle ${seconds} s: processor ${ms} ms (${per_min} ms per minute; stat: $(( (t1 - t0) * 10 )) ms)"
echo "idle ${seconds} s: times on a processor ${runs}, voluntary context switches ${switches}; threads ended: ${ended}"
echo "memory: VmRSS $(status VmRSS) kB, VmHWM $(status VmHWM) kB"
for t in /proc/"$pid"/task/*; do
  printf '  thread %-16s runs %s\n' "$(cat "$t"/comm)" "$(awk '{print $3}' "$t"/schedstat)"
done

echo "strace -f -c over ${strace_seconds} s:"
timeout -s INT "$strace_seconds" strace -f -c -p "$pid" -o "$tmp/strace.txt" 2>/dev/null || true
if [[ -s $tmp/strace.txt ]]; then cat "$tmp/strace.txt"; else echo "  no system calls"; fi
echo "memory after: VmRSS $(status VmRSS) kB"
