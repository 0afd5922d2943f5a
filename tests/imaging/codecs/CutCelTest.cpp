// CUT and CEL: pictures of palette indices, the palette beside them or in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

using test::putLe32;
using test::writeTemp;

// --- CUT: run-length rows of 8-bit indices, palette in a .pal beside the image ----------------

// Pixel indices for a test picture: flat stretches (runs) and ramps (literals).
std::vector<uint8_t> cutIndices(uint32_t width, uint32_t height) {
  std::vector<uint8_t> v(width * height);
  // At width 300 each row has 150 equal pixels, then 150 that climb by 3 and wrap at 256. Both
  // halves are longer than 127, so cutFile has to split a run and a literal in every row.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      v[y * width + x] = static_cast<uint8_t>(x < 150 ? 10 * y + 7 : (x * 3 + y) & 0xFF);
  return v;
}

// Runs of repeats become run codes (bit 7 set), the rest literal codes, 127 at most each;
// each row starts with its byte count and ends with a zero byte.
std::vector<uint8_t> cutFile(const std::vector<uint8_t>& indices, uint32_t width, uint32_t height) {
  // Width and height are stored low byte first: 300 is 0x2C, 0x01.
  std::vector<uint8_t> file = {static_cast<uint8_t>(width),
                               static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(height),
                               static_cast<uint8_t>(height >> 8),
                               0,
                               0};
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = indices.data() + y * width;
    std::vector<uint8_t> line;
    uint32_t x = 0;
    while (x < width) {
      // The count has only the seven bits below the run flag, hence the limit of 127. 150 equal
      // pixels become codes 0xFF (127) and 0x97 (23).
      uint32_t run = 1;
      while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
      // A run costs two bytes, so two equal pixels gain nothing and stay in a literal.
      if (run >= 3) {
        line.push_back(static_cast<uint8_t>(0x80 | run));
        line.push_back(row[x]);
        x += run;
        continue;
      }
      uint32_t n = 0;
      // The literal stops where three equal pixels begin, leaving them to the next pass as a run.
      // The run test above has already failed at x, so n ends up at least 1: the loop moves on,
      // and no literal code is 0, the byte that ends a row.
      while (x + n < width && n < 127 &&
             !(x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
        ++n;
      line.push_back(static_cast<uint8_t>(n));
      line.insert(line.end(), row + x, row + x + n);
      x += n;
    }
    // Added before the size is taken, so the row's byte count includes it. A 300-pixel row of the
    // test picture takes 2 + 2 + 128 + 24 + 1 = 157 bytes.
    line.push_back(0);
    file.push_back(static_cast<uint8_t>(line.size()));
    file.push_back(static_cast<uint8_t>(line.size() >> 8));
    file.insert(file.end(), line.begin(), line.end());
  }
  return file;
}

// 256 entries of 6-bit levels after a 40-byte header; no entry straddles a 512-byte block.
std::vector<uint8_t> palFile(std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> file(40, 0);
  file[0] = 'A', file[1] = 'H', file[6] = 0x0A;
  file[12] = 255;  // largest index
  file[14] = file[16] = file[18] = 63;
  rgb.clear();
  for (unsigned i = 0; i < 256; ++i) {
    // An entry is three 2-byte levels. After the header 78 entries reach byte 508, and the next
    // would end at 514, so four zero bytes move it to 512. Later blocks hold 85 entries each.
    if (file.size() % 512 + 6 > 512) file.resize(file.size() + 512 - file.size() % 512, 0);
    // The channels follow different patterns, so swapped channels would show: entry 1 is 1, 5, 62.
    const unsigned levels[3] = {i % 64, (i * 5) % 64, 63 - i % 64};
    for (unsigned v : levels) {
      file.push_back(static_cast<uint8_t>(v));
      file.push_back(0);
      // Scales 0..63 to 0..255, where 31 is half the divisor and rounds to nearest: 1 gives 4, 63
      // gives 255. The reader has to round the same way.
      rgb.push_back(static_cast<uint8_t>((v * 255 + 31) / 63));
    }
  }
  return file;
}

// Builds the opaque RGBA picture the reader should return. `rgb` needs all 768 bytes, as an index
// can be as high as 255.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  for (uint8_t i : indices)
    out.insert(out.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
  return out;
}

TEST(Cut, WithoutAPaletteFileIndicesAreGreyLevels) {
  constexpr uint32_t kW = 300, kH = 5;
  const std::vector<uint8_t> indices = cutIndices(kW, kH);
  const std::string path = writeTemp("scan.cut", cutFile(indices, kW, kH));
  std::vector<uint8_t> grey(256 * 3);
  // Dividing by 3 gives each entry three equal bytes, so index 7 becomes grey 7.
  for (unsigned i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i / 3);
  EXPECT_TRUE(test::matchesRgba(readImage(path), kW, kH, Expand(indices, grey)));
  const ImageSize size = readImageSize(path);
  EXPECT_EQ(size.width, kW);
  EXPECT_EQ(size.height, kH);
}

TEST(Cut, ThePaletteFileBesideGivesTheColours) {
  constexpr uint32_t kW = 300, kH = 5;
  const std::vector<uint8_t> indices = cutIndices(kW, kH);
  const std::string path = writeTemp("scan.cut", cutFile(indices, kW, kH));
  std::vector<uint8_t> rgb;
  const std::vector<uint8_t> pal = palFile(rgb);
  // Only the extension differs from the image's path, and the reader is given just that path. The
  // stream is a temporary, so the file is flushed and closed before readImage runs.
  std::ofstream(fs::path(path).replace_extension(".pal"), std::ios::binary)
      .write(reinterpret_cast<const char*>(pal.data()), static_cast<std::streamsize>(pal.size()));
  EXPECT_TRUE(test::matchesRgba(readImage(path), kW, kH, Expand(indices, rgb)));
}

// --- CEL / PIC: 32-byte header, 768 palette levels (6- or 8-bit), then one index a pixel ------

std::vector<uint8_t> celFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& levels,
                             const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> file(32, 0);
  file[0] = 0x19, file[1] = 0x91;
  file[2] = static_cast<uint8_t>(width), file[3] = static_cast<uint8_t>(width >> 8);
  file[4] = static_cast<uint8_t>(height), file[5] = static_cast<uint8_t>(height >> 8);
  file[10] = 8;
  putLe32(file, 12, width * height);
  file.insert(file.end(), levels.begin(), levels.end());
  file.insert(file.end(), indices.begin(), indices.end());
  return file;
}

