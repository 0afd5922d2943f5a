#!/bin/bash
# Makes the committed decoder fixtures and their reference PNGs with independent writers:
# ImageMagick for every format, libjpeg-turbo's cjpeg/djpeg for JPEG (so the reference decode
# uses the same IDCT). Each fixture X.ext has X.png beside it, or shares the reference named
# in the test's table. Run from anywhere; needs convert, cjpeg, djpeg and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")/../fixtures" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# 37 x 23: odd sizes leave partial JPEG blocks, GIF interlace groups and TIFF tiles.
convert -seed 7 -size 37x23 plasma:orange-navy -blur 0x0.6 -depth 8 "$tmp/src.ppm"
convert "$tmp/src.ppm" \( -size 37x23 gradient:white-black \) -alpha off \
  -compose copy-opacity -composite -depth 8 "$tmp/alpha.png"
ref() { convert "$1" -strip PNG32:"$2"; }  # 8-bit RGBA, the simplest PNG there is

# --- JPEG: reference = djpeg's own decode
j=$here/jpeg
cjpeg -quality 90 -outfile "$j/baseline_420.jpg" "$tmp/src.ppm"
cjpeg -quality 90 -sample 1x1 -outfile "$j/baseline_444.jpg" "$tmp/src.ppm"
cjpeg -quality 90 -progressive -outfile "$j/progressive.jpg" "$tmp/src.ppm"
cjpeg -quality 90 -grayscale -outfile "$j/grey.jpg" "$tmp/src.ppm"
cjpeg -quality 90 -arithmetic -outfile "$j/arithmetic.jpg" "$tmp/src.ppm"
cjpeg -quality 90 -restart 1 -outfile "$j/restart_intervals.jfif" "$tmp/src.ppm"
for f in baseline_420.jpg baseline_444.jpg progressive.jpg grey.jpg arithmetic.jpg \
         restart_intervals.jfif; do
  djpeg -pnm -outfile "$tmp/d.pnm" "$j/$f"
  ref "$tmp/d.pnm" "$j/${f%.*}_ref.png"
done
# CMYK as Photoshop writes it (inverted, Adobe segment; libjpeg stores it as YCCK).
convert "$tmp/src.ppm" -colorspace CMYK -quality 90 "$j/cmyk_adobe_ycck.jpg"
ref "$j/cmyk_adobe_ycck.jpg" "$j/cmyk_adobe_ycck_ref.png"
# EXIF orientations 1-8 on the baseline file; references turned by ImageMagick.
djpeg -pnm -outfile "$tmp/base.ppm" "$j/baseline_420.jpg"
ops=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 90" "-transverse" "-rotate 270")
for o in 2 3 4 5 6 7 8; do
  python3 - "$j/baseline_420.jpg" "$j/exif_orientation_$o.jpg" "$o" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
o = int(sys.argv[3])
tiff = b'MM\x00\x2a' + struct.pack('>I', 8) + struct.pack('>H', 1) + \
       struct.pack('>HHIHH', 0x0112, 3, 1, o, 0) + struct.pack('>I', 0)
