// Animator CEL and PIC images: a 32-byte header, 256 palette entries, 8-bit indices.
#include <string>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Turns a palette image into a BGRA bitmap, offered to callers through one table of functions.
// Measuring and decoding share a single header check, so both refuse the same headers. Decoding
// then takes the palette straight after the header and the pixel indices straight after the
// palette.
constexpr size_t kHeader = 32;
constexpr size_t kPalette = 768;
constexpr unsigned kMagic = 0x9119;

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged CEL file: " + what); }

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 2 && le16(head.data()) == kMagic;
}

ImageSize parseHeader(std::span<const uint8_t> file) {
  if (!sniff(file)) throwNotFormat("CEL");
  // The signature test vouches for two bytes only, while the fields below reach byte 11.
  needBytes(file, 0, kHeader);
  const uint8_t* p = file.data();
  const ImageSize size{le16(p + 2), le16(p + 4)};
  if (size.width == 0 || size.height == 0) damaged("the image has no pixels");
  if (p[10] != 8) throwUnsupported("CEL depth: " + std::to_string(p[10]) + " bits");
  if (p[11] != 0) throwUnsupported("CEL compression: " + std::to_string(p[11]));
  return size;
}

ImageSize readSize(const ImageSource& src) { return parseHeader(src.data); }

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const ImageSize size = parseHeader(src.data);
  const uint64_t pixels = uint64_t{size.width} * size.height;
  // A 320 by 200 image needs 32 + 768 + 64,000 = 64,800 bytes.
  needBytes(src.data, kHeader, kPalette + pixels);  // before allocating
  // The older form stores 6-bit levels; any level above 63 marks the 8-bit form.
  const uint8_t* levels = src.data.data() + kHeader;
  // One high level settles the whole palette, so all 768 are scanned before any entry is
  // converted.
  bool sixBit = true;
  for (size_t i = 0; i < kPalette; ++i) sixBit = sixBit && levels[i] <= 63;
  Palette pal;
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* e = levels + 3 * i;
    // Adding 31 rounds to the nearest level: 32 becomes 8191 / 63 = 130, and 63 becomes 255.
    if (sixBit)
      pal.set(i, static_cast<uint8_t>((e[0] * 255 + 31) / 63),
              static_cast<uint8_t>((e[1] * 255 + 31) / 63),
              static_cast<uint8_t>((e[2] * 255 + 31) / 63));
    else
      pal.set(i, e[0], e[1], e[2]);
  }
  pal.count = 256;
  Bitmap out(size.width, size.height);
  const uint8_t* indices = levels + kPalette;
  // Rows carry no padding, so row y starts y * width bytes into the indices.
  for (uint32_t y = 0; y < size.height; ++y)
    indexedToBgra(indices + size_t{y} * size.width, size.width, 8, pal, out.row(y));
  return out;
}

constexpr Codec kCel{"CEL", sniff, readSize, decode};

}  // namespace

const Codec* celCodec() { return &kCel; }

}  // namespace scenerist::imaging::codecs
