// Decode speed of the WebP, AVIF, HEIF and JPEG XL readers beside each format's own tool
// (dwebp, avifdec, heif-convert, djxl) on the same 6000 x 4000 photo-like picture, side by side
// in one run. The tools' processor time (user and system, the child's) is reported beside the
// wall time, for a busy machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imaging/ImageReader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using scenerist::imaging::Bitmap;
using scenerist::imaging::readImage;

// Runs a program with its output thrown away; its exit status and processor time.
int run(std::vector<std::string> args, double* cpuSeconds = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (cpuSeconds)
    *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const fs::path& folder() {
  static const fs::path dir = fs::temp_directory_path() / "scenerist-bench-modern";
  return dir;
}

// The test files, made once per machine and each only when a benchmark asks for it: the
// fractal with grain of the JPEG benchmark as an RGB PNG, then each format's encoder at its
// everyday photo setting.
std::string make(const std::string& path, std::vector<std::string> command) {
  if (fs::exists(path)) return path;
  fs::create_directories(folder());
  const std::string tmp = path + ".part" + fs::path(path).extension().string();
  command.back() += tmp;  // the output is the last argument, after its prefix there
  if (run(command) != 0) {
    std::fprintf(stderr, "cannot make %s (needs %s)\n", path.c_str(), command[0].c_str());
    std::exit(1);
  }
  fs::rename(tmp, path);
  return path;
}

std::string photoPng() {
  return make(
      (folder() / "photo-6000x4000.png").string(),
      {"convert", "-seed", "11", "-size", "1500x1000", "plasma:fractal", "-blur", "0x1", "-resize",
       "6000x4000!", "-attenuate", "0.4", "+noise", "Gaussian", "-depth", "8", "PNG24:"});
}

std::string testFile(const std::string& ext) {
  const std::string path = (folder() / ("photo-6000x4000." + ext)).string();
  if (fs::exists(path)) return path;
  const std::string png = photoPng();
  const std::map<std::string, std::vector<std::string>> encoders = {
      {"webp", {"cwebp", "-quiet", "-q", "90", png, "-o", ""}},
      {"avif", {"avifenc", "-j", "all", "-s", "8", "--min", "20", "--max", "30", png, ""}},
      {"heic", {"heif-enc", "-q", "90", png, "-o", ""}},
      {"jxl", {"cjxl", "-d", "1", "-e", "3", png, ""}}};
  return make(path, encoders.at(ext));
}

void BM_ReadImage(benchmark::State& state, const char* ext) {
  const std::string path = testFile(ext);
  for (auto _ : state) {
    Bitmap bitmap = readImage(path);
    benchmark::DoNotOptimize(bitmap.data());
  }
}

// The tool decoding the same file: without writing it where the tool can (dwebp without -o,
// avifdec --info, djxl without an output), heif-convert writing its planes as Y4M to /dev/shm
// (no RGB conversion, which the reader does).
void BM_Tool(benchmark::State& state, const char* ext) {
  const std::string path = testFile(ext);
  const std::string y4m = "/dev/shm/scenerist-bench-modern.y4m";
  const std::map<std::string, std::vector<std::string>> commands = {
      {"webp", {"dwebp", "-mt", path}},
      {"avif", {"avifdec", "-j", "all", "--info", path}},
      {"heic", {"heif-convert", path, y4m}},
      {"jxl", {"djxl", path}}};
  double cpu = 0, total = 0;
  for (auto _ : state) {
    if (run(commands.at(ext), &cpu) != 0) state.SkipWithError("the tool failed");
    total += cpu;
  }
  fs::remove(y4m);
  state.counters["child_cpu_ms"] = total * 1000 / static_cast<double>(state.iterations());
}

#define SIDE_BY_SIDE(ext)                                                                   \
  BENCHMARK_CAPTURE(BM_ReadImage, ext, #ext)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(BM_Tool, ext, #ext)->Unit(benchmark::kMillisecond)->UseRealTime();

SIDE_BY_SIDE(webp)
SIDE_BY_SIDE(avif)
SIDE_BY_SIDE(heic)
SIDE_BY_SIDE(jxl)

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
