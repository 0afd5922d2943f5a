// Speed of the main window: start-up with a long list, refilling the list box, a big preview.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QRandomGenerator>
#include <memory>

#include "BenchMain.h"
#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/MainWindow.h"
#include "session/Settings.h"
#include "session/WallpaperSession.h"
#include "gui/MessageBoxes.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

// A store holding an unnamed list of count items.
std::unique_ptr<RegistryStore> storeWithItems(int count, const QString& name) {
  // The benchmark library may call a benchmark function several times with growing pass counts.
  // The store file outlives those calls, so a list that already has the right length is used
  // again. Only the count is compared, not the items.
  auto store = std::make_unique<RegistryStore>(benchDir() + u'/' + name);
  WallpaperEngine engine(*store);
  if (engine.count() != count) {
    engine.clearList();
    // For i = 1234 the path is /pictures/holiday 12/IMG_1234.jpg.
    for (int i = 0; i < count; ++i)
      engine.add(QStringLiteral("/pictures/holiday %1/IMG_%2.jpg").arg(i / 100).arg(i),
                 WallpaperStyle::Fit, 0, 0);
  }
  engine.saveAndClose();
  return store;
}

void BM_StartUpToShownWindow10000Items(benchmark::State& state) {
  auto store = storeWithItems(10000, "startup.db");
  NoDesktopSession desktop;
  for (auto _ : state) {
    // Settings, engine, session and window are all made anew in each pass, so the time includes
    // loading the stored list.
    Settings settings;
    auto engine = std::make_unique<WallpaperEngine>(*store);
    {
      WallpaperSession session(*engine, settings, *store, desktop);
      MessagePresenter presenter;
      MainWindow form(session, presenter);
      form.show();
      // Handles the events that show() queued, so that the window's first display falls inside the
      // time.
      QCoreApplication::processEvents();
      benchmark::DoNotOptimize(form.focusedRow());
      // Paused before the brace, so that the destructors of window, presenter and session are not
      // timed. They run before the engine they refer to is closed.
      state.PauseTiming();
    }
    engine->saveAndClose();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToShownWindow10000Items)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FillListBox100000Items(benchmark::State& state) {
  auto store = storeWithItems(100000, "fill.db");
  Settings settings;
  NoDesktopSession desktop;
  WallpaperEngine engine(*store);
  {
    WallpaperSession session(engine, settings, *store, desktop);
    MessagePresenter presenter;
    MainWindow form(session, presenter);
    form.show();
    // The first display is finished here, before the loop, so that it is not counted as refilling.
    QCoreApplication::processEvents();
    auto* view = form.findChild<QListView*>("wallpaperList");
    for (auto _ : state) {
      form.fillList();
      view->repaint();  // the rows are laid out and drawn, not only counted
    }
  }
  // The inner scope has ended by now, so no window or session still refers to the engine when it
  // closes.
  engine.saveAndClose();
}
BENCHMARK(BM_FillListBox100000Items)->Unit(benchmark::kMillisecond);

void BM_Preview6000x4000Jpeg(benchmark::State& state) {
  const QString path = benchDir() + "/photo.jpg";
  {
    // Photo-like content: smooth gradients with grain, so the JPEG is of a camera's size.
    QImage image(6000, 4000, QImage::Format_RGB32);
    // The global generator is seeded differently in each process, so the grain, and with it the
    // exact file size, varies between runs.
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
      // A row can be written as QRgb values because Format_RGB32 stores 32 bits per pixel.
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int grain = static_cast<int>(random->bounded(24));
        // x = 4800, y = 1600 and grain 10 give red 210, green 110 and blue 160. The mask wraps red
        // near the right edge: x = 5990 gives 249 + 10 = 259, which becomes 3. Blue reaches 249 at
        // most and does not wrap.
        row[x] = qRgb((x / 24 + grain) & 255, (y / 16 + grain) & 255, ((x + y) / 40) & 255);
      }
    }
    image.save(path, "JPEG", 90);
  }
  auto store = std::make_unique<RegistryStore>(benchDir() + "/preview.db");
  Settings settings;
  NoDesktopSession desktop;
  WallpaperEngine engine(*store);
  // An earlier call may have left its item in the same store file; clearing first leaves the photo
  // as the single item.
  engine.clearList();
  engine.add(path, WallpaperStyle::Fit, 0, 0);
  {
    WallpaperSession session(engine, settings, *store, desktop);
    MessagePresenter presenter;
    MainWindow form(session, presenter);
    form.resize(1024, 768);
    form.show();
    QCoreApplication::processEvents();
    // Found by object name, so the name given to the widget in the window must stay the same as
    // here.
    auto* preview = form.findChild<ImagePreview*>(QStringLiteral("preview"));
    for (auto _ : state) {
      form.previewFocusedItem();
      preview->repaint();
    }
    // Read while the window still exists, because the preview is destroyed with it at the end of
    // this scope.
    state.counters["shown_width"] = preview->shownRect().width();
  }
  engine.saveAndClose();
}
BENCHMARK(BM_Preview6000x4000Jpeg)->Unit(benchmark::kMillisecond);

}  // namespace
