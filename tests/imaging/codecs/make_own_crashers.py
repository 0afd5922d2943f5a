#!/usr/bin/env python3
"""Writes the malformed files of our own formats into tests/imaging/crashers/<format>/.

Each file's name says what is wrong with it; every one must fail with an ImageError.
Files cut from a fixture start from the committed fixtures beside the tests."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'fixtures')
OUT = os.path.join(HERE, '..', 'crashers')


def fixture(path):
    with open(os.path.join(FIXTURES, path), 'rb') as f:
        return f.read()


def write(fmt, name, data):
    os.makedirs(os.path.join(OUT, fmt), exist_ok=True)
    with open(os.path.join(OUT, fmt, name), 'wb') as f:
        f.write(data)


def bmp(w, h, bits, comp, body, colours=0, header=40, off=None, size_image=0, pal=b''):
    info = struct.pack('<IiiHHIIiiII', header, w, h, 1, bits, comp, size_image, 0, 0, colours, 0)
    info += b'\0' * (header - 40)
    if off is None:
        off = 14 + len(info) + len(pal)
    return b'BM' + struct.pack('<IHHI', 0, 0, 0, off) + info + pal + body


pal2 = b'\0\0\0\0\xff\xff\xff\0'
write('bmp', 'truncated_in_pixels.bmp', fixture('bmp/32x24_rgb24.bmp')[:1000])
write('bmp', 'truncated_in_header.bmp', fixture('bmp/32x24_rgb24.bmp')[:30])
write('bmp', 'huge_dimensions.bmp', bmp(65535, 65535, 24, 0, b'\0' * 64))
write('bmp', 'lying_height.bmp', bmp(1000, 60000, 24, 0, b'\0' * 64))
write('bmp', 'rle8_run_past_row.bmp', bmp(4, 2, 8, 1, pal=pal2, body=b'\x09\x01\0\1', colours=2))
write('bmp', 'rle8_delta_outside.bmp', bmp(4, 2, 8, 1, pal=pal2, body=b'\0\2\xff\xff\0\1', colours=2))
write('bmp', 'rle4_literal_past_data.bmp', bmp(64, 2, 4, 2, pal=pal2, body=b'\0\x40\x11', colours=2))
write('bmp', 'rle8_index_outside_palette.bmp', bmp(4, 1, 8, 1, pal=pal2, body=b'\x02\x05\0\1', colours=2))
write('bmp', 'rle8_without_end.bmp', bmp(4, 400, 8, 1, pal=pal2, body=b'\x04\x01\0\0' * 3, colours=2))
write('bmp', 'palette_larger_than_file.bmp', bmp(2, 2, 8, 0, pal=pal2, body=b'\0' * 8, colours=100000))
write('bmp', 'index_outside_palette.bmp', bmp(2, 1, 8, 0, pal=pal2, body=b'\x00\x07\0\0', colours=2))
write('bmp', 'overlapping_bitfields.bmp',
      bmp(1, 1, 16, 3, struct.pack('<III', 0xF800, 0x0FE0, 0x1F) + b'\0' * 4))
write('bmp', 'bitfields_past_16_bits.bmp',
      bmp(1, 1, 16, 3, struct.pack('<III', 0x1F0000, 0x7E0, 0x1F) + b'\0' * 4))
write('bmp', 'zero_width.bmp', bmp(0, 1, 24, 0, b'\0' * 4))
write('bmp', 'zero_planes_bitcount_7.bmp', bmp(1, 1, 7, 0, b'\0' * 4))
write('bmp', 'pixel_offset_outside.bmp', bmp(1, 1, 24, 0, b'\0' * 4, off=0x7FFFFFFF))
write('bmp', 'header_size_1000.bmp', bmp(1, 1, 24, 0, b'\0' * 4, header=1000)[:80])
write('bmp', 'rle_top_down.bmp', bmp(4, -2, 8, 1, pal=pal2, body=b'\0\1', colours=2))
write('bmp', 'empty.bmp', b'')


def ico(entries, images):
    out = struct.pack('<HHH', 0, 1, len(entries))
    for w, h, size, off in entries:
        out += struct.pack('<BBBBHHII', w, h, 0, 0, 1, 32, size, off)
    return out + images


dib32 = struct.pack('<IiiHHIIiiII', 40, 2, 4, 1, 32, 0, 0, 0, 0, 0, 0)
write('ico', 'truncated_directory.ico', struct.pack('<HHH', 0, 1, 5) + b'\0' * 20)
write('ico', 'no_images.ico', struct.pack('<HHH', 0, 1, 0))
write('ico', 'entry_offset_outside.ico', ico([(2, 2, 100, 0x7FFFFFF0)], b''))
write('ico', 'dib_truncated.ico', ico([(2, 2, 60, 22)], dib32 + b'\0' * 4))
write('ico', 'dib_huge_size.ico',
      ico([(0, 0, 60, 22)], struct.pack('<IiiHHIIiiII', 40, 65535, 131070, 1, 32, 0, 0, 0, 0, 0, 0)))
write('ico', 'png_cut_short.ico', ico([(2, 2, 60, 22)], fixture('psd/32x24_rgba8_rle_ref.png')[:60]))
write('ico', 'dib_bad_depth.ico',
      ico([(2, 2, 60, 22)], struct.pack('<IiiHHIIiiII', 40, 2, 4, 1, 13, 0, 0, 0, 0, 0, 0)))

write('pnm', 'truncated_binary.ppm', fixture('pnm/32x24_p6_binary.ppm')[:500])
write('pnm', 'truncated_text.pgm', fixture('pnm/32x24_p2_text.pgm')[:400])
write('pnm', 'maximum_zero.pgm', b'P5 2 2 0\n\0\0\0\0')
write('pnm', 'maximum_too_large.pgm', b'P5 1 1 65536\n\0\0')
write('pnm', 'huge_dimensions.ppm', b'P6 65535 65535 255\n' + b'\0' * 16)
write('pnm', 'lying_height.ppm', b'P6 4000 30000 255\n' + b'\0' * 16)
write('pnm', 'width_overflow.pbm', b'P4 99999999999999999999 1\n\0')
write('pnm', 'letters_in_samples.pgm', b'P2 2 1 255\n12 ab\n')
write('pnm', 'text_bits_not_binary.pbm', b'P1 2 1\n0 2\n')
write('pnm', 'no_separator_before_samples.ppm', b'P6 1 1 255' + b'\0\0\0')
write('pnm', 'zero_width.pgm', b'P5 0 5 255\n')
write('pnm', 'header_only.ppm', b'P6\n')


def tga(type_, w, h, depth, desc=0, cmap=b'', cmap_len=0, cmap_bits=0, body=b''):
    return struct.pack('<BBBHHBHHHHBB', 0, 1 if cmap_len else 0, type_, 0, cmap_len, cmap_bits,
                       0, 0, w, h, depth, desc) + cmap + body


write('tga', 'truncated_raw.tga', fixture('tga/32x24_rgb24_bottomup.tga')[:900])
write('tga', 'truncated_rle.tga', fixture('tga/32x24_rgb24_rle.tga')[:600])
write('tga', 'truncated_header.tga', b'\0\0\2\0\0\0\0\0\0\0')
write('tga', 'rle_raw_packet_past_data.tga', tga(10, 300, 300, 24, body=b'\x7f\1\2\3' + b'\0' * 2000))
write('tga', 'cmap_index_outside_map.tga',
      tga(1, 2, 1, 8, cmap=b'\0\0\xff' * 2, cmap_len=2, cmap_bits=24, body=b'\x00\x09'))
write('tga', 'colour_mapped_without_map.tga', tga(1, 2, 1, 8, body=b'\0\0'))
write('tga', 'no_image_data_type0.tga', tga(0, 2, 1, 24, body=b'\0' * 6))
write('tga', 'depth_12.tga', tga(2, 2, 1, 12, body=b'\0' * 6))
write('tga', 'cmap_entry_bits_9.tga', tga(1, 1, 1, 8, cmap=b'\0\0', cmap_len=1, cmap_bits=9, body=b'\0'))
write('tga', 'lying_size.tga', tga(2, 65535, 65535, 32, body=b'\0' * 64))
write('tga', 'zero_width.tga', tga(2, 0, 1, 24))


def pcx(bits, planes, w, h, bpl, body, version=5):
    head = struct.pack('<BBBBHHHHHH', 10, version, 1, bits, 0, 0, w - 1, h - 1, 72, 72)
    head += b'\0' * 48 + struct.pack('<BBHH', 0, planes, bpl, 1)
    return head + b'\0' * (128 - len(head) - 0) + body


write('pcx', 'truncated_in_data.pcx', fixture('pcx/32x24_rgb24_planes.pcx')[:400])
write('pcx', 'truncated_header.pcx', fixture('pcx/32x24_pal8.pcx')[:60])
write('pcx', 'window_inverted.pcx',
      struct.pack('<BBBBHHHHHH', 10, 5, 1, 8, 10, 10, 5, 5, 72, 72) + b'\0' * 118)
write('pcx', 'bytes_per_line_too_small.pcx', pcx(8, 1, 100, 2, 10, b'\0' * 300))
write('pcx', 'planes_5.pcx', pcx(8, 5, 4, 4, 4, b'\0' * 100))
write('pcx', 'bits_3.pcx', pcx(3, 1, 4, 4, 4, b'\0' * 100))
write('pcx', 'lying_size.pcx', pcx(8, 3, 60000, 4000, 60000, b'\xff\0' * 20))
write('pcx', 'run_past_data.pcx', pcx(8, 1, 50, 50, 50, b'\xff\7\xff'))


def sgi(rle, bpc, w, h, z, body=b'', dim=3, cmap=0):
    head = struct.pack('>HBBHHHHII', 474, rle, bpc, dim, w, h, z, 0, 255)
    head += b'\0' * (104 - len(head)) + struct.pack('>I', cmap)
    return head + b'\0' * (512 - len(head)) + body


write('sgi', 'truncated_header.sgi', fixture('sgi/32x24_rgb8_rle.sgi')[:300])
write('sgi', 'truncated_verbatim.sgi', fixture('sgi/32x24_rgb8_verbatim.sgi')[:1500])
write('sgi', 'truncated_rle_tables.sgi', fixture('sgi/32x24_rgb8_rle.sgi')[:560])
write('sgi', 'rle_offset_outside.sgi', sgi(1, 1, 2, 1, 1, struct.pack('>II', 0x7FFFFFFF, 16)))
write('sgi', 'rle_run_past_row.sgi', sgi(1, 1, 2, 1, 1, struct.pack('>II', 520, 3) + b'\x7f\5\0'))
write('sgi', 'rle_literal_past_data.sgi', sgi(1, 1, 100, 1, 1, struct.pack('>II', 520, 2) + b'\xe0\1'))
write('sgi', 'bytes_per_sample_3.sgi', sgi(0, 3, 2, 2, 1, b'\0' * 12))
write('sgi', 'colour_map_mode.sgi', sgi(0, 1, 2, 2, 1, b'\0' * 4, cmap=3))
write('sgi', 'zero_channels.sgi', sgi(0, 1, 2, 2, 0, b'\0' * 4))
write('sgi', 'lying_size.sgi', sgi(0, 1, 65535, 4000, 4, b'\0' * 64))


def psd(channels, w, h, depth, mode, compression, body, mode_data=b''):
    return (b'8BPS' + struct.pack('>H', 1) + b'\0' * 6 +
            struct.pack('>HIIHH', channels, h, w, depth, mode) +
            struct.pack('>I', len(mode_data)) + mode_data + struct.pack('>II', 0, 0) +
            struct.pack('>H', compression) + body)


write('psd', 'truncated_in_data.psd', fixture('psd/32x24_rgb8_raw.psd')[:-1500])
write('psd', 'truncated_header.psd', fixture('psd/32x24_rgb8_rle.psd')[:20])
write('psd', 'section_length_past_end.psd',
      b'8BPS' + struct.pack('>H', 1) + b'\0' * 6 + struct.pack('>HIIHHI', 3, 2, 2, 8, 3, 0x7FFFFFFF))
write('psd', 'rle_counts_past_end.psd', psd(1, 2, 2, 8, 1, 1, struct.pack('>HH', 0xFFFF, 0xFFFF)))
write('psd', 'packbits_run_past_row.psd', psd(1, 2, 1, 8, 1, 1, struct.pack('>H', 2) + b'\x81\7'))
write('psd', 'packbits_literal_past_data.psd', psd(1, 8, 1, 8, 1, 1, struct.pack('>H', 2) + b'\x07\7'))
write('psd', 'depth_32.psd', psd(3, 1, 1, 32, 3, 0, b'\0' * 12))
write('psd', 'depth_5.psd', psd(3, 1, 1, 5, 3, 0, b'\0' * 12))
write('psd', 'zero_channels.psd', psd(0, 1, 1, 8, 3, 0, b''))
write('psd', 'rgb_with_two_channels.psd', psd(2, 1, 1, 8, 3, 0, b'\0\0'))
write('psd', 'indexed_without_table.psd', psd(1, 1, 1, 8, 2, 0, b'\0'))
write('psd', 'lab_mode.psd', psd(3, 1, 1, 8, 9, 0, b'\0' * 3))
write('psd', 'zip_compression.psd', psd(3, 1, 1, 8, 3, 2, b'\0' * 8))
write('psd', 'lying_size.psd', psd(3, 16000, 16000, 8, 3, 0, b'\0' * 64))
write('psd', 'huge_dimensions.psd', psd(3, 300000, 3, 8, 3, 0, b'\0' * 64))
