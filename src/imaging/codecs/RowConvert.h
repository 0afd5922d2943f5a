// Shared pieces of our own decoders: byte access with bounds checks and row-to-BGRA converters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace scenerist::imaging::codecs {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Raises "The file ends before the image data" unless `data` holds `count` bytes from `offset`.
void needBytes(std::span<const uint8_t> data, uint64_t offset, uint64_t count);

// Nearest 8-bit value of a 16-bit sample.
inline uint8_t scale16To8(uint32_t v) { return static_cast<uint8_t>((v * 255 + 32767) / 65535); }

// Up to 256 colours as BGRA; entries past `count` are opaque black.
struct Palette {
  uint8_t bgra[256][4];
  uint32_t count = 0;

  Palette();
  void set(uint32_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
};

// Packed indices (1, 2, 4 or 8 bits, first pixel in the high bits) through a palette.
// Returns the largest index seen, so callers can reject indices past a short palette.
uint8_t indexedToBgra(const uint8_t* src, uint32_t width, unsigned bits, const Palette& palette,
                      uint8_t* dst);

// Interleaved 8-bit samples.
void bgrToBgra(const uint8_t* src, uint32_t width, uint8_t* dst);
void rgbToBgra(const uint8_t* src, uint32_t width, uint8_t* dst);
// RGBA to BGRA in place.
void swapRedBlue(uint8_t* row, uint32_t width);
void bgraToBgra(const uint8_t* src, uint32_t width, bool keepAlpha, uint8_t* dst);
void greyToBgra(const uint8_t* src, uint32_t width, uint8_t* dst);
void greyAlphaToBgra(const uint8_t* src, uint32_t width, uint8_t* dst);

// Little-endian 16-bit pixels of 5 bits per colour, alpha in the top bit when `alpha`.
void rgb555ToBgra(const uint8_t* src, uint32_t width, bool alpha, uint8_t* dst);

// Separate 8-bit planes: 1 grey, 2 grey and alpha, 3 red green blue, 4 with alpha.
void planesToBgra(const uint8_t* const* planes, unsigned count, uint32_t width, uint8_t* dst);

// Big-endian 16-bit samples to their nearest 8-bit values.
void be16To8(const uint8_t* src, size_t count, uint8_t* dst);

// Reverses the pixel order of a BGRA row (images stored right to left).
void mirrorBgra(uint8_t* row, uint32_t width);

// True when every pixel's alpha is 0: files that set an alpha depth but leave it empty.
bool allTransparent(const uint8_t* row, uint32_t width);

}  // namespace scenerist::imaging::codecs
