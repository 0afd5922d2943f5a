// RLA and RPF: channels, matte and window at each depth.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

using test::putLe32;
using test::writeTemp;

// --- RLA / RPF: 740-byte big-endian header, a table of row offsets, then per row each
// channel's byte planes (most significant first) run-length coded -----------------------------

void putBe16(std::vector<uint8_t>& v, size_t at, int x) {
  v[at] = static_cast<uint8_t>(x >> 8), v[at + 1] = static_cast<uint8_t>(x);
}

// Signed counts: n >= 0 repeats the next byte n + 1 times, n < 0 copies -n bytes.
void rlaSpan(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  size_t x = 0;
  while (x < n) {
    size_t run = 1;
    while (x + run < n && run < 128 && in[x + run] == in[x]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(run - 1));
      out.push_back(in[x]);
      x += run;
      continue;
    }
    size_t lit = 1;
    while (x + lit < n && lit < 128 && !(x + lit + 1 < n && in[x + lit] == in[x + lit + 1])) ++lit;
    out.push_back(static_cast<uint8_t>(-static_cast<int>(lit)));
    out.insert(out.end(), in + x, in + x + lit);
    x += lit;
  }
}

struct RlaImage {
  int window[4];  // left, right, bottom, top
  int active[4];
  unsigned bits;
  bool matte;
};

// Channel values in full range for a `bits`-deep sample at active pixel (x, row from bottom).
uint32_t rlaValue(unsigned c, uint32_t x, uint32_t row, unsigned bits) {
  const uint32_t max = (1u << bits) - 1;
  const uint32_t v[4] = {x * 40 + row * 3, 200 - row * 30, (x % 3) * 90, x < 2 ? 0u : 255u};
  return (v[c] & 0xFF) * max / 255;
}

std::vector<uint8_t> rlaFile(const RlaImage& im) {
  std::vector<uint8_t> file(740, 0);
  for (int i = 0; i < 4; ++i)
    putBe16(file, 2 * i, im.window[i]), putBe16(file, 8 + 2 * i, im.active[i]);
  putBe16(file, 20, 3);
  putBe16(file, 22, im.matte ? 1 : 0);
  putBe16(file, 26, -2);
  putBe16(file, 658, static_cast<int>(im.bits));
  putBe16(file, 662, static_cast<int>(im.bits));
  const uint32_t w = static_cast<uint32_t>(im.active[1] - im.active[0] + 1);
  const uint32_t h = static_cast<uint32_t>(im.active[3] - im.active[2] + 1);
  const size_t table = file.size();
  file.resize(table + 4 * h);
  const unsigned bytes = (im.bits + 7) / 8;
  for (uint32_t row = 0; row < h; ++row) {
    putLe32(file, table + 4 * row, 0);
    const uint32_t at = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 4; ++i)
      file[table + 4 * row + i] = static_cast<uint8_t>(at >> (24 - 8 * i));
    for (unsigned c = 0; c < (im.matte ? 4u : 3u); ++c) {
      std::vector<uint8_t> planes(bytes * w), coded;
      for (uint32_t x = 0; x < w; ++x)
        for (unsigned b = 0; b < bytes; ++b)
          planes[b * w + x] =
              static_cast<uint8_t>(rlaValue(c, x, row, im.bits) >> (8 * (bytes - 1 - b)));
      for (unsigned b = 0; b < bytes; ++b) rlaSpan(planes.data() + b * w, w, coded);
      file.push_back(static_cast<uint8_t>(coded.size() >> 8));
      file.push_back(static_cast<uint8_t>(coded.size()));
      file.insert(file.end(), coded.begin(), coded.end());
    }
  }
  return file;
}

// The expected picture: transparent outside the active window, top row first.
std::vector<uint8_t> rlaExpected(const RlaImage& im) {
  const uint32_t fw = static_cast<uint32_t>(im.window[1] - im.window[0] + 1);
  const uint32_t fh = static_cast<uint32_t>(im.window[3] - im.window[2] + 1);
  std::vector<uint8_t> rgba(4 * fw * fh, 0);
  const uint32_t max = (1u << im.bits) - 1;
  for (int yy = im.active[2]; yy <= im.active[3]; ++yy)
    for (int xx = im.active[0]; xx <= im.active[1]; ++xx) {
      const uint32_t x = static_cast<uint32_t>(xx - im.active[0]);
      const uint32_t row = static_cast<uint32_t>(yy - im.active[2]);
      uint8_t* d = &rgba[4 * ((im.window[3] - yy) * fw + (xx - im.window[0]))];
      for (unsigned c = 0; c < 4; ++c)
        d[c] = c == 3 && !im.matte
                   ? 255
                   : static_cast<uint8_t>((rlaValue(c, x, row, im.bits) * 255 + max / 2) / max);
    }
  return rgba;
}

TEST(Rla, ChannelsMatteAndWindowAtEachDepth) {
  const RlaImage cases[] = {
      {{0, 9, 0, 5}, {0, 9, 0, 5}, 8, false},          // active window fills the image
      {{-2, 140, 10, 17}, {1, 137, 12, 16}, 8, true},  // inset, long runs, with matte
      {{0, 6, 0, 3}, {2, 5, 1, 2}, 16, true},          // two byte planes a channel
      {{0, 4, 0, 2}, {0, 4, 0, 2}, 10, false},         // 10 bits in two bytes
  };
  for (const RlaImage& im : cases) {
    SCOPED_TRACE(::testing::Message() << im.bits << " bits, matte " << im.matte);
    const std::string path = writeTemp(im.bits == 8 ? "frame.rla" : "frame.rpf", rlaFile(im));
    const uint32_t fw = static_cast<uint32_t>(im.window[1] - im.window[0] + 1);
    const uint32_t fh = static_cast<uint32_t>(im.window[3] - im.window[2] + 1);
    EXPECT_TRUE(test::matchesRgba(readImage(path), fw, fh, rlaExpected(im)));
    EXPECT_EQ(readImageSize(path).height, fh);
  }
}

}  // namespace
}  // namespace scenerist::imaging
