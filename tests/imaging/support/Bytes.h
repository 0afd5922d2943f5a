// A file built byte by byte, little- or big-endian, for the variants of a format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imaging/Codec.h"

namespace scenerist::test {

// Collects bytes in a growing vector through chained calls, then hands them to a codec. The wider
// writers split their value down to u8, which keeps the low eight bits, so the host's byte order
// plays no part: le16(0x1234) appends 34 12, be16(0x1234) appends 12 34.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(unsigned x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& le16(unsigned x) { return u8(x & 255).u8(x >> 8 & 255); }
  Bytes& le32(uint32_t x) { return le16(x & 0xFFFF).le16(x >> 16); }
  Bytes& be16(unsigned x) { return u8(x >> 8 & 255).u8(x & 255); }
  Bytes& be32(uint32_t x) { return be16(x >> 16).be16(x & 0xFFFF); }
  Bytes& raw(std::initializer_list<unsigned> xs) {
    for (unsigned x : xs) u8(x);
    return *this;
  }
  Bytes& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  Bytes& append(const std::vector<uint8_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return *this;
  }
};

inline imaging::Bitmap decode(const imaging::Codec* codec, const Bytes& b) {
  // Uses default-constructed options, so a test sees the codec's plain behaviour.
  return codec->decode(imaging::ImageSource{b.v, {}}, imaging::DecodeOptions{});
}

}  // namespace scenerist::test
