#!/bin/bash
# Makes the fixtures of today's formats with each format's own encoder, and their reference
# PNGs with that format's own decoder: cwebp/dwebp, avifenc/avifdec, heif-enc/heif-convert,
# cjxl/djxl, rsvg-convert. Orientations are turned by ImageMagick; an embedded Adobe RGB
# profile is converted by lcms2's transicc. Each fixture X.ext has X_ref.png beside it.
# Needs convert, python3 and the tools of webp, libavif-bin, libheif-examples, libjxl-tools,
# librsvg2-bin and liblcms2-utils.
set -euo pipefail
here=$(cd "$(dirname "$0")/../fixtures" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# 37 x 23 as the other fixtures: odd sizes leave partial blocks and chroma pairs. The PNGs
# carry no gamma or colour chunks, so every tool reads them as sRGB.
png() { convert "${@:1:$#-1}" -define png:exclude-chunk=all "${@: -1}"; }
convert -seed 7 -size 37x23 plasma:orange-navy -blur 0x0.6 -depth 8 "$tmp/src.ppm"
png "$tmp/src.ppm" PNG24:"$tmp/src.png"
png "$tmp/src.ppm" \( -size 37x23 gradient:white-black \) -alpha off \
  -compose copy-opacity -composite -depth 8 PNG32:"$tmp/alpha.png"
png "$tmp/src.ppm" -depth 16 PNG48:"$tmp/src16.png"
png "$tmp/src.png" -negate PNG24:"$tmp/neg.png"
ref() { png "$1" -strip PNG32:"$2"; }  # 8-bit RGBA without a profile

# Matrix/curve profiles: Adobe RGB (1998) with gamma 563/256, Display P3 with the sRGB curve;
# colorants adapted to D50.
python3 - "$tmp" <<'PY'
import struct, sys
def xyz(x, y, z):
    f = lambda v: struct.pack('>i', round(v * 65536))
    return b'XYZ \0\0\0\0' + f(x) + f(y) + f(z)
def profile(path, name, colorants, curve):
    text = name.encode() + b'\0'
    tags = [(b'desc', b'desc\0\0\0\0' + struct.pack('>I', len(text)) + text + b'\0' * 79),
            (b'wtpt', xyz(0.9642, 1.0, 0.8249))]
    tags += [(sig, xyz(*c)) for sig, c in zip((b'rXYZ', b'gXYZ', b'bXYZ'), colorants)]
    tags += [(sig, curve) for sig in (b'rTRC', b'gTRC', b'bTRC')]
    offset = 128 + 4 + 12 * len(tags)
    table, body = b'', b''
    for sig, data in tags:
        while (offset + len(body)) % 4: body += b'\0'
        table += sig + struct.pack('>II', offset + len(body), len(data))
        body += data
    size = 128 + 4 + len(table) + len(body)
    header = struct.pack('>I4sI4s4s4s', size, b'none', 0x02100000, b'mntr', b'RGB ', b'XYZ ')
    header += b'\0' * 12 + b'acsp' + b'\0' * 24 + struct.pack('>I', 0)
    header += struct.pack('>iii', round(0.9642 * 65536), 65536, round(0.8249 * 65536))
    header += b'\0' * (128 - len(header))
    open(path, 'wb').write(header + struct.pack('>I', len(tags)) + table + body)
gamma = b'curv\0\0\0\0' + struct.pack('>IH', 1, 563) + b'\0\0'
fixed = lambda v: struct.pack('>i', round(v * 65536))
srgb = b'para\0\0\0\0' + struct.pack('>HH', 3, 0) + b''.join(
    fixed(v) for v in (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045))
profile(sys.argv[1] + '/adobe.icc', 'Adobe RGB test',
        [(0.60974, 0.31111, 0.01947), (0.20528, 0.62567, 0.06087), (0.14919, 0.06322, 0.74457)],
        gamma)
profile(sys.argv[1] + '/p3.icc', 'Display P3 test',
        [(0.51512, 0.24120, -0.00105), (0.29198, 0.69225, 0.04189), (0.15710, 0.06657, 0.78407)],
        srgb)
profile(sys.argv[1] + '/srgb.icc', 'sRGB test',
        [(0.43607, 0.22249, 0.01392), (0.38515, 0.71687, 0.09708), (0.14307, 0.06061, 0.71410)],
        srgb)
PY
convert "$tmp/src.png" -profile "$tmp/adobe.icc" -define png:exclude-chunk=gAMA,cHRM,sRGB \
  "$tmp/src_adobe.png"
# What pixels in a profile look like in sRGB, by lcms2's own transicc.
toSrgb() {  # profile decoded.png reference.png
  convert "$2" -alpha off -depth 8 rgb:"$tmp/rgb"
  python3 - "$1" "$tmp/rgb" "$tmp/conv.ppm" 37 23 <<'PY'
import subprocess, sys
data = open(sys.argv[2], 'rb').read()
lines = ''.join('%d %d %d\n' % tuple(data[i:i + 3]) for i in range(0, len(data), 3))
out = subprocess.run(['transicc', '-i' + sys.argv[1], '-t0', '-n'], input=lines, text=True,
                     capture_output=True, check=True).stdout.split()
pixels = bytes(min(255, max(0, round(float(v)))) for v in out)
w, h = (int(v) for v in sys.argv[4:6])
open(sys.argv[3], 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + pixels)
PY
  ref "$tmp/conv.ppm" "$3"
}
adobeRef() { toSrgb "$tmp/adobe.icc" "$1" "$2"; }

# --- WebP: reference = dwebp's decode
w=$here/webp
cwebp -quiet -q 90 "$tmp/src.png" -o "$w/lossy.webp"
cwebp -quiet -lossless "$tmp/src.png" -o "$w/lossless.webp"
cwebp -quiet -q 90 -alpha_q 100 "$tmp/alpha.png" -o "$w/lossy_alpha.webp"
cwebp -quiet -lossless -exact "$tmp/alpha.png" -o "$w/lossless_alpha.webp"
for f in lossy lossless lossy_alpha lossless_alpha; do
  dwebp -quiet "$w/$f.webp" -o "$tmp/d.png"
  ref "$tmp/d.png" "$w/${f}_ref.png"
done
# EXIF orientations in an EXIF chunk; the reference is dwebp's decode turned upright.
ops=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 90" "-transverse" "-rotate 270")
for o in 3 6 8; do
  python3 - "$tmp/exif" "$o" <<'PY'
import struct, sys
o = int(sys.argv[2])
tiff = b'II\x2a\x00' + struct.pack('<I', 8) + struct.pack('<H', 1) + \
       struct.pack('<HHIHH', 0x0112, 3, 1, o, 0) + struct.pack('<I', 0)
open(sys.argv[1], 'wb').write(tiff)
PY
  webpmux -set exif "$tmp/exif" "$w/lossless.webp" -o "$w/exif_orientation_$o.webp" >/dev/null
  dwebp -quiet "$w/lossless.webp" -o "$tmp/d.png"
  convert "$tmp/d.png" ${ops[$o]} -strip PNG32:"$w/exif_orientation_${o}_ref.png"
done
# An animation: the first frame, as dwebp decodes it taken out of the file.
img2webp -lossless "$tmp/src.png" -d 100 "$tmp/neg.png" -o "$w/animation.webp" >/dev/null
webpmux -get frame 1 "$w/animation.webp" -o "$tmp/f1.webp" >/dev/null
dwebp -quiet "$tmp/f1.webp" -o "$tmp/d.png"
ref "$tmp/d.png" "$w/animation_ref.png"
webpmux -set icc "$tmp/adobe.icc" "$w/lossless.webp" -o "$w/adobe_rgb.webp" >/dev/null
dwebp -quiet "$w/lossless.webp" -o "$tmp/d.png"
adobeRef "$tmp/d.png" "$w/adobe_rgb_ref.png"

# --- AVIF: reference = avifdec's decode (which leaves irot/imir to the viewer)
a=$here/avif
avifenc -s 8 --min 10 --max 10 -y 444 "$tmp/src.png" "$a/yuv444.avif" >/dev/null
avifenc -s 8 --min 10 --max 10 -y 420 "$tmp/src.png" "$a/yuv420.avif" >/dev/null
avifenc -s 8 --min 10 --max 10 -y 444 "$tmp/alpha.png" "$a/alpha.avif" >/dev/null
avifenc -s 8 --min 10 --max 10 -y 444 -d 10 "$tmp/src16.png" "$a/depth10.avif" >/dev/null
avifenc -s 8 --min 10 --max 10 -y 444 -d 12 "$tmp/src16.png" "$a/depth12.avif" >/dev/null
for f in yuv444 yuv420 alpha depth10 depth12; do
  avifdec -d 8 "$a/$f.avif" "$tmp/d.png" >/dev/null
  ref "$tmp/d.png" "$a/${f}_ref.png"
done
avifenc -s 8 --min 10 --max 10 -y 444 --irot 1 "$tmp/src.png" "$a/irot_90.avif" >/dev/null
avifdec -d 8 "$a/irot_90.avif" "$tmp/d.png" >/dev/null
convert "$tmp/d.png" -rotate -90 -strip PNG32:"$a/irot_90_ref.png"
avifenc -s 8 --min 10 --max 10 -y 444 --imir 1 "$tmp/src.png" "$a/imir_1.avif" >/dev/null
avifdec -d 8 "$a/imir_1.avif" "$tmp/d.png" >/dev/null
convert "$tmp/d.png" -flop -strip PNG32:"$a/imir_1_ref.png"
avifenc -s 8 --min 10 --max 10 -y 444 --icc "$tmp/adobe.icc" "$tmp/src.png" \
  "$a/adobe_rgb.avif" >/dev/null
avifdec -d 8 --ignore-icc "$a/adobe_rgb.avif" "$tmp/d.png" >/dev/null
adobeRef "$tmp/d.png" "$a/adobe_rgb_ref.png"
# Display P3 stated by code points (primaries 12, sRGB transfer), as phones write it.
avifenc -s 8 --min 10 --max 10 -y 444 --cicp 12/13/6 "$tmp/src.png" "$a/display_p3.avif" >/dev/null
avifdec -d 8 "$a/display_p3.avif" "$tmp/d.png" >/dev/null
toSrgb "$tmp/p3.icc" "$tmp/d.png" "$a/display_p3_ref.png"
avifenc -s 8 --min 10 --max 10 "$tmp/src.png" "$tmp/neg.png" "$a/sequence.avif" >/dev/null
avifdec -d 8 "$a/sequence.avif" "$tmp/d.png" >/dev/null
ref "$tmp/d.png" "$a/sequence_ref.png"

# --- HEIF: reference = heif-convert's decode
h=$here/heif
heif-enc -q 90 -o "$h/photo.heic" "$tmp/src.png" >/dev/null
heif-enc -q 90 -o "$h/alpha.heif" "$tmp/alpha.png" >/dev/null
for f in photo.heic alpha.heif; do
  heif-convert "$h/$f" "$tmp/d.png" >/dev/null
  ref "$tmp/d.png" "$h/${f%.*}_ref.png"
done

# --- JPEG XL: reference = djxl's decode
x=$here/jxl
cjxl -q 90 "$tmp/src.png" "$x/lossy.jxl" >/dev/null 2>&1
cjxl -d 0 "$tmp/src.png" "$x/lossless.jxl" >/dev/null 2>&1
cjxl -q 90 "$tmp/alpha.png" "$x/lossy_alpha.jxl" >/dev/null 2>&1
cjxl -d 0 "$tmp/src16.png" "$x/lossless16.jxl" >/dev/null 2>&1
# As PPM and PAM: no profile for ImageMagick to act on, 16 bits rounded to 8 by ref.
for f in lossy lossless lossless16; do
  djxl "$x/$f.jxl" "$tmp/d.ppm" >/dev/null 2>&1
  ref "$tmp/d.ppm" "$x/${f}_ref.png"
done
djxl "$x/lossy_alpha.jxl" "$tmp/d.pam" >/dev/null 2>&1
ref "$tmp/d.pam" "$x/lossy_alpha_ref.png"
# An animation: djxl writes APNG, whose default image ImageMagick reads is the first frame.
convert -delay 100 "$tmp/src.ppm" "$tmp/neg.png" -loop 0 "$tmp/anim.gif"
cjxl -d 0 "$tmp/anim.gif" "$x/animation.jxl" >/dev/null 2>&1
djxl "$x/animation.jxl" "$tmp/d.png" >/dev/null 2>&1
ref "$tmp/d.png" "$x/animation_ref.png"
cjxl -d 0 "$tmp/src_adobe.png" "$x/adobe_rgb.jxl" >/dev/null 2>&1
adobeRef "$tmp/src.png" "$x/adobe_rgb_ref.png"

# --- The older formats with an embedded profile: Adobe RGB converted, sRGB left alone
convert "$tmp/src_adobe.png" "$here/png/adobe_rgb.png"
adobeRef "$tmp/src.png" "$here/png/adobe_rgb_ref.png"
convert "$tmp/src.png" -profile "$tmp/srgb.icc" -define png:exclude-chunk=gAMA,cHRM,sRGB \
  "$here/png/srgb_profile.png"
ref "$tmp/src.png" "$here/png/srgb_profile_ref.png"
cjpeg -quality 90 -icc "$tmp/adobe.icc" -outfile "$here/jpeg/adobe_rgb.jpg" "$tmp/src.ppm"
djpeg -pnm -outfile "$tmp/d.pnm" "$here/jpeg/adobe_rgb.jpg"
adobeRef "$tmp/d.pnm" "$here/jpeg/adobe_rgb_ref.png"
convert "$tmp/src.ppm" -profile "$tmp/adobe.icc" -compress lzw "$here/tiff/adobe_rgb.tif"
adobeRef "$tmp/src.png" "$here/tiff/adobe_rgb_ref.png"

# --- SVG: reference = rsvg-convert's drawing at the same size
s=$here/svg
cat > "$s/shapes.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="24" viewBox="0 0 80 48">
  <defs><linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="#f80"/>
    <stop offset="1" stop-color="#028"/></linearGradient></defs>
  <rect width="80" height="48" fill="url(#g)"/>
  <circle cx="40" cy="24" r="16" fill="#fff" fill-opacity="0.5"/>
  <path d="M4 44 L76 4" stroke="#0c0" stroke-width="3"/>
</svg>
SVG
rsvg-convert "$s/shapes.svg" -o "$tmp/d.png"
ref "$tmp/d.png" "$s/shapes_ref.png"
gzip -9 -n -c "$s/shapes.svg" > "$s/compressed.svgz"
cp "$s/shapes_ref.png" "$s/compressed_ref.png"
# Half transparent over nothing, sized only by its viewBox.
cat > "$s/viewbox_only.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 20">
  <rect x="2" y="2" width="26" height="16" rx="4" fill="#36c" fill-opacity="0.6"/>
</svg>
SVG
rsvg-convert "$s/viewbox_only.svg" -o "$tmp/d.png"
ref "$tmp/d.png" "$s/viewbox_only_ref.png"
# The same drawing at 400 x 240 and stretched to 120 x 60, for the tests that ask for a size.
for size in 400x240 120x60; do
  rsvg-convert -w "${size%x*}" -h "${size#*x}" "$s/shapes.svg" -o "$tmp/d.png"
  ref "$tmp/d.png" "$s/shapes_${size}_ref.png"
done
