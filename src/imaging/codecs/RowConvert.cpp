// Row converters shared by the decoders.
#include "imaging/codecs/RowConvert.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "imaging/ImageError.h"

namespace scenerist::imaging::codecs {

// The word-at-a-time converters put alpha in the word's top byte.
static_assert(std::endian::native == std::endian::little);

// Testing offset first keeps the subtraction from wrapping, and offset + count is never formed, so
// huge values cannot overflow. A count of 0 at the very end passes.
void needBytes(std::span<const uint8_t> data, uint64_t offset, uint64_t count) {
  if (offset > data.size() || count > data.size() - offset) throwTruncated();
}

// Entries that set never touches stay opaque black, so an index without a colour still gives a
// defined pixel.
Palette::Palette() {
  for (auto& e : bgra) {
    e[0] = e[1] = e[2] = 0;
    e[3] = 255;
  }
}

// Takes red first but stores blue first, so a lookup can copy four bytes straight into a row. The
// index is the caller's to keep in range.
void Palette::set(uint32_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  bgra[index][0] = b;
  bgra[index][1] = g;
  bgra[index][2] = r;
  bgra[index][3] = a;
}

// Returns the highest index met in the row, 0 for an empty one. Below 8 bits, the size must divide
// 8 so that no index straddles two bytes.
uint8_t indexedToBgra(const uint8_t* src, uint32_t width, unsigned bits, const Palette& palette,
                      uint8_t* dst) {
  unsigned most = 0;
  if (bits == 8) {
    for (uint32_t x = 0; x < width; ++x) {
      most = std::max<unsigned>(most, src[x]);
      std::memcpy(dst + x * 4, palette.bgra[src[x]], 4);
    }
    return static_cast<uint8_t>(most);
  }
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (uint32_t x = 0; x < width; ++x) {
    // The leftmost pixel sits in the high bits: at 4 bits, 0xA3 is shifted by 4 and then by 0,
    // giving indices 10 and 3.
    const unsigned shift = 8 - bits * (x % perByte + 1);
    const unsigned index = (src[x / perByte] >> shift) & mask;
    most = std::max(most, index);
    std::memcpy(dst + x * 4, palette.bgra[index], 4);
  }
  return static_cast<uint8_t>(most);
}

void bgrToBgra(const uint8_t* src, uint32_t width, uint8_t* dst) {
  // Whole words while a fourth byte is there to read; the last pixel byte by byte.
  uint32_t x = 0;
  // Written as x + 1 < width because width - 1 would wrap for an empty row.
  for (; x + 1 < width; ++x, src += 3, dst += 4) {
    uint32_t v;
    std::memcpy(&v, src, 4);
    v |= 0xFF000000u;  // little-endian: the fourth byte is alpha
    std::memcpy(dst, &v, 4);
  }
  for (; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}

namespace {

// Guards the two functions below, whose instructions a processor without SSSE3 cannot run. When
// false, the plain loops do the whole row.
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");

// Sixteen pixels a round, four at a time through one byte shuffle. Stops while a 16-byte
// load still ends inside the row; returns the pixels done.
__attribute__((target("ssse3"))) uint32_t rgbToBgraSsse3(const uint8_t* src, uint32_t width,
                                                         uint8_t* dst) {
  // An index of -1 makes the shuffle write zero, leaving the fourth byte free for the alpha OR.
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  uint32_t x = 0;
  // The last of the four loads starts at byte 36 and ends at 52. A row of 18 pixels, 54 bytes,
  // gets one round; 17 pixels, 51 bytes, get none.
  for (; size_t{x} * 3 + 52 <= size_t{width} * 3; x += 16, src += 48, dst += 64) {
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k * 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * 16),
                       _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
  }
  return x;
}

// Works in place on whole groups of four and returns the pixels done: for a width of 10 it returns
// 8, leaving two to swapRedBlue.
__attribute__((target("ssse3"))) uint32_t swapRedBlueSsse3(uint8_t* row, uint32_t width) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4, row += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_shuffle_epi8(v, order));
  }
  return x;
}

}  // namespace

void swapRedBlue(uint8_t* row, uint32_t width) {
  const uint32_t done = kHaveSsse3 ? swapRedBlueSsse3(row, width) : 0;
  for (uint32_t x = done; x < width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);
}

