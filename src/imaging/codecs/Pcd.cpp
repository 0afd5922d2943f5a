// Photo CD image packs: the base image (768 x 512) from its PhotoYCC planes, full-resolution
// luma and half-resolution chroma, turned upright by the pack's rotation code. A reduced decode
// takes the quarter or sixteenth size image stored before it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr size_t kSector = 2048;
constexpr size_t kSignatureAt = kSector;  // "PCD_IPI", the image pack information
constexpr size_t kRotationAt = 0xE02;     // low two bits: quarter turns to show it upright

struct Level {
  uint32_t width, height;
  size_t offset;
};
// Base/16, Base/4 and Base, each at a fixed sector. Larger sizes need Huffman-coded
// residuals from other files and are not read.
constexpr std::array<Level, 3> kLevels{
    {{192, 128, 4 * kSector}, {384, 256, 23 * kSector}, {768, 512, 96 * kSector}}};

size_t levelBytes(const Level& l) { return size_t{l.width} * l.height * 3 / 2; }

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= kSignatureAt + 7 &&
         std::memcmp(head.data() + kSignatureAt, "PCD_IPI", 7) == 0;
}

unsigned rotationOf(std::span<const uint8_t> file) {
  if (!sniff(file)) throwNotFormat("Photo CD");
  needBytes(file, 0, kRotationAt + 1);
  return file[kRotationAt] & 3u;
}

// A portrait image is stored on its side: quarter turns 1 and 3 swap the sides.
ImageSize uprightSize(const Level& l, unsigned rotation) {
  return rotation & 1 ? ImageSize{l.height, l.width} : ImageSize{l.width, l.height};
}

ImageSize readSize(const ImageSource& src) {
  return uprightSize(kLevels.back(), rotationOf(src.data));
}

// PhotoYCC to RGB (the published Photo CD conversion): L = 1.3584 Y, C1 and C2 centred on
// 156 and 137 and scaled by 2.2179 and 1.8215; R = L + C2, G = L - 0.194 C1 - 0.509 C2,
// B = L + C1. Levels above 255 are highlights past reference white and are clipped.
// Chroma comes in as four times its value (the sum of the interpolation's samples).
struct YccTables {
  int32_t luma[256];
  int32_t c1Blue[1021], c1Green[1021];
  int32_t c2Red[1021], c2Green[1021];

  YccTables() {
    constexpr double kOne = 65536.0;
    for (int y = 0; y < 256; ++y) luma[y] = static_cast<int32_t>(std::lround(1.3584 * y * kOne));
    for (int v = 0; v <= 1020; ++v) {
      const double c1 = 2.2179 * (v / 4.0 - 156.0);
      const double c2 = 1.8215 * (v / 4.0 - 137.0);
      c1Blue[v] = static_cast<int32_t>(std::lround(c1 * kOne));
      c1Green[v] = static_cast<int32_t>(std::lround(-0.194 * c1 * kOne));
      c2Red[v] = static_cast<int32_t>(std::lround(c2 * kOne));
      c2Green[v] = static_cast<int32_t>(std::lround(-0.509 * c2 * kOne));
    }
  }
};

uint8_t clampSample(int32_t v) {
  return static_cast<uint8_t>(std::clamp((v + 32768) >> 16, 0, 255));
}

// One chroma row at full width, four times its value: samples sit on the even luma positions
// and odd positions take the mean of their neighbours.
void chromaRow(const uint8_t* upper, const uint8_t* lower, uint32_t half, uint16_t* out) {
  for (uint32_t i = 0; i < half; ++i) {
    const uint32_t next = std::min(i + 1, half - 1);
    const unsigned here = 2u * (upper[i] + lower[i]);
    out[2 * i] = static_cast<uint16_t>(here);
    out[2 * i + 1] = static_cast<uint16_t>(upper[i] + lower[i] + upper[next] + lower[next]);
  }
}

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  const unsigned rotation = rotationOf(src.data);
  // Every level lies before the base image, so a file that holds the base holds them all.
  needBytes(src.data, kLevels.back().offset, levelBytes(kLevels.back()));
  const Level* level = &kLevels.back();
  if (options.minWidth || options.minHeight) {
    for (const Level& l : kLevels) {
      const ImageSize s = uprightSize(l, rotation);
      if (s.width >= options.minWidth && s.height >= options.minHeight) {
        level = &l;
        break;
      }
    }
  }
  static const YccTables t;
  const uint32_t w = level->width, h = level->height, half = w / 2;
  const ImageSize size = uprightSize(*level, rotation);
  Bitmap out(size.width, size.height);
  // Each pair of luma rows is followed by one row of C1 and one of C2.
  const uint8_t* data = src.data.data() + level->offset;
  const size_t pairBytes = size_t{w} * 3;
  std::vector<uint16_t> c1(w), c2(w);
  const size_t stride = out.stride();
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* pair = data + (y / 2) * pairBytes;
    const uint8_t* luma = pair + (y & 1) * w;
    const uint8_t* nextPair = data + std::min(y / 2 + (y & 1), h / 2 - 1) * pairBytes;
    chromaRow(pair + 2 * w, nextPair + 2 * w, half, c1.data());
    chromaRow(pair + 2 * w + half, nextPair + 2 * w + half, half, c2.data());
    // Where stored pixel (x, y) lands, and the step from one x to the next.
    uint8_t* d;
    ptrdiff_t step;
    switch (rotation) {
      case 0:
        d = out.row(y), step = 4;
        break;
      case 1:  // a quarter turn anticlockwise: the stored top row becomes the left column
        d = out.row(w - 1) + 4 * size_t{y}, step = -static_cast<ptrdiff_t>(stride);
        break;
      case 2:
        d = out.row(h - 1 - y) + 4 * size_t{w - 1}, step = -4;
        break;
      default:  // a quarter turn clockwise
        d = out.row(0) + 4 * size_t{h - 1 - y}, step = static_cast<ptrdiff_t>(stride);
        break;
    }
    for (uint32_t x = 0; x < w; ++x, d += step) {
      const int32_t l = t.luma[luma[x]];
      d[0] = clampSample(l + t.c1Blue[c1[x]]);
      d[1] = clampSample(l + t.c1Green[c1[x]] + t.c2Green[c2[x]]);
      d[2] = clampSample(l + t.c2Red[c2[x]]);
      d[3] = 255;
    }
  }
  return out;
}

constexpr Codec kPcd{"Photo CD", sniff, readSize, decode};

}  // namespace

const Codec* pcdCodec() { return &kPcd; }

}  // namespace scenerist::imaging::codecs
