#!/bin/sh
# Times the whole rendering of a wallpaper beside vips and the decode-and-write floor.
#   bench/render/run.sh BUILD_DIR [ROUNDS]
# Makes its 6000 x 4000 inputs in a temporary folder (nothing is committed), then runs each
# command ROUNDS times, interleaved, and prints the median wall time and peak memory.
set -eu
build=$(cd "$1" && pwd)
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
im=/usr/bin/convert  # ImageMagick itself; /usr/local/bin/convert may be something else
# Photo-like: a smooth fractal with fine grain (about 5.9 MB); noisy: strong grain (about 10 MB).
$im -size 1500x1000 -seed 3 plasma:fractal -blur 0x2 -resize 6000x4000! \
    -attenuate 0.25 +noise Gaussian -quality 90 photo.jpg
$im -size 1500x1000 -seed 5 plasma:fractal -resize 6000x4000! \
    -attenuate 0.38 +noise Gaussian -quality 90 noisy.jpg
$im -size 1920x1080 -seed 7 plasma:fractal -quality 90 hd.jpg
ls -l photo.jpg noisy.jpg hd.jpg

# The whole apply short of telling the desktop: scenerist-render when built, else render_once
# (the same call of the same library).
tool="$build/src/tools/render/scenerist-render"
once="$build/bench/render/render_once"
run() {  # name, command...
  name=$1; shift
  /usr/bin/time -f "%e %M %U %S" -o t.txt "$@" >/dev/null 2>&1 || { echo "$name failed"; return; }
  echo "$name $(cat t.txt)" >> times.txt
}
render() {  # name, image, style, filter
  if [ -x "$tool" ]; then
    run "$1" "$tool" "$2" out.bmp --screen 3840x2160 --style "$3" --filter "$4"
  else
    run "$1" "$once" "$2" out.bmp "$3" 3840 2160 "$4"
  fi
}
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$rounds"); do
  for f in photo noisy; do
    render "$f:render-lanczos" $f.jpg 2 0
    run "$f:vips-lanczos3" vips resize $f.jpg out.v 0.64 --vscale 0.54 --kernel lanczos3
    run "$f:djpeg" djpeg -outfile /dev/null $f.jpg
    run "$f:write33MB" dd if=/dev/zero of=floor.bin bs=1M count=33 status=none
  done
  render "photo:render-mitchell" photo.jpg 2 1
  render "photo:render-nearest" photo.jpg 2 2
  render "photo:render-spline" photo.jpg 2 3
  render "hd:render-lanczos-up" hd.jpg 2 0
  render "photo:render-tile" photo.jpg 0 0
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "command  median-wall-s  median-peak-MiB  median-cpu-s (user+system)  (over $rounds rounds)"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for name in $(cut -d' ' -f1 times.txt | sort -u); do
  wall=$(awk -v n="$name" '$1 == n {print $2}' times.txt | median)
  mem=$(awk -v n="$name" '$1 == n {print $3}' times.txt | median)
  cpu=$(awk -v n="$name" '$1 == n {printf "%.2f\n", $4 + $5}' times.txt | median)
  echo "$name $wall $((mem / 1024)) $cpu"
done
