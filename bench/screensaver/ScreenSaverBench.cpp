// isScreenSaverRunning as a cycle tick sees it: with Xvfb and a session bus, and with neither.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Child.h"
#include "system/Registry.h"
#include "system/ScreenSaver.h"

namespace {

namespace fs = std::filesystem;
using scenerist::test::Child;

// A private HOME, so the benchmark never reads the real user's store, display or bus.
std::string isolatedHome() {
  std::string tmpl = (fs::temp_directory_path() / "scenerist-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  for (const char* sub : {"/.config", "/.local/share", "/runtime"})
    fs::create_directories(tmpl + sub);
  setenv("HOME", tmpl.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmpl + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (tmpl + "/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (tmpl + "/runtime").c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return tmpl;
}

// Opened once the private HOME is in place.
scenerist::RegistryStore& store() {
  static scenerist::RegistryStore s(scenerist::RegistryStore::defaultPath());
  return s;
}

void configure(const char* program) {
  scenerist::RegistryKey reg(store());
  reg.openKey("Control Panel\\Desktop", true);
  reg.writeString("SCRNSAVE.EXE", program);
}

void BM_Neither(benchmark::State& state) {
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  for (auto _ : state) benchmark::DoNotOptimize(scenerist::isScreenSaverRunning(store()));
}

// A configured program that is not running: every tick reads the whole process list.
void BM_NeitherWithConfiguredProgram(benchmark::State& state) {
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  configure("C:\\WINDOWS\\SYSTEM32\\logon.scr");
  for (auto _ : state) benchmark::DoNotOptimize(scenerist::isScreenSaverRunning(store()));
  configure("");
}

void BM_DisplayAndBus(benchmark::State& state) {
  static scenerist::test::XServer x;
  static scenerist::test::SessionBus bus;
  if (x.displayConnection().empty() || bus.address().empty()) {
    state.SkipWithError("Xvfb or dbus-daemon could not be started");
    return;
  }
  setenv("DISPLAY", x.displayConnection().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  std::unique_ptr<Child> service;
#ifdef FAKE_SCREENSAVER
  // An inactive saver owns the freedesktop name: both the X server and both bus names are
  // asked at every tick, the slowest case short of a hung service.
  service = std::make_unique<Child>(std::vector<std::string>{
      FAKE_SCREENSAVER, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "false"});
  service->readLine(std::chrono::seconds(20));
#endif
  for (auto _ : state) benchmark::DoNotOptimize(scenerist::isScreenSaverRunning(store()));
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

BENCHMARK(BM_Neither)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeitherWithConfiguredProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayAndBus)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string home = isolatedHome();
  configure("");  // a store as the program has it, with nothing configured
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