app1 = b'Exif\x00\x00' + tiff
open(sys.argv[2], 'wb').write(data[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + data[2:])
PY
  # shellcheck disable=SC2086
  convert "$tmp/base.ppm" ${ops[$o]} -strip PNG32:"$j/exif_orientation_${o}_ref.png"
done

# --- PNG: every colour type and depth; reference = ImageMagick's 8-bit RGBA
p=$here/png
convert "$tmp/src.ppm" PNG24:"$p/rgb8.png"
convert "$tmp/src.ppm" -depth 16 PNG48:"$p/rgb16.png"
convert "$tmp/alpha.png" PNG32:"$p/rgba8.png"
convert "$tmp/alpha.png" -depth 16 PNG64:"$p/rgba16.png"
convert "$tmp/src.ppm" -colorspace Gray -define png:color-type=0 -depth 8 "$p/grey8.png"
convert "$tmp/src.ppm" -colorspace Gray -define png:color-type=0 -depth 16 "$p/grey16.png"
for d in 1 2 4; do
  convert "$tmp/src.ppm" -colorspace Gray -depth $d -define png:color-type=0 \
    -define png:bit-depth=$d "$p/grey$d.png"
done
convert "$tmp/alpha.png" -colorspace Gray -define png:color-type=4 -depth 8 "$p/grey_alpha8.png"
convert "$tmp/src.ppm" +dither -colors 200 PNG8:"$p/palette8.png"
convert "$tmp/src.ppm" +dither -colors 12 -define png:bit-depth=4 PNG8:"$p/palette4.png"
convert "$tmp/alpha.png" -channel A -threshold 50% +channel +dither -colors 64 \
  PNG8:"$p/palette8_trns.png"
convert "$tmp/alpha.png" -interlace PNG PNG32:"$p/interlaced_rgba8.png"
convert "$tmp/src.ppm" -depth 16 -interlace PNG PNG48:"$p/interlaced_rgb16.png"
for f in "$p"/*.png; do
  case $f in *_ref.png) continue ;; esac
  ref "$f" "${f%.png}_ref.png"
done
# An animated PNG: the default image is frame one; frame two must not show.
python3 - "$p/rgb8.png" "$p/animated_two_frames.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
chunks, pos = [], 8
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos + 4]); t = data[pos + 4:pos + 8]
    chunks.append((t, data[pos + 8:pos + 8 + n])); pos += 12 + n
def chunk(t, body): return struct.pack('>I', len(body)) + t + body + struct.pack('>I', zlib.crc32(t + body))
w, h = struct.unpack('>II', chunks[0][1][:8])
fctl = lambda seq: struct.pack('>IIIIIHHBB', seq, w, h, 0, 0, 1, 10, 0, 0)
raw = b''.join(b'\x00' + b'\xff\x00\x00' * w for _ in range(h))
out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', chunks[0][1]) + chunk(b'acTL', struct.pack('>II', 2, 0))
out += chunk(b'fcTL', fctl(0))
for t, b in chunks[1:]:
    if t == b'IEND':
        out += chunk(b'fcTL', fctl(1)) + chunk(b'fdAT', struct.pack('>I', 2) + zlib.compress(raw))
    out += chunk(t, b)
open(sys.argv[2], 'wb').write(out)
PY
cp "$p/rgb8_ref.png" "$p/animated_two_frames_ref.png"
# An animated PNG whose default image (solid red) is not part of the animation: frame one is
# a 20 x 11 crop placed at 9,7 on a transparent canvas.
convert "$tmp/src.ppm" -crop 20x11+0+0 +repage "$tmp/crop.ppm"
python3 - "$tmp/crop.ppm" "$p/animated_hidden_default.png" <<'PY'
import struct, sys, zlib
ppm = open(sys.argv[1], 'rb').read().split(b'\n', 3)
w, h = map(int, ppm[1].split()); pixels = ppm[3]
def chunk(t, body): return struct.pack('>I', len(body)) + t + body + struct.pack('>I', zlib.crc32(t + body))
red = b''.join(b'\x00' + b'\xff\x00\x00' * 37 for _ in range(23))
crop = b''.join(b'\x00' + pixels[y * w * 3:(y + 1) * w * 3] for y in range(h))
out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 37, 23, 8, 2, 0, 0, 0))
out += chunk(b'acTL', struct.pack('>II', 1, 0)) + chunk(b'IDAT', zlib.compress(red))
out += chunk(b'fcTL', struct.pack('>IIIIIHHBB', 0, w, h, 9, 7, 1, 10, 0, 0))
data = zlib.compress(crop)
out += chunk(b'fdAT', struct.pack('>I', 1) + data[:40]) + chunk(b'fdAT', struct.pack('>I', 2) + data[40:])
out += chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(out)
PY
convert -size 37x23 xc:none "$tmp/crop.ppm" -geometry +9+7 -composite -strip \
  PNG32:"$p/animated_hidden_default_ref.png"

# --- GIF: reference = ImageMagick's first frame on the logical screen
g=$here/gif
convert "$tmp/src.ppm" +dither -colors 64 "$g/plain.gif"
convert "$tmp/src.ppm" +dither -colors 64 -interlace GIF "$g/interlaced.gif"
convert "$tmp/alpha.png" -channel A -threshold 50% +channel +dither -colors 64 "$g/transparent.gif"
convert "$tmp/src.ppm" +dither -colors 16 \( -size 37x23 xc:red \) -loop 0 "$g/animated_two_frames.gif"
convert "$tmp/src.ppm" -crop 20x11+0+0 +repage +dither -colors 32 -repage 37x23+9+7 \
  "$g/frame_inside_screen.gif"
for f in plain interlaced transparent animated_two_frames frame_inside_screen; do
  convert "$g/$f.gif[0]" -background none -flatten -strip PNG32:"$g/${f}_ref.png"
done

# --- TIFF: reference = ImageMagick's decode
t=$here/tiff
convert "$tmp/src.ppm" -compress None "$t/rgb_none.tif"
convert "$tmp/src.ppm" -compress LZW "$t/rgb_lzw.tif"
convert "$tmp/src.ppm" -compress Zip "$t/rgb_deflate.tif"
convert "$tmp/src.ppm" -compress RLE "$t/rgb_packbits.tif"
convert "$tmp/src.ppm" -compress JPEG -quality 90 "$t/rgb_jpeg.tif"
convert "$tmp/src.ppm" -compress LZW -define tiff:tile-geometry=16x16 "$t/rgb_tiled_lzw.tif"
convert "$tmp/src.ppm" -compress Zip -interlace Plane "$t/rgb_planar_deflate.tif"
convert "$tmp/src.ppm" -depth 16 -compress Zip "$t/rgb16_deflate.tif"
convert "$tmp/alpha.png" -compress LZW "$t/rgba_lzw.tif"
convert "$tmp/src.ppm" +dither -colors 50 -type Palette -compress LZW "$t/palette_lzw.tif"
convert "$tmp/src.ppm" -colorspace Gray -depth 8 -compress None "$t/grey8_none.tif"
convert "$tmp/src.ppm" -colorspace Gray -depth 16 -compress LZW "$t/grey16_lzw.tif"
convert "$tmp/src.ppm" -monochrome -compress None "$t/bilevel_none.tif"
convert "$tmp/src.ppm" -monochrome -compress Fax "$t/bilevel_g3.tif"
convert "$tmp/src.ppm" -monochrome -compress Group4 "$t/bilevel_g4.tif"
convert "$tmp/src.ppm" -monochrome -compress Fax TIFF:"$t/class_f.fax"
convert "$tmp/src.ppm" -colorspace CMYK -depth 8 -compress LZW "$t/cmyk_lzw.tif"
convert "$tmp/src.ppm" \( -size 37x23 xc:red \) -compress LZW "$t/two_pages.tif"
for f in "$t"/*.tif "$t"/*.fax; do
  ref "${f}[0]" "${f%.*}_ref.png"
done
convert "$tmp/src.ppm" -orient RightTop -compress LZW "$t/orientation_6.tif"
convert "$t/orientation_6.tif" -auto-orient -strip PNG32:"$t/orientation_6_ref.png"
ls -l "$here"/*/ | awk '{s+=$5} END {print s " bytes of fixtures"}'
