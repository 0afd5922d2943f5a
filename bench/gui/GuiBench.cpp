// Speed of the main window: start-up with a long list, refilling the list box, a big preview.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QRandomGenerator>
#include <memory>

#include "BenchMain.h"
#include "engine/WallpaperObj.h"
#include "shell/Image32.h"
#include "shell/MainFM.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

// A store holding an unnamed list of count items, installed as the default store.
std::unique_ptr<RegistryStore> StoreWithItems(int count, const QString& name) {
  auto store = std::make_unique<RegistryStore>(BenchDir() + u'/' + name);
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
  const QString path = BenchDir() + "/photo.jpg";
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
  auto store = std::make_unique<RegistryStore>(BenchDir() + "/preview.db");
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
