#!/usr/bin/env python3
"""Makes the malformed files in crashers/{jpeg,png,gif,tiff} from the committed fixtures.

Each must fail to read with a plain-words error and nothing else; the names say what is wrong.
"""
import struct
import zlib

from crasher_files import fixture, write


# --- PNG
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def png(width, height, idat, depth=8, colour=2, extra=b''):
    ihdr = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + extra + chunk(b'IDAT', idat) + \
        chunk(b'IEND', b'')


rgb = fixture('png/rgb8.png')
write('png/truncated_in_image_data.png', rgb[:len(rgb) // 2])
write('png/truncated_in_header.png', rgb[:20])
write('png/huge_dimensions.png', png(100000, 100000, zlib.compress(b'\0' * 100)))
write('png/size_beyond_the_data.png', png(16000, 16000, zlib.compress(b'\0' * 1000)))
write('png/zero_width.png', png(0, 10, zlib.compress(b'\0' * 10)))
write('png/garbage_deflate_stream.png', png(16, 16, b'\x78\x9c' + bytes(range(7, 250))))
write('png/bad_filter_type.png', png(4, 4, zlib.compress((b'\x09' + b'\x80' * 12) * 4)))
write('png/too_little_image_data.png', png(64, 64, zlib.compress(b'\0' * 100)))
write('png/palette_missing.png', png(4, 4, zlib.compress((b'\0' + b'\1\2') * 4), colour=3))
bad_crc = bytearray(rgb)
bad_crc[29] ^= 0xff  # the IHDR checksum
write('png/header_checksum_wrong.png', bytes(bad_crc))
apng = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) + \
    chunk(b'acTL', struct.pack('>II', 1, 0)) + chunk(b'IDAT', zlib.compress(b'\0' * 200)) + \
    chunk(b'fcTL', struct.pack('>IIIIIHHBB', 0, 8, 8, 4, 0, 1, 10, 0, 0)) + \
    chunk(b'fdAT', struct.pack('>I', 1) + zlib.compress(b'\0' * 200)) + chunk(b'IEND', b'')
write('png/animation_frame_outside_the_image.png', apng)
write('png/not_a_png.png', b'\x89PNX this is something else entirely' * 3)

# --- JPEG
base = fixture('jpeg/baseline_420.jpg')
prog = fixture('jpeg/progressive.jpg')


def with_size(data, width, height):
    out = bytearray(data)
    at = out.find(b'\xff\xc0')
    if at < 0:
        at = out.find(b'\xff\xc2')
    out[at + 5:at + 9] = struct.pack('>HH', height, width)
    return bytes(out)


write('jpeg/truncated_in_scan.jpg', base[:len(base) * 2 // 3])
write('jpeg/truncated_in_header.jpg', base[:120])
write('jpeg/progressive_truncated.jpg', prog[:len(prog) // 2])
write('jpeg/huge_dimensions.jpg', with_size(base, 65535, 65535))
write('jpeg/size_beyond_the_data.jpg', with_size(base, 30000, 8000))
write('jpeg/zero_height.jpg', with_size(base, 37, 0))
write('jpeg/only_start_and_end.jpg', b'\xff\xd8\xff\xd9')
dht = bytearray(base)
at = dht.find(b'\xff\xc4')
dht[at + 5:at + 21] = b'\xff' * 16  # impossible code counts
write('jpeg/bad_huffman_table.jpg', bytes(dht))
write('jpeg/not_a_jpeg.jpg', b'\x00\x01' * 64)

# --- GIF
plain = fixture('gif/plain.gif')
write('gif/truncated_in_image_data.gif', plain[:len(plain) // 2])
write('gif/truncated_in_header.gif', plain[:9])
huge = bytearray(plain)
huge[6:10] = struct.pack('<HH', 65535, 65535)
at = huge.find(b',', 13 + 3 * 64)
huge[at + 5:at + 9] = struct.pack('<HH', 65535, 65535)
write('gif/huge_dimensions.gif', bytes(huge))
no_map = b'GIF89a' + struct.pack('<HHBBB', 8, 8, 0, 0, 0) + b',' + \
    struct.pack('<HHHHB', 0, 0, 8, 8, 0) + b'\x02\x02\x4c\x01\x00;'
write('gif/no_colour_table.gif', no_map)
garbage = b'GIF89a' + struct.pack('<HHBBB', 8, 8, 0x80, 0, 0) + b'\0\0\0\xff\xff\xff' + b',' + \
    struct.pack('<HHHHB', 0, 0, 8, 8, 0) + b'\x02\x05\xff\xff\xff\xff\xff\x00;'
write('gif/bad_code_stream.gif', garbage)
write('gif/no_image.gif', plain[:13 + 3 * 64] + b';')
write('gif/not_a_gif.gif', b'GIF00a' + b'\0' * 40)


# --- TIFF: little-endian, one IFD, tags given as (tag, type, count, value)
def tiff(tags, payload=b'', payload_at=8):
    entries = sorted(tags)
    ifd_at = payload_at + len(payload)
    ifd_at += ifd_at & 1
    body = struct.pack('<H', len(entries))
    for tag, kind, count, value in entries:
        body += struct.pack('<HHI', tag, kind, count)
        body += struct.pack('<HH', value, 0) if kind == 3 and count == 1 else struct.pack('<I', value)
    body += struct.pack('<I', 0)
    head = b'II*\x00' + struct.pack('<I', ifd_at)
    data = head + payload
    data += b'\0' * (ifd_at - len(data))
    return data + body


def grey(width, height, compression=1, offset=8, count=None, rows=None):
    n = width * height if count is None else count
    return [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, compression),
            (262, 3, 1, 1), (273, 4, 1, offset), (277, 3, 1, 1),
            (278, 4, 1, height if rows is None else rows), (279, 4, 1, n)]


lzw = fixture('tiff/rgb_lzw.tif')
write('tiff/truncated_in_strips.tif', lzw[:len(lzw) // 2])
write('tiff/truncated_in_header.tif', lzw[:6])
write('tiff/huge_dimensions.tif', tiff(grey(100000, 100000, count=64), b'\0' * 64))
write('tiff/size_beyond_the_data.tif', tiff(grey(16000, 16000), b'\0' * 64))
write('tiff/jpeg2000_compression.tif', tiff(grey(8, 8, compression=34712), b'\0' * 64))
write('tiff/strip_past_the_end.tif', tiff(grey(8, 8, offset=1 << 20), b'\0' * 64))
write('tiff/directory_past_the_end.tif', b'II*\x00' + struct.pack('<I', 1 << 30) + b'\0' * 32)
write('tiff/no_image_size.tif', tiff([(258, 3, 1, 8), (262, 3, 1, 1)], b'\0' * 16))
write('tiff/zero_rows_per_strip.tif', tiff(grey(8, 8, rows=0), b'\0' * 64))
write('tiff/lzw_garbage.tif', tiff(grey(8, 8, compression=5, count=32), bytes(range(200, 232))))
write('tiff/not_a_tiff.tif', b'MM\x00\x2b' + b'\xff' * 12)
