#!/bin/sh
# The thumbnails sheet beside vipsthumbnail: 1,000 photo-like 4000 x 3000 JPEGs (names linked
# to four files) cold and warm, then a 10,000-item sheet of 1920 x 1080 JPEGs scrolled.
#   bench/thumbnails/run.sh BUILD_DIR [ROUNDS]
# Everything lives in a temporary folder, the caches included; nothing is committed.
set -eu
build=$1
rounds=${2:-3}
bench=$build/bench/thumbnails/thumbnails_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
export QT_QPA_PLATFORM=offscreen

"$bench" make "$work/photos" 1000 4000 3000
ls -l "$work/photos/originals"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  rm -rf "$work/cache" "$work/vips"
  mkdir -p "$work/vips/thumbnails/normal"
  echo "round $round"
  printf '  ours, cold:  '
  XDG_CACHE_HOME=$work/cache /usr/bin/time -f '  (wall %e s, cpu %U+%S s, peak %M KB)' \
    "$bench" load "$work/photos"
  printf '  ours, warm:  '
  XDG_CACHE_HOME=$work/cache /usr/bin/time -f '  (wall %e s, cpu %U+%S s, peak %M KB)' \
    "$bench" load "$work/photos"
  printf '  vipsthumbnail --size 128: '
  /usr/bin/time -f 'wall %e s, cpu %U+%S s, peak %M KB' \
    vipsthumbnail --size 128 -o "$work/vips/thumbnails/normal/%s.png" "$work/photos"/*.jpg
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

rm -rf "$work/photos" "$work/cache" "$work/vips"
"$bench" make "$work/many" 10000 1920 1080
printf 'fill: '
XDG_CACHE_HOME=$work/cache "$bench" load "$work/many"
printf 'scroll: '
XDG_CACHE_HOME=$work/cache "$bench" load "$work/many" scroll
