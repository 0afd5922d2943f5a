#!/usr/bin/env python3
"""Makes the malformed files in crashers/{webp,avif,heif,jxl,svg} from the committed fixtures.

Each must fail to read with a plain-words error and nothing else; the names say what is wrong.
"""
import gzip
import struct

from crasher_files import fixture, write


def riff(chunks):
    body = b'WEBP' + b''.join(kind + struct.pack('<I', len(data)) + data + b'\0' * (len(data) & 1)
                              for kind, data in chunks)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def vp8x(flags, width, height):
    return b'VP8X', struct.pack('<I', flags) + (width - 1).to_bytes(3, 'little') + \
        (height - 1).to_bytes(3, 'little')


# --- WebP
lossy = fixture('webp/lossy.webp')
lossless = fixture('webp/lossless.webp')
anim = fixture('webp/animation.webp')
write('webp/truncated_in_image_data.webp', lossy[:len(lossy) // 2])
write('webp/truncated_in_header.webp', lossy[:20])
write('webp/lossless_truncated.webp', lossless[:len(lossless) * 2 // 3])
write('webp/animation_truncated.webp', anim[:len(anim) * 3 // 4])
write('webp/huge_dimensions.webp', riff([vp8x(0x10, 66000, 60000), (b'ALPH', b'\0' * 8)]))
write('webp/canvas_without_an_image.webp', riff([vp8x(0, 64, 64)]))
vp8_size = struct.unpack('<I', lossy[16:20])[0]
write('webp/image_larger_than_its_canvas.webp',
      riff([vp8x(0, 8, 8), (b'VP8 ', lossy[20:20 + vp8_size])]))
garbage = bytearray(lossless)
for i in range(40, len(garbage) - 8):
    garbage[i] = (i * 37) & 0xff
write('webp/lossless_garbage.webp', bytes(garbage))
write('webp/not_a_webp.webp', b'RIFF\x10\x00\x00\x00WAVEfmt this is sound')

# --- AVIF and HEIF: ISO boxes
def patched_ispe(data, width, height):
    out = bytearray(data)
    at = 0
    while True:
        at = out.find(b'ispe', at)
        if at < 0:
            return bytes(out)
        out[at + 8:at + 16] = struct.pack('>II', width, height)
        at += 4


def garbled_tail(data, keep):
    out = bytearray(data)
    for i in range(keep, len(out)):
        out[i] = (i * 91 + 7) & 0xff
    return bytes(out)


for fmt, name in (('avif', 'yuv444.avif'), ('heif', 'photo.heic')):
    data = fixture(f'{fmt}/{name}')
    ext = name.rsplit('.', 1)[1]
    write(f'{fmt}/truncated_in_image_data.{ext}', data[:len(data) * 3 // 4])
    write(f'{fmt}/truncated_in_header.{ext}', data[:40])
    write(f'{fmt}/huge_dimensions.{ext}', patched_ispe(data, 100000, 100000))
    write(f'{fmt}/dimensions_past_the_pixel_limit.{ext}', patched_ispe(data, 30000, 30000))
    write(f'{fmt}/garbage_after_the_file_type.{ext}', garbled_tail(data, 32))
    write(f'{fmt}/not_an_{fmt}.{ext}', b'\0\0\0\x18ftypmp42\0\0\0\0mp42isom' + b'\0' * 64)
yuv = fixture('avif/yuv444.avif')
write('avif/no_primary_item.avif', yuv.replace(b'pitm', b'pitx', 1))

# --- JPEG XL
for name in ('lossy', 'lossless'):
    data = fixture(f'jxl/{name}.jxl')
    write(f'jxl/{name}_truncated.jxl', data[:len(data) // 2])
    write(f'jxl/{name}_garbage.jxl', garbled_tail(data, 12))
write('jxl/truncated_in_header.jxl', fixture('jxl/lossy.jxl')[:4])
write('jxl/not_a_jxl.jxl', b'\xff\x0b' + b'\x55' * 64)

# --- SVG
write('svg/not_an_svg.svg', b'<html><body>a web page</body></html>\n')
write('svg/unclosed_element.svg',
      b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5"')
write('svg/huge_dimensions.svg',
      b'<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"/>\n')
write('svg/no_size.svg', b'<svg xmlns="http://www.w3.org/2000/svg"><rect width="5"/></svg>\n')
write('svg/entity_expansion.svg', b'<?xml version="1.0"?>\n<!DOCTYPE svg [' +
      b''.join(b'<!ENTITY e%d "&e%d;&e%d;&e%d;&e%d;&e%d;&e%d;&e%d;&e%d;">' % ((i,) + (i - 1,) * 8)
               for i in range(1, 12)).replace(b'&e0;', b'lol') +
      b']>\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
      b'<text>&e11;</text></svg>\n')
shapes = gzip.compress(fixture('svg/shapes.svg'), mtime=0)
write('svg/truncated_compression.svgz', shapes[:len(shapes) // 2])
write('svg/compression_bomb.svgz',
      gzip.compress(b'<svg xmlns="http://www.w3.org/2000/svg">' + b' ' * (65 << 20), 9, mtime=0))
