// The placement style editor: multi-selection edits, origins, bounds and "Update All".
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "GuiFixture.h"
#include "gui/WallpaperListView.h"

namespace scenerist::test {
namespace {

// Drives the placement controls of the main window and reads the result back from the engine's
// entries, so each test covers the whole path from widget to stored data. A helper builds a list
// with a known selection; a test then clicks or types, and compares style code and origins entry
// by entry. The codes in the expected tuples are 0 for tile, 1 for centre, 3 for position and 5
// for position with tiling. The Save action doubles as the sign that the list was changed, so it
// has to be disabled before an edit.
class StyleEditorTest : public GuiFixture {
 protected:
  // Four images with differing placements; rows 1 to 3 selected, row 2 focused and shown.
  MainWindow& formWithSelection() {
    const QString a = makeImage("a.png", 4, 4);
    engine_->add(a, WallpaperStyle::Tile, 0, 0);
    // The three selected rows differ in both style and origins, so a write that misses one of them
    // shows up.
    engine_->add(makeImage("b.png", 4, 4), WallpaperStyle::Center, 11, 12);
    engine_->add(makeImage("c.png", 4, 4), WallpaperStyle::Position, 30, 40);
    engine_->add(makeImage("d.png", 4, 4), WallpaperStyle::PositionTile, 50, 60);
    engine_->currentListName = "Named";  // Save starts disabled
    MainWindow& form = mainWindow();
    auto* selection = child<WallpaperListView>(form, "wallpaperList")->selectionModel();
    // QItemSelectionModel::Select adds to what is already selected, so the selection has to be
    // emptied first.
    form.clearSelection();
    selection->select(
        QItemSelection(child<WallpaperListView>(form, "wallpaperList")->model()->index(1, 0),
                       child<WallpaperListView>(form, "wallpaperList")->model()->index(3, 0)),
        QItemSelectionModel::Select);
    // NoUpdate moves the focus to row 2 and leaves rows 1 to 3 selected.
    selection->setCurrentIndex(
        child<WallpaperListView>(form, "wallpaperList")->model()->index(2, 0),
        QItemSelectionModel::NoUpdate);
    form.previewFocusedItem();
    // Showing an entry must not count as an edit. EXPECT is used because ASSERT returns void and
    // cannot stand in a function that returns a reference.
    EXPECT_FALSE(child<QAction>(form, "actionSaveList")->isEnabled());
    return form;
  }
  // Reads the engine's entry and not the widgets; the style becomes an int so that tests can
  // compare the stored code itself.
  std::tuple<int, uint32_t, uint32_t> placementOf(int i) {
    const WallpaperPlacement& e = engine_->entryAt(i);
    return {static_cast<int>(e.style), e.originX, e.originY};
  }
};

TEST_F(StyleEditorTest, ShowsTheFocusedEntryWithoutWritingAnything) {
  MainWindow& form = formWithSelection();
  EXPECT_TRUE(child<QRadioButton>(form, "positionButton")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(form, "tileAroundImageBox")->isChecked());
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->value(), 30);
  EXPECT_EQ(child<QSpinBox>(form, "originYBox")->value(), 40);
  EXPECT_TRUE(child<QSpinBox>(form, "originXBox")->isEnabled());
  // Rows 1 and 3 are selected too, yet showing row 2 must not copy its values into them.
  EXPECT_EQ(placementOf(1), std::make_tuple(1, 11u, 12u));
  EXPECT_EQ(placementOf(3), std::make_tuple(5, 50u, 60u));
}

TEST_F(StyleEditorTest, TileWritesCodeAndZeroOriginsIntoEverySelectedEntry) {
  MainWindow& form = formWithSelection();
  child<QRadioButton>(form, "tileButton")->click();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(placementOf(i), std::make_tuple(0, 0u, 0u)) << i;
  EXPECT_EQ(placementOf(0), std::make_tuple(0, 0u, 0u));
  // The boxes follow the write: X showed 30 from row 2 and now shows 0, locked because tiling has
  // no origin.
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->value(), 0);
  EXPECT_FALSE(child<QSpinBox>(form, "originXBox")->isEnabled());
  EXPECT_FALSE(child<QSpinBox>(form, "originYBox")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>(form, "tileAroundImageBox")->isEnabled());
  EXPECT_TRUE(child<QAction>(form, "actionSaveList")->isEnabled());
}

// Fill Screen has a button of its own, shown for an entry of its code and written with zero
// origins like every placement without an origin.
TEST_F(StyleEditorTest, FillScreenIsShownAndWrittenAsItsOwnCode) {
  MainWindow& form = formWithSelection();
  child<QRadioButton>(form, "fillButton")->click();
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(placementOf(i), std::make_tuple(int(WallpaperStyle::Fill), 0u, 0u)) << i;
  EXPECT_FALSE(child<QSpinBox>(form, "originXBox")->isEnabled());
  // Showing the tiled row 0 moves the tick away from Fill, so the last check proves that row 2's
  // stored code brings it back.
  form.clearSelection();
  form.selectRow(0);
  form.previewFocusedItem();
  EXPECT_TRUE(child<QRadioButton>(form, "tileButton")->isChecked());
  form.selectRow(2);
  form.previewFocusedItem();
  EXPECT_TRUE(child<QRadioButton>(form, "fillButton")->isChecked());
}

