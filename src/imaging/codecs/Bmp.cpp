// Windows and OS/2 bitmaps: every header up to V5, 1 to 32 bits, RLE4/RLE8 and bit fields.
#include "imaging/codecs/Bmp.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr size_t kFileHeader = 14;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6,
};

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged BMP file: " + what); }

std::string compressionName(uint32_t c, bool os2) {
  switch (c) {
    case kBitFields:
      return os2 ? "Huffman 1D" : "bit fields";
    case kJpeg:
      return os2 ? "RLE24" : "JPEG";
    case kPng:
      return "PNG";
    case 11:
      return "CMYK";
    case 12:
      return "CMYK RLE8";
    case 13:
      return "CMYK RLE4";
    default:
      return std::to_string(c);
  }
}

struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint32_t max = 0;  // the field's largest value; 0 when the channel is absent

  void set(uint32_t m) {
    mask = m;
    shift = m ? static_cast<unsigned>(std::countr_zero(m)) : 0;
    max = m >> shift;
  }
  uint8_t get(uint32_t v, uint8_t absent) const {
    if (!max) return absent;
    const uint64_t f = (v & mask) >> shift;
    return static_cast<uint8_t>((f * 255 + max / 2) / max);
  }
};

struct Dib {
  uint32_t headerSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;  // of the colour image, without an icon's mask
  bool topDown = false;
  bool os2 = false;
  unsigned bits = 0;
  uint32_t compression = kRgb;
  uint32_t sizeImage = 0;
  Channel red, green, blue, alpha;
  bool masks = false;        // 16 and 32 bits go through the channels
  size_t paletteOffset = 0;  // from the start of the DIB
  size_t paletteEnd = 0;     // where the pixels start when nothing says otherwise
  unsigned entrySize = 4;    // bytes per palette entry
  uint32_t colours = 0;      // palette entries declared
};

bool contiguousMask(uint32_t m) {
  if (!m) return true;
  const uint32_t s = m >> std::countr_zero(m);
  return (s & (s + 1)) == 0;
}

// The size, planes, depth and the OS/2 header's fields; the header lies in `dib`.
void readHeaderFields(std::span<const uint8_t> dib, bool icon, Dib& h) {
  const uint32_t hs = h.headerSize;
  const uint8_t* p = dib.data();
  int64_t width = 0, height = 0;
  unsigned planes = 0;
  if (hs == 12) {
    h.os2 = true;
    h.entrySize = 3;
    width = le16(p + 4);
    height = le16(p + 6);
    planes = le16(p + 8);
    h.bits = le16(p + 10);
  } else {
    h.os2 = hs <= 64 && hs != 40 && hs != 52 && hs != 56;
    width = static_cast<int32_t>(le32(p + 4));
    height = static_cast<int32_t>(le32(p + 8));
    planes = le16(p + 12);
    h.bits = le16(p + 14);
    // OS/2 headers may stop anywhere; fields past their end are zero.
    if (hs >= 20) h.compression = le32(p + 16);
    if (hs >= 24) h.sizeImage = le32(p + 20);
    if (hs >= 36) h.colours = le32(p + 32);
  }
  if (planes != 1) damaged("the plane count is " + std::to_string(planes));
  if (width <= 0) damaged("the width is " + std::to_string(width));
  if (height == 0) damaged("the height is 0");
  if (height < 0) {
    h.topDown = true;
    height = -height;
  }
  if (icon) {
    if (h.topDown) damaged("an icon image cannot run top to bottom");
    height /= 2;
    if (height == 0) damaged("the icon's height is 0");
  }
  checkImageSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  h.width = static_cast<uint32_t>(width);
  h.height = static_cast<uint32_t>(height);
}