TEST(Cel, BothPaletteFormsGiveTheColours) {
  constexpr uint32_t kW = 7, kH = 3;
  std::vector<uint8_t> indices(kW * kH);
  // 37 is odd, so the 21 indices are all different and spread over the palette: the eighth is 259,
  // which wraps to 3.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 37);
  struct Case {
    const char* name;
    unsigned max;  // largest level
  };
  // celFile writes the same header for both cases, so nothing in it tells 6-bit levels from 8-bit
  // ones.
  for (const Case c : {Case{"six.cel", 63}, Case{"eight.pic", 255}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> levels(768), rgb(768);
    for (unsigned i = 0; i < 768; ++i) {
      // The 768 steps of 7 pass through every level, so the largest one, 63 or 255, does occur.
      levels[i] = static_cast<uint8_t>((i * 7) % (c.max + 1));
      // Rounds to nearest as in palFile; with a maximum of 255 the level comes out unchanged.
      rgb[i] = static_cast<uint8_t>((levels[i] * 255 + c.max / 2) / c.max);
    }
    const std::string path = writeTemp(c.name, celFile(kW, kH, levels, indices));
    EXPECT_TRUE(test::matchesRgba(readImage(path), kW, kH, Expand(indices, rgb)));
    EXPECT_EQ(readImageSize(path).width, kW);
  }
}

}  // namespace
}  // namespace scenerist::imaging
