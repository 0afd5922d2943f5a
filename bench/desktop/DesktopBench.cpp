// Time that telling the desktop adds to an apply, per backend runnable here (X11 root, GSettings).
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <QString>
#include <filesystem>
#include <memory>

#include "Servers.h"
#include "desktop/BackendRegistry.h"
#include "desktop/Backends_p.h"
#include "desktop/Placement.h"
#include "imaging/BmpWriter.h"

namespace {

using namespace scenerist;
using namespace scenerist::desktop;

// main fills both globals before the benchmarks run. The pictures are written below gDir, and the
// read-back benchmarks hand the same folder to replacedBy.
std::string gDir;
std::string gDisplay;

// Fills a bitmap with a gradient and writes it below gDir. The name depends on the size alone, so
// the benchmarks that ask for 1920 by 1080 share one path.
QString writeImage(uint32_t w, uint32_t h) {
  imaging::Bitmap b(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = b.row(y) + x * 4;
      // The casts keep the low eight bits, so the gradient starts again after 256 pixels: x = 300
      // and y = 10 give 44, 10 and 54.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
      p[3] = 255;
    }
  const std::string path =
      gDir + "/Scenerist Wallpaper " + std::to_string(w) + "x" + std::to_string(h) + ".bmp";
  imaging::writeBmp32(b, path);
  return QString::fromStdString(path);
}

// Composing alone: what codes 3 and 5 add before the file is written.
void BM_ComposeScreen(benchmark::State& state) {
  imaging::Bitmap image(640, 480);
  image.fillShape(1, 2, 3, 255);
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  // A new screen bitmap is made and freed in each pass, so its allocation is part of the time.
  // DoNotOptimize keeps the compiler from dropping the unused result.
  for (auto _ : state) {
    imaging::Bitmap screen =
        composeScreen(image, WallpaperStyle::PositionTile, 100, 50, 0x00336699, w, h);
    benchmark::DoNotOptimize(screen.data());
  }
}
// Width comes first, then height. The second size has four times the pixels of the first.
BENCHMARK(BM_ComposeScreen)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The root pixmap: read the rendered file, compose at the screen's size, upload, set properties.
void BM_X11Root(benchmark::State& state) {
  QProcessEnvironment env;
  // The display goes to the backend through this environment; main does not set DISPLAY for the
  // process.
  env.insert("DISPLAY", QString::fromStdString(gDisplay));
  auto backend = makeBackend(BackendKind::X11Root, env);
  const QString file = writeImage(1920, 1080);
  const auto style = static_cast<WallpaperStyle>(state.range(0));
  for (auto _ : state)
    if (!backend->showWallpaper({file, style, 10, 10, 0, 1920, 1080, {}}))
      state.SkipWithError("no X server");
}
// The arguments are the numbers cast to WallpaperStyle. Wall-clock time is reported because the X
// server works in another process, whose processor time would not be counted here.
BENCHMARK(BM_X11Root)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// GNOME's keys through dconf: a fresh hard link and five writes (code 1), or a composed and
// written screen picture (code 5).
void BM_GSettingsGnome(benchmark::State& state) {
  auto backend = makeBackend(BackendKind::Gnome, {});
  const QString file = writeImage(1920, 1080);
  const auto style = static_cast<WallpaperStyle>(state.range(0));
  for (auto _ : state)
    if (!backend->showWallpaper({file, style, 10, 10, 0, 1920, 1080, {}}))
      state.SkipWithError("no GNOME schema");
}
BENCHMARK(BM_GSettingsGnome)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read-back after a change: what it adds to every change the desktop took, and what a
// status question asks whether another program replaced our picture.
void BM_ReadBackX11Root(benchmark::State& state) {
  QProcessEnvironment env;
  env.insert("DISPLAY", QString::fromStdString(gDisplay));
  auto backend = makeBackend(BackendKind::X11Root, env);
  const QString file = writeImage(1920, 1080);
  // The change is made once, outside the timing, so that the read-back has something to compare
  // with. An error set before the loop leaves it no passes to run.
  if (!backend->showWallpaper({file, WallpaperStyle::Fit, 0, 0, 0, 1920, 1080, {}}))
    state.SkipWithError("no X server");
  for (auto _ : state) {
    // Argument 0 times checkLastChange and 1 times replacedBy. With both, an empty string means
    // that the picture is still ours.
    const QString failure = state.range(0) == 0 ? backend->checkLastChange()
                                                : backend->replacedBy(QString::fromStdString(gDir));
    if (!failure.isEmpty()) state.SkipWithError("the root does not show ours");
  }
}
BENCHMARK(BM_ReadBackX11Root)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadBackGnome(benchmark::State& state) {
  auto backend = makeBackend(BackendKind::Gnome, {});
  const QString file = writeImage(1920, 1080);
  if (!backend->showWallpaper({file, WallpaperStyle::Fit, 0, 0, 0x00336699, 1920, 1080, {}}))
    state.SkipWithError("no GNOME schema");
  for (auto _ : state) {
    const QString failure = state.range(0) == 0 ? backend->checkLastChange()
                                                : backend->replacedBy(QString::fromStdString(gDir));
    if (!failure.isEmpty()) state.SkipWithError("dconf does not hold ours");
  }
}
BENCHMARK(BM_ReadBackGnome)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// xfconf over the bus: one GetAllProperties of the backdrop, 2 monitors of 4 workspaces.
void BM_ReadBackXfce(benchmark::State& state) {
  auto backend = makeBackend(BackendKind::Xfce, {});
  const QString file = writeImage(1920, 1080);
  // Creates eight properties before the first change, such as
  // /backdrop/screen0/monitor1/workspace3/last-image. The -n option lets xfconf-query create a
  // missing property, which also needs the type. The environment is read from the process at this
  // point, so it carries the private bus address that main set.
  for (int monitor = 0; monitor < 2; ++monitor)
    for (int workspace = 0; workspace < 4; ++workspace)
      runHelper("xfconf-query",
                {"-c", "xfce4-desktop", "-n", "-t", "string", "-s", "/old.png", "-p",
                 QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/last-image")
                     .arg(monitor)
                     .arg(workspace)},
                QProcessEnvironment::systemEnvironment());
  // showWallpaper is tried only when the backend says it is available.
  if (!backend->available() ||
      !backend->showWallpaper({file, WallpaperStyle::Fit, 0, 0, 0, 1920, 1080, {}}))
    state.SkipWithError("no xfconf");
  for (auto _ : state) {
    const QString failure = state.range(0) == 0 ? backend->checkLastChange()
                                                : backend->replacedBy(QString::fromStdString(gDir));
    if (!failure.isEmpty()) state.SkipWithError("xfconf does not hold ours");
  }
}
BENCHMARK(BM_ReadBackXfce)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Order matters here: folders and variables first, then the X server and the bus, then the
// benchmarks. The servers end before the folder is deleted.
int main(int argc, char** argv) {
  // Never the real user's desktop or settings.
  char tmpl[] = "/tmp/scenerist-bench-XXXXXX";
  gDir = mkdtemp(tmpl);
  // Each variable gets a folder named after itself, such as HOME below gDir, and the final 1
  // replaces a value inherited from the shell.
  for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    std::filesystem::create_directories(gDir + "/" + var);
    setenv(var, (gDir + "/" + var).c_str(), 1);
  }
  std::filesystem::create_directories(gDir + "/run");
  // The XDG rules ask for a runtime folder that only its owner can enter.
  std::filesystem::permissions(gDir + "/run", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (gDir + "/run").c_str(), 1);
  // An inherited value such as memory would keep the GNOME benchmarks from writing through dconf.
  unsetenv("GSETTINGS_BACKEND");
  auto xvfb = std::make_unique<desktop::test::Xvfb>(desktop::test::startXvfb(1920, 1080));
  gDisplay = xvfb->display;
  auto bus = std::make_unique<desktop::test::SessionBus>(desktop::test::startSessionBus());
  // This must be set before the first use of the session bus, because GIO shares one connection
  // per process and reads the address when it connects.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // GIO ends the process by default when its shared session connection closes, so stopping the bus
  // below would kill the program before the clean-up. The unref gives back only the reference
  // taken here.
  if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(c, FALSE);
    g_object_unref(c);
  }
  bus.reset();
  xvfb.reset();
  std::filesystem::remove_all(gDir);
  return 0;
}