// Refuses depths and compressions we do not read, and those that do not go together.
// True when the pixels go through bit field masks.
bool checkEncoding(const Dib& h) {
  switch (h.bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      throwUnsupported("BMP bit depth: " + std::to_string(h.bits) + " bits per pixel");
  }
  const uint32_t c = h.compression;
  const bool fields = !h.os2 && (c == kBitFields || c == kAlphaBitFields);
  if (c != kRgb && c != kRle8 && c != kRle4 && !fields)
    throwUnsupported("BMP compression: " + compressionName(c, h.os2));
  if ((c == kRle8 && h.bits != 8) || (c == kRle4 && h.bits != 4))
    damaged("compression " + compressionName(c, h.os2) + " with " + std::to_string(h.bits) +
            " bits per pixel");
  if (fields && h.bits != 16 && h.bits != 32)
    throwUnsupported("BMP bit fields with " + std::to_string(h.bits) + " bits per pixel");
  if ((c == kRle8 || c == kRle4) && h.topDown) damaged("compressed rows cannot run top to bottom");
  return fields;
}

// The bit field masks: in the header, after it, or the defaults of the depth. Returns where
// the header and its masks end.
size_t readMasks(std::span<const uint8_t> dib, bool fields, bool icon, Dib& h) {
  const uint32_t hs = h.headerSize;
  const uint8_t* p = dib.data();
  size_t end = hs;
  h.masks = true;
  if (fields) {
    uint32_t m[4] = {0, 0, 0, 0};
    if (hs >= 52) {
      for (int i = 0; i < 3; ++i) m[i] = le32(p + 40 + i * 4);
      if (hs >= 56) m[3] = le32(p + 52);
    } else {
      const unsigned n = h.compression == kAlphaBitFields ? 4 : 3;
      needBytes(dib, hs, n * 4);
      for (unsigned i = 0; i < n; ++i) m[i] = le32(p + hs + i * 4);
      end += n * 4;
    }
    const uint64_t limit = h.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) {
      if (m[i] > limit || !contiguousMask(m[i]) || (i < 3 && m[i] == 0))
        damaged("bad bit field masks");
      for (int j = 0; j < i; ++j)
        if (m[i] & m[j]) damaged("bad bit field masks");
    }
    h.red.set(m[0]);
    h.green.set(m[1]);
    h.blue.set(m[2]);
    h.alpha.set(m[3]);
  } else if (h.bits == 16) {
    h.red.set(0x7C00);
    h.green.set(0x03E0);
    h.blue.set(0x001F);
  } else {
    h.red.set(0xFF0000);
    h.green.set(0xFF00);
    h.blue.set(0xFF);
    // Icons keep their alpha in the fourth byte; plain 32-bit bitmaps are opaque.
    if (icon) h.alpha.set(0xFF000000u);
  }
  return end;
}

Dib parseHeader(std::span<const uint8_t> dib, bool icon) {
  needBytes(dib, 0, 4);
  Dib h;
  h.headerSize = le32(dib.data());
  const uint32_t hs = h.headerSize;
  if (hs != 12 && !(hs >= 16 && hs <= 64) && hs != 108 && hs != 124)
    throwUnsupported("BMP header size: " + std::to_string(hs) + " bytes");
  needBytes(dib, 0, hs);
  readHeaderFields(dib, icon, h);
  const bool fields = checkEncoding(h);
  size_t end = hs;
  if (h.bits == 16 || h.bits == 32) end = readMasks(dib, fields, icon, h);
  h.paletteOffset = end;
  if (h.bits <= 8) {
    if (h.colours == 0) h.colours = 1u << h.bits;
    // The whole declared palette must lie in the file, even when only part of it is used.
    if (uint64_t{h.colours} * h.entrySize > dib.size() - std::min(dib.size(), end))
      damaged("the palette of " + std::to_string(h.colours) + " colours is larger than the file");
    end += size_t{h.colours} * h.entrySize;
  }
  h.paletteEnd = end;
  return h;
}

Palette readPalette(const Dib& h, std::span<const uint8_t> dib) {
  Palette pal;
  pal.count = std::min<uint32_t>(h.colours, 1u << h.bits);
  const uint8_t* p = dib.data() + h.paletteOffset;
  for (uint32_t i = 0; i < pal.count; ++i, p += h.entrySize) pal.set(i, p[2], p[1], p[0]);
  return pal;
}

[[noreturn]] void badIndex() { damaged("a colour index lies outside the palette"); }

