// Decode throughput of our own decoders on 4000 x 3000 images built in memory: each plain,
// uncompressed variant must reach 100 million pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/Codec.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging {
namespace {

// The builders lean on these values: both fit 16-bit header fields, and kW divides by 8 so that
// runs of 8 end exactly at a row's end.
constexpr uint32_t kW = 4000, kH = 3000;

// Each appender returns the object itself, so a chain of calls reads as the header's fields in
// file order.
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
  Bytes& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  // `count` bytes of a photo-like ramp with some noise.
  Bytes& samples(size_t count) {
    // The fixed seed makes every call give the same bytes. The ramp rises by one each 7 bytes, the
    // top four bits of seed add 0 to 15, and the cast wraps the sum at 256.
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
      seed = seed * 1103515245 + 12345;
      v.push_back(static_cast<uint8_t>((i / 7) + (seed >> 28)));
    }
    return *this;
  }
};

std::vector<uint8_t> bmpCodec(unsigned bits) {
  // An 8-bit file carries 256 palette entries of 4 bytes. Pixels then start at 54 + 1024 = 1078,
  // after the 14-byte and 40-byte headers.
  const uint32_t palette = bits == 8 ? 1024 : 0;
  // BMP rows are padded to a multiple of 4 bytes; at this width 24 bits give 12000, which needs no
  // padding.
  const uint32_t stride = (kW * bits / 8 + 3) & ~3u;
  Bytes b;
  b.u8('B').u8('M').le32(0).le32(0).le32(54 + palette);
  b.le32(40).le32(kW).le32(kH).le16(1).le16(bits).le32(0).le32(0).le32(0).le32(0).le32(0).le32(0);
  b.samples(palette).samples(size_t{stride} * kH);
  return b.v;
}

std::vector<uint8_t> tgaCodec() {
  Bytes b;
  b.u8(0).u8(0).u8(2).zeros(5).le16(0).le16(0).le16(kW).le16(kH).u8(24).u8(0);
  b.samples(size_t{kW} * kH * 3);
  return b.v;
}

std::vector<uint8_t> ppm() {
  // The size is spelled out here, so it must be changed together with kW and kH.
  const std::string head = "P6\n4000 3000\n255\n";
  Bytes b;
  b.v.assign(head.begin(), head.end());
  b.samples(size_t{kW} * kH * 3);
  return b.v;
}

std::vector<uint8_t> sgiCodec() {
  Bytes b;
  b.be16(474).u8(0).u8(1).be16(3).be16(kW).be16(kH).be16(3).be32(0).be32(255);
  // The fields above take 20 bytes, so 492 zeros fill the fixed 512-byte header before the three
  // planes.
  b.zeros(512 - b.v.size()).samples(size_t{kW} * kH * 3);
  return b.v;
}

std::vector<uint8_t> psdCodec() {
  Bytes b;
  b.u8('8').u8('B').u8('P').u8('S').be16(1).zeros(6).be16(3).be32(kH).be32(kW).be16(8).be16(3);
  // Three zero lengths leave the colour mode, resources and layer sections empty; the 16-bit zero
  // then selects raw planes.
  b.be32(0).be32(0).be32(0).be16(0).samples(size_t{kW} * kH * 3);
  return b.v;
}

std::vector<uint8_t> pcxCodec(bool rle) {
  Bytes b;
  // PCX stores the last column and row, not the size, hence the minus one. The two header lines
  // add up to 128 bytes.
  b.u8(0x0A).u8(5).u8(rle ? 1 : 0).u8(8).le16(0).le16(0).le16(kW - 1).le16(kH - 1);
  b.le16(72).le16(72).zeros(48).u8(0).u8(3).le16(kW).le16(1).zeros(58);
  if (!rle) {
    b.samples(size_t{kW} * kH * 3);
  } else {
    // Runs of 8 equal bytes, as flat areas of a photo give.
    Bytes raw;
    // One value per run: 4,500,000 values expand to the 36,000,000 bytes of the whole picture.
    raw.samples(size_t{kW} * kH * 3 / 8);
    // 0xC8 is the run marker 0xC0 plus a count of 8. A 4000-byte plane line takes 500 runs, so
    // none crosses into the next line.
    for (uint8_t value : raw.v) b.u8(0xC8).u8(value);
  }
  return b.v;
}

std::vector<uint8_t> celCodec() {
  Bytes b;
  b.le16(0x9119).le16(kW).le16(kH).le16(0).le16(0).u8(8).u8(0).le32(kW * kH).zeros(16);
  for (unsigned i = 0; i < 768; ++i) b.u8(i % 64);  // 6-bit levels
  b.samples(size_t{kW} * kH);
  return b.v;
}

// Dr. Halo rows are always run-length coded: runs of 8 equal indices.
std::vector<uint8_t> cutCodec() {
  Bytes b;
  b.le16(kW).le16(kH).le16(0);
  Bytes raw;
  raw.samples(size_t{kW} / 8);
  for (uint32_t y = 0; y < kH; ++y) {
    // The row's coded length comes first: 500 runs of two bytes plus the closing zero make 1001.
    b.le16(kW / 8 * 2 + 1);
    // 0x88 is the repeat bit 0x80 plus a count of 8; the same 500 values serve every row.
    for (uint8_t value : raw.v) b.u8(0x88).u8(value);
    b.u8(0);
  }
  return b.v;
}

void run(benchmark::State& state, const Codec* codec, const std::vector<uint8_t>& file) {
  const ImageSource source{file, {}};
  for (auto _ : state) {
    Bitmap bitmap = codec->decode(source, DecodeOptions{});
    benchmark::DoNotOptimize(bitmap.data());
  }
  // Counting pixels as items makes the reported items per second directly comparable with the 100
  // million target, which allows 120 ms for one image.
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

// The codecs:: prefix matters: the plain name is the file builder above, the qualified one returns
// the decoder under test.
void BM_Bmp24(benchmark::State& s) { run(s, codecs::bmpCodec(), bmpCodec(24)); }
void BM_Bmp32(benchmark::State& s) { run(s, codecs::bmpCodec(), bmpCodec(32)); }
void BM_Bmp8(benchmark::State& s) { run(s, codecs::bmpCodec(), bmpCodec(8)); }
void BM_TgaType2(benchmark::State& s) { run(s, codecs::tgaCodec(), tgaCodec()); }
void BM_PpmBinary(benchmark::State& s) { run(s, codecs::pnmCodec(), ppm()); }
void BM_SgiVerbatim(benchmark::State& s) { run(s, codecs::sgiCodec(), sgiCodec()); }
void BM_PsdRaw(benchmark::State& s) { run(s, codecs::psdCodec(), psdCodec()); }
void BM_Pcx24Raw(benchmark::State& s) { run(s, codecs::pcxCodec(), pcxCodec(false)); }
void BM_Pcx24Rle(benchmark::State& s) { run(s, codecs::pcxCodec(), pcxCodec(true)); }
void BM_Cel8Raw(benchmark::State& s) { run(s, codecs::celCodec(), celCodec()); }
void BM_CutRle(benchmark::State& s) { run(s, codecs::cutCodec(), cutCodec()); }

BENCHMARK(BM_Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaType2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PpmBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SgiVerbatim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsdRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcx24Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcx24Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cel8Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutRle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scenerist::imaging

BENCHMARK_MAIN();