// The output grows faster than the input is read, so src and dst must be separate buffers.
void rgbToBgra(const uint8_t* src, uint32_t width, uint8_t* dst) {
  uint32_t x = kHaveSsse3 ? rgbToBgraSsse3(src, width, dst) : 0;
  src += size_t{x} * 3;
  dst += size_t{x} * 4;
  for (; x + 1 < width; ++x, src += 3, dst += 4) {
    uint32_t v;
    std::memcpy(&v, src, 4);
    // Bytes R, G, B and a neighbour's N load as 0xNNBBGGRR. The swap gives 0xRRGGBBNN, and the
    // shift drops N and leaves the top byte clear for alpha.
    v = __builtin_bswap32(v) >> 8 | 0xFF000000u;
    std::memcpy(dst, &v, 4);
  }
  for (; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = 255;
  }
}

void bgraToBgra(const uint8_t* src, uint32_t width, bool keepAlpha, uint8_t* dst) {
  if (keepAlpha) {
    // memcpy needs src and dst not to overlap.
    std::memcpy(dst, src, size_t{width} * 4);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t v;
    std::memcpy(&v, src + x * 4, 4);
    v |= 0xFF000000u;
    std::memcpy(dst + x * 4, &v, 4);
  }
}

void greyToBgra(const uint8_t* src, uint32_t width, uint8_t* dst) {
  for (uint32_t x = 0; x < width; ++x, dst += 4) {
    dst[0] = dst[1] = dst[2] = src[x];
    dst[3] = 255;
  }
}

void greyAlphaToBgra(const uint8_t* src, uint32_t width, uint8_t* dst) {
  for (uint32_t x = 0; x < width; ++x, src += 2, dst += 4) {
    dst[0] = dst[1] = dst[2] = src[0];
    dst[3] = src[1];
  }
}

namespace {

// 5-bit values to their nearest 8-bit ones.
constexpr uint8_t expand5(unsigned v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }

}  // namespace

// Blue is in the low five bits, red in bits 10 to 14. A field of 16 becomes (4080 + 15) / 31 =
// 132, and 31 becomes 255.
void rgb555ToBgra(const uint8_t* src, uint32_t width, bool alpha, uint8_t* dst) {
  for (uint32_t x = 0; x < width; ++x, src += 2, dst += 4) {
    const unsigned v = le16(src);
    dst[0] = expand5(v & 31);
    dst[1] = expand5(v >> 5 & 31);
    dst[2] = expand5(v >> 10 & 31);
    // The top bit is all or nothing: 255 or 0 when alpha is asked for, ignored otherwise.
    dst[3] = alpha ? ((v & 0x8000) ? 255 : 0) : 255;
  }
}

// Planes come as grey, grey and alpha, or red, green, blue and then alpha.
void planesToBgra(const uint8_t* const* planes, unsigned count, uint32_t width, uint8_t* dst) {
  switch (count) {
    case 1:
      greyToBgra(planes[0], width, dst);
      return;
    case 2:
      for (uint32_t x = 0; x < width; ++x, dst += 4) {
        dst[0] = dst[1] = dst[2] = planes[0][x];
        dst[3] = planes[1][x];
      }
      return;
    case 3:
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = uint32_t{planes[2][x]} | uint32_t{planes[1][x]} << 8 |
                           uint32_t{planes[0][x]} << 16 | 0xFF000000u;
        std::memcpy(dst + x * 4, &v, 4);
      }
      return;
    // Any other count reads four planes, so the caller must supply at least that many.
    default:
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = uint32_t{planes[2][x]} | uint32_t{planes[1][x]} << 8 |
                           uint32_t{planes[0][x]} << 16 | uint32_t{planes[3][x]} << 24;
        std::memcpy(dst + x * 4, &v, 4);
      }
      return;
  }
}

// Count is in samples, not pixels. Each sample is read before its narrower result is stored, so
// dst may equal src.
void be16To8(const uint8_t* src, size_t count, uint8_t* dst) {
  for (size_t i = 0; i < count; ++i, src += 2) dst[i] = scale16To8(be16(src));
}

void mirrorBgra(uint8_t* row, uint32_t width) {
  // b is one past the right-hand partner. At width 5 pixels 0 and 4, then 1 and 3, trade places
  // and the middle stays; widths 0 and 1 do nothing.
  for (uint32_t a = 0, b = width; a + 1 < b; ++a, --b) {
    uint8_t t[4];
    std::memcpy(t, row + a * 4, 4);
    std::memcpy(row + a * 4, row + (b - 1) * 4, 4);
    std::memcpy(row + (b - 1) * 4, t, 4);
  }
}

// One OR over the alpha bytes is zero only if each of them is, so an empty row counts as
// transparent.
bool allTransparent(const uint8_t* row, uint32_t width) {
  uint8_t any = 0;
  for (uint32_t x = 0; x < width; ++x) any |= row[x * 4 + 3];
  return any == 0;
}

}  // namespace scenerist::imaging::codecs
