#!/usr/bin/env bash
# Resident memory of the instance in the tray over many changes: `scenerist --next` through a
# list of large pictures in every placement, on a bare 1920 x 1080 Xvfb screen (the X11 root
# backend draws). Prints the idle figure, then VmRSS after every change and after each block.
# usage: bench/tray/memory.sh [BUILD_DIR] [CHANGES=200] [BLOCK=50] [LIST=all]
# LIST "all": two 6000 x 4000 and two 3000 x 2000 pictures in all six placements (24 entries);
# "medium": three 3000 x 2000 pictures in Fit, Auto Fit and Center (9 entries).
# needs: xvfb, x11-utils, trayer, dbus, imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
changes=${2:-200}
block=${3:-50}
list=${4:-all}
scenerist=$build/src/app/scenerist
# shellcheck source=bench/tray/common.sh
source "$root/bench/tray/common.sh"

# Photo-like JPEGs (a smooth fractal with grain, as bench/render makes), 6000 x 4000 and
# 3000 x 2000, so every change renders a picture other than the one before. The first of each
# size is baseline, the others progressive (as many editors and sites save them): those are
# decoded whole, with the decoder's own coefficient buffers beside the bitmap.
im=/usr/bin/convert  # ImageMagick itself
$im -size 1500x1000 -seed 3 plasma:fractal -blur 0x2 -resize 6000x4000! \
  -attenuate 0.25 +noise Gaussian -quality 90 "$tmp/large1.jpg"
$im "$tmp/large1.jpg" -flop -interlace JPEG -quality 90 "$tmp/large2.jpg"
$im "$tmp/large1.jpg" -resize 3000x2000! -quality 90 "$tmp/medium1.jpg"
$im "$tmp/medium1.jpg" -flop -interlace JPEG -quality 90 "$tmp/medium2.jpg"
$im "$tmp/medium1.jpg" -flip -interlace JPEG -quality 90 "$tmp/medium3.jpg"
ls -l "$tmp"/*.jpg

# Every placement of every picture in turn, a custom position of 100, 50.
if [[ $list == medium ]]; then
  styles=(2 4 1) pictures=(medium1 medium2 medium3)
else
  styles=(0 1 2 3 4 5) pictures=(large1 medium1 large2 medium2)
fi
use_home "$tmp/home"
{
  printf 'Windows Registry Editor Version 5.00\n\n'
  options_reg 2 0 0 0
  printf '[HKEY_CURRENT_USER\\Software\\Scenerist\\Wallpapers]\n'
  n=0
  for style in "${styles[@]}"; do
    for f in "${pictures[@]}"; do
      printf '"File%07d"="\\"%s\\",%d,100,50"\n' "$n" "$tmp/$f.jpg" "$style"
      n=$((n + 1))
    done
  done
} > "$tmp/list.reg"
"$build/src/tools/reg/scenerist-reg" import "$tmp/list.reg"

start_xvfb 1920x1080
start_bus
start_trayer
"$scenerist" >"$tmp/tray.log" 2>&1 &
instance=$!
started+=("$instance")
wait_listening
sleep 3

rss() { awk '$1 == "VmRSS:" {printf "%.1f", $2 / 1024}' /proc/"$instance"/status; }
hwm() { awk '$1 == "VmHWM:" {printf "%.1f", $2 / 1024}' /proc/"$instance"/status; }
idle=$(rss)
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "idle: VmRSS $idle MB"
worst=0
start=$EPOCHREALTIME
for ((i = 1; i <= changes; i++)); do
  "$scenerist" --next >/dev/null 2>"$tmp/err.txt" || { echo "change $i failed: $(cat "$tmp/err.txt")" >&2; exit 1; }
  now=$(rss)
  echo "$i $now" >> "$tmp/rss.txt"
  worst=$(awk -v a="$worst" -v b="$now" 'BEGIN {print (b > a ? b : a)}')
  ((i % block == 0)) && echo "after $i changes: VmRSS $now MB (highest after a change so far $worst MB, VmHWM $(hwm) MB)"
done
end=$EPOCHREALTIME
echo "after each change, lowest / highest: $(sort -k2 -g "$tmp/rss.txt" | awk 'NR == 1 {l = $2} {h = $2} END {print l " / " h " MB"}')"
sleep 2
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v s="$start" -v e="$end" -v n="$changes" 'BEGIN {printf "%.2f s per change\n", (e - s) / n}'
echo "2 s after the run: VmRSS $(rss) MB; idle $idle MB; highest after a change $worst MB" \
  "(+$(awk -v a="$worst" -v b="$idle" 'BEGIN {printf "%.1f", a - b}') MB); VmHWM $(hwm) MB"
