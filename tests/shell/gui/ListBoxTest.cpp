// The wallpaper list box: rows, focus and selection, right clicks, the hint.
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "GuiFixture.h"
#include "shell/ListBoxPics.h"

namespace scenerist::test {
namespace {

using ListBoxTest = GuiFixture;

QStringList Rows(const TMainForm& form) {
  QStringList rows;
  auto* model = form.ListBoxPics->model();
  for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
  return rows;
}

// The selection model promises no order for its indexes, so the rows are sorted before tests
// compare them.
QList<int> SelectedRows(const TMainForm& form) {
  QList<int> rows;
  for (const QModelIndex& i : form.ListBoxPics->selectionModel()->selectedIndexes())
    rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(ListBoxTest, RowsShowFileNamesOrFullPathsAndRefillWithNothingSelected) {
  AddItems({"/pics/a/sea.jpg", "/pics/b/sea.jpg", "/pics/b/Hill.png"});
  TMainForm& form = Form(false);
  EXPECT_EQ(Rows(form), (QStringList{"sea.jpg", "sea.jpg", "Hill.png"}));
  // Focus is moved off row 0 first, so the final check shows that refilling resets it: ItemIndex()
  // reports the focused row, which goes from 2 back to 0 while nothing is selected.
  form.SelectRow(2);
  Config.ShowPaths = true;
  form.FillListBox();
  EXPECT_EQ(Rows(form), (QStringList{"/pics/a/sea.jpg", "/pics/b/sea.jpg", "/pics/b/Hill.png"}));
  EXPECT_FALSE(form.HasSelection());
  EXPECT_EQ(form.ItemIndex(), 0);
}

TEST_F(ListBoxTest, StartSelectsTheCurrentWallpaperAndScrollsItToTheTop) {
  const QString image = MakeImage("current.png", 8, 8);
  QStringList paths;
  // With 2000 rows, row 1500 can't be in view without scrolling, and the 499 rows after it leave
  // enough room for it to reach the very top.
  for (int i = 0; i < 2000; ++i) paths << QStringLiteral("/missing/%1.jpg").arg(i);
  paths[1500] = image;
  AddItems(paths);
  engine_->CurrentWallpaper = image.toUpper();  // found without regard to letter case
  TMainForm& form = Form();
  EXPECT_EQ(SelectedRows(form), QList<int>{1500});
  EXPECT_EQ(form.ItemIndex(), 1500);
  // A point just inside the top left corner of the list falls on the first visible row.
  EXPECT_EQ(form.ListBoxPics->indexAt(QPoint(2, 2)).row(), 1500);
  // The other 1999 paths don't exist, so an empty message list shows that filling the list reports
  // no missing files.
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  EXPECT_TRUE(form.StatusText(2).startsWith(" current.png, 8x8, "));
}

TEST_F(ListBoxTest, ClicksPreviewTheFocusedRowRightClicksChangeNothing) {
  const QString a = MakeImage("a.png", 10, 10), b = MakeImage("b.png", 12, 6),
                c = MakeImage("c.png", 4, 4);
  AddItems({a, b, c});
  TMainForm& form = Form();
  auto* view = form.ListBoxPics;
  // visualRect is in viewport coordinates, so the clicks below are sent to the viewport and not to
  // the view itself.
  auto at = [&](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(1));
  // Ctrl adds row 2 to the selection and moves the focus there. With rows 1 and 2 both selected,
  // the preview has to follow the focused one, c.png.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(SelectedRows(form), (QList<int>{1, 2}));
  EXPECT_TRUE(form.StatusText(2).startsWith(" c.png, 4x4, "));
  // Row 0 is neither selected nor focused, so a right click that acted like a left one would
  // change the selection, the focus and the preview checked below.
  QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(SelectedRows(form), (QList<int>{1, 2}));
  EXPECT_EQ(form.ItemIndex(), 2);
  EXPECT_TRUE(form.StatusText(2).startsWith(" c.png, "));
}

TEST_F(ListBoxTest, HintShowsOnlyOverAnEmptyList) {
  TMainForm& form = Form();
  auto move = [&] {
    // The move event is built by hand and delivered synchronously, so the tooltip can be checked
    // right after move() without a real pointer.
    QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.ListBoxPics->viewport(), &event);
  };
  move();
  EXPECT_EQ(form.ListBoxPics->toolTip(), TListBoxPics::kEmptyHint);
  EXPECT_TRUE(form.ListBoxPics->toolTip().contains("click the \"Add Wallpapers...\" button"));
  AddItems({"/x/y.jpg"});
  // AddItems changes only the engine. The rows appear with this refill, and the next mouse move
  // then clears the hint.
  form.FillListBox();
  move();
  EXPECT_TRUE(form.ListBoxPics->toolTip().isEmpty());
}

TEST_F(ListBoxTest, CommandsOnAnEmptyListDoNothingAndSayNothing) {
  TMainForm& form = Form();
  form.ButtonChangeWallpaperClick();
  form.ListBoxPicsClick();
  form.SelectCurrentWallpaper();
  form.BitBtnUpdateAllClick();
  form.rbTile->click();
  QTest::keyClick(form.ListBoxPics, Qt::Key_Return);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(errors_.isEmpty());
  // With no rows there is no focused row either, which ItemIndex() reports as -1.
  EXPECT_EQ(form.ItemIndex(), -1);
}

TEST_F(ListBoxTest, SetAsWallpaperNeedsASelectionAndAlwaysUnfreezesTheWindow) {
  AddItems({MakeImage("a.png", 5, 5), MakeImage("b.png", 5, 5)});
  TMainForm& form = Form();
  // Showing the window may have selected a row, so the selection is cleared to try the command
  // with nothing selected. Then the same command is run by the tool button and by Return with row
  // 1 selected.
  form.ClearSelection();
  form.ButtonChangeWallpaperClick();
  form.SelectRow(1);
  form.findChild<QToolButton*>("ToolButtonWallpaper")->click();
  QTest::keyClick(form.ListBoxPics, Qt::Key_Return);
  // Checked after all three calls: neither the early exit nor a completed run may leave painting
  // switched off or Busy set.
  EXPECT_TRUE(form.updatesEnabled());
  EXPECT_FALSE(form.Busy);
  form.Busy = true;  // another command runs: nothing happens, its flag stays
  form.ButtonChangeWallpaperClick();
  EXPECT_TRUE(form.Busy);
  form.Busy = false;
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

}  // namespace
}  // namespace scenerist::test
