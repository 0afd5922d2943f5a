// RLA and RPF images: colour channels and a matte of 1 to 16 bits, each scan line's channels
// run-length coded, rows bottom-up, the active window placed in the full window.
#include <algorithm>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Decodes an RLA image into a Bitmap of blue, green, red, alpha bytes. Both readSize and decode go
// through parseHeader, so a window or channel layout it refuses never reaches the pixel code.
// decode then follows the table of row offsets that starts right after the header, unpacks each
// channel's byte planes with readSpan, scales the samples to 8 bits and writes them into the
// active window. The rest of the bitmap keeps the initial fill.
constexpr size_t kHeader = 740;

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged RLA file: " + what); }

// Window edges are signed: 0xFFFF is -1, so a window may start left of or below zero.
int s16(const uint8_t* p) { return static_cast<int16_t>(be16(p)); }

struct Header {
  int left = 0, bottom = 0, top = 0;           // the full window
  uint32_t width = 0, height = 0;              // of the full window
  int activeLeft = 0, activeBottom = 0;        //
  uint32_t activeWidth = 0, activeHeight = 0;  //
  unsigned colours = 0, mattes = 0;
  unsigned colourBits = 8, matteBits = 8;
};

// A stored size of 0 counts as 8 bits. The upper limit of 16 lets decode assume at most two byte
// planes per channel.
unsigned channelBits(int bits, const char* what) {
  if (bits == 0) return 8;
  if (bits < 1 || bits > 16)
    throwUnsupported(std::string("RLA ") + what + " size: " + std::to_string(bits) + " bits");
  return static_cast<unsigned>(bits);
}

Header parseHeader(std::span<const uint8_t> file) {
  needBytes(file, 0, kHeader);
  const uint8_t* p = file.data();
  Header h;
  const int wl = s16(p), wr = s16(p + 2), wb = s16(p + 4), wt = s16(p + 6);
  const int al = s16(p + 8), ar = s16(p + 10), ab = s16(p + 12), at = s16(p + 14);
  if (wr < wl || wt < wb || ar < al || at < ab) damaged("the image has no pixels");
  if (al < wl || ar > wr || ab < wb || at > wt) damaged("the active window leaves the image");
  h.left = wl, h.bottom = wb, h.top = wt;
  // Edges are inclusive, so 0 to 639 is 640 pixels. The int arithmetic holds the widest case,
  // -32768 to 32767, which is 65536.
  h.width = static_cast<uint32_t>(wr - wl + 1);
  h.height = static_cast<uint32_t>(wt - wb + 1);
  h.activeLeft = al, h.activeBottom = ab;
  h.activeWidth = static_cast<uint32_t>(ar - al + 1);
  h.activeHeight = static_cast<uint32_t>(at - ab + 1);
  const int colours = s16(p + 20), mattes = s16(p + 22);
  if (colours != 1 && colours != 3)
    throwUnsupported("RLA colour channel count: " + std::to_string(colours));
  if (mattes < 0 || mattes > 1) throwUnsupported("RLA matte count: " + std::to_string(mattes));
  h.colours = static_cast<unsigned>(colours);
  h.mattes = static_cast<unsigned>(mattes);
  h.colourBits = channelBits(s16(p + 658), "channel");
  h.matteBits = channelBits(s16(p + 662), "matte");
  checkImageSize(h.width, h.height);
  return h;
}

// All-zero bytes pass the window comparisons and are turned down by the colour count alone.
bool sniff(std::span<const uint8_t> head) {
  if (head.size() < 24) return false;
  const uint8_t* p = head.data();
  return s16(p + 2) >= s16(p) && s16(p + 6) >= s16(p + 4) && s16(p + 10) >= s16(p + 8) &&
         s16(p + 14) >= s16(p + 12) && (s16(p + 20) == 1 || s16(p + 20) == 3);
}

// One byte plane of a channel: a signed count, then count + 1 repeats of one byte, or
// -count literal bytes.
const uint8_t* readSpan(const uint8_t* p, const uint8_t* end, uint8_t* out, uint32_t count) {
  uint32_t x = 0;
  while (x < count) {
    if (p == end) damaged("a scan line ends early");
    const int code = static_cast<int8_t>(*p++);
    if (code >= 0) {
      const uint32_t run = static_cast<uint32_t>(code) + 1;
      if (p == end) damaged("a scan line ends early");
      // x is below count here, so the subtraction cannot wrap, and the check must come before the
      // fill writes to out.
      if (run > count - x) damaged("a run passes the end of its scan line");
      std::fill_n(out + x, run, *p++);
      x += run;
    } else {
      // Code -2 copies the next two bytes as they are; -128 gives the longest literal, 128 bytes.
      const uint32_t literal = static_cast<uint32_t>(-code);
      if (literal > count - x) damaged("a run passes the end of its scan line");
      if (static_cast<size_t>(end - p) < literal) damaged("a scan line ends early");
      std::copy_n(p, literal, out + x);
      p += literal;
      x += literal;
    }
  }
  return p;
}

