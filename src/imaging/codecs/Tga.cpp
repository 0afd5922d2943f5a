// Truevision Targa: colour-mapped, true-colour and grey images, raw or run-length.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Decodes Targa files into BGRA bitmaps. parseHeader turns the header into checked settings and
// the offset of the pixel data, and readSize and decode both start from it. decode takes one
// stored row at a time, raw from the file or through a single RleReader whose state carries over
// between rows, converts it by image type and depth, and writes it where the origin bits put it. A
// last pass over the finished bitmap settles whether its alpha counts.
constexpr size_t kHeader = 18;
constexpr size_t kFooter = 26;
constexpr char kSignature[] = "TRUEVISION-XFILE.";

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged Targa file: " + what); }

struct Header {
  unsigned type = 0;  // 1, 2 or 3; run-length adds 8
  bool rle = false;
  unsigned depth = 0;
  unsigned bytes = 0;  // per pixel
  uint32_t width = 0, height = 0;
  bool topDown = false, rightToLeft = false;
  bool alpha = false;
  unsigned mapFirst = 0, mapLength = 0, mapEntryBits = 0;
  size_t mapOffset = 0;
  // Offset in the file of the first pixel byte, not a count; the local of the same name in decode
  // is the count.
  size_t pixels = 0;
};

bool validType(unsigned t) { return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11; }

// Expects a type that validType accepts: 9, 10 and 11 share the cases of 1, 2 and 3 through the
// low three bits, and anything else would be taken for grey.
bool validDepth(unsigned type, unsigned depth) {
  switch (type & 7) {
    case 1:
      return depth == 8;
    case 2:
      return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    default:
      return depth == 8 || depth == 16;  // grey, or grey with alpha
  }
}

// The extension area's attribute type, when a version 2 footer names one: 0 to 2 say the
// alpha bits carry nothing.
bool extensionSaysNoAlpha(std::span<const uint8_t> file) {
  if (file.size() < kHeader + kFooter) return false;
  const uint8_t* footer = file.data() + file.size() - kFooter;
  // sizeof counts the closing zero byte, so 18 bytes are compared after the footer's first 8,
  // which ends exactly at the end of the file.
  if (std::memcmp(footer + 8, kSignature, sizeof kSignature) != 0) return false;
  const uint32_t ext = le32(footer);
  // ext is compared with the file size first so that the subtraction cannot wrap; 495 bytes are
  // needed to reach the one at 494.
  if (ext == 0 || ext > file.size() || file.size() - ext < 495) return false;
  if (le16(file.data() + ext) < 495) return false;
  return file[ext + 494] <= 2;
}

Header parseHeader(std::span<const uint8_t> file) {
  if (file.size() < kHeader) throwNotFormat("Targa");
  const uint8_t* p = file.data();
  Header h;
  h.type = p[2];
  if (h.type == 0) damaged("it holds no image");
  // Tested before validType, which would report these types as not Targa at all.
  if (h.type == 32 || h.type == 33) throwUnsupported("Targa compression: Huffman");
  if (!validType(h.type) || p[1] > 1) throwNotFormat("Targa");
  h.rle = h.type > 8;
  h.depth = p[16];
  if (!validDepth(h.type, h.depth))
    throwUnsupported("Targa bit depth: " + std::to_string(h.depth) + " bits per pixel");
  h.bytes = (h.depth + 7) / 8;
  h.width = le16(p + 12);
  h.height = le16(p + 14);
  if (h.width == 0 || h.height == 0) damaged("the image has no pixels");
  const unsigned attributeBits = p[17] & 15;
  h.rightToLeft = p[17] & 0x10;
  h.topDown = p[17] & 0x20;
  const bool hasMap = p[1] == 1;
  if ((h.type & 7) == 1 && !hasMap) damaged("a colour-mapped image without a colour map");
  h.mapOffset = kHeader + p[0];
  if (hasMap) {
    h.mapFirst = le16(p + 3);
    h.mapLength = le16(p + 5);
    h.mapEntryBits = p[7];
    if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
        h.mapEntryBits != 32)
      damaged("colour map entries of " + std::to_string(h.mapEntryBits) + " bits");
  }
  // A map is skipped even when the image type does not use it. With p[0] at 10 and 256 entries of
  // 24 bits, the pixels start at 18 + 10 + 768 = 796; without a map nothing is added.
  h.pixels = h.mapOffset + size_t{h.mapLength} * ((h.mapEntryBits + 7) / 8);
  // The reads in readMap and the subtraction in decode rely on this check.
  needBytes(file, 0, h.pixels);
  const bool alphaDepth = h.depth == 32 || (h.depth == 16 && (h.type & 7) != 1);
  h.alpha = alphaDepth && attributeBits > 0 && !extensionSaysNoAlpha(file);
  if ((h.type & 7) == 3 && h.depth == 16) h.alpha = true;  // grey and alpha pairs
  return h;
}

Palette readMap(const Header& h, std::span<const uint8_t> file) {
  Palette pal;
  const unsigned entry = (h.mapEntryBits + 7) / 8;
  const uint8_t* p = file.data() + h.mapOffset;
  for (unsigned i = 0; i < h.mapLength && h.mapFirst + i < 256; ++i, p += entry) {
    const unsigned index = h.mapFirst + i;
    if (entry == 2) {
      rgb555ToBgra(p, 1, false, pal.bgra[index]);
    } else {
      pal.set(index, p[2], p[1], p[0], entry == 4 && h.alpha ? p[3] : 255);
    }
  }
  // One past the highest mapped index: 16 entries from index 16 give 32, and decode rejects
  // indices from 32 up.
  pal.count = std::min(256u, h.mapFirst + h.mapLength);
  return pal;
}

