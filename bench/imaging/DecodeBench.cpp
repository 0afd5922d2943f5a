// Decode speed of the JPEG and PNG readers beside libjpeg-turbo's djpeg and a plain libpng
// program on the same 6000 x 4000 photo-like files, and the peak memory of one decode.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngBaseline.h"
#include "imaging/ImageReader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using scenerist::imaging::Bitmap;
using scenerist::imaging::readImage;

// Runs a program; returns its exit status and, when asked, what it printed and the processor
// time it used.
int run(std::vector<std::string> args, std::string* output = nullptr,
        double* cpuSeconds = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, n);
    close(pipeFds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (cpuSeconds)
    *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test images, made once per machine in the temporary folder: a fractal, enlarged and
// given grain, so the JPEG is about the size of a camera's (5-10 MB).
struct Images {
  std::string jpeg, png;
};

const Images& testImages() {
  static const Images images = [] {
    const fs::path dir = fs::temp_directory_path() / "scenerist-bench-imaging";
    fs::create_directories(dir);
    Images made{(dir / "photo-6000x4000.jpg").string(), (dir / "photo-6000x4000.png").string()};
    if (!fs::exists(made.jpeg)) {
      const std::string tmp = made.jpeg + ".part.jpg";
      if (run({"convert", "-seed", "11", "-size", "1500x1000", "plasma:fractal", "-blur", "0x1",
               "-resize", "6000x4000!", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "90",
               tmp}) != 0) {
        std::fprintf(stderr, "cannot make the test JPEG (needs ImageMagick's convert)\n");
        std::exit(1);
      }
      fs::rename(tmp, made.jpeg);
    }
    if (!fs::exists(made.png)) {
      const std::string tmp = made.png + ".part.png";
      if (run({"convert", made.jpeg, "PNG24:" + tmp}) != 0) std::exit(1);
      fs::rename(tmp, made.png);
    }
    return made;
  }();
  return images;
}

void BM_JpegReadImage(benchmark::State& state) {
  const std::string path = testImages().jpeg;
  for (auto _ : state) {
    Bitmap bitmap = readImage(path);
    benchmark::DoNotOptimize(bitmap.data());
  }
}

// The whole djpeg process writing PPM to /dev/null, as the machine notes measure it; its
// processor time (user and system) is reported beside, for a busy machine.
void BM_JpegDjpegProcess(benchmark::State& state) {
  const std::string path = testImages().jpeg;
  double cpu = 0, total = 0;
  for (auto _ : state) {
    if (run({"djpeg", "-outfile", "/dev/null", path}, nullptr, &cpu) != 0)
      state.SkipWithError("djpeg failed");
    total += cpu;
  }
  state.counters["child_cpu_ms"] = total * 1000 / static_cast<double>(state.iterations());
}

void BM_PngReadImage(benchmark::State& state) {
  const std::string path = testImages().png;
  for (auto _ : state) {
    Bitmap bitmap = readImage(path);
    benchmark::DoNotOptimize(bitmap.data());
  }
}

// libpng alone, rows into one reused buffer: the least a decode can cost.
void BM_PngLibpngRows(benchmark::State& state) {
  const std::string path = testImages().png;
  for (auto _ : state) benchmark::DoNotOptimize(pngBaselineDecode(path.c_str(), 0));
}

// libpng alone, the whole image into fresh memory (png_read_image): the fresh pages cost the
// same kernel zeroing as our bitmap.
void BM_PngLibpngImage(benchmark::State& state) {
  const std::string path = testImages().png;
  for (auto _ : state) benchmark::DoNotOptimize(pngBaselineDecode(path.c_str(), 1));
}

// Peak memory of one decode in a fresh process: the bitmap and what the decoder adds.
void BM_PeakMemory(benchmark::State& state, bool png) {
  const std::string path = png ? testImages().png : testImages().jpeg;
  double bitmapMiB = 0, extraMiB = 0;
  for (auto _ : state) {
    std::string out;
    if (run({"/proc/self/exe", "--decode-peak", path}, &out) != 0 ||
        std::sscanf(out.c_str(), "%lf %lf", &bitmapMiB, &extraMiB) != 2)
      state.SkipWithError("the decoding process failed");
  }
  state.counters["bitmap_MiB"] = bitmapMiB;
  state.counters["beyond_bitmap_MiB"] = extraMiB;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}

BENCHMARK(BM_JpegReadImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegDjpegProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngReadImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLibpngRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLibpngImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PeakMemory, jpeg, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, png, true)->Iterations(1)->Unit(benchmark::kMillisecond);

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// Child side of BM_PeakMemory: "bitmap MiB, peak resident memory beyond the bitmap MiB".
int decodePeak(const char* path) {
  const long before = statusKiB("VmRSS:");
  const Bitmap bitmap = readImage(path);
  const long peak = statusKiB("VmHWM:");
  const double bitmapMiB = bitmap.stride() * bitmap.height() / 1048576.0;
  std::printf("%.1f %.1f\n", bitmapMiB, (peak - before) / 1024.0 - bitmapMiB);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode-peak") return decodePeak(argv[2]);
  benchmark::Initialize(&argc, argv);
  testImages();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
