#!/bin/bash
# Makes the committed fixtures of our own decoders with an independent writer (ImageMagick):
# each X.ext gets X_ref.png, ImageMagick's own reading of the file it wrote. Also the
# references of the BMP Suite's good files. Run from anywhere; needs ImageMagick's convert.
set -euo pipefail
C=/usr/bin/convert  # the real one, not a stand-in earlier on the PATH
here=$(cd "$(dirname "$0")/../fixtures" && pwd)
suite=$(cd "$(dirname "$0")/../suites/bmpsuite" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
$C -seed 7 -size 32x24 plasma:orange-navy -blur 0x0.6 -depth 8 "$tmp/src.ppm"
$C "$tmp/src.ppm" \( -size 32x24 gradient:white-black \) -alpha off \
  -compose copy-opacity -composite -depth 8 "$tmp/alpha.png"
ref() { $C "$1" -strip PNG32:"${1%.*}_ref.png"; }
make() {  # make <dir> <name> <source> <options...> <writer:>: the fixture and its reference
  local dir=$here/$1 name=$2 source=$3 writer=${*: -1}
  shift 3
  set -- "${@:1:$#-1}"
  mkdir -p "$dir"
  $C "$source" "$@" "$writer$dir/$name"
  case $name in
    *.psd) $C "$dir/$name[0]" -strip PNG32:"$dir/${name%.*}_ref.png" ;;
    # ImageMagick keeps a Targa's origin as a tag beside rows in file order.
    *.tga) $C "$dir/$name" -auto-orient -strip PNG32:"$dir/${name%.*}_ref.png" ;;
    *.ico) ;;  # the reference is the image the decoder picks, made below
    *_fileheader.dib) $C "bmp:$dir/$name" -strip PNG32:"$dir/${name%.*}_ref.png" ;;
    *) ref "$dir/$name" ;;
  esac
}
s=$tmp/src.ppm
a=$tmp/alpha.png

make bmp 32x24_rgb24.bmp "$s" BMP3:
make bmp 32x24_pal8.bmp "$s" -type Palette BMP3:
make bmp 32x24_pal4.bmp "$s" -colors 16 -type Palette BMP3:
make bmp 32x24_pal1.bmp "$s" -monochrome BMP3:
make bmp 32x24_rle8.bmp "$s" -type Palette -compress RLE BMP3:
make bmp 32x24_os2.bmp "$s" -type Palette BMP2:
make bmp 32x24_rgb565.bmp "$s" -define bmp:subtype=RGB565 BMP:
make bmp 32x24_rgb555.bmp "$s" -define bmp:subtype=RGB555 BMP:
make bmp 32x24_rgba32_v5.bmp "$a" BMP:
make bmp 32x24_rgba32_v4.bmp "$a" -define bmp:format=bmp4 BMP:
make bmp 32x24_rgb24_fileheader.dib "$s" BMP3:
make bmp 32x24_pal8_noheader.dib "$s" -type Palette -compress none DIB:

make ico 32_16_rgba32.ico "$a" -define icon:auto-resize=16,32 ico:
$C "$here/ico/32_16_rgba32.ico[1]" -strip PNG32:"$here/ico/32_16_rgba32_ref.png"

make pnm 32x24_p1_text.pbm "$s" -monochrome -compress none pbm:
make pnm 32x24_p4_binary.pbm "$s" -monochrome pbm:
make pnm 32x24_p2_text.pgm "$s" -colorspace Gray -compress none pgm:
make pnm 32x24_p5_binary.pgm "$s" -colorspace Gray pgm:
make pnm 32x24_p3_text.ppm "$s" -compress none ppm:
make pnm 32x24_p6_binary.ppm "$s" ppm:
make pnm 32x24_p6_max65535.ppm "$s" -depth 16 ppm:
make pnm 32x24_p3_max65535_text.ppm "$s" -depth 16 -compress none ppm:
make pnm 32x24_p5_max1023.pgm "$s" -colorspace Gray -depth 10 pgm:
make pnm 32x24_p2_max15_text.pgm "$s" -colorspace Gray -depth 4 -compress none pgm:

make tga 32x24_rgb24_bottomup.tga "$s" tga:
make tga 32x24_rgb24_topleft.tga "$s" -orient TopLeft tga:
make tga 32x24_rgb24_topright.tga "$s" -orient TopRight tga:
make tga 32x24_rgb24_rle.tga "$s" -compress RLE tga:
make tga 32x24_rgba32_bottomup.tga "$a" tga:
make tga 32x24_rgba32_rle.tga "$a" -compress RLE tga:
make tga 32x24_grey8.tga "$s" -colorspace Gray tga:
make tga 32x24_grey8_rle.tga "$s" -colorspace Gray -compress RLE tga:
make tga 32x24_cmap8.tga "$s" -type Palette tga:
make tga 32x24_cmap8_rle.tga "$s" -type Palette -compress RLE tga:

make pcx 32x24_rgb24_planes.pcx "$s" pcx:
make pcx 32x24_rgba32_planes.pcx "$a" pcx:
make pcx 32x24_pal8.pcx "$s" -type Palette pcx:
make pcx 32x24_pal8_16colours.pcx "$s" -colors 16 pcx:
make pcx 32x24_mono.pcx "$s" -monochrome pcx:

make sgi 32x24_rgb8_rle.sgi "$s" -compress RLE sgi:
make sgi 32x24_rgb8_verbatim.sgi "$s" -compress none sgi:
make sgi 32x24_rgba8_rle.sgi "$a" -compress RLE sgi:
make sgi 32x24_grey8_verbatim.sgi "$s" -colorspace Gray -compress none sgi:
make sgi 32x24_rgb16_rle.sgi "$s" -depth 16 -compress RLE sgi:
make sgi 32x24_rgb16_verbatim.sgi "$s" -depth 16 -compress none sgi:

make psd 32x24_rgb8_rle.psd "$s" -compress RLE psd:
make psd 32x24_rgb8_raw.psd "$s" -compress none psd:
make psd 32x24_rgba8_rle.psd "$a" -compress RLE psd:
# ImageMagick reads its own composite alpha back wrongly; the source is the reference.
$C "$a" -strip PNG32:"$here/psd/32x24_rgba8_rle_ref.png"
make psd 32x24_rgb16_rle.psd "$s" -depth 16 -compress RLE psd:
make psd 32x24_grey8_raw.psd "$s" -colorspace Gray -compress none psd:
make psd 32x24_grey16_rle.psd "$s" -colorspace Gray -depth 16 -compress RLE psd:
make psd 32x24_bitmap_raw.psd "$s" -monochrome -compress none psd:
make psd 32x24_cmyk8_rle.psd "$s" -colorspace CMYK -compress RLE psd:

mkdir -p "$here/bmpsuite-ref"
for f in "$suite"/g/*.bmp; do
  $C "$f" -alpha opaque -strip PNG32:"$here/bmpsuite-ref/$(basename "${f%.*}").png"
done
