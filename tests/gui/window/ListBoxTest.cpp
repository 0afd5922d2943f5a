// The wallpaper list box: rows, focus and selection, right clicks, the hint.
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "GuiFixture.h"
#include "TriggerAction.h"
#include "gui/ImagePreview.h"
#include "gui/WallpaperListView.h"

namespace scenerist::test {
namespace {

using ListBoxTest = GuiFixture;

// Reads the texts through the view's model, so a test sees what the box displays and not what the
// engine holds.
QStringList rows(const MainWindow& form) {
  QStringList rows;
  auto* model = child<WallpaperListView>(form, "wallpaperList")->model();
  for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
  return rows;
}

// Qt promises no order for the selected indexes; sorted, they can be compared with a literal list.
QList<int> selectedRows(const MainWindow& form) {
  QList<int> rows;
  for (const QModelIndex& i :
       child<WallpaperListView>(form, "wallpaperList")->selectionModel()->selectedIndexes())
    rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The window is created but not shown, since its rows are filled without that. The two files named
// sea.jpg keep a row each although their short texts are equal.
TEST_F(ListBoxTest, RowsShowFileNamesOrFullPathsAndRefillWithNothingSelected) {
  addItems({"/pics/a/sea.jpg", "/pics/b/sea.jpg", "/pics/b/Hill.png"});
  MainWindow& form = mainWindow(false);
  EXPECT_EQ(rows(form), (QStringList{"sea.jpg", "sea.jpg", "Hill.png"}));
  form.selectRow(2);
  // The window works on this same Settings object, so the change needs no storing; fillList() then
  // rebuilds the texts. The refill also drops the selection of row 2 and puts the focus on row 0.
  settings_.showPaths = true;
  form.fillList();
  EXPECT_EQ(rows(form), (QStringList{"/pics/a/sea.jpg", "/pics/b/sea.jpg", "/pics/b/Hill.png"}));
  EXPECT_FALSE(form.hasSelection());
  EXPECT_EQ(form.focusedRow(), 0);
}

TEST_F(ListBoxTest, StartSelectsTheCurrentWallpaperAndScrollsItToTheTop) {
  const QString image = makeImage("current.png", 8, 8);
  QStringList paths;
  // Row 1500 of 2000 has hundreds of rows below it, so the view can bring it right to the top;
  // near the end it could not. All paths but one have no file, and the empty messages_ shows that
  // the start does not complain about them.
  for (int i = 0; i < 2000; ++i) paths << QStringLiteral("/missing/%1.jpg").arg(i);
  paths[1500] = image;
  addItems(paths);
  engine_->currentWallpaper = image.toUpper();  // found without regard to letter case
  MainWindow& form = mainWindow();
  EXPECT_EQ(selectedRows(form), QList<int>{1500});
  EXPECT_EQ(form.focusedRow(), 1500);
  // The point lies just inside the top left corner of the viewport, so it hits the first visible
  // row.
  EXPECT_EQ(child<WallpaperListView>(form, "wallpaperList")->indexAt(QPoint(2, 2)).row(), 1500);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  EXPECT_TRUE(form.statusText(2).startsWith(" current.png, 8x8, "));
}

TEST_F(ListBoxTest, ClicksPreviewTheFocusedRowRightClicksSelectAnUnselectedRow) {
  // Different names and sizes let the status text tell which image is previewed.
  const QString a = makeImage("a.png", 10, 10), b = makeImage("b.png", 12, 6),
                c = makeImage("c.png", 4, 4);
  addItems({a, b, c});
  MainWindow& form = mainWindow();
  auto* view = child<WallpaperListView>(form, "wallpaperList");
  // Works out the position at the moment of the click, so scrolling in between does no harm.
  auto at = [&](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(1));
  // Ctrl adds row 2 to row 1 and moves the focus there, so the preview shows c.png and not b.png.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(selectedRows(form), (QList<int>{1, 2}));
  EXPECT_TRUE(form.statusText(2).startsWith(" c.png, 4x4, "));
  // Inside the selection the menu acts on it as it is; outside, on the row clicked alone.
  const struct {
    int row;
    QList<int> selected;
    int focused;
    const char* shown;
  } cases[] = {
      {1, {1, 2}, 2, " c.png, 4x4, "},
      {0, {0}, 0, " a.png, 10x10, "},
  };
  // The order of the cases matters, as the second starts from the state the first leaves. Row 1
  // lies inside the selection {1, 2}, so the focus stays on row 2; row 0 lies outside and becomes
  // the one selected, focused and previewed row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at(c.row));
    QCoreApplication::processEvents();
    // The right click opens the menu as a popup, which could take the next click if it stayed
    // open.
    child<QMenu>(form, "listMenu")->hide();
    EXPECT_EQ(selectedRows(form), c.selected);
    EXPECT_EQ(form.focusedRow(), c.focused);
    EXPECT_TRUE(form.statusText(2).startsWith(c.shown)) << form.statusText(2).toStdString();
  }
}

TEST_F(ListBoxTest, HintShowsOnlyOverAnEmptyList) {
  MainWindow& form = mainWindow();
  auto move = [&] {
    // Built and sent by hand, so the hint does not depend on where the real pointer is.
    QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(child<WallpaperListView>(form, "wallpaperList")->viewport(),
                                &event);
  };
  move();
  EXPECT_EQ(child<WallpaperListView>(form, "wallpaperList")->toolTip(),
            WallpaperListView::kEmptyHint);
  EXPECT_TRUE(child<WallpaperListView>(form, "wallpaperList")
                  ->toolTip()
                  .contains("click the \"Add Wallpapers...\" button"));
  addItems({"/x/y.jpg"});
  // addItems() changes the engine alone. The refill brings the row into the view, and the mouse
  // move after it finds a list that is no longer empty.
  form.fillList();
  move();
  EXPECT_TRUE(child<WallpaperListView>(form, "wallpaperList")->toolTip().isEmpty());
}

// Without entries there is no focused row and focusedRow() gives -1. The commands below have to
// cope with that and return without a message or an error.
TEST_F(ListBoxTest, CommandsOnAnEmptyListDoNothingAndSayNothing) {
  MainWindow& form = mainWindow();
  form.setSelectedAsWallpaper();
  form.previewFocusedItem();
  form.selectCurrentWallpaper();
  child<QPushButton>(form, "updateAllButton")->click();
  child<QRadioButton>(form, "tileButton")->click();
  QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_Return);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(errors_.isEmpty());
  EXPECT_EQ(form.focusedRow(), -1);
}

TEST_F(ListBoxTest, SetAsWallpaperNeedsASelectionAndAlwaysUnfreezesTheWindow) {
  addItems({makeImage("a.png", 5, 5), makeImage("b.png", 5, 5)});
  MainWindow& form = mainWindow();
  form.clearSelection();
  // This call runs without a selection; the button and the key then run with row 1 selected. The
  // checks after them cover all three: updates are on again and the busy flag is off.
  form.setSelectedAsWallpaper();
  form.selectRow(1);
  form.findChild<QToolButton*>("setWallpaperButton")->click();
  QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_Return);
  EXPECT_TRUE(form.updatesEnabled());
  EXPECT_FALSE(form.session().isBusy());
  form.session().setBusy(true);  // another command runs: nothing happens, its flag stays
  form.setSelectedAsWallpaper();
  EXPECT_TRUE(form.session().isBusy());
  form.session().setBusy(false);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

// Every control that sets the wallpaper sets the focused row's image.
TEST_F(ListBoxTest, EveryRouteToSetAsWallpaperTakesTheFocusedRow) {
  const QStringList images = {makeImage("a.png", 5, 5), makeImage("b.png", 5, 5),
                              makeImage("c.png", 5, 5)};
  addItems(images);
  MainWindow& form = mainWindow();
  const struct {
    const char* route;
    std::function<void()> run;
  } routes[] = {
      {"tool button", [&] { form.findChild<QToolButton*>("setWallpaperButton")->click(); }},
      {"list box menu", [&] { triggerAction(form, "actionSetWallpaper"); }},
      {"preview menu", [&] { child<QMenu>(form, "previewMenu")->actions().first()->trigger(); }},
      {"Enter",
       [&] { QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_Return); }},
      {"double click on the preview",
       [&] {
         QTest::mouseDClick(child<ImagePreview>(form, "preview"), Qt::LeftButton, Qt::NoModifier,
                            child<ImagePreview>(form, "preview")->rect().center());
       }},
  };
  int row = 0;
  for (const auto& r : routes) {
    SCOPED_TRACE(r.route);
    // The rows go 1, 2, 0, 1, 2, so two routes that follow each other do not expect the same
    // image.
    row = (row + 1) % images.size();
    // Emptied before each route, so one that does nothing fails instead of passing on an earlier
    // result.
    engine_->currentWallpaper.clear();
    form.clearSelection();
    form.selectRow(row);
    r.run();
    EXPECT_EQ(engine_->currentWallpaper, images[row]);
    EXPECT_FALSE(form.session().isBusy());
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

}  // namespace
}  // namespace scenerist::test
