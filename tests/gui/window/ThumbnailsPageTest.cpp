// The thumbnails page: refresh, stop and clear with the busy flag, the progress bar and the
// buttons; the double-click; refused drops; the clearing timer.
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "GuiFixture.h"
#include "TriggerAction.h"
#include "gui/ImagePreview.h"
#include "gui/ThumbnailModel.h"
#include "gui/ThumbnailsPage.h"
#include "gui/ThumbnailsView.h"

namespace scenerist::test {
namespace {

// Exercises the thumbnails page from outside: tests trigger its commands, run the event loop until
// the model stops loading, then look at the sheet, the session's busy flag and the widgets.
// Loading is asynchronous, so the state right after a refresh is checked before events run again,
// and finished pictures appear only while they do. The sheet is a copy of the list made at refresh
// and does not follow later changes to it. Tests that load, stop or clear share one definition of
// the idle state.
class ThumbnailsPageTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // The shared cache of this test alone.
    cacheHome_ = QString::fromStdString(makeTempDir("xdg-cache"));
    // Set before a test creates its window, so that thumbnails go to this directory and not to the
    // user's own cache. The last argument replaces a value already in the environment.
    setenv("XDG_CACHE_HOME", cacheHome_.toUtf8().constData(), 1);
  }

  // Writes a picture of a single colour, so that one pixel is enough to recognise it after
  // scaling. The format is passed separately from the name, and the caller has to keep the two in
  // step.
  QString picture(const QString& name, QSize size, QColor colour, const char* format = "PNG") {
    const QString path = dir_ + u'/' + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, format));
    return path;
  }

  static bool waitLoaded(MainWindow& form) {
    // qWaitFor runs the event loop while it waits, which lets finished pictures reach the model.
    // It returns false after 60 seconds, so callers assert on the result.
    return QTest::qWaitFor(
        [&] { return !child<ThumbnailModel>(form, "thumbnailModel")->loading(); }, 60000);
  }

  // Paths in sheet order; a file that was skipped has no row here, so row numbers can differ from
  // those of the list.
  static QStringList sheetPaths(MainWindow& form) {
    QStringList paths;
    for (int row = 0; row < child<ThumbnailModel>(form, "thumbnailModel")->rowCount(); ++row)
      paths << child<ThumbnailModel>(form, "thumbnailModel")->pathAt(row);
    return paths;
  }

  // Reports the selection of the list box and not its focus, which can be on a row that is not
  // selected.
  static QList<int> selectedListRows(MainWindow& form) {
    QList<int> rows;
    for (const QModelIndex& index :
         child<WallpaperListView>(form, "wallpaperList")->selectionModel()->selectedRows())
      rows << index.row();
    return rows;
  }

  // The page as loading leaves it, and as it is before any loading.
  static void expectIdle(MainWindow& form) {
    EXPECT_FALSE(child<ThumbnailModel>(form, "thumbnailModel")->loading());
    EXPECT_FALSE(form.session().isBusy());
    // The bar falls back to 0 after loading and does not stay full.
    EXPECT_EQ(child<QProgressBar>(form, "thumbnailsProgress")->value(), 0);
    EXPECT_TRUE(child<QAction>(form, "actionClearThumbnails")->isEnabled());
    EXPECT_FALSE(child<QAction>(form, "actionStopThumbnails")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(form, "clearThumbnailsButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "stopThumbnailsButton")->isEnabled());
    // Qt keeps override cursors on a stack, so a null pointer means that each busy cursor set was
    // also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }

  QString cacheHome_;
};

TEST_F(ThumbnailsPageTest, PageHoldsThePanelAndAReadOnlyBlackSheet) {
  MainWindow& form = mainWindow();
  auto* panel = form.findChild<QWidget*>("thumbnailsPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->height(), 54);
  QStringList captions;
  for (QPushButton* button : {child<QPushButton>(form, "refreshThumbnailsButton"),
                              child<QPushButton>(form, "stopThumbnailsButton"),
                              child<QPushButton>(form, "clearThumbnailsButton"),
                              child<QPushButton>(form, "printThumbnailsButton")})
    captions << button->text();
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(captions, (QStringList{"&Refresh", "&Stop", "&Clear", "&Print"}));
  expectIdle(form);

  ThumbnailsView* view = child<ThumbnailsView>(form, "thumbnailsView");
  EXPECT_EQ(view->viewMode(), QListView::IconMode);
  EXPECT_EQ(view->gridSize(), QSize(110, 110));
  EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(view->dragEnabled());
  EXPECT_EQ(view->palette().color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(view->palette().color(QPalette::Text), QColor(Qt::white));
  // With equal colours the selected thumbnail looks the same when the window loses focus.
  EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight),
            view->palette().color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(view->toolTip(), "Double-click thumbnail to view image");

  // The print command is the report's; the button runs it.
  QSignalSpy printed(child<QAction>(form, "actionPrintThumbnails"), &QAction::triggered);
  child<QPushButton>(form, "printThumbnailsButton")->click();
  EXPECT_EQ(printed.count(), 1);
}

TEST_F(ThumbnailsPageTest, MissingSecondFileIsSkippedAndTheProgressCountsEveryItem) {
  const QString first = picture("first.png", {300, 200}, Qt::red);
  const QString third = picture("third.jpg", {200, 300}, Qt::blue, "JPEG");
  // The middle path is never created, so the list holds three items but only two can be loaded.
  addItems({first, dir_ + "/gone.png", third});
  MainWindow& form = mainWindow();
  QList<int> progress;
  QObject::connect(child<QProgressBar>(form, "thumbnailsProgress"), &QProgressBar::valueChanged,
                   [&](int value) { progress << value; });

  triggerAction(form, "actionRefreshThumbnails");
  // No events have run since the command, so loading is still under way and the busy state can be
  // checked without a race.
  EXPECT_TRUE(form.session().isBusy());
  // The maximum counts list items, the missing file included.
  EXPECT_EQ(child<QProgressBar>(form, "thumbnailsProgress")->maximum(), 3);
  EXPECT_FALSE(child<QAction>(form, "actionClearThumbnails")->isEnabled());
  EXPECT_TRUE(child<QAction>(form, "actionStopThumbnails")->isEnabled());
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  ASSERT_TRUE(waitLoaded(form));

  EXPECT_EQ(sheetPaths(form), (QStringList{first, third}));
  // Guards the calls to last() and end() - 1 below, which need at least one value.
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_TRUE(progress.contains(3));
  EXPECT_EQ(progress.last(), 0);
  // The final reset is left out of the order check: a run such as 1, 2, 3, 0 passes because 1, 2,
  // 3 is sorted.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
  expectIdle(form);

  // What the printed report reads: the sheet in its order, with pictures and captions.
  const QList<SheetItem> sheet = child<ThumbnailModel>(form, "thumbnailModel")->sheet();
  ASSERT_EQ(sheet.size(), 2);
  EXPECT_EQ(sheet[0].caption, "first.png");
  // 300 by 200 shrinks by 0.3 to 90 by 60, limited by its width. The upright 200 by 300 is limited
  // by its height instead: 80 high gives 53.3 wide, cut to 53.
  EXPECT_EQ(sheet[0].picture.size(), QSize(90, 60));
  EXPECT_EQ(sheet[0].picture.pixelColor(45, 30), QColor(Qt::red));
  EXPECT_EQ(sheet[1].caption, "third.jpg");
  EXPECT_EQ(sheet[1].picture.size(), QSize(53, 80));
  // JPEG is lossy, so the blue is checked against a threshold where the PNG above can be compared
  // exactly.
  EXPECT_GT(sheet[1].picture.pixelColor(26, 40).blue(), 200);
  EXPECT_FALSE(sheet[0].failed || sheet[1].failed);
  // Made once for every program that shares the desktop's cache.
  EXPECT_EQ(QDir(cacheHome_ + "/thumbnails/normal").entryList(QDir::Files).size(), 2);
}

TEST_F(ThumbnailsPageTest, RefreshWithAnEmptyListOrWhileBusyLeavesTheSheetAsItWas) {
  addItems({picture("one.png", {64, 64}, Qt::green), picture("two.png", {64, 64}, Qt::gray)});
  MainWindow& form = mainWindow();
  // A busy session stands for another command at work; refresh must then neither start loading nor
  // add rows.
  form.session().setBusy(true);
  triggerAction(form, "actionRefreshThumbnails");
  EXPECT_FALSE(child<ThumbnailModel>(form, "thumbnailModel")->loading());
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 0);
  form.session().setBusy(false);

  triggerAction(form, "actionRefreshThumbnails");
  ASSERT_TRUE(waitLoaded(form));
  ASSERT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 2);
  // Empties the engine's list only. The refresh finds nothing to load and keeps the two old
  // pictures instead of clearing the sheet.
  engine_->clearList();
  triggerAction(form, "actionRefreshThumbnails");
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 2);
  expectIdle(form);
}

