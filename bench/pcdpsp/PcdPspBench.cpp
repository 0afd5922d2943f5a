// Decode throughput of the Photo CD reader (its fixed 768 x 512 base image and the reduced
// Base/16) and of the Paint Shop Pro reader on a 4000 x 3000 composite in each channel coding,
// all built in memory so file reading is not timed.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/Codec.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging {
namespace {

// `count` bytes of a photo-like ramp with some noise.
std::vector<uint8_t> samples(size_t count, uint32_t seed) {
  std::vector<uint8_t> v(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245 + 12345;
    v[i] = static_cast<uint8_t>((i / 7) + (seed >> 28));
  }
  return v;
}

std::vector<uint8_t> photoCd() {
  std::vector<uint8_t> pack = samples(96 * 2048 + 768 * 512 * 3 / 2, 1);
  std::memcpy(&pack[2048], "PCD_IPI", 7);
  pack[0xE02] = 0;
  return pack;
}

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(unsigned x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& le16(unsigned x) { return u8(x & 255).u8(x >> 8 & 255); }
  Bytes& le32(uint32_t x) { return le16(x & 0xFFFF).le16(x >> 16); }
  Bytes& raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
};

// A later-version block: marker, id, length, then a chunk with its own length and the rest.
std::vector<uint8_t> Block(unsigned id, const std::vector<uint8_t>& chunk,
                           const std::vector<uint8_t>& rest) {
  Bytes b;
  b.u8('~').u8('B').u8('K').u8(0).le16(id).le32(
      static_cast<uint32_t>(4 + chunk.size() + rest.size()));
  b.le32(static_cast<uint32_t>(4 + chunk.size())).raw(chunk).raw(rest);
  return b.v;
}

std::vector<uint8_t> rle(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < in.size();) {
    size_t run = 1;
    while (i + run < in.size() && run < 127 && in[i + run] == in[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(128 + run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    const size_t n = std::min<size_t>(128, in.size() - i);
    size_t lit = 0;
    while (lit < n && !(i + lit + 2 < in.size() && in[i + lit] == in[i + lit + 1] &&
                        in[i + lit] == in[i + lit + 2]))
      ++lit;
    out.push_back(static_cast<uint8_t>(lit));
    out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i),
               in.begin() + static_cast<ptrdiff_t>(i + lit));
    i += lit;
  }
  return out;
}

constexpr uint32_t kW = 4000, kH = 3000;

// A version 6 file whose composite image has three colour channels in the given coding;
// flat runs of 8 bytes stand for the flat areas of a photo in the coded variants.
std::vector<uint8_t> paintShopPro(unsigned compression) {
  Bytes channels;
  for (unsigned c = 1; c <= 3; ++c) {
    std::vector<uint8_t> plane = samples(size_t{kW} * kH, c);
    if (compression != 0)
      for (size_t i = 0; i < plane.size(); ++i) plane[i] = plane[i & ~size_t{7}];
    std::vector<uint8_t> coded = plane;
    if (compression == 1) coded = rle(plane);
    if (compression == 2) {
      uLongf size = compressBound(plane.size());
      coded.resize(size);
      compress2(coded.data(), &size, plane.data(), plane.size(), 6);
      coded.resize(size);
    }
    Bytes info;
    info.le32(static_cast<uint32_t>(coded.size())).le32(static_cast<uint32_t>(plane.size()));
    info.le16(8).le16(c);
    channels.raw(Block(5, info.v, coded));
  }
  Bytes attributes;
  attributes.le32(kW).le32(kH);
  for (int i = 0; i < 8; ++i) attributes.u8(0);  // resolution
  attributes.u8(1).le16(compression).le16(24).le16(1).le32(1u << 24).u8(0).le32(0).le32(0);
  attributes.le16(1).le32(1);
  Bytes compositeAttributes, count, info;
  compositeAttributes.le32(kW).le32(kH).le16(24).le16(compression).le16(1).le32(1u << 24).le16(0);
  count.le32(1);
  info.le16(1).le16(3);
  std::vector<uint8_t> bank = Block(17, compositeAttributes.v, {});
  const std::vector<uint8_t> image = Block(9, info.v, channels.v);
  bank.insert(bank.end(), image.begin(), image.end());
  const std::string signature("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32);
  Bytes file;
  file.v.assign(signature.begin(), signature.end());
  file.le16(6).le16(0).raw(Block(0, attributes.v, {})).raw(Block(16, count.v, bank));
  return file.v;
}

void run(benchmark::State& state, const Codec* codec, const std::vector<uint8_t>& file,
         DecodeOptions options = {}) {
  const ImageSource source{file, {}};
  int64_t pixels = 0;
  for (auto _ : state) {
    Bitmap bitmap = codec->decode(source, options);
    pixels = int64_t{bitmap.width()} * bitmap.height();
    benchmark::DoNotOptimize(bitmap.data());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_PcdBase(benchmark::State& s) { run(s, codecs::pcdCodec(), photoCd()); }
void BM_PcdBase16(benchmark::State& s) { run(s, codecs::pcdCodec(), photoCd(), {100, 100}); }
void BM_PspRgb24None(benchmark::State& s) { run(s, codecs::pspCodec(), paintShopPro(0)); }
void BM_PspRgb24Rle(benchmark::State& s) { run(s, codecs::pspCodec(), paintShopPro(1)); }
void BM_PspRgb24Lz77(benchmark::State& s) { run(s, codecs::pspCodec(), paintShopPro(2)); }

BENCHMARK(BM_PcdBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcdBase16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PspRgb24None)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PspRgb24Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PspRgb24Lz77)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scenerist::imaging

BENCHMARK_MAIN();
