#!/usr/bin/env python3
"""Writes the Paint Shop Pro fixtures, their reference PNGs and the malformed PSP files.

No independent program here writes PSP, so the files are built from the published format
description (file format 3.0 of Paint Shop Pro 5, and the 4.0 and later layout): a 32-byte
signature and the version, then blocks "~BK\\0" + id + lengths. Version 3 block headers carry
the length of the block's leading chunk; later versions put a length at the start of each
chunk. Channels are stored one after another, uncompressed, run-length or zlib coded.

Run from anywhere: python3 make_psp.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "psp")
CRASHERS = os.path.join(HERE, "..", "crashers", "psp")
JPEG = os.path.join(HERE, "..", "fixtures", "jpeg", "baseline_444.jpg")

SIGNATURE = b"Paint Shop Pro Image File\n\x1a" + b"\0" * 5
IMAGE, COLOUR, LAYER_BANK, LAYER, CHANNEL = 0, 2, 3, 4, 5
COMPOSITE_IMAGE, COMPOSITE_BANK, COMPOSITE_ATTRIBUTES, JPEG_BLOCK = 9, 16, 17, 18
NONE, RLE, LZ77, JPEG_CODING = 0, 1, 2, 3
DIB_IMAGE, DIB_TRANS_MASK, DIB_COMPOSITE, DIB_COMPOSITE_TRANS_MASK = 0, 1, 8, 9
W, H = 37, 23  # odd sizes, so tight and padded rows differ


# --- The container --------------------------------------------------------------------------

def block(major, ident, chunk=None, subs=b""):
    """A block: its leading chunk (fields only; None when it has none), then sub-blocks."""
    if major == 3:
        lead = chunk or b""
        body = lead + subs
        return b"~BK\0" + struct.pack("<HII", ident, len(lead), len(body)) + body
    body = (b"" if chunk is None else struct.pack("<I", 4 + len(chunk)) + chunk) + subs
    return b"~BK\0" + struct.pack("<HI", ident, len(body)) + body


def header(major):
    return SIGNATURE + struct.pack("<HH", major, 0)


def attributes(major, width, height, compression, depth, grey=False, layers=1):
    fields = struct.pack("<iidBHHHIBIiH", width, height, 72.0, 1, compression, depth, 1,
                         1 << min(depth, 24), int(grey), 0, 0, layers)
    if major >= 4:
        fields += struct.pack("<I", 1)  # graphic contents: raster layers
    return block(major, IMAGE, fields)


def palette_block(major, colours):
    entries = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    return block(major, COLOUR, struct.pack("<I", len(colours)), entries)


def rle(data):
    """Count bytes above 128 repeat the next byte (count - 128) times; others are literals."""
    out, i = bytearray(), 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 127 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            out += bytes((128 + run, data[i]))
            i += run
            continue
        n = 0
        while (i + n < len(data) and n < 128 and
               not (i + n + 2 < len(data) and data[i + n] == data[i + n + 1] == data[i + n + 2])):
            n += 1
        out.append(n)
        out += data[i:i + n]
        i += n
    return bytes(out)


def code(data, compression):
    return {NONE: data, RLE: rle(data), LZ77: zlib.compress(data, 9)}[compression]


def channel(major, raw, compression, bitmap, kind):
    coded = code(raw, compression)
    return block(major, CHANNEL, struct.pack("<IIHH", len(coded), len(raw), bitmap, kind), coded)


def rows(plane, width, height, bits):
    """A plane of samples (one per pixel) as stored: 8-bit rows tight, 1- and 4-bit rows
    packed high bits first and ended on a 4-byte boundary."""
    if bits == 8:
        return bytes(plane)
    stride = ((width * bits + 7) // 8 + 3) // 4 * 4
    out = bytearray(stride * height)
    for y in range(height):
        for x in range(width):
            v = plane[y * width + x]
            bit = x * bits
            out[y * stride + bit // 8] |= v << (8 - bits - bit % 8)
    return bytes(out)


def channels(major, image, compression, colour_bitmap, mask_bitmap):
    """Channel blocks of an image: its planes, then its transparency mask if it has one."""
    out = b""
    if image["bits"] == 24:
        for kind in (1, 2, 3):
            plane = bytes(p[kind - 1] for p in image["pixels"])
            out += channel(major, plane, compression, colour_bitmap, kind)
    else:
        out += channel(major, rows(image["index"], image["w"], image["h"], image["bits"]),
                       compression, colour_bitmap, 0)
    if image.get("alpha") is not None:
        out += channel(major, bytes(image["alpha"]), compression, mask_bitmap, 0)
    return out


def layer(major, image, compression, left=0, top=0, opacity=255, kind=1, name=b"Layer"):
    rect = struct.pack("<iiii", left, top, left + image["w"], top + image["h"])
    saved = struct.pack("<iiii", 0, 0, image["w"], image["h"])
    bitmaps = 2 if image.get("alpha") is not None else 1
    count = (3 if image["bits"] == 24 else 1) + bitmaps - 1
    middle = (rect + saved + bytes((opacity, 0, 1, 0, 0)) + bytes(32) + bytes((0, 0, 0)) +
              struct.pack("<H", 5) + bytes(40))
    data = channels(major, image, compression, DIB_IMAGE, DIB_TRANS_MASK)
    if major == 3:
        info = name.ljust(256, b"\0") + bytes((0,)) + middle + struct.pack("<HH", bitmaps, count)
        return block(major, LAYER, info, data)
    info = struct.pack("<H", len(name)) + name + bytes((kind,)) + middle
    bitmap_info = struct.pack("<IHH", 8, bitmaps, count)
    return block(major, LAYER, info, bitmap_info + data)


def composite_bank(major, image, compression, thumbnail=True, jpeg=None):
    """The full-size composite (or a JPEG one), after a small JPEG thumbnail that must be
    passed over."""
    entries = []
    if thumbnail:
        entries.append((struct.pack("<iiHHHIH", 8, 5, 24, JPEG_CODING, 1, 1 << 24, 1),
                        jpeg_block(major, open(JPEG, "rb").read())))
    if jpeg is not None:
        entries.append((struct.pack("<iiHHHIH", image["w"], image["h"], 24, JPEG_CODING, 1,
                                    1 << 24, 0), jpeg_block(major, jpeg)))
    else:
        bits = image["bits"]
        subs = b""
        if bits < 24 and image.get("palette"):
            subs += palette_block(major, image["palette"])
        subs += channels(major, image, compression, DIB_COMPOSITE, DIB_COMPOSITE_TRANS_MASK)
        count = (3 if bits == 24 else 1) + (image.get("alpha") is not None)
        info = struct.pack("<HH", 1 + (image.get("alpha") is not None), count)
        entries.append((struct.pack("<iiHHHIH", image["w"], image["h"], bits, compression, 1,
                                    1 << min(bits, 24), 0),
                        block(major, COMPOSITE_IMAGE, info, subs)))
    attrs = b"".join(block(major, COMPOSITE_ATTRIBUTES, a) for a, _ in entries)
    images = b"".join(i for _, i in entries)
    return block(major, COMPOSITE_BANK, struct.pack("<I", len(entries)), attrs + images)


def jpeg_block(major, data):
    return block(major, JPEG_BLOCK, struct.pack("<IIH", len(data), 0, 0), data)


# --- Pictures -------------------------------------------------------------------------------

def rgb_image(seed, alpha=False, w=W, h=H):
    pixels = []
    for y in range(h):
        for x in range(w):
            if x < 12:  # a flat band: runs for the run-length coding
                pixels.append((200 - seed * 40, 30 + y * 4, 90))
            else:
                pixels.append(((x * 7 + y * 3 + seed * 50) & 255, (255 - x * 5) & 255,
                               (x * y + seed) & 255))
    image = {"w": w, "h": h, "bits": 24, "pixels": pixels}
    if alpha:
        image["alpha"] = [0 if x == 0 else min(255, x * 8 + y) for y in range(h)
                          for x in range(w)]
    return image


def indexed_image(bits, grey=False, alpha=False):
    count = 1 << bits
    index = [(0 if x < 10 else (x * 3 + y) % count) for y in range(H) for x in range(W)]
    if grey:
        colours = [(i * 255 // (count - 1),) * 3 for i in range(count)]
    else:
        colours = [((i * 37) & 255, (255 - i * 11) & 255, (i * 101) & 255) for i in range(count)]
    image = {"w": W, "h": H, "bits": bits, "index": index, "palette": colours,
             "pixels": [colours[i] for i in index]}
    if alpha:
        image["alpha"] = [(x * 255) // (W - 1) for y in range(H) for x in range(W)]
    return image


def canvas(width, height, image, left=0, top=0, opacity=255):
    """What a decoder must show: the image placed on a transparent canvas."""
    out = [(0, 0, 0, 0)] * (width * height)
    for y in range(image["h"]):
        for x in range(image["w"]):
            cx, cy = left + x, top + y
            if not (0 <= cx < width and 0 <= cy < height):
                continue
            i = y * image["w"] + x
            a = image["alpha"][i] if image.get("alpha") is not None else 255
            out[cy * width + cx] = image["pixels"][i] + ((a * opacity + 127) // 255,)
    return out


def png(path, width, height, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(v for p in rgba[y * width:(y + 1) * width] for v in p)
                   for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6,
                                                                  0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def fixture(name, data, width, height, expected):
    write(FIXTURES, name + ".psp", data)
    png(os.path.join(FIXTURES, name + "_ref.png"), width, height, expected)


# --- Fixtures -------------------------------------------------------------------------------

def layers_only(major, name, image, compression, grey=False, left=0, top=0, opacity=255,
                width=W, height=H, before=b""):
    """A file with no composite image: the first raster layer is the picture."""
    data = header(major) + attributes(major, width, height, compression, image["bits"], grey)
    if image["bits"] < 24 and not grey:
        data += palette_block(major, image["palette"])
    data += block(major, LAYER_BANK, None,
                  before + layer(major, image, compression, left, top, opacity) +
                  layer(major, rgb_image(3), compression))  # a second layer, never shown
    fixture(name, data, width, height, canvas(width, height, image, left, top, opacity))


def with_composite(major, name, image, compression, grey=False, jpeg=None, expected=None):
    """Layers that differ from the composite image, which is what must be shown."""
    data = header(major) + attributes(major, W, H, compression, image["bits"], grey, layers=2)
    data += composite_bank(major, image, compression, jpeg=jpeg)
    if image["bits"] < 24 and not grey:
        data += palette_block(major, [(1, 2, 3)] * (1 << image["bits"]))  # the layers' own
    other = dict(image, pixels=None, index=[0] * (W * H)) if image["bits"] < 24 else rgb_image(2)
    data += block(major, LAYER_BANK, None,
                  layer(major, other, compression) + layer(major, rgb_image(4), compression))
    fixture(name, data, W, H, expected or canvas(W, H, image))


def fixtures():
    # Version 3 (Paint Shop Pro 5): layers only.
    layers_only(3, "v3_rgb24_none", rgb_image(0), NONE)
    layers_only(3, "v3_rgb24_rle", rgb_image(1), RLE)
    layers_only(3, "v3_pal8_lz77", indexed_image(8), LZ77)
    layers_only(3, "v3_grey8_rle", indexed_image(8, grey=True), RLE, grey=True)
    small = rgb_image(1, alpha=True, w=20, h=15)
    layers_only(3, "v3_rgba_offset_layer_rle", small, RLE, left=24, top=-4, opacity=200,
                width=40, height=30)
    # Version 4 and later: the composite image bank.
    with_composite(4, "v4_rgb24_composite_lz77", rgb_image(0), LZ77)
    with_composite(5, "v5_rgba_composite_rle", rgb_image(1, alpha=True), RLE)
    with_composite(6, "v6_pal4_composite_none", indexed_image(4), NONE)
    with_composite(7, "v7_pal8_alpha_composite_lz77", indexed_image(8, alpha=True), LZ77)
    jpeg = open(JPEG, "rb").read()
    with_composite(8, "v8_jpeg_composite", rgb_image(0), LZ77, jpeg=jpeg, expected=None)
    os.remove(os.path.join(FIXTURES, "v8_jpeg_composite_ref.png"))  # shares the JPEG's own
    # Layer-only files of the later versions, one behind a vector layer.
    vector = block(6, LAYER, struct.pack("<H", 6) + b"Vector" + bytes((3,)) + bytes(72))
    layers_only(6, "v6_pal1_layer_lz77", indexed_image(1), LZ77, before=vector)
    layers_only(6, "v6_grey4_layer_none", indexed_image(4, grey=True), NONE, grey=True)
    layers_only(8, "v8_rgb24_half_opacity_layer_rle", rgb_image(2), RLE, opacity=128)


# --- Malformed files ------------------------------------------------------------------------

def crashers():
    def put(name, data):
        write(CRASHERS, name, data)

    image = rgb_image(0)
    good = (header(6) + attributes(6, W, H, RLE, 24) +
            block(6, LAYER_BANK, None, layer(6, image, RLE)))
    put("not_a_psp.psp", b"Paint Shop Pro cannot read this\n" * 3)
    put("truncated_header.psp", good[:30])
    put("truncated_in_channel.psp", good[:-20])
    put("version_2.psp", header(2) + good[36:])
    put("depth_48.psp", header(6) + attributes(6, W, H, RLE, 48) + good[36 + 56:])
    put("jpeg_layers.psp", header(6) + attributes(6, W, H, JPEG_CODING, 24) + good[36 + 56:])
    put("huge_dimensions.psp", header(6) + attributes(6, 100000, 100000, RLE, 24))
    put("zero_width.psp", header(6) + attributes(6, 0, H, RLE, 24) + good[36 + 56:])
    put("no_raster_layer.psp", header(6) + attributes(6, W, H, RLE, 24))
    bad_marker = bytearray(good)
    bad_marker[36 + 56] = ord("X")
    put("bad_block_marker.psp", bytes(bad_marker))
    # A channel whose length passes its layer (into the next layer of the bank).
    inner = bytearray(channel(6, bytes(W * H), NONE, DIB_IMAGE, 1))
    struct.pack_into("<I", inner, 6, len(inner) - 10 + 100)
    put("channel_overruns_layer.psp", header(6) + attributes(6, W, H, NONE, 24) +
        block(6, LAYER_BANK, None, rebuild_layer(image, NONE, [bytes(inner)]) +
              layer(6, image, NONE)))
    # Runs that end before the channel is full, and a corrupt zlib stream.
    runs = rle(bytes(W * H))[:-2] + bytes((128,)) + bytes(10)  # 128 literals, 10 there
    short = [block(6, CHANNEL, struct.pack("<IIHH", len(runs), W * H, DIB_IMAGE, k), runs)
             for k in (1, 2, 3)]
    put("rle_cut_short.psp", header(6) + attributes(6, W, H, RLE, 24) +
        block(6, LAYER_BANK, None, rebuild_layer(image, RLE, short)))
    garbage = [block(6, CHANNEL, struct.pack("<IIHH", 40, W * H, DIB_IMAGE, k), bytes(range(40)))
               for k in (1, 2, 3)]
    put("zlib_garbage.psp", header(6) + attributes(6, W, H, LZ77, 24) +
        block(6, LAYER_BANK, None, rebuild_layer(image, LZ77, garbage)))
    # A picture the channels cannot fill: 4000 x 3000 from a few hundred bytes.
    tiny = [block(6, CHANNEL, struct.pack("<IIHH", 4, 12000000, DIB_COMPOSITE, k), b"\x81\0\0\0")
            for k in (1, 2, 3)]
    put("lying_size.psp", header(6) + attributes(6, 4000, 3000, RLE, 24) +
        block(6, COMPOSITE_BANK, struct.pack("<I", 1),
              block(6, COMPOSITE_ATTRIBUTES, struct.pack("<iiHHHIH", 4000, 3000, 24, RLE, 1,
                                                         1 << 24, 0)) +
              block(6, COMPOSITE_IMAGE, struct.pack("<HH", 1, 3), b"".join(tiny))))
    # A one-pixel layer on a canvas of 240 million pixels.
    dot = rgb_image(0, w=1, h=1)
    put("tiny_layer_huge_canvas.psp", header(6) + attributes(6, 60000, 4000, NONE, 24) +
        block(6, LAYER_BANK, None, layer(6, dot, NONE)))
    pal = indexed_image(8)
    put("palette_missing.psp", header(6) + attributes(6, W, H, NONE, 8) +
        block(6, LAYER_BANK, None, layer(6, pal, NONE)))
    put("index_past_palette.psp", header(6) + attributes(6, W, H, NONE, 8) +
        palette_block(6, pal["palette"][:16]) + block(6, LAYER_BANK, None, layer(6, pal, NONE)))
    put("blue_channel_missing.psp", header(6) + attributes(6, W, H, NONE, 24) +
        block(6, LAYER_BANK, None,
              rebuild_layer(image, NONE, [channel(6, bytes(W * H), NONE, DIB_IMAGE, k)
                                          for k in (1, 2)])))
    put("composite_without_image.psp", header(6) + attributes(6, W, H, NONE, 24) +
        block(6, COMPOSITE_BANK, struct.pack("<I", 1),
              block(6, COMPOSITE_ATTRIBUTES, struct.pack("<iiHHHIH", W, H, 24, NONE, 1,
                                                         1 << 24, 0))))


def rebuild_layer(image, compression, channel_blocks):
    """A version 6 layer of `image`'s geometry holding the given channel blocks."""
    whole = layer(6, image, compression)
    info_len = struct.unpack_from("<I", whole, 10)[0]
    info = whole[14:10 + info_len]
    return block(6, LAYER, info, struct.pack("<IHH", 8, 1, len(channel_blocks)) +
                 b"".join(channel_blocks))


if __name__ == "__main__":
    fixtures()
    crashers()