TEST_F(ThumbnailsPageTest, StopKeepsWhatWasMadeAndClearEmptiesTheSheet) {
  // Copies of one large PNG: no reduced decode for them, so each takes a while.
  const QString big = picture("big.png", {1600, 1200}, Qt::darkGreen);
  QStringList paths;
  for (int i = 0; i < 40; ++i) {
    // The number is padded to two digits, giving big00.png to big39.png, and each copy has a path
    // of its own.
    paths << dir_ + QString("/big%1.png").arg(i, 2, 10, QChar('0'));
    ASSERT_TRUE(QFile::copy(big, paths.last()));
  }
  addItems(paths);
  MainWindow& form = mainWindow();
  // -1 means that no row has arrived yet; afterwards it holds the row count at the moment of the
  // stop.
  int shownWhenStopped = -1;
  QObject::connect(child<ThumbnailModel>(form, "thumbnailModel"), &QAbstractItemModel::rowsInserted,
                   [&] {
                     // Keeps the first count should more rows arrive, so that late additions show
                     // up as a difference below.
                     if (shownWhenStopped >= 0) return;
                     shownWhenStopped = child<ThumbnailModel>(form, "thumbnailModel")->rowCount();
                     triggerAction(form, "actionStopThumbnails");
                   });
  triggerAction(form, "actionRefreshThumbnails");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownWhenStopped >= 0; }, 60000));
  EXPECT_TRUE(child<ThumbnailsPage>(form, "thumbnailsPage")->stopRequested());
  // The page is idle as soon as the stop is handled, even if pictures are still being made in the
  // background.
  expectIdle(form);
  // Pictures being made when the stop came are not added later.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Waits for the background work to run out; only then can a late picture be ruled out.
        return child<ThumbnailModel>(form, "thumbnailModel")->thumbnailer().outstanding() == 0;
      },
      60000));
  // Delivers results that may still be queued, so that the row count below is final.
  QCoreApplication::processEvents();
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), shownWhenStopped);
  // Fewer than 40 rows proves that the stop came before the loading had ended by itself.
  EXPECT_LT(shownWhenStopped, 40);
  // What remains is the start of the list in its order, without gaps.
  EXPECT_EQ(sheetPaths(form), paths.mid(0, shownWhenStopped));

  triggerAction(form, "actionClearThumbnails");
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 0);
  EXPECT_TRUE(child<ThumbnailModel>(form, "thumbnailModel")->sheet().isEmpty());

  // Cleared by another command while loading: the loading ends with the page idle.
  triggerAction(form, "actionRefreshThumbnails");
  // A new refresh resets the request, or the earlier stop would end this loading as well.
  EXPECT_FALSE(child<ThumbnailsPage>(form, "thumbnailsPage")->stopRequested());
  ASSERT_TRUE(child<ThumbnailModel>(form, "thumbnailModel")->loading());
  // Called on the page directly because the Clear action is disabled while loading runs.
  child<ThumbnailsPage>(form, "thumbnailsPage")->clear();
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 0);
  expectIdle(form);
}

