// Speed of editing a long list and of the named lists: removing half of 100,000 rows, sorting
// them, opening a named list of 100,000 items, and building both lists menus over 1,000 lists.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QItemSelection>
#include <QListView>
#include <memory>

#include "BenchMain.h"
#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/NamedLists.h"
#include "session/Settings.h"
#include "gui/MessageBoxes.h"
#include "session/WallpaperSession.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

constexpr int kItems = 100000;

// A shown main window over its own store; every question answered Yes.
class ListSetup {
 public:
  explicit ListSetup(const QString& store)
      : store_(std::make_unique<RegistryStore>(benchDir() + u'/' + store)) {
    engine_ = std::make_unique<WallpaperEngine>(*store_);
    engine_->clearList();
    presenter_.setBoxHandler([](const QString&, MessageKind kind) {
      return kind == MessageKind::Confirmation ? MessageResult::Yes : MessageResult::Ok;
    });
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, desktop_);
    form_ = std::make_unique<MainWindow>(*session_, presenter_);
    form_->resize(800, 600);
    form_->show();
    QCoreApplication::processEvents();
  }
  ~ListSetup() {
    form_.reset();
    session_.reset();
    engine_->clearList();
    engine_->currentListName.clear();
    engine_->saveAndClose();
  }
  MainWindow& form() { return *form_; }
  WallpaperEngine& engine() { return *engine_; }
  RegistryStore& store() { return *store_; }
  QListView* view() { return form_->findChild<QListView*>(QStringLiteral("wallpaperList")); }
  NamedLists* lists() { return form_->findChild<NamedLists*>(QStringLiteral("namedLists")); }

  // count items with distinct names in 100 folders, all one real picture on disk, so the
  // preview after a command decodes a real (small) image.
  void fill(int count) {
    static const QString picture = [] {
      const QString path = benchDir() + QStringLiteral("/small.png");
      QImage image(64, 48, QImage::Format_RGB32);
      image.fill(Qt::darkCyan);
      image.save(path);
      return path;
    }();
    engine_->clearList();
    for (int i = 0; i < count; ++i) {
      // Names in an order that is far from sorted; the last item is the real picture.
      const int n = (i * 7919) % count;
      engine_->add(i == count - 1
                       ? picture
                       : QStringLiteral("/pictures/roll %1/IMG_%2.jpg").arg(i % 100).arg(n),
                   WallpaperStyle::Fit, 0, 0);
    }
    engine_->currentWallpaper = picture;
    form_->fillList();
    QCoreApplication::processEvents();
  }

 private:
  std::unique_ptr<RegistryStore> store_;
  Settings settings_;
  NoDesktopSession desktop_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<WallpaperSession> session_;
  MessagePresenter presenter_;
  std::unique_ptr<MainWindow> form_;
};

// Every second row selected: 50,000 selected rows in 50,000 separate ranges, the worst shape.
void BM_Remove50000Of100000SelectedRows(benchmark::State& state) {
  ListSetup setup(QStringLiteral("remove.db"));
  for (auto _ : state) {
    state.PauseTiming();
    setup.fill(kItems);
    QItemSelection selection;
    auto* model = setup.view()->model();
    for (int row = 0; row < kItems; row += 2)
      selection.select(model->index(row, 0), model->index(row, 0));
    setup.view()->selectionModel()->select(selection, QItemSelectionModel::Select);
    state.ResumeTiming();
    setup.form().action("actionRemoveFromList")->trigger();
    setup.view()->repaint();
    if (setup.engine().count() != kItems / 2) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_Remove50000Of100000SelectedRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Sort100000Items(benchmark::State& state) {
  ListSetup setup(QStringLiteral("sort.db"));
  for (auto _ : state) {
    state.PauseTiming();
    setup.fill(kItems);
    state.ResumeTiming();
    setup.form().action("actionSortAscending")->trigger();
    setup.view()->repaint();
  }
}
BENCHMARK(BM_Sort100000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a stored named list of 100,000 items from an empty unnamed list (which is not saved).
void BM_Open100000ItemNamedList(benchmark::State& state) {
  ListSetup setup(QStringLiteral("open.db"));
  setup.fill(kItems);
  setup.engine().currentListName = QStringLiteral("Big");
  setup.engine().save();
  for (auto _ : state) {
    state.PauseTiming();
    setup.engine().currentListName.clear();
    setup.engine().clearList();
    setup.form().fillList();
    state.ResumeTiming();
    setup.lists()->open(QStringLiteral("Big"));
    setup.view()->repaint();
    if (setup.engine().count() != kItems) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_Open100000ItemNamedList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildListsMenus1000Lists(benchmark::State& state) {
  ListSetup setup(QStringLiteral("menus.db"));
  {
    RegistryStore::Transaction transaction(setup.store());
    RegistryKey reg(setup.store());
    for (int i = 0; i < 1000; ++i)
      reg.createKey(QStringLiteral("Software\\Scenerist\\Wallpapers\\%1 Trip %2")
                        .arg(QChar(u'A' + (i * 31) % 26))
                        .arg(i));
    transaction.commit();
  }
  for (auto _ : state) setup.lists()->rebuildMenus();
}
BENCHMARK(BM_BuildListsMenus1000Lists)->Unit(benchmark::kMillisecond);

}  // namespace
