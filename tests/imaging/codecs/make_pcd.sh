#!/bin/bash
# Makes the Photo CD fixture with ImageMagick (6.9, Debian 12), and the malformed Photo CD files.
#
# The picture is portrait, so the pack is stored on its side with rotation code 1. ImageMagick's
# PCD writer does not write standard PhotoYCC: it scales luma by 1.099 where the standard
# divides by 1.3584, and chroma alike. The colour matrix below undoes that difference (it is
# the standard RGB-to-YCC matrix followed by the inverse of ImageMagick's), so the file holds
# the standard PhotoYCC values of portrait_src.png and a standard decoder gives that picture
# back; the test allows 3 levels where the picture is smooth (chroma is stored at half size).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fx=$here/fixtures/pcd
cr=$here/crashers/pcd
mkdir -p "$fx" "$cr"
# 512 x 768: a ramp from red to blue, eight flat patches, a grey ramp; levels kept above 16 so
# ImageMagick's linear toe (below 0.018) stays unused.
convert \( -size 256x512 gradient:'#c83030'-'#3030c8' -rotate 90 \) \
  \( -size 512x256 xc:'#e0c020' \
     -fill '#20a040' -draw 'rectangle 128,0 255,127' -fill '#2040c0' -draw 'rectangle 256,0 383,127' \
     -fill '#c02080' -draw 'rectangle 384,0 511,127' -fill '#f0f0f0' -draw 'rectangle 0,128 127,255' \
     -fill '#808080' -draw 'rectangle 128,128 255,255' -fill '#202020' -draw 'rectangle 256,128 383,255' \
     -fill '#40d0d0' -draw 'rectangle 384,128 511,255' \) \
  \( -size 256x512 gradient:'#f0f0f0'-'#101010' -rotate 90 \) \
  -append -depth 8 -strip "$fx/portrait_src.png"
convert "$fx/portrait_src.png" -color-matrix \
  "0.550444 0.100001 0.019400 0.045739 0.589659 0.034448 0.077586 0.152428 0.439832" \
  "$fx/portrait.pcd"

# Base/16 and Base/4 are there, the base image is not.
head -c $((4 * 2048 + 192 * 128 * 3 / 2)) "$fx/portrait.pcd" > "$cr/truncated_before_base.pcd"
head -c 4096 "$fx/portrait.pcd" > "$cr/header_only.pcd"
head -c 4096 /dev/zero > "$cr/no_signature.pcd"
