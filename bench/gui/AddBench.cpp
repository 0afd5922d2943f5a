// Speed of adding wallpapers: a dropped folder tree of 100,000 image files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QListView>
#include <memory>

#include "BenchMain.h"
#include "engine/WallpaperObj.h"
#include "shell/MainFM.h"
#include "system/Registry.h"
#include "system/Toolz.h"

namespace {

using namespace scenerist;

// 100 folders of 1,000 empty files named like photos, under tree/: made once per run.
QString Tree() {
  static const QString root = [] {
    const QString tree = BenchDir() + QStringLiteral("/tree");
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
  AddSetup() : store_(std::make_unique<RegistryStore>(BenchDir() + QStringLiteral("/add.db"))) {
    RegistryStore::SetDefault(store_.get());
    WallpaperObjInitialize();
    Wallpaper->ClearList();
    // The last row is an empty file: its preview reports it, which must not wait for a click.
    old_ = SetMessagePresenter([](const QString&, TMessageKind) { return mrOk; });
    form_ = std::make_unique<TMainForm>();
    form_->resize(800, 600);
    form_->show();
    QCoreApplication::processEvents();
  }
  ~AddSetup() {
    form_.reset();
    SetMessagePresenter(old_);
    Wallpaper->ClearList();
    WallpaperObjFinalize();
    RegistryStore::SetDefault(nullptr);
  }
  TMainForm& Form() { return *form_; }
  QListView* View() { return form_->findChild<QListView*>(QStringLiteral("ListBoxPics")); }

 private:
  std::unique_ptr<RegistryStore> store_;
  TMessagePresenter old_;
  std::unique_ptr<TMainForm> form_;
};

// The whole drop onto an empty list: search, tests, appends, list box refilled and drawn with
// the last row selected and previewed, status bar.
void BM_DropTreeOf100000Files(benchmark::State& state) {
  const QString tree = Tree();
  AddSetup setup;
  for (auto _ : state) {
    state.PauseTiming();
    Wallpaper->ClearList();
    setup.Form().FillListBox();
    state.ResumeTiming();
    setup.Form().DropFileTargetDrop({tree});
    setup.View()->repaint();
  }
  state.counters["items"] = Wallpaper->Count();
}
BENCHMARK(BM_DropTreeOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same tree dropped again: 100,000 duplicates, each a hash look-up.
void BM_DropTreeOf100000DuplicateFiles(benchmark::State& state) {
  const QString tree = Tree();
  AddSetup setup;
  setup.Form().DropFileTargetDrop({tree});
  for (auto _ : state) {
    setup.Form().DropFileTargetDrop({tree});
    setup.View()->repaint();
  }
  state.counters["items"] = Wallpaper->Count();
}
BENCHMARK(BM_DropTreeOf100000DuplicateFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