TEST_F(ThumbnailsPageTest, DoubleClickSelectsTheImageInTheListAndShowsIt) {
  // Each picture has its own size, so the size in the preview tells which one is shown.
  const QStringList paths{picture("a.png", {120, 90}, Qt::red),
                          picture("b.png", {140, 100}, Qt::green),
                          picture("c.png", {160, 110}, Qt::blue)};
  addItems(paths);
  MainWindow& form = mainWindow();
  triggerAction(form, "actionRefreshThumbnails");
  ASSERT_TRUE(waitLoaded(form));
  // The sheet is on the second tab; it has to be shown and laid out before item positions can be
  // used for mouse events.
  child<QTabWidget>(form, "pages")->setCurrentIndex(1);
  QCoreApplication::processEvents();
  // Rows found selected later can then come only from the double-click.
  form.clearSelection();
  // Item views receive mouse events on their viewport, and visualRect gives its coordinates.
  QWidget* sheet = child<ThumbnailsView>(form, "thumbnailsView")->viewport();
  // What a mouse sends: press, release, the double-click and its release.
  auto doubleClick = [&](QPoint at) {
    QTest::mouseClick(sheet, Qt::LeftButton, {}, at);
    QTest::mouseDClick(sheet, Qt::LeftButton, {}, at);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, at);
  };
  auto centreOf = [&](int row) {
    return child<ThumbnailsView>(form, "thumbnailsView")
        ->visualRect(child<ThumbnailModel>(form, "thumbnailModel")->index(row))
        .center();
  };

  // A right click selects, and does nothing else.
  QTest::mouseClick(sheet, Qt::RightButton, {}, centreOf(2));
  // This is the sheet's own selection, separate from that of the list box, which stays empty.
  EXPECT_EQ(child<ThumbnailsView>(form, "thumbnailsView")->selectedPath(), paths[2]);
  EXPECT_EQ(child<QTabWidget>(form, "pages")->currentIndex(), 1);
  EXPECT_TRUE(selectedListRows(form).isEmpty());

  doubleClick(centreOf(2));
  // One double-click does four things: it selects row 2, moves the focus there, turns to the first
  // tab and loads the picture, known by its 160 by 110 pixels.
  EXPECT_EQ(selectedListRows(form), QList<int>{2});
  EXPECT_EQ(form.focusedRow(), 2);
  EXPECT_EQ(child<QTabWidget>(form, "pages")->currentIndex(), 0);
  EXPECT_EQ(child<ImagePreview>(form, "preview")->imageSize(), QSize(160, 110));
  EXPECT_TRUE(form.statusText(2).contains("c.png"));

  // An image no longer in the list leaves the list box with nothing selected.
  engine_->removeAt(0);
  // The engine and the list box are changed separately here, and both have to lose the row to stay
  // in step.
  form.removeRow(0);
  child<QTabWidget>(form, "pages")->setCurrentIndex(1);
  QCoreApplication::processEvents();
  // Row 0 of the sheet is still a.png, while row 0 of the list is now b.png. Nothing may be
  // selected, which shows that the match goes by path and not by row number.
  doubleClick(centreOf(0));
  EXPECT_EQ(child<ThumbnailsView>(form, "thumbnailsView")->selectedPath(), paths[0]);
  EXPECT_EQ(child<QTabWidget>(form, "pages")->currentIndex(), 1);
  EXPECT_TRUE(selectedListRows(form).isEmpty());
}

