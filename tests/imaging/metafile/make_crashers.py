#!/usr/bin/env python3
"""Writes the malformed metafiles into tests/imaging/crashers/{wmf,emf}/.

Each file's name says what is wrong with it; every one must fail with an ImageError."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'fixtures', 'metafile')
OUT = os.path.join(HERE, '..', 'crashers')


def fixture(name):
    with open(os.path.join(FIXTURES, name), 'rb') as f:
        return f.read()


def write(fmt, name, data):
    os.makedirs(os.path.join(OUT, fmt), exist_ok=True)
    with open(os.path.join(OUT, fmt, name), 'wb') as f:
        f.write(data)


def wmf_record(function, words, raw=b''):
    params = struct.pack('<%dh' % len(words), *words) + raw
    if len(params) % 2:
        params += b'\0'
    return struct.pack('<IH', len(params) // 2 + 3, function) + params


def wmf(records, w=100, h=100, inch=96, objects=8, placeable=True):
    body = b''.join(records) + struct.pack('<IH', 3, 0)
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, (18 + len(body)) // 2, objects, 0, 0)
    if not placeable:
        return header + body
    head = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, w, h, inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack('<H', head):
        checksum ^= word
    return head + struct.pack('<H', checksum) + header + body


def emf_record(kind, values=(), raw=b''):
    params = struct.pack('<%di' % len(values), *values) + raw
    return struct.pack('<II', kind, len(params) + 8) + params


def emf(records, w=100, h=100, handles=8, frame=None):
    body = b''.join(records) + emf_record(14, (0, 16, 20))
    fw, fh = frame if frame else (w * 2540 // 96, h * 2540 // 96)
    header = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 108, 0, 0, w - 1, h - 1, 0, 0, fw, fh,
                         0x464D4520, 0x10000, 108 + len(body), 2, handles, 0, 0, 0, 0,
                         1000, 1000, 265, 265)
    header += struct.pack('<III2i', 0, 0, 0, 264583, 264583)
    return header + body


BOUNDS = b'\0' * 16
RED_BRUSH = emf_record(39, (1, 0, 0x0000FF, 0))

# --- WMF --------------------------------------------------------------------------------------
shapes = fixture('shapes.wmf')
write('wmf', 'truncated_in_records.wmf', shapes[:305])
write('wmf', 'truncated_in_header.wmf', shapes[:30])
write('wmf', 'zero_record_size.wmf', wmf([struct.pack('<IH', 0, 0x041B) + b'\1\0' * 4]))
write('wmf', 'huge_bounds.wmf', wmf([], w=32000, h=32000, inch=1))
write('wmf', 'zero_units_per_inch.wmf', wmf([], inch=0))
write('wmf', 'bad_object_index.wmf', wmf([wmf_record(0x012D, [200])]))
write('wmf', 'polygon_count_past_record.wmf', wmf([wmf_record(0x0324, [30000, 1, 1, 5, 5])]))
write('wmf', 'no_window_extent.wmf', wmf([wmf_record(0x041B, [9, 9, 1, 1])], placeable=False))
write('wmf', 'region_scans_past_record.wmf',
      wmf([wmf_record(0x06FF, [0, 6, 0, 0, 0, 900, 0, 0, 0, 9, 9, 2, 0, 9, 0, 9])]))
write('wmf', 'text_length_past_record.wmf', wmf([wmf_record(0x0521, [5000], b'ab\0\0\0\0')]))
# A run-length bitmap of 16000 x 16000 pixels from a few bytes of data.
rle_dib = struct.pack('<IiiHHIIiiII', 40, 16000, 16000, 1, 8, 1, 4, 0, 0, 2, 0)
rle_dib += b'\0\0\0\0\xff\xff\xff\0' + b'\0\1'
write('wmf', 'rle_bitmap_far_larger_than_data.wmf',
      wmf([wmf_record(0x0F43, [0x20, 0xCC, 0, 9, 9, 0, 0, 9, 9, 0, 0], rle_dib)]))
write('wmf', 'bitmap_rows_past_record.wmf',
      wmf([wmf_record(0x0F43, [0x20, 0xCC, 0, 9, 9, 0, 0, 9, 9, 0, 0],
                      struct.pack('<IiiHHIIiiII', 40, 64, 64, 1, 24, 0, 0, 0, 0, 0, 0))]))

# --- EMF --------------------------------------------------------------------------------------
shapes = fixture('shapes.emf')
write('emf', 'truncated_in_records.emf', shapes[:700])
write('emf', 'truncated_in_header.emf', shapes[:60])
write('emf', 'record_size_4.emf', emf([struct.pack('<II', 43, 4) + b'\0' * 16]))
write('emf', 'header_size_past_file.emf', emf([])[:4] + struct.pack('<I', 0x7FFFFFFF) + emf([])[8:])
write('emf', 'huge_frame.emf', emf([], frame=(100000000, 100000000)))
write('emf', 'bad_object_index.emf', emf([emf_record(37, (77,))]))
write('emf', 'object_made_past_table.emf', emf([emf_record(39, (4000, 0, 0, 0))]))
write('emf', 'polyline_count_past_record.emf', emf([emf_record(4, (0, 0, 0, 0, 0x10000000, 1, 1))]))
write('emf', 'polypolygon_counts_past_points.emf',
      emf([emf_record(8, (0, 0, 0, 0, 1, 2, 50, 1, 1, 2, 2))]))
write('emf', 'bitmap_offset_past_record.emf',
      emf([emf_record(81, (0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 0x7FFFFFF0, 16, 0, 0x00CC0020, 2, 2),
                      struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0))]))
write('emf', 'region_count_past_record.emf',
      emf([emf_record(75, (48, 5, 32, 1, 5000, 16, 0, 0, 0, 0, 0, 0, 9, 9))]))
write('emf', 'text_past_record.emf',
      emf([emf_record(84, (0, 0, 0, 0, 1, 0, 0, 5, 5, 100000, 76, 0, 0, 0, 0, 0, 0))]))
write('emf', 'emf_plus_only.emf',
      emf([emf_record(70, (28, 0x2B464D45, 0x00004001, 28, 16, -607125502, 0, 96, 96))]))
write('emf', 'not_an_emf.emf', b'\1\0\0\0' + b'\x20' * 120)
