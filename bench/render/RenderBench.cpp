// Speed of the resampler alone and of the whole rendering of one wallpaper file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "imaging/Render.h"
#include "imaging/Resample.h"

namespace scenerist::imaging {
namespace {

// Smooth gradients with some texture, like a photograph as far as the resampler can tell.
Bitmap photoLike(uint32_t w, uint32_t h) {
  Bitmap bm(w, h);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* p = bm.row(y);
    for (uint32_t x = 0; x < w; ++x, p += 4) {
      noise = noise * 1103515245u + 12345u;
      const uint32_t n = (noise >> 24) & 15;
      p[0] = uint8_t(x * 255 / w + n);
      p[1] = uint8_t(y * 255 / h + n);
      p[2] = uint8_t((x + y) * 127 / (w + h) + (x / 64 % 2) * 100);
      p[3] = 255;
    }
  }
  return bm;
}

// Args: source width, height, target width, height, filter.
void BM_Resample(benchmark::State& state) {
  const Bitmap src = photoLike(uint32_t(state.range(0)), uint32_t(state.range(1)));
  Bitmap dst(uint32_t(state.range(2)), uint32_t(state.range(3)));
  const auto filter = static_cast<ResampleFilter>(state.range(4));
  for (auto _ : state) {
    resample(src, dst, filter);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Resample)
    ->ArgNames({"iw", "ih", "ow", "oh", "filter"})
    ->Args({6000, 4000, 3840, 2160, 0})
    ->Args({6000, 4000, 3840, 2160, 1})
    ->Args({6000, 4000, 3840, 2160, 2})
    ->Args({6000, 4000, 3840, 2160, 3})
    ->Args({1920, 1080, 3840, 2160, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The whole apply short of telling the desktop, on the file named by SCENERIST_BENCH_IMAGE
// (bench/render/run.sh makes one) at 3840 x 2160. Args: filter, placement code (2 Fit to
// Screen, 6 Fill Screen).
void BM_RenderFile(benchmark::State& state) {
  const char* image = std::getenv("SCENERIST_BENCH_IMAGE");
  if (!image) {
    state.SkipWithError("set SCENERIST_BENCH_IMAGE to a JPEG file");
    return;
  }
  const char* dir = std::getenv("TMPDIR");
  const std::string out = std::string(dir ? dir : "/tmp") + "/render-bench.bmp";
  RenderOptions o;
  o.style = WallpaperStyle(state.range(1));
  o.screenWidth = 3840;
  o.screenHeight = 2160;
  o.filter = int(state.range(0));
  for (auto _ : state) renderWallpaperFile(image, o, out);
  std::remove(out.c_str());
}
BENCHMARK(BM_RenderFile)
    ->ArgNames({"filter", "style"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({3, 2})
    ->Args({0, 6})
    ->Args({2, 6})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace scenerist::imaging

BENCHMARK_MAIN();
