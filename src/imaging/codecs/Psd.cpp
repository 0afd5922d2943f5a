// Photoshop images: the flattened composite in RGB, grey, indexed, bitmap or CMYK, raw or PackBits.
#include <algorithm>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Reads the flattened picture of a Photoshop file and turns it into BGRA. parseHeader checks the
// fixed header, steps over three length-prefixed sections and records where the channel data
// starts and how many channels to use. decode then checks that this data fits the file, gathers
// one row from each used channel, brings it to 8 bits and merges the planes. Channels are stored
// whole, one after another, so the parts of one output row lie far apart in the file.
constexpr size_t kHeader = 26;

// The values are the numbers stored in the file and are compared directly with the header's mode
// word, so they must not be renumbered.
enum Mode : unsigned {
  kBitmap = 0,
  kGrey = 1,
  kIndexed = 2,
  kRgb = 3,
  kCmyk = 4,
  kMultichannel = 7,
  kDuotone = 8,
  kLab = 9,
};

[[noreturn]] void damaged(const std::string& what) {
  throwCorrupt("Damaged Photoshop file: " + what);
}

struct Header {
  unsigned channels = 0;  // in the file
  // At most 5, CMYK with alpha, which is the size of the plane array in decode.
  unsigned used = 0;      // read by us: colour channels and perhaps alpha
  uint32_t width = 0, height = 0;
  unsigned depth = 0;
  unsigned mode = 0;
  size_t palette = 0;  // offset of an indexed image's 768-byte colour table
  bool rle = false;
  size_t data = 0;  // after the compression word
  size_t rowBytes = 0;
};

// Moves pos past the 4-byte length and returns that length, having checked that the body fits the
// file. The caller must still add the result to pos to skip the body.
uint32_t section(std::span<const uint8_t> file, size_t& pos) {
  needBytes(file, pos, 4);
  const uint32_t length = be32(file.data() + pos);
  pos += 4;
  needBytes(file, pos, length);
  return length;
}

Header parseHeader(std::span<const uint8_t> file) {
  if (file.size() < 4 || be32(file.data()) != 0x38425053) throwNotFormat("Photoshop");  // 8BPS
  needBytes(file, 0, kHeader);
  const uint8_t* p = file.data();
  if (be16(p + 4) == 2) throwUnsupported("Photoshop format: large document");
  if (be16(p + 4) != 1) damaged("version " + std::to_string(be16(p + 4)));
  Header h;
  h.channels = be16(p + 12);
  // Height comes before width in the file.
  h.height = be32(p + 14);
  h.width = be32(p + 18);
  h.depth = be16(p + 22);
  h.mode = be16(p + 24);
  if (h.channels < 1 || h.channels > 56) damaged(std::to_string(h.channels) + " channels");
  if (h.width == 0 || h.height == 0) damaged("the image has no pixels");
  checkImageSize(h.width, h.height);
  unsigned colours = 0;
  switch (h.mode) {
    case kBitmap:
      if (h.depth != 1) damaged("a bitmap of " + std::to_string(h.depth) + " bits");
      colours = 1;
      break;
    case kGrey:
    case kDuotone:
    case kMultichannel:
    case kIndexed:
      colours = 1;
      break;
    case kRgb:
      colours = 3;
      break;
    case kCmyk:
      colours = 4;
      break;
    case kLab:
      throwUnsupported("Photoshop colour mode: Lab");
    default:
      throwUnsupported("Photoshop colour mode: " + std::to_string(h.mode));
  }
  // Tested ahead of the general depth check so that 32 bits is reported as unsupported and not as
  // damage.
  if (h.depth == 32) throwUnsupported("Photoshop bit depth: 32 bits per channel");
  if (h.depth != 8 && h.depth != 16 && !(h.depth == 1 && h.mode == kBitmap))
    damaged(std::to_string(h.depth) + " bits per channel");
  if (h.mode == kIndexed && h.depth != 8) damaged("an indexed image of 16 bits");
  if (h.channels < colours) damaged("too few channels for its colour mode");
  // Only the first channel after the colours counts as alpha: RGB with 5 channels uses 4 and
  // ignores the last. The other modes ignore all extra channels.
  const bool alpha = (h.mode == kGrey || h.mode == kRgb || h.mode == kCmyk) && h.channels > colours;
  h.used = colours + (alpha ? 1 : 0);

  size_t pos = kHeader;
  const uint32_t modeData = section(file, pos);
  if (h.mode == kIndexed) {
    if (modeData < 768) damaged("the colour table is missing");
    h.palette = pos;
  }
  pos += modeData;
  // The right side runs first, so the 4 bytes that section adds to pos are kept: from 798 with a
  // length of 100, pos becomes 802 and then 902.
  pos += section(file, pos);  // image resources
  pos += section(file, pos);  // layers and masks: the composite follows them
  needBytes(file, pos, 2);
  const unsigned compression = be16(file.data() + pos);
  if (compression == 2 || compression == 3) throwUnsupported("Photoshop compression: ZIP");
  if (compression > 1) damaged("compression " + std::to_string(compression));
  h.rle = compression == 1;
  h.data = pos + 2;
  h.rowBytes = h.depth == 1 ? (size_t{h.width} + 7) / 8 : size_t{h.width} * (h.depth / 8);
  return h;
}

