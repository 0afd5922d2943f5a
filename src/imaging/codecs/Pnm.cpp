// Portable anymaps: P1 to P6, text and binary, maximum values up to 65,535.
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Decodes the six Pn image kinds into a BGRA bitmap. parseHeader reads the numbers at the front
// through a Cursor and notes where the samples begin; readSize stops there, while decode parses
// the header again and goes on to the samples. Bitmaps become pixels through a two-entry palette,
// the other kinds through a table that scales samples to 8 bits. Each path in decode checks the
// file's length before it allocates the bitmap, so a short file with a large header fails early.
[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged anymap file: " + what); }

// A reading position that number leaves on the first byte after the digits; parseHeader relies on
// that to find the separator of the binary kinds.
struct Cursor {
  std::span<const uint8_t> data;
  size_t pos = 0;

  static bool space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  void skipSpaceAndComments() {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r') ++pos;
      } else if (space(data[pos])) {
        ++pos;
      } else {
        return;
      }
    }
  }
  uint32_t number(const char* what) {
    skipSpaceAndComments();
    if (pos >= data.size()) throwTruncated();
    if (data[pos] < '0' || data[pos] > '9')
      damaged(std::string("expected a number for the ") + what);
    uint64_t v = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
      v = v * 10 + (data[pos++] - '0');
      // Tested after every digit, so v stays below 43 billion and the 64-bit sum cannot wrap,
      // however many digits follow.
      if (v > 0xFFFFFFFFu) damaged(std::string("the ") + what + " is too large");
    }
    return static_cast<uint32_t>(v);
  }
  // One text bit of P1: '0' or '1', separators optional.
  unsigned nextBit() {
    // Takes one character where number would take a whole run of digits: "101" is three pixels
    // here.
    skipSpaceAndComments();
    if (pos >= data.size()) throwTruncated();
    const uint8_t c = data[pos++];
    if (c != '0' && c != '1') damaged("expected 0 or 1 in a bitmap");
    return c - '0';
  }
};

struct Header {
  int kind = 0;  // 1 to 6
  // maxval stays 1 for kinds 1 and 4, whose headers carry no maximum.
  uint32_t width = 0, height = 0, maxval = 1;
  size_t data = 0;  // where the samples start
};

Header parseHeader(std::span<const uint8_t> file) {
  if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '6') throwNotFormat("PNM");
  Header h;
  h.kind = file[1] - '0';
  Cursor c{file, 2};
  h.width = c.number("width");
  h.height = c.number("height");
  if (h.width == 0 || h.height == 0) damaged("the image has no pixels");
  checkImageSize(h.width, h.height);
  if (h.kind != 1 && h.kind != 4) {
    h.maxval = c.number("maximum value");
    if (h.maxval == 0 || h.maxval > 65535)
      damaged("the maximum value " + std::to_string(h.maxval) + " is outside 1 to 65535");
  }
  if (h.kind >= 4) {
    // Binary samples start after exactly one whitespace byte.
    if (c.pos >= file.size()) throwTruncated();
    // Comments are not skipped from here on: a '#' after this byte is already sample data.
    if (!Cursor::space(file[c.pos])) damaged("no separator before the samples");
    ++c.pos;
  }
  h.data = c.pos;
  return h;
}

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         Cursor::space(head[2]);
}

ImageSize readSize(const ImageSource& src) {
  const Header h = parseHeader(src.data);
  return {h.width, h.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const Header h = parseHeader(src.data);
  const unsigned channels = (h.kind == 3 || h.kind == 6) ? 3 : 1;
  const uint64_t samples = uint64_t{h.width} * h.height * channels;
  // Cannot wrap, since parseHeader never leaves data past the end of the file.
  const size_t left = src.data.size() - h.data;

  if (h.kind == 1 || h.kind == 4) {
    Palette pal;  // 0 is white, 1 black
    pal.set(0, 255, 255, 255);
    // Entry 1 is not set here, so its black comes from the Palette's initial contents.
    pal.count = 2;
    if (h.kind == 4) {
      // Each row starts on a new byte: 10 pixels take 2 bytes, the last 6 bits unused.
      const size_t rowBytes = (h.width + 7) / 8;
      needBytes(src.data, h.data, uint64_t{rowBytes} * h.height);
      Bitmap out(h.width, h.height);
      for (uint32_t y = 0; y < h.height; ++y)
        indexedToBgra(src.data.data() + h.data + y * rowBytes, h.width, 1, pal, out.row(y));
      return out;
    }
    if (left < samples) throwTruncated();
    Bitmap out(h.width, h.height);
    Cursor c{src.data, h.data};
    for (uint32_t y = 0; y < h.height; ++y) {
      uint8_t* d = out.row(y);
      for (uint32_t x = 0; x < h.width; ++x) std::memcpy(d + x * 4, pal.bgra[c.nextBit()], 4);
    }
    return out;
  }

  // Samples above the maximum are clamped to white.
  std::vector<uint8_t> scale(65536, 255);
  // Adding half the maximum rounds to nearest: with a maximum of 100, 50 gives (12750 + 50) / 100
  // = 128.
  for (uint32_t v = 0; v <= h.maxval; ++v)
    scale[v] = static_cast<uint8_t>((v * 255 + h.maxval / 2) / h.maxval);
  std::vector<uint8_t> row(size_t{h.width} * channels);
  const bool text = h.kind <= 3;
  const unsigned bytes = h.maxval > 255 ? 2 : 1;
  if (text) {
    if (left < samples * 2 - 1) throwTruncated();  // every sample needs a digit and a separator
  } else {
    needBytes(src.data, h.data, samples * bytes);
  }
  Bitmap out(h.width, h.height);
  Cursor c{src.data, h.data};
  const uint8_t* p = src.data.data() + h.data;
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* samplesOfRow = row.data();
    if (text) {
      for (uint8_t& s : row) {
        const uint32_t v = c.number("sample");
        // The table has 65536 entries, so a larger text sample must not index it.
        s = v > 65535 ? 255 : scale[v];
      }
    } else if (bytes == 2) {
      for (uint8_t& s : row) {
        s = scale[be16(p)];
        p += 2;
      }
    } else if (h.maxval == 255) {
      // With a maximum of 255 the table maps each value to itself, so the row is used straight
      // from the file without a copy.
      samplesOfRow = p;
      p += row.size();
    } else {
      for (uint8_t& s : row) s = scale[*p++];
    }
    if (channels == 3) {
      rgbToBgra(samplesOfRow, h.width, out.row(y));
    } else {
      greyToBgra(samplesOfRow, h.width, out.row(y));
    }
  }
  return out;
}

constexpr Codec kCodec{"PNM", sniff, readSize, decode};

}  // namespace

const Codec* pnmCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
