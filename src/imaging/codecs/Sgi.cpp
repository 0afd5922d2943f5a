// SGI images: verbatim or run-length, 1 to 4 channels of 8 or 16 bits, rows bottom-up.
#include <algorithm>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Decodes SGI images into BGRA bitmaps, one output row at a time. parseHeader checks the fixed
// header for both readSize and decode, and decode confirms that the pixel data or the offset
// tables are in the file before it allocates. The file stores each channel as a separate plane, so
// for each row decode collects one plane pointer per channel, through rleRow, be16To8 or straight
// from the file, and planesToBgra joins them.
constexpr size_t kHeader = 512;
constexpr unsigned kMagic = 474;

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged SGI file: " + what); }

struct Header {
  bool rle = false;
  unsigned bpc = 1;
  uint32_t width = 0, height = 0;
  unsigned channels = 0;  // in the file
  unsigned used = 0;      // the first four at most
};

Header parseHeader(std::span<const uint8_t> file) {
  if (file.size() < 2 || be16(file.data()) != kMagic) throwNotFormat("SGI");
  // A file with the right magic but fewer than 512 bytes counts as cut short, not as another
  // format; the fixed offsets read below rely on this check.
  needBytes(file, 0, kHeader);
  const uint8_t* p = file.data();
  Header h;
  if (p[2] > 1) throwUnsupported("SGI storage: " + std::to_string(p[2]));
  h.rle = p[2] == 1;
  h.bpc = p[3];
  if (h.bpc != 1 && h.bpc != 2)
    throwUnsupported("SGI sample size: " + std::to_string(h.bpc) + " bytes");
  const unsigned dimension = be16(p + 4);
  h.width = be16(p + 6);
  h.height = dimension >= 2 ? be16(p + 8) : 1;
  h.channels = dimension >= 3 ? be16(p + 10) : 1;
  if (dimension < 1 || dimension > 3) damaged("dimension " + std::to_string(dimension));
  if (h.width == 0 || h.height == 0 || h.channels == 0) damaged("the image has no pixels");
  const uint32_t colormap = be32(p + 104);
  if (colormap != 0) throwUnsupported("SGI colour map mode: " + std::to_string(colormap));
  h.used = std::min(h.channels, 4u);
  return h;
}

// One run-length row of 8- or 16-bit values into 8-bit samples.
void rleRow(std::span<const uint8_t> data, unsigned bpc, uint8_t* out, uint32_t width) {
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  uint32_t x = 0;
  auto value = [&]() -> unsigned {
    // Heads and samples are both bpc bytes wide: with bpc 2 the bytes 00 85 form one head, and
    // five literal samples follow.
    if (static_cast<size_t>(end - p) < bpc) throwTruncated();
    const unsigned v = bpc == 1 ? p[0] : be16(p);
    p += bpc;
    return v;
  };
  for (;;) {
    const unsigned head = value();
    const unsigned count = head & 0x7F;
    // Only a zero count ends a row, so data that stops without one raises throwTruncated even when
    // the row is already full.
    if (count == 0) break;
    // x never exceeds width, so the subtraction cannot wrap, and this check keeps both branches
    // below inside out.
    if (count > width - x) damaged("a run goes past the end of a row");
    if (head & 0x80) {
      for (unsigned i = 0; i < count; ++i) {
        const unsigned v = value();
        out[x++] = bpc == 1 ? static_cast<uint8_t>(v) : scale16To8(v);
      }
    } else {
      const unsigned v = value();
      const uint8_t s = bpc == 1 ? static_cast<uint8_t>(v) : scale16To8(v);
      std::fill(out + x, out + x + count, s);
      x += count;
    }
  }
  // Rows that stop short leave the rest black.
  std::fill(out + x, out + width, uint8_t{0});
}

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 4 && be16(head.data()) == kMagic && head[2] <= 1 &&
         (head[3] == 1 || head[3] == 2);
}

ImageSize readSize(const ImageSource& src) {
  const Header h = parseHeader(src.data);
  return {h.width, h.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const Header h = parseHeader(src.data);
  const std::span<const uint8_t> file = src.data;
  const size_t rowBytes = size_t{h.width} * h.bpc;
  // Counts the channels past the fourth too: they are never drawn, but the size of the tables
  // depends on them.
  const uint64_t rows = uint64_t{h.height} * h.channels;
  // Before allocating: the verbatim planes, or the two offset tables, must be in the file.
  if (h.rle) {
    needBytes(file, kHeader, rows * 8);
  } else {
    needBytes(file, kHeader, rows * rowBytes);
  }
  Bitmap out(h.width, h.height);
  std::vector<uint8_t> samples(size_t{h.width} * h.used);
  const uint8_t* planes[4];
  for (unsigned c = 0; c < h.used; ++c) planes[c] = samples.data() + size_t{c} * h.width;
  const uint8_t* starts = file.data() + kHeader;
  const uint8_t* lengths = starts + rows * 4;
  for (uint32_t y = 0; y < h.height; ++y) {
    for (unsigned c = 0; c < h.used; ++c) {
      uint8_t* plane = samples.data() + size_t{c} * h.width;
      // Planes follow one another: with 3 channels of height 10, row 3 of channel 2 has index 23,
      // its start at 512 + 92 and its length at 512 + 120 + 92.
      const uint64_t index = uint64_t{c} * h.height + y;
      if (h.rle) {
        const uint32_t start = be32(starts + index * 4), length = be32(lengths + index * 4);
        // Start and length come from the file and subspan does no checking of its own, so this
        // must come first.
        needBytes(file, start, length);
        rleRow(file.subspan(start, length), h.bpc, plane, h.width);
      } else if (h.bpc == 1) {
        planes[c] = file.data() + kHeader + index * rowBytes;
      } else {
        be16To8(file.data() + kHeader + index * rowBytes, h.width, plane);
      }
    }
    planesToBgra(planes, h.used, h.width, out.row(h.height - 1 - y));
  }
  return out;
}

constexpr Codec kCodec{"SGI", sniff, readSize, decode};

}  // namespace

const Codec* sgiCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