TEST_F(StyleEditorTest, FirstEditWritesTheShownOriginsAndTileAroundTogglesCode5And3) {
  MainWindow& form = formWithSelection();
  child<QCheckBox>(form, "tileAroundImageBox")->click();
  // The edit takes the origins on show, which are row 2's 30 and 40. Row 1 thus goes from (1, 11,
  // 12) to (5, 30, 40), and its own origins are lost.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(placementOf(i), std::make_tuple(5, 30u, 40u)) << i;
  child<QCheckBox>(form, "tileAroundImageBox")->click();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(placementOf(i), std::make_tuple(3, 30u, 40u)) << i;
  // Each keystroke that changes the value writes again.
  child<QSpinBox>(form, "originXBox")->findChild<QLineEdit*>()->selectAll();
  // The text is selected, so the first key replaces "30": the value goes to 7 and then to 75,
  // while Y keeps 40.
  QTest::keyClicks(child<QSpinBox>(form, "originXBox"), "75");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(placementOf(i), std::make_tuple(3, 75u, 40u)) << i;
}

TEST_F(StyleEditorTest, OriginBoundsBecomeTheScreenAfterTheFirstChange) {
  MainWindow& form = mainWindow();
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->maximum(), 9999);
  EXPECT_EQ(child<QSpinBox>(form, "originYBox")->maximum(), 9999);
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->findChild<QLineEdit*>()->maxLength(), 4);
  // 9000 is accepted under the first limit of 9999. The change then lowers the maximum to the
  // screen width, and the spin box pulls its value down to it, for example to 1920. The test
  // therefore needs a screen narrower than 9000 pixels.
  child<QSpinBox>(form, "originXBox")->setValue(9000);
  const QSize screen = screenSizePixels();
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->maximum(), screen.width());
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->value(), screen.width());
  // Each box has its own first change; editing X leaves the limit of Y alone.
  EXPECT_EQ(child<QSpinBox>(form, "originYBox")->maximum(), 9999);
  child<QSpinBox>(form, "originYBox")->setValue(1);
  EXPECT_EQ(child<QSpinBox>(form, "originYBox")->maximum(), screen.height());
  child<QSpinBox>(form, "originXBox")->setValue(screen.width() + 1);
  EXPECT_EQ(child<QSpinBox>(form, "originXBox")->value(), screen.width());
}

TEST_F(StyleEditorTest, WithOnlyAFocusedRowEditsChangeNoEntry) {
  MainWindow& form = formWithSelection();
  // Row 2 stays on show, but with no row selected an edit has no target, not even the focused
  // entry.
  form.clearSelection();
  child<QRadioButton>(form, "centerButton")->click();
  child<QSpinBox>(form, "originXBox")->setValue(3);
  EXPECT_EQ(placementOf(1), std::make_tuple(1, 11u, 12u));
  EXPECT_EQ(placementOf(2), std::make_tuple(3, 30u, 40u));
  EXPECT_FALSE(child<QAction>(form, "actionSaveList")->isEnabled());
}

TEST_F(StyleEditorTest, UpdateAllAsksThenWritesEveryEntryWithoutNeedingASelection) {
  MainWindow& form = formWithSelection();
  form.clearSelection();
  answer_ = MessageResult::No;
  child<QPushButton>(form, "updateAllButton")->click();
  // Comparing the whole list also proves that the question was asked exactly once.
  EXPECT_EQ(messages_, QStringList{"Update all wallpapers to selected properties?"});
  EXPECT_EQ(placementOf(0), std::make_tuple(0, 0u, 0u));
  EXPECT_FALSE(child<QAction>(form, "actionSaveList")->isEnabled());
  answer_ = MessageResult::Yes;
  child<QPushButton>(form, "updateAllButton")->click();
  // Row 0 was never selected and changes from (0, 0, 0) too. The values come from the controls,
  // which still show row 2 after the selection was cleared.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(placementOf(i), std::make_tuple(3, 30u, 40u)) << i;
  EXPECT_TRUE(child<QAction>(form, "actionSaveList")->isEnabled());
}

TEST_F(StyleEditorTest, UpdateAllWithNoStyleTickedAsksNothing) {
  addItems({"/x/a.jpg"});
  MainWindow& form = mainWindow(false);  // nothing previewed: no radio button ticked
  // Without a ticked style there is nothing to apply, so the click ends before the question and
  // the entry keeps its style.
  child<QPushButton>(form, "updateAllButton")->click();
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_EQ(engine_->entryAt(0).style, WallpaperStyle::Fit);
}

}  // namespace
}  // namespace scenerist::test