// One PackBits row; it must fill `out` exactly.
void packBitsRow(const uint8_t* p, const uint8_t* end, uint8_t* out, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (p >= end) damaged("a compressed row is too short");
    const int c = static_cast<int8_t>(*p++);
    // A count of 0 or more copies count + 1 literal bytes, so 2 copies 3.
    if (c >= 0) {
      const size_t k = size_t(c) + 1;
      if (k > n - i) damaged("a run goes past the end of a row");
      if (static_cast<size_t>(end - p) < k) damaged("a compressed row is too short");
      std::memcpy(out + i, p, k);
      p += k;
      i += k;
    } else if (c != -128) {
      const size_t k = size_t(1 - c);
      if (k > n - i) damaged("a run goes past the end of a row");
      if (p >= end) damaged("a compressed row is too short");
      std::memset(out + i, *p++, k);
      i += k;
    }
  }
}

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 6 && be32(head.data()) == 0x38425053 && be16(head.data() + 4) == 1;
}

ImageSize readSize(const ImageSource& src) {
  const Header h = parseHeader(src.data);
  return {h.width, h.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const Header h = parseHeader(src.data);
  const std::span<const uint8_t> file = src.data;
  const uint64_t rows = uint64_t{h.height} * h.channels;
  // Where each used channel's row starts; checked against the file before allocating.
  std::vector<uint64_t> starts;
  std::vector<uint16_t> lengths;
  if (h.rle) {
    // The table holds a 2-byte length for every row of every channel in the file, used or not.
    // Checking it first also bounds the two vectors below by the file's size.
    needBytes(file, h.data, rows * 2);
    const uint64_t used = uint64_t{h.height} * h.used;
    starts.resize(used);
    lengths.resize(used);
    // Row data begins after the whole table: 100 rows of 4 channels put it 800 bytes on, even when
    // only 3 channels are used.
    uint64_t at = h.data + rows * 2;
    for (uint64_t i = 0; i < used; ++i) {
      lengths[i] = be16(file.data() + h.data + i * 2);
      starts[i] = at;
      at += lengths[i];
    }
    // at only grows, so this one test covers every start and length that the row loop uses.
    if (at > file.size()) throwTruncated();
  } else {
    needBytes(file, h.data, uint64_t{h.height} * h.used * h.rowBytes);
  }
  Palette pal;
  if (h.mode == kIndexed) {
    const uint8_t* t = file.data() + h.palette;
    // The table holds all reds, then all greens, then all blues: colour 5 is made of bytes 5, 261
    // and 517.
    for (unsigned i = 0; i < 256; ++i) pal.set(i, t[i], t[256 + i], t[512 + i]);
    pal.count = 256;
  }

  Bitmap out(h.width, h.height);
  std::vector<uint8_t> packed(h.rowBytes);
  std::vector<uint8_t> planes(size_t{h.width} * h.used);
  const uint8_t* plane[5];
  for (unsigned c = 0; c < h.used; ++c) plane[c] = planes.data() + size_t{c} * h.width;
  for (uint32_t y = 0; y < h.height; ++y) {
    for (unsigned c = 0; c < h.used; ++c) {
      // Rows are numbered through one channel after another: with a height of 100, row 5 of the
      // second channel is 105.
      const uint64_t index = uint64_t{c} * h.height + y;
      const uint8_t* s;
      if (h.rle) {
        packBitsRow(file.data() + starts[index], file.data() + starts[index] + lengths[index],
                    packed.data(), h.rowBytes);
        s = packed.data();
      } else {
        s = file.data() + h.data + index * h.rowBytes;
      }
      uint8_t* dst = planes.data() + size_t{c} * h.width;
      plane[c] = dst;
      if (h.depth == 16) {
        be16To8(s, h.width, dst);
      } else if (h.depth == 1) {
        // The leftmost pixel is the highest bit, and a set bit is black: pixel 10 is bit 5 of byte
        // 1.
        for (uint32_t x = 0; x < h.width; ++x) dst[x] = (s[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;
      } else if (h.rle) {
        // The copy is needed because packed is overwritten by the next channel's row before the
        // planes are merged.
        std::memcpy(dst, s, h.width);
      } else {
        plane[c] = s;  // raw 8-bit rows are read where they lie
      }
    }
    uint8_t* d = out.row(y);
    if (h.mode == kIndexed) {
      indexedToBgra(plane[0], h.width, 8, pal, d);
    } else if (h.mode == kCmyk) {
      // Stored values are inverted: 255 is no ink.
      for (uint32_t x = 0; x < h.width; ++x, d += 4) {
        const unsigned k = plane[3][x];
        // Both factors count light, not ink, so their product over 255 is the colour: yellow 200
        // with black 128 gives a blue of (25600 + 127) / 255 = 100.
        d[0] = static_cast<uint8_t>((plane[2][x] * k + 127) / 255);
        d[1] = static_cast<uint8_t>((plane[1][x] * k + 127) / 255);
        d[2] = static_cast<uint8_t>((plane[0][x] * k + 127) / 255);
        d[3] = h.used == 5 ? plane[4][x] : 255;
      }
    } else {
      // Takes grey or RGB, each with or without alpha. Bitmap, duotone and multichannel images
      // also arrive here with one plane and come out as grey.
      planesToBgra(plane, h.used, h.width, d);
    }
  }
  return out;
}

constexpr Codec kCodec{"Photoshop", sniff, readSize, decode};

}  // namespace

const Codec* psdCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
