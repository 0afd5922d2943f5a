// The rarer decoders: files built here byte by byte from the format descriptions, and
// malformed files that must fail with an ImageError.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

// Fixtures are located through the test data directory, so results don't depend on the working
// directory.
fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures"; }

// The iterator pair selects the vector's range constructor, which copies the stream to its end. A
// file that can't be opened yields an empty vector rather than an error.
std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = test::makeTempDir() + "/" + name;
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the caller gets the path and reads it back.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// An empty result means the read succeeded. Any exception other than ImageError passes through and
// fails the calling test, so a malformed file has to be reported with the right type.
std::string errorOf(const std::string& path) {
  try {
    readImage(path);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "";
}

// Overwrites four bytes in place, lowest byte first. The vector must already hold at least at + 4
// bytes.
void putLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// --- EPS: a DOS binary header, the PostScript section, then a TIFF preview ---------------------

std::vector<uint8_t> dosEps(const std::vector<uint8_t>& tiff) {
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 24\nshowpage\n";
  std::vector<uint8_t> file(30, 0);
  file.reserve(30 + ps.size() + tiff.size());
  file[0] = 0xC5, file[1] = 0xD0, file[2] = 0xD3, file[3] = 0xC6;
  // The PostScript section follows the 30-byte header directly. Its text is 58 bytes long, so a
  // preview starts at byte 88.
  putLe32(file, 4, 30);
  putLe32(file, 8, static_cast<uint32_t>(ps.size()));
  // An empty tiff sets both the offset and the length to zero, which is how the tests make a
  // binary EPS without a preview.
  putLe32(file, 20, tiff.empty() ? 0 : static_cast<uint32_t>(30 + ps.size()));
  putLe32(file, 24, static_cast<uint32_t>(tiff.size()));
  file[28] = file[29] = 0xFF;  // no checksum
  file.insert(file.end(), ps.begin(), ps.end());
  file.insert(file.end(), tiff.begin(), tiff.end());
  return file;
}

// The embedded TIFF is a fixture with its own reference picture, so a wrong section offset or
// length shows up as a decoding failure or a mismatch. The size query must agree with the decoded
// bitmap.
TEST(Eps, ThePreviewIsDecodedByTheTiffReader) {
  const fs::path tiff = fixtureDir() / "tiff" / "rgb_lzw.tif";
  const std::string path = writeTemp("drawing.eps", dosEps(readFile(tiff)));
  const Bitmap bitmap = readImage(path);
  EXPECT_TRUE(test::matchesReference(bitmap, (fixtureDir() / "tiff" / "rgb_lzw_ref.png").string()));
  const ImageSize size = readImageSize(path);
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
}

// Covers two ways to lack a preview: a binary header whose TIFF fields are zero, and bare
// PostScript text with no binary header. Both must give the same message.
TEST(Eps, WithoutAPreviewItSaysSo) {
  EXPECT_EQ(errorOf(writeTemp("binary.eps", dosEps({}))), "This EPS file has no TIFF preview");
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 24\nshowpage\n";
  EXPECT_EQ(errorOf(writeTemp("plain.eps", {ps.begin(), ps.end()})),
            "This EPS file has no TIFF preview");
}

// --- CUT: run-length rows of 8-bit indices, palette in a .pal beside the image ----------------

// Pixel indices for a test picture: flat stretches (runs) and ramps (literals).
std::vector<uint8_t> cutIndices(uint32_t width, uint32_t height) {
  // The flat stretch of 150 pixels is longer than one code can hold, so it is split into runs of
  // 127 and 23. In the ramp neighbours differ by 3, so it has no repeats and its 150 pixels at
  // width 300 split into literals of 127 and 23.
  std::vector<uint8_t> v(width * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      v[y * width + x] = static_cast<uint8_t>(x < 150 ? 10 * y + 7 : (x * 3 + y) & 0xFF);
  return v;
}

// Runs of repeats become run codes (bit 7 set), the rest literal codes, 127 at most each;
// each row starts with its byte count and ends with a zero byte.
std::vector<uint8_t> cutFile(const std::vector<uint8_t>& indices, uint32_t width, uint32_t height) {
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
      uint32_t run = 1;
      while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
      // A run of two is left to the literals, since a run code takes two bytes as well. From three
      // on a run code saves space.
      if (run >= 3) {
        line.push_back(static_cast<uint8_t>(0x80 | run));
        line.push_back(row[x]);
        x += run;
        continue;
      }
      // The literal stops just before three equal bytes, leaving them for a run code. Here run is
      // below 3, so the first pixel passes the test and n is at least 1. A zero count would read
      // as the end of the row and leave x stuck.
      uint32_t n = 0;
      while (x + n < width && n < 127 &&
             !(x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
        ++n;
      line.push_back(static_cast<uint8_t>(n));
      line.insert(line.end(), row + x, row + x + n);
      x += n;
    }
    // The terminator is added before the size is taken, so the row's byte count includes it. A
    // test row of width 300 comes to 4 bytes of runs, 152 of literals and this one, 157 in all.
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
    // An entry takes 6 bytes. After the 40-byte header 78 entries fit, ending at byte 508, so 4
    // zero bytes are added and entry 78 starts at 512. Later full blocks hold 85 entries and 2
    // bytes of padding.
    if (file.size() % 512 + 6 > 512) file.resize(file.size() + 512 - file.size() % 512, 0);
    // The three channels follow different sequences, so swapped channels would show up in the
    // comparison.
    const unsigned levels[3] = {i % 64, (i * 5) % 64, 63 - i % 64};
    for (unsigned v : levels) {
      file.push_back(static_cast<uint8_t>(v));
      file.push_back(0);
      // Scales 0..63 to 0..255, rounding to nearest: level 32 gives (8160 + 31) / 63 = 130, and 63
      // gives 255.
      rgb.push_back(static_cast<uint8_t>((v * 255 + 31) / 63));
    }
  }
  return file;
}

// Turns each index into an opaque RGBA pixel. The palette needs three bytes for every index that
// occurs, as there is no range check.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  for (uint8_t i : indices)
    out.insert(out.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
  return out;
}

TEST(Cut, WithoutAPaletteFileIndicesAreGreyLevels) {
  // A width of 300 needs both bytes of the header field (0x2C, 0x01), so a reader that took just
  // the low byte would fail.
  constexpr uint32_t kW = 300, kH = 5;
  const std::vector<uint8_t> indices = cutIndices(kW, kH);
  const std::string path = writeTemp("scan.cut", cutFile(indices, kW, kH));
  std::vector<uint8_t> grey(256 * 3);
  // Dividing by 3 gives entry n the colour (n, n, n), so the grey case can share Expand with the
  // palette case.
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
  // The palette must have the same base name and directory as the image, here scan.pal beside
  // scan.cut, and must be written before the image is read.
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
  // The size field counts the pixel bytes alone, without the header or the palette.
  putLe32(file, 12, width * height);
  file.insert(file.end(), levels.begin(), levels.end());
  file.insert(file.end(), indices.begin(), indices.end());
  return file;
}

// Both files have the same header and the same indices. Just the name and the range of the palette
// levels differ, so the two scalings are checked against otherwise equal input.
TEST(Cel, BothPaletteFormsGiveTheColours) {
  constexpr uint32_t kW = 7, kH = 3;
  std::vector<uint8_t> indices(kW * kH);
  // Multiplying by 37 spreads the 21 indices over the byte range without repeats, so more than the
  // start of the palette is used.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 37);
  struct Case {
    const char* name;
    unsigned max;  // largest level
  };
  for (const Case c : {Case{"six.cel", 63}, Case{"eight.pic", 255}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> levels(768), rgb(768);
    for (unsigned i = 0; i < 768; ++i) {
      levels[i] = static_cast<uint8_t>((i * 7) % (c.max + 1));
      // With max 255 this leaves the level unchanged. With max 63 it rounds to nearest, as in
      // palFile.
      rgb[i] = static_cast<uint8_t>((levels[i] * 255 + c.max / 2) / c.max);
    }
    const std::string path = writeTemp(c.name, celFile(kW, kH, levels, indices));
    EXPECT_TRUE(test::matchesRgba(readImage(path), kW, kH, Expand(indices, rgb)));
    EXPECT_EQ(readImageSize(path).width, kW);
  }
}

// --- RLA / RPF: 740-byte big-endian header, a table of row offsets, then per row each
// channel's byte planes (most significant first) run-length coded -----------------------------

void putBe16(std::vector<uint8_t>& v, size_t at, int x) {
  // Negative values come out in two's complement, so -2 is stored as FF FE. The window case with a
  // left edge of -2 relies on this.
  v[at] = static_cast<uint8_t>(x >> 8), v[at + 1] = static_cast<uint8_t>(x);
}

// Signed counts: n >= 0 repeats the next byte n + 1 times, n < 0 copies -n bytes.
void rlaSpan(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  // The bytes 5 5 5 9 become 02 05 FF 09: a repeat count of 3 - 1, then one literal stored as -1.
  // Runs and literals both stop at 128, the most a signed count byte can express.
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
    // Starts at 1 because the byte at x is already known not to repeat, which also guarantees
    // progress. The literal ends before the next equal pair, which the following pass codes as a
    // run.
    size_t lit = 1;
    while (x + lit < n && lit < 128 && !(x + lit + 1 < n && in[x + lit] == in[x + lit + 1])) ++lit;
    out.push_back(static_cast<uint8_t>(-static_cast<int>(lit)));
    out.insert(out.end(), in + x, in + x + lit);
    x += lit;
  }
}

struct RlaImage {
  int window[4];  // left, right, bottom, top
  // Same order as window, both ends inclusive. It must lie inside window, since rlaExpected uses
  // it to index the full picture.
  int active[4];
  unsigned bits;
  bool matte;
};

// Channel values in full range for a `bits`-deep sample at active pixel (x, row from bottom).
uint32_t rlaValue(unsigned c, uint32_t x, uint32_t row, unsigned bits) {
  const uint32_t max = (1u << bits) - 1;
  // Arithmetic is unsigned and masked to 8 bits before scaling, so wrapped values stay well
  // defined. At 10 bits, 200 becomes 200 * 1023 / 255 = 802. The matte is 0 for the first two
  // columns and 255 after them.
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
  // Room for one 4-byte offset per row is reserved first, and each entry is filled in when the
  // position of its row is known. With 6 rows the first row starts at 740 + 24 = 764.
  const size_t table = file.size();
  file.resize(table + 4 * h);
  const unsigned bytes = (im.bits + 7) / 8;
  for (uint32_t row = 0; row < h; ++row) {
    putLe32(file, table + 4 * row, 0);
    // Taken before anything of this row is appended, so the offset points at the length field of
    // its first channel. Row 0 is the bottom row of the active window.
    const uint32_t at = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 4; ++i)
      file[table + 4 * row + i] = static_cast<uint8_t>(at >> (24 - 8 * i));
    for (unsigned c = 0; c < (im.matte ? 4u : 3u); ++c) {
      // Samples are split into planes, high bytes first: the 10-bit value 802 (0x0322) puts 03 in
      // the first plane and 22 in the second.
      std::vector<uint8_t> planes(bytes * w), coded;
      for (uint32_t x = 0; x < w; ++x)
        for (unsigned b = 0; b < bytes; ++b)
          planes[b * w + x] =
              static_cast<uint8_t>(rlaValue(c, x, row, im.bits) >> (8 * (bytes - 1 - b)));
      // Each plane is coded by its own call, so no run crosses from one plane into the next. All
      // planes of a channel share the single length written below.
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
      // Without a matte, active pixels are opaque. Otherwise the sample is scaled back to 8 bits
      // with rounding: 802 of 1023 gives 200 again.
      for (unsigned c = 0; c < 4; ++c)
        d[c] = c == 3 && !im.matte
                   ? 255
                   : static_cast<uint8_t>((rlaValue(c, x, row, im.bits) * 255 + max / 2) / max);
    }
  return rgba;
}

// In the second case the active rows are 137 pixels wide, so the constant green channel exceeds
// the 128 limit and needs a second run. The size query must report the full window, not the active
// part.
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
