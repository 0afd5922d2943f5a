// ZSoft PCX: 1 to 8 bits in up to four planes, 24 and 32 bits in planes, run-length.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Reads a PCX picture by checking its header, choosing a palette and turning the lines into BGRA
// one at a time. parseHeader turns away layouts the other steps cannot handle, so readPalette and
// decode rely on its limits for bits, planes and line length. decode settles where the pixel data
// ends before it allocates, then takes each line through RleReader or straight from the file.
constexpr size_t kHeader = 128;
constexpr size_t kEndPalette = 769;  // the 0x0C marker and 256 RGB entries

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged PCX file: " + what); }

struct Header {
  unsigned bits = 0, planes = 0;
  uint32_t width = 0, height = 0;
  // Bytes of one plane's line, which may include padding; a whole line takes this times planes.
  size_t bytesPerLine = 0;
  bool rle = true;
  bool truecolour = false;  // 8 bits in 3 or 4 planes
};

Header parseHeader(std::span<const uint8_t> file) {
  if (file.size() < kHeader || file[0] != 0x0A || file[2] > 1) throwNotFormat("PCX");
  const uint8_t* p = file.data();
  Header h;
  h.rle = p[2] == 1;
  h.bits = p[3];
  h.planes = p[65];
  // The window's bounds are inclusive: xmin 0 and xmax 639 make 640 pixels, and equal bounds make
  // one.
  const unsigned xmin = le16(p + 4), ymin = le16(p + 6), xmax = le16(p + 8), ymax = le16(p + 10);
  if (xmax < xmin || ymax < ymin) damaged("the image window is empty");
  h.width = xmax - xmin + 1;
  h.height = ymax - ymin + 1;
  checkImageSize(h.width, h.height);
  h.bytesPerLine = le16(p + 66);
  // Indexed pixels must fit in one byte, which is what the palette and the indices buffer in
  // decode are sized for.
  const bool indexed = (h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8) &&
                       h.planes >= 1 && h.bits * h.planes <= 8;
  h.truecolour = h.bits == 8 && (h.planes == 3 || h.planes == 4);
  if (!indexed && !h.truecolour)
    throwUnsupported("PCX layout: " + std::to_string(h.bits) + " bits in " +
                     std::to_string(h.planes) + " planes");
  // Later steps read width pixels from each plane without checking again. Ten pixels at 1 bit need
  // (10 + 7) / 8 = 2 bytes.
  if (h.bytesPerLine < (uint64_t{h.width} * h.bits + 7) / 8)
    damaged("the lines are shorter than the image is wide");
  return h;
}

// The marker is looked for at a fixed distance from the end of the file. The size test keeps the
// palette from overlapping the header, so decode can subtract both without going below zero.
bool hasEndPalette(std::span<const uint8_t> file) {
  return file.size() >= kHeader + kEndPalette && file[file.size() - kEndPalette] == 0x0C;
}

