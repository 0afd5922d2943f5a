// Speed of adding wallpapers: a dropped folder tree of 100,000 image files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QListView>
#include <memory>

#include "BenchMain.h"
#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "session/Settings.h"
#include "gui/MessageBoxes.h"
#include "session/WallpaperSession.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

// 100 folders of 1,000 empty files named like photos, under tree/: made once per run.
QString makeTree() {
  static const QString root = [] {
    const QString tree = benchDir() + QStringLiteral("/tree");
    for (int f = 0; f < 100; ++f) {
      const QString folder = tree + QStringLiteral("/roll %1").arg(f, 3, 10, QLatin1Char('0'));
      QDir().mkpath(folder);
      for (int i = 0; i < 1000; ++i) {
        const QByteArray name =
            QFile::encodeName(folder + QStringLiteral("/IMG_%1.JPG").arg(f * 1000 + i));
        const int fd = open(name.constData(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
      }
    }
    return tree;
  }();
  return root;
}

// A shown main window over an empty unnamed list; message boxes answered at once.
class AddSetup {
 public:
  AddSetup() : store_(std::make_unique<RegistryStore>(benchDir() + QStringLiteral("/add.db"))) {
    engine_ = std::make_unique<WallpaperEngine>(*store_);
    engine_->clearList();
    // The last row is an empty file: its preview reports it, which must not wait for a click.
    presenter_.setBoxHandler([](const QString&, MessageKind) { return MessageResult::Ok; });
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, desktop_);
    form_ = std::make_unique<MainWindow>(*session_, presenter_);
    form_->resize(800, 600);
    form_->show();
    QCoreApplication::processEvents();
  }
  ~AddSetup() {
    form_.reset();
    session_.reset();
    engine_->clearList();
    engine_->saveAndClose();
  }
  MainWindow& mainWindow() { return *form_; }
  WallpaperEngine& engine() { return *engine_; }
  QListView* view() { return form_->findChild<QListView*>(QStringLiteral("wallpaperList")); }

 private:
  std::unique_ptr<RegistryStore> store_;
  Settings settings_;
  NoDesktopSession desktop_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<WallpaperSession> session_;
  MessagePresenter presenter_;
  std::unique_ptr<MainWindow> form_;
};

// The whole drop onto an empty list: search, tests, appends, list box refilled and drawn with
// the last row selected and previewed, status bar.
void BM_DropTreeOf100000Files(benchmark::State& state) {
  const QString tree = makeTree();
  AddSetup setup;
  for (auto _ : state) {
    state.PauseTiming();
    setup.engine().clearList();
    setup.mainWindow().fillList();
    state.ResumeTiming();
    setup.mainWindow().addDroppedPaths({tree});
    setup.view()->repaint();
  }
  state.counters["items"] = setup.engine().count();
}
BENCHMARK(BM_DropTreeOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same tree dropped again: 100,000 duplicates, each a hash look-up.
void BM_DropTreeOf100000DuplicateFiles(benchmark::State& state) {
  const QString tree = makeTree();
  AddSetup setup;
  setup.mainWindow().addDroppedPaths({tree});
  for (auto _ : state) {
    setup.mainWindow().addDroppedPaths({tree});
    setup.view()->repaint();
  }
  state.counters["items"] = setup.engine().count();
}
BENCHMARK(BM_DropTreeOf100000DuplicateFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
