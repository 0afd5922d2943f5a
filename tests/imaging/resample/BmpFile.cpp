// A small BMP reader for the tests, independent of the image reader.
#include "BmpFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace scenerist::test {
namespace {

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to unsigned before the shift, because shifting a promoted int by 24
  // would reach the sign bit for values from 0x80 up.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

imaging::Bitmap readBmpFile(const std::string& path) {
  const std::vector<uint8_t> b = readFileBytes(path);
  // The length check comes first, so the header fields read below, up to byte 29, are in range.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') throw std::runtime_error("not a BMP");
  const uint32_t offset = get32(b, 10), w = get32(b, 18);
  const int32_t h = int32_t(get32(b, 22));
  const int bpp = b[28] | b[29] << 8;
  if (bpp != 24 && bpp != 32) throw std::runtime_error("unexpected depth");
  const uint32_t rows = uint32_t(h < 0 ? -h : h);
  const size_t bytesPerPixel = size_t(bpp / 8);
  // File rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and a stride
  // of 16.
  const size_t stride = (w * bytesPerPixel + 3) & ~size_t{3};
  imaging::Bitmap bm(w, rows);
  for (uint32_t y = 0; y < rows; ++y) {
    // A negative height marks rows stored top first; otherwise the last file row is the top one.
    const uint32_t fileRow = h < 0 ? y : rows - 1 - y;
    const uint8_t* s = b.data() + offset + fileRow * stride;
    uint8_t* d = bm.row(y);
    for (uint32_t x = 0; x < w; ++x) {
      // Colour bytes keep the file's order. 24-bit files have no alpha, so they become opaque.
      std::memcpy(d + x * 4, s + x * bytesPerPixel, 3);
      d[x * 4 + 3] = bpp == 32 ? s[x * 4 + 3] : 255;
    }
  }
  return bm;
}

imaging::Bitmap pattern(uint32_t w, uint32_t h, uint32_t seed) {
  imaging::Bitmap bm(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = bm.row(y) + x * 4;
      // Values wrap modulo 256, and the same size and seed give the same picture.
      p[0] = uint8_t(x * 7 + y * 3 + seed);
      p[1] = uint8_t((x ^ y) * 13 + seed * 5);
      p[2] = uint8_t(x * y + seed * 11);
      p[3] = 255;
    }
  return bm;
}

bool samePixels(const imaging::Bitmap& a, const imaging::Bitmap& b) {
  // Sizes must match before the rows are compared, or memcmp could read past the smaller bitmap.
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (uint32_t y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), size_t{a.width()} * 4) != 0) return false;
  return true;
}

}  // namespace scenerist::test
