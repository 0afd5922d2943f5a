// Speed of the main window: start-up with a long list, refilling the list box, a big preview.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QRandomGenerator>
#include <memory>

#include "engine/WallpaperObj.h"
#include "shell/Image32.h"
#include "shell/MainFM.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

QString g_dir;

// A store holding an unnamed list of count items, installed as the default store.
std::unique_ptr<RegistryStore> StoreWithItems(int count, const QString& name) {
  auto store = std::make_unique<RegistryStore>(g_dir + u'/' + name);
  RegistryStore::SetDefault(store.get());
  TWallpaper engine;
  if (engine.Count() != count) {
    engine.ClearList();
    for (int i = 0; i < count; ++i)
      engine.Add(QStringLiteral("/pictures/holiday %1/IMG_%2.jpg").arg(i / 100).arg(i), wpsStretch,
                 0, 0);
  }
  engine.SaveAndClose();
  return store;
}

void BM_StartUpToShownWindow10000Items(benchmark::State& state) {
  auto store = StoreWithItems(10000, "startup.db");
  for (auto _ : state) {
    WallpaperObjInitialize();
    {
      TMainForm form;
      form.show();
      QCoreApplication::processEvents();
      benchmark::DoNotOptimize(form.ItemIndex());
      state.PauseTiming();
    }
    WallpaperObjFinalize();
    state.ResumeTiming();
  }
  RegistryStore::SetDefault(nullptr);
}
BENCHMARK(BM_StartUpToShownWindow10000Items)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FillListBox100000Items(benchmark::State& state) {
  auto store = StoreWithItems(100000, "fill.db");
  WallpaperObjInitialize();
  {
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    auto* view = form.findChild<QListView*>("ListBoxPics");
    for (auto _ : state) {
      form.FillListBox();
      view->repaint();  // the rows are laid out and drawn, not only counted
    }
  }
  WallpaperObjFinalize();
  RegistryStore::SetDefault(nullptr);
}
BENCHMARK(BM_FillListBox100000Items)->Unit(benchmark::kMillisecond);

void BM_Preview6000x4000Jpeg(benchmark::State& state) {
  const QString path = g_dir + "/photo.jpg";
  {
    // Photo-like content: smooth gradients with grain, so the JPEG is of a camera's size.
    QImage image(6000, 4000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int grain = static_cast<int>(random->bounded(24));
        row[x] = qRgb((x / 24 + grain) & 255, (y / 16 + grain) & 255, ((x + y) / 40) & 255);
      }
    }
    image.save(path, "JPEG", 90);
  }
  auto store = std::make_unique<RegistryStore>(g_dir + "/preview.db");
  RegistryStore::SetDefault(store.get());
  WallpaperObjInitialize();
  Wallpaper->ClearList();
  Wallpaper->Add(path, wpsStretch, 0, 0);
  {
    TMainForm form;
    form.resize(1024, 768);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
      form.ListBoxPicsClick();
      form.Image32->repaint();
    }
    state.counters["shown_width"] = form.Image32->ShownRect().width();
  }
  WallpaperObjFinalize();
  RegistryStore::SetDefault(nullptr);
}
BENCHMARK(BM_Preview6000x4000Jpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Never touch the real user's store or display.
  char home[] = "/tmp/scenerist-gui-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  g_dir = QString::fromLocal8Bit(home);
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  setenv("XDG_DATA_HOME", home, 1);
  setenv("XDG_RUNTIME_DIR", home, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(g_dir).removeRecursively();
  return 0;
}
