// Decoding typical metafiles: Inkscape's exports of a small drawing (shapes) and of text with
// an embedded image, read from memory so only the player and cairo are timed. The second
// set draws the same files onto a canvas scaled to 1920 pixels wide, as a wallpaper would be.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/ImageReader.h"

namespace scenerist::imaging {
namespace {

std::vector<uint8_t> load(const std::string& name) {
  std::ifstream in(std::string(SCENERIST_METAFILE_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A placeable WMF keeps its size in the header's bounds and units per inch; fewer units per
// inch draw the same picture larger.
std::vector<uint8_t> enlarged(std::vector<uint8_t> wmf, double factor) {
  const unsigned inch = wmf[14] | wmf[15] << 8;
  const unsigned scaled = static_cast<unsigned>(inch / factor);
  wmf[14] = static_cast<uint8_t>(scaled), wmf[15] = static_cast<uint8_t>(scaled >> 8);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(wmf[i] | wmf[i + 1] << 8);
  wmf[20] = static_cast<uint8_t>(sum), wmf[21] = static_cast<uint8_t>(sum >> 8);
  return wmf;
}

void decode(benchmark::State& state, const std::vector<uint8_t>& file, const char* extension) {
  const ImageSource source{{file.data(), file.size()}, {}};
  uint64_t pixels = 0;
  for (auto _ : state) {
    const Bitmap bitmap = decodeImage(source, extension);
    pixels = uint64_t{bitmap.width()} * bitmap.height();
    benchmark::DoNotOptimize(bitmap.data());
  }
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_ShapesWmf(benchmark::State& s) { decode(s, load("shapes.wmf"), "wmf"); }
void BM_ShapesEmf(benchmark::State& s) { decode(s, load("shapes.emf"), "emf"); }
void BM_TextImageWmf(benchmark::State& s) { decode(s, load("text_image.wmf"), "wmf"); }
void BM_TextImageEmf(benchmark::State& s) { decode(s, load("text_image.emf"), "emf"); }
void BM_ShapesWmf1920(benchmark::State& s) { decode(s, enlarged(load("shapes.wmf"), 9.6), "wmf"); }
void BM_TextImageWmf1920(benchmark::State& s) {
  decode(s, enlarged(load("text_image.wmf"), 8), "wmf");
}

BENCHMARK(BM_ShapesWmf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapesEmf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextImageWmf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextImageEmf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapesWmf1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextImageWmf1920)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scenerist::imaging

BENCHMARK_MAIN();