// Run-length packets, which may run on from one row into the next.
struct RleReader {
  const uint8_t* p;
  const uint8_t* end;
  unsigned bytes;
  // Pixels of the current packet not yet handed out: a run of 128 in rows of 100 leaves 28 for the
  // next row.
  unsigned left = 0;
  bool run = false;
  uint8_t pixel[4] = {0, 0, 0, 0};

  void readRow(uint8_t* out, uint32_t width) {
    uint32_t x = 0;
    while (x < width) {
      if (left == 0) {
        if (p >= end) throwTruncated();
        const uint8_t head = *p++;
        // 0x83 is a run of 4 pixels and 0x03 announces 4 literal ones; left becomes at least 1, so
        // each pass of the loop advances.
        left = (head & 0x7F) + 1u;
        run = head & 0x80;
        if (run) {
          if (static_cast<size_t>(end - p) < bytes) throwTruncated();
          std::memcpy(pixel, p, bytes);
          p += bytes;
        }
      }
      const uint32_t n = std::min<uint32_t>(left, width - x);
      if (run) {
        for (uint32_t i = 0; i < n; ++i) std::memcpy(out + (x + i) * bytes, pixel, bytes);
      } else {
        if (static_cast<size_t>(end - p) < size_t{n} * bytes) throwTruncated();
        std::memcpy(out + size_t{x} * bytes, p, size_t{n} * bytes);
        p += size_t{n} * bytes;
      }
      x += n;
      left -= n;
    }
  }
};

// Targa has no signature at its start, so several header fields must be plausible together. This
// is stricter than parseHeader, which ignores the top two bits of byte 17.
bool sniff(std::span<const uint8_t> head) {
  if (head.size() < kHeader) return false;
  const unsigned type = head[2];
  if (!validType(type) || head[1] > 1 || !validDepth(type, head[16])) return false;
  if ((type & 7) == 1 && head[1] != 1) return false;
  if (head[1] == 1 && head[7] != 15 && head[7] != 16 && head[7] != 24 && head[7] != 32)
    return false;
  return le16(head.data() + 12) > 0 && le16(head.data() + 14) > 0 && (head[17] & 0xC0) == 0;
}

ImageSize readSize(const ImageSource& src) {
  const Header h = parseHeader(src.data);
  return {h.width, h.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const Header h = parseHeader(src.data);
  const uint64_t pixels = uint64_t{h.width} * h.height;
  // parseHeader has made sure of h.pixels bytes, so this cannot wrap. For 1000 run-length pixels
  // of 24 bits, at least 8 packets of 4 bytes, 32 in all, must remain.
  const uint64_t left = src.data.size() - h.pixels;
  // Before allocating: raw rows must all be there; a packet covers at most 128 pixels.
  if (h.rle ? left < (pixels + 127) / 128 * (1 + h.bytes) : left < pixels * h.bytes)
    throwTruncated();
  const Palette pal = (h.type & 7) == 1 ? readMap(h, src.data) : Palette();
  Bitmap out(h.width, h.height);
  std::vector<uint8_t> row(h.rle ? size_t{h.width} * h.bytes : 0);
  RleReader rle{src.data.data() + h.pixels, src.data.data() + src.data.size(), h.bytes};
  const size_t rowBytes = size_t{h.width} * h.bytes;
  for (uint32_t r = 0; r < h.height; ++r) {
    const uint8_t* s;
    if (h.rle) {
      rle.readRow(row.data(), h.width);
      s = row.data();
    } else {
      s = src.data.data() + h.pixels + r * rowBytes;
    }
    uint8_t* d = out.row(h.topDown ? r : h.height - 1 - r);
    switch (h.type & 7) {
      case 1:
        // The check can follow the conversion because an 8-bit index always fits the palette's 256
        // entries.
        if (indexedToBgra(s, h.width, 8, pal, d) >= pal.count)
          damaged("a colour index lies outside the colour map");
        break;
      case 2:
        if (h.bytes == 2) {
          rgb555ToBgra(s, h.width, h.alpha, d);
        } else if (h.bytes == 3) {
          bgrToBgra(s, h.width, d);
        } else {
          bgraToBgra(s, h.width, h.alpha, d);
        }
        break;
      default:
        if (h.bytes == 1) {
          greyToBgra(s, h.width, d);
        } else {
          greyAlphaToBgra(s, h.width, d);
        }
        break;
    }
    if (h.rightToLeft) mirrorBgra(d, h.width);
  }
  // Many writers declare alpha bits and leave them all 0: such an image is meant opaque.
  if (h.alpha) {
    bool empty = true;
    // Stops at the first row with a non-zero alpha; one such pixel keeps the stored alpha of the
    // whole image.
    for (uint32_t y = 0; y < h.height && empty; ++y) empty = allTransparent(out.row(y), h.width);
    if (empty)
      for (uint32_t y = 0; y < h.height; ++y)
        for (uint32_t x = 0; x < h.width; ++x) out.row(y)[x * 4 + 3] = 255;
  }
  return out;
}

constexpr Codec kCodec{"Targa", sniff, readSize, decode};

}  // namespace

const Codec* tgaCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