// Decodes RLE4/RLE8 into `out`; pixels the runs skip stay transparent.
void decodeRle(const Dib& h, const Palette& pal, std::span<const uint8_t> data, Bitmap& out) {
  for (uint32_t y = 0; y < h.height; ++y) std::memset(out.row(y), 0, size_t{h.width} * 4);
  const bool four = h.compression == kRle4;
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  uint32_t x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](unsigned index) {
    if (index >= pal.count) badIndex();
    std::memcpy(out.row(h.height - 1 - y) + size_t{x} * 4, pal.bgra[index], 4);
    ++x;
  };
  for (;;) {
    if (end - p < 2) throwTruncated();
    const unsigned a = p[0], b = p[1];
    p += 2;
    if (a > 0) {
      if (y >= h.height || a > h.width - x) damaged("a run goes past the end of a row");
      for (unsigned i = 0; i < a; ++i) put(four ? ((i & 1) ? b & 15 : b >> 4) : b);
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      ++y;
    } else if (b == 1) {  // end of bitmap
      return;
    } else if (b == 2) {  // delta
      if (end - p < 2) throwTruncated();
      x += p[0];
      y += p[1];
      p += 2;
      if (x > h.width || y > h.height) damaged("a run-length move leaves the image");
    } else {  // literal pixels, padded to a 16-bit boundary
      const size_t bytes = four ? (b + 1) / 2 : b;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (static_cast<size_t>(end - p) < padded) throwTruncated();
      if (y >= h.height || b > h.width - x) damaged("a run goes past the end of a row");
      for (unsigned i = 0; i < b; ++i) put(four ? ((i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
      p += padded;
    }
  }
}

// 16-bit pixels through a table of every value.
void decode16(const Dib& h, const uint8_t* src, uint64_t stride, Bitmap& out) {
  std::vector<uint32_t> table(65536);
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint8_t px[4] = {h.blue.get(v, 0), h.green.get(v, 0), h.red.get(v, 0),
                           h.alpha.get(v, 255)};
    std::memcpy(&table[v], px, 4);
  }
  for (uint32_t r = 0; r < h.height; ++r) {
    const uint8_t* s = src + r * stride;
    uint8_t* d = out.row(h.topDown ? r : h.height - 1 - r);
    for (uint32_t x = 0; x < h.width; ++x) std::memcpy(d + x * 4, &table[le16(s + x * 2)], 4);
  }
}

void decode32(const Dib& h, const uint8_t* src, uint64_t stride, Bitmap& out) {
  const bool plain = h.red.mask == 0xFF0000 && h.green.mask == 0xFF00 && h.blue.mask == 0xFF &&
                     (h.alpha.mask == 0 || h.alpha.mask == 0xFF000000u);
  for (uint32_t r = 0; r < h.height; ++r) {
    const uint8_t* s = src + r * stride;
    uint8_t* d = out.row(h.topDown ? r : h.height - 1 - r);
    if (plain) {
      bgraToBgra(s, h.width, h.alpha.mask != 0, d);
      continue;
    }
    for (uint32_t x = 0; x < h.width; ++x) {
      const uint32_t v = le32(s + x * 4);
      d[x * 4 + 0] = h.blue.get(v, 0);
      d[x * 4 + 1] = h.green.get(v, 0);
      d[x * 4 + 2] = h.red.get(v, 0);
      d[x * 4 + 3] = h.alpha.get(v, 255);
    }
  }
}

// An icon's AND mask: set bits are transparent. A missing mask is left out.
void applyIconMask(const Dib& h, std::span<const uint8_t> dib, size_t maskOffset, Bitmap& out) {
  bool alphaUsed = false;
  if (h.bits == 32) {
    for (uint32_t y = 0; y < h.height && !alphaUsed; ++y)
      alphaUsed = !allTransparent(out.row(y), h.width);
  }
  if (alphaUsed) return;
  const uint64_t stride = (uint64_t{h.width} + 31) / 32 * 4;
  const bool haveMask = maskOffset <= dib.size() && stride * h.height <= dib.size() - maskOffset;
  for (uint32_t r = 0; r < h.height; ++r) {
    uint8_t* d = out.row(h.height - 1 - r);
    const uint8_t* m = haveMask ? dib.data() + maskOffset + r * stride : nullptr;
    for (uint32_t x = 0; x < h.width; ++x)
      d[x * 4 + 3] = (m && (m[x / 8] >> (7 - x % 8) & 1)) ? 0 : 255;
  }
}

// `pixels` is where the pixel data starts, counted from the start of `dib`.
Bitmap decodeBody(const Dib& h, std::span<const uint8_t> dib, size_t pixels, bool icon) {
  if (pixels > dib.size()) throwTruncated();
  std::span<const uint8_t> data = dib.subspan(pixels);
  const Palette pal = h.bits <= 8 ? readPalette(h, dib) : Palette();
  if (h.compression == kRle8 || h.compression == kRle4) {
    if (h.sizeImage && h.sizeImage < data.size()) data = data.first(h.sizeImage);
    Bitmap out(h.width, h.height);
    decodeRle(h, pal, data, out);
    return out;
  }
  const uint64_t stride = (uint64_t{h.width} * h.bits + 31) / 32 * 4;
  const uint64_t need = stride * (h.height - 1) + (uint64_t{h.width} * h.bits + 7) / 8;
  needBytes(data, 0, need);  // before allocating: the rows must all be in the file
  Bitmap out(h.width, h.height);
  const uint8_t* src = data.data();
  if (h.bits == 16) {
    decode16(h, src, stride, out);
  } else if (h.bits == 32) {
    decode32(h, src, stride, out);
  } else {
    for (uint32_t r = 0; r < h.height; ++r) {
      const uint8_t* s = src + r * stride;
      uint8_t* d = out.row(h.topDown ? r : h.height - 1 - r);
      if (h.bits == 24) {
        bgrToBgra(s, h.width, d);
      } else if (indexedToBgra(s, h.width, h.bits, pal, d) >= pal.count) {
        badIndex();
      }
    }
  }
  if (icon) applyIconMask(h, dib, pixels + stride * h.height, out);
  return out;
}

struct FileLayout {
  std::span<const uint8_t> dib;
  size_t pixels;  // from the start of the DIB
  Dib header;
};

bool knownHeaderSize(uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
         size == 124;
}

FileLayout parseFile(std::span<const uint8_t> file) {
  FileLayout f;
  if (file.size() >= 4 && knownHeaderSize(le32(file.data()))) {
    // A packed DIB (.dib without the file header): the pixels follow the palette.
    f.dib = file;
    f.header = parseHeader(file, false);
    f.pixels = f.header.paletteEnd;
    return f;
  }
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') throwNotFormat("BMP");
  needBytes(file, 0, kFileHeader + 4);
  f.dib = file.subspan(kFileHeader);
  f.header = parseHeader(f.dib, false);
  const uint32_t offBits = le32(file.data() + 10);
  if (f.header.sizeImage > file.size()) throwTruncated();
  // Writers that leave the offset at 0 put the pixels right after the palette.
  if (offBits == 0) {
    f.pixels = f.header.paletteEnd;
  } else if (offBits < kFileHeader + f.header.paletteOffset || offBits > file.size()) {
    damaged("the pixel data offset lies outside the file");
  } else {
    f.pixels = offBits - kFileHeader;
  }
  return f;
}

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

ImageSize readSize(const ImageSource& src) {
  const FileLayout f = parseFile(src.data);
  return {f.header.width, f.header.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const FileLayout f = parseFile(src.data);
  return decodeBody(f.header, f.dib, f.pixels, false);
}

constexpr Codec kCodec{"BMP", sniff, readSize, decode};

}  // namespace

Bitmap decodeDib(std::span<const uint8_t> dib, bool icon) {
  const Dib h = parseHeader(dib, icon);
  return decodeBody(h, dib, h.paletteEnd, icon);
}

ImageSize readDibSize(std::span<const uint8_t> dib, bool icon) {
  const Dib h = parseHeader(dib, icon);
  return {h.width, h.height};
}

unsigned dibBitCount(std::span<const uint8_t> dib) {
  if (dib.size() < 16) return 0;
  return le32(dib.data()) == 12 ? le16(dib.data() + 10) : le16(dib.data() + 14);
}

const Codec* bmpCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
