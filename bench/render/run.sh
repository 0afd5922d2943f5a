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
  /usr/bin/time -f "%e %M" -o t.txt "$@" >/dev/null 2>&1 || { echo "$name failed"; return; }
  echo "$name $(cat t.txt)" >> times.txt
}
render() {  # name, image, style, filter
  if [ -x "$tool" ]; then
    run "$1" "$tool" "$2" out.bmp --screen 3840x2160 --style "$3" --filter "$4"
  else
    run "$1" "$once" "$2" out.bmp "$3" 3840 2160 "$4"
  fi
}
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
echo "command  median-wall-s  median-peak-MiB  (over $rounds rounds)"
awk '{ t[$1] = t[$1] " " $2; m[$1] = m[$1] " " $3 }
     END { for (k in t) print k, t[k], "|", m[k] }' times.txt | sort | while read -r name rest; do
  wall=$(echo "$rest" | cut -d'|' -f1 | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  mem=$(echo "$rest" | cut -d'|' -f2 | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {printf "%.0f", a[int((NR+1)/2)]/1024}')
  echo "$name $wall $mem"
done