TEST_F(ThumbnailsPageTest, FilesDroppedOnTheSheetAreRefused) {
  const QString image = picture("dropped.png", {50, 50}, Qt::yellow);
  MainWindow& form = mainWindow();
  child<QTabWidget>(form, "pages")->setCurrentIndex(1);
  QCoreApplication::processEvents();
  QWindow* window = form.windowHandle();
  // The window handle exists only once the native window was created, and the drag events below
  // need it.
  ASSERT_NE(window, nullptr);
  QWidget* sheet = child<ThumbnailsView>(form, "thumbnailsView")->viewport();
  // The window system reports positions relative to the window, so the centre of the sheet is
  // mapped to the form.
  const QPoint at = sheet->mapTo(&form, sheet->rect().center());
  QMimeData uris;
  uris.setUrls({QUrl::fromLocalFile(image)});
  const auto dragged =
      QWindowSystemInterface::handleDrag(window, &uris, at, Qt::CopyAction, Qt::LeftButton, {});
  EXPECT_FALSE(dragged.isAccepted());
  EXPECT_EQ(dragged.acceptedAction(), Qt::IgnoreAction);
  // The drop is sent although the drag was refused, to show that it is turned down on its own
  // account.
  const auto dropped =
      QWindowSystemInterface::handleDrop(window, &uris, at, Qt::CopyAction, Qt::LeftButton, {});
  EXPECT_FALSE(dropped.isAccepted());
  QCoreApplication::processEvents();
  // Neither the list nor the sheet may take the file.
  EXPECT_EQ(engine_->count(), 0);
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 0);
}