ImageSize readSize(const ImageSource& src) {
  const Header h = parseHeader(src.data);
  return {h.width, h.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const Header h = parseHeader(src.data);
  needBytes(src.data, kHeader, uint64_t{4} * h.activeHeight);
  // Before allocating: the margin around the active window costs no bytes, so keep it to a
  // sane multiple of what the file holds.
  const uint64_t active = uint64_t{h.activeWidth} * h.activeHeight;
  // Small images get a floor of 4194304 pixels: a 100 by 100 active window would otherwise allow
  // only 2560000.
  if (uint64_t{h.width} * h.height > std::max<uint64_t>(active * 256, uint64_t{1} << 22))
    damaged("the active window is tiny in a huge image");
  const unsigned channels = h.colours + h.mattes;
  // Two bytes can cover at most 128 pixels, so a width of 300 needs at least three runs, 6 bytes.
  // The check below adds each channel's 2-byte length.
  const unsigned rowRuns = (h.activeWidth + 127) / 128 * 2;  // bytes of one plane at best
  if (src.data.size() / std::max(1u, channels * (2 + rowRuns)) < h.activeHeight) throwTruncated();

  Bitmap out(h.width, h.height);
  out.fillShape(0, 0, 0, 0);
  std::vector<uint8_t> planes;
  // Holds one whole scan line, channel after channel, because a pixel can be put together only
  // once all its channels are unpacked.
  std::vector<uint16_t> values(size_t{channels} * h.activeWidth);
  for (uint32_t i = 0; i < h.activeHeight; ++i) {
    const uint32_t offset = be32(src.data.data() + kHeader + 4 * size_t{i});
    size_t at = offset;
    for (unsigned c = 0; c < channels; ++c) {
      const unsigned bits = c < h.colours ? h.colourBits : h.matteBits;
      const unsigned bytes = (bits + 7) / 8;
      needBytes(src.data, at, 2);
      const size_t length = be16(src.data.data() + at);
      at += 2;
      needBytes(src.data, at, length);
      const uint8_t* p = src.data.data() + at;
      const uint8_t* end = p + length;
      // Moves on by the stored length, not by what readSpan used, so spare bytes after the last
      // plane do not shift the next channel.
      at += length;
      planes.resize(size_t{bytes} * h.activeWidth);
      for (unsigned b = 0; b < bytes; ++b)  // most significant plane first
        p = readSpan(p, end, planes.data() + size_t{b} * h.activeWidth, h.activeWidth);
      const uint32_t max = (1u << bits) - 1;
      uint16_t* v = values.data() + size_t{c} * h.activeWidth;
      for (uint32_t x = 0; x < h.activeWidth; ++x) {
        uint32_t raw = planes[x];
        if (bytes == 2) raw = raw << 8 | planes[h.activeWidth + x];
        // Rounds to the nearest 8-bit value: at 10 bits, 512 becomes (130560 + 511) / 1023 = 128.
        // Clamping to max first keeps stray high bits from pushing the result past 255.
        v[x] = static_cast<uint16_t>((std::min(raw, max) * 255 + max / 2) / max);
      }
    }
    // Row 0 of the table is the lowest active row: with top 99 and activeBottom 10 it lands on y
    // 89. parseHeader's window checks keep y inside the bitmap.
    const uint32_t y = static_cast<uint32_t>(h.top - (h.activeBottom + static_cast<int>(i)));
    uint8_t* d = out.row(y) + 4 * static_cast<size_t>(h.activeLeft - h.left);
    const uint16_t* r = values.data();
    // With one colour channel all three pointers share it, which gives grey.
    const uint16_t* g = h.colours == 3 ? r + h.activeWidth : r;
    const uint16_t* b = h.colours == 3 ? g + h.activeWidth : r;
    const uint16_t* a = h.mattes ? r + size_t{h.colours} * h.activeWidth : nullptr;
    for (uint32_t x = 0; x < h.activeWidth; ++x, d += 4) {
      d[0] = static_cast<uint8_t>(b[x]);
      d[1] = static_cast<uint8_t>(g[x]);
      d[2] = static_cast<uint8_t>(r[x]);
      d[3] = a ? static_cast<uint8_t>(a[x]) : 255;
    }
  }
  return out;
}

constexpr Codec kRla{"RLA", sniff, readSize, decode};

}  // namespace

const Codec* rlaCodec() { return &kRla; }

}  // namespace scenerist::imaging::codecs