Palette readPalette(const Header& h, std::span<const uint8_t> file) {
  Palette pal;
  const unsigned indexBits = h.bits * h.planes;
  if (indexBits > 4 && hasEndPalette(file)) {
    const uint8_t* p = file.data() + file.size() - kEndPalette + 1;
    for (unsigned i = 0; i < 256; ++i, p += 3) pal.set(i, p[0], p[1], p[2]);
    pal.count = 256;
  } else if (indexBits == 8) {
    // No palette at the end: the values are grey levels.
    for (unsigned i = 0; i < 256; ++i)
      pal.set(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    pal.count = 256;
  } else {
    const uint8_t* p = file.data() + 16;
    for (unsigned i = 0; i < 16; ++i, p += 3) pal.set(i, p[0], p[1], p[2]);
    // With 5 to 7 index bits and no end palette, just the 16 header colours count, and decode
    // refuses higher indices.
    pal.count = std::min(16u, 1u << indexBits);
    // Monochrome files often leave the header palette empty: black and white then.
    if (indexBits == 1 && std::memcmp(pal.bgra[0], pal.bgra[1], 4) == 0) {
      pal.set(0, 0, 0, 0);
      pal.set(1, 255, 255, 255);
    }
  }
  return pal;
}

// Runs may carry on from one line into the next.
struct RleReader {
  const uint8_t* p;
  const uint8_t* end;
  unsigned count = 0;
  uint8_t value = 0;

  void readLine(uint8_t* out, size_t n) {
    size_t i = 0;
    while (i < n) {
      if (count == 0) {
        if (p >= end) throwTruncated();
        const uint8_t b = *p++;
        // Two high bits set mark a run, with its length in the low six: 0xC5 0x10 gives five bytes
        // of 0x10. Other bytes stand for themselves, so a value of 0xC0 or more has to be written
        // as a run.
        if ((b & 0xC0) == 0xC0) {
          if (p >= end) throwTruncated();
          count = b & 0x3F;
          value = *p++;
        } else {
          count = 1;
          value = b;
        }
        // Back to the loop test, since a run of length zero leaves count at 0 and the next code
        // must be read.
        continue;
      }
      const size_t k = std::min<size_t>(count, n - i);
      std::memset(out + i, value, k);
      i += k;
      count -= static_cast<unsigned>(k);
    }
  }
};

// Stricter than parseHeader, which ignores the version byte, because a first byte of 0x0A says
// little by itself.
bool sniff(std::span<const uint8_t> head) {
  if (head.size() < kHeader || head[0] != 0x0A || head[2] > 1) return false;
  const unsigned version = head[1];
  return version <= 5 && version != 1 && head[3] >= 1 && head[3] <= 8 && head[65] >= 1 &&
         head[65] <= 4;
}

// Needs the header alone, so a file with its pixel data cut short still reports a size.
ImageSize readSize(const ImageSource& src) {
  const Header h = parseHeader(src.data);
  return {h.width, h.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const Header h = parseHeader(src.data);
  const size_t line = h.bytesPerLine * h.planes;
  const uint64_t total = uint64_t{line} * h.height;
  size_t end = src.data.size();
  // The end palette is not pixel data, so neither the length check nor the run reader may count
  // it.
  if (h.bits * h.planes == 8 && hasEndPalette(src.data)) end -= kEndPalette;
  const uint64_t left = end - kHeader;
  // Before allocating: a two-byte run gives at most 63 bytes.
  if (h.rle ? left * 63 / 2 + 63 < total : left < total) throwTruncated();
  const Palette pal = h.truecolour ? Palette() : readPalette(h, src.data);
  Bitmap out(h.width, h.height);
  std::vector<uint8_t> buffer(line);
  // Needed just for indexed pictures in several planes, whose bits have to be gathered before the
  // palette lookup.
  std::vector<uint8_t> indices(h.planes > 1 && !h.truecolour ? h.width : 0);
  RleReader rle{src.data.data() + kHeader, src.data.data() + end};
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* s;
    if (h.rle) {
      rle.readLine(buffer.data(), line);
      s = buffer.data();
    } else {
      // The length check above guarantees that every uncompressed line lies inside the file.
      s = src.data.data() + kHeader + y * line;
    }
    uint8_t* d = out.row(y);
    if (h.truecolour) {
      // With three planes the fourth pointer is merely one past the line's end; the plane count
      // goes along with the array.
      const uint8_t* planes[4] = {s, s + h.bytesPerLine, s + 2 * h.bytesPerLine,
                                  s + 3 * h.bytesPerLine};
      planesToBgra(planes, h.planes, h.width, d);
      continue;
    }
    unsigned most;
    if (h.planes == 1) {
      most = indexedToBgra(s, h.width, h.bits, pal, d);
    } else {
      // Each plane gives the next higher bits of the index.
      const unsigned perByte = 8 / h.bits, mask = (1u << h.bits) - 1;
      for (uint32_t x = 0; x < h.width; ++x) {
        unsigned index = 0;
        // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1 with shift 8
        // - 3 = 5; four planes holding 1, 0, 1, 0 there give index 1 + 4 = 5.
        const unsigned shift = 8 - h.bits * (x % perByte + 1);
        for (unsigned pl = 0; pl < h.planes; ++pl)
          index |= ((s[pl * h.bytesPerLine + x / perByte] >> shift) & mask) << (pl * h.bits);
        indices[x] = static_cast<uint8_t>(index);
      }
      most = indexedToBgra(indices.data(), h.width, 8, pal, d);
    }
    // Checked once per row, after its conversion; the exception discards the whole picture.
    if (most >= pal.count) damaged("a colour index lies outside the palette");
  }
  return out;
}

constexpr Codec kCodec{"PCX", sniff, readSize, decode};

}  // namespace

const Codec* pcxCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