TEST_F(ThumbnailsPageTest, SheetIsClearedOnlyWhenTheWindowStaysMinimisedFiveMinutes) {
  addItems({picture("kept.png", {80, 60}, Qt::cyan)});
  MainWindow& form = mainWindow();
  triggerAction(form, "actionRefreshThumbnails");
  ASSERT_TRUE(waitLoaded(form));
  QTimer* timer = child<QTimer>(form, "clearThumbnailsTimer");
  EXPECT_FALSE(timer->isActive());
  // In milliseconds: 5 * 60 * 1000.
  EXPECT_EQ(timer->interval(), 300000);

  form.showMinimized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(timer->isActive());
  // Restoring in time has to stop the countdown, or the sheet would be cleared while the user
  // looks at it.
  form.showNormal();
  QCoreApplication::processEvents();
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 1);

  form.showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(timer->isActive());
  // Emits the signal by name instead of waiting five minutes; the timer itself has not run out and
  // is still active.
  QMetaObject::invokeMethod(timer, "timeout");
  // Emitting the signal does not touch the timer, so it is the page's answer to it that stops the
  // countdown.
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(child<ThumbnailModel>(form, "thumbnailModel")->rowCount(), 0);
}

// The current wallpaper's picture is framed in the highlight colour, its caption in bold; the
// mark moves with the wallpaper.
TEST_F(ThumbnailsPageTest, TheCurrentWallpapersPictureCarriesTheMark) {
  const QString first = picture("first.png", {60, 40}, Qt::red);
  const QString second = picture("second.png", {60, 40}, Qt::blue);
  addItems({first, second});
  // Set before the window exists, so the mark has to be right from the first loading without a
  // change signal.
  engine_->currentWallpaper = first;
  MainWindow& form = mainWindow();
  triggerAction(form, "actionRefreshThumbnails");
  ASSERT_TRUE(waitLoaded(form));
  ThumbnailsView* view = child<ThumbnailsView>(form, "thumbnailsView");
  ThumbnailModel* model = child<ThumbnailModel>(form, "thumbnailModel");
  ASSERT_EQ(model->rowCount(), 2);
  const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
  // The colour of the picture box's left edge, halfway down, as the sheet paints the cell.
  auto frame = [&](int row) {
    QImage cell(ThumbnailDelegate::kCell, QImage::Format_RGB32);
    // A known background, since a new QImage starts with undefined pixels.
    cell.fill(Qt::black);
    QPainter painter(&cell);
    QStyleOptionViewItem option;
    // Takes the palette from the view but does not set State_Selected, so a highlighted frame is
    // not the result of a selection.
    option.initFrom(view);
    option.rect = cell.rect();
    view->itemDelegate()->paint(&painter, option, model->index(row));
    // Painting has to end before the pixels are read.
    painter.end();
    // The picture box is centred across the cell: a cell 110 wide and a box 90 wide, for instance,
    // would put the edge at 10. Vertically the box starts 4 pixels down.
    const int left = (ThumbnailDelegate::kCell.width() - ThumbnailModel::kBox.width()) / 2;
    return QColor(cell.pixel(left, 4 + ThumbnailModel::kBox.height() / 2));
  };
  auto current = [&](int row) {
    return model->index(row).data(ThumbnailModel::kCurrentRole).toBool();
  };
  EXPECT_TRUE(current(0));
  EXPECT_FALSE(current(1));
  EXPECT_EQ(frame(0), highlight);
  // Pictures without the mark have a white frame, so both states are told apart by colour.
  EXPECT_EQ(frame(1), QColor(Qt::white));

  QSignalSpy repainted(model, &QAbstractItemModel::dataChanged);
  engine_->previousWallpaper = first;
  engine_->currentWallpaper = second;
  // Assigning the engine's fields tells nobody; the signal, with the new path first and the old
  // one second, makes the model update.
  emit form.session().wallpaperChanged(second, first);
  // Without dataChanged the view would keep painting the old mark even though the role already
  // gives the new answer.
  EXPECT_FALSE(repainted.isEmpty());
  EXPECT_FALSE(current(0));
  EXPECT_TRUE(current(1));
  EXPECT_EQ(frame(0), QColor(Qt::white));
  EXPECT_EQ(frame(1), highlight);
}

}  // namespace
}  // namespace scenerist::test
