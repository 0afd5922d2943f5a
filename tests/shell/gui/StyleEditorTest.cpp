// The placement style editor: multi-selection edits, origins, bounds and "Update All".
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "GuiFixture.h"
#include "shell/ListBoxPics.h"

namespace scenerist::test {
namespace {

// The tests share a list whose entries all differ in style and origin, so any write, or the lack
// of one, shows in the engine. FormWithSelection() leaves the editor showing row 2, and Entry()
// reads an entry back as style code, X and Y. The codes seen here are 0 for tile, 1 for centre, 3
// for position and 5 for tiled position.
class StyleEditorTest : public GuiFixture {
 protected:
  // Four images with differing placements; rows 1 to 3 selected, row 2 focused and shown.
  TMainForm& FormWithSelection() {
    const QString a = MakeImage("a.png", 4, 4);
    engine_->Add(a, wpsTile, 0, 0);
    engine_->Add(MakeImage("b.png", 4, 4), wpsCenter, 11, 12);
    engine_->Add(MakeImage("c.png", 4, 4), wpsPosition, 30, 40);
    engine_->Add(MakeImage("d.png", 4, 4), wpsPositionTile, 50, 60);
    engine_->CurrentListName = "Named";  // ToolButtonSave starts disabled
    TMainForm& form = Form();
    auto* selection = form.ListBoxPics->selectionModel();
    form.ClearSelection();
    selection->select(QItemSelection(form.ListBoxPics->model()->index(1, 0),
                                     form.ListBoxPics->model()->index(3, 0)),
                      QItemSelectionModel::Select);
    // NoUpdate moves the focus to row 2 without touching the selection, so rows 1 to 3 stay
    // selected.
    selection->setCurrentIndex(form.ListBoxPics->model()->index(2, 0),
                               QItemSelectionModel::NoUpdate);
    form.ListBoxPicsClick();
    // Loading an entry into the editor must not count as an edit; otherwise the tests that expect
    // the button to become enabled would prove nothing.
    EXPECT_FALSE(form.ToolButtonSave->isEnabled());
    return form;
  }
  std::tuple<int, uint32_t, uint32_t> Entry(int i) {
    const TWallpaperEntry& e = engine_->EntryAt(i);
    return {e.Style, e.OriginX, e.OriginY};
  }
};

TEST_F(StyleEditorTest, ShowsTheFocusedEntryWithoutWritingAnything) {
  TMainForm& form = FormWithSelection();
  EXPECT_TRUE(form.rbPosition->isChecked());
  EXPECT_FALSE(form.CheckBoxTileImage->isChecked());
  EXPECT_EQ(form.SpinEditX->value(), 30);
  EXPECT_EQ(form.SpinEditY->value(), 40);
  EXPECT_TRUE(form.SpinEditX->isEnabled());
  // Rows 1 and 3 are selected too, so they would have taken on row 2's values if filling the
  // controls had written anything.
  EXPECT_EQ(Entry(1), std::make_tuple(1, 11u, 12u));
  EXPECT_EQ(Entry(3), std::make_tuple(5, 50u, 60u));
}

TEST_F(StyleEditorTest, TileWritesCodeAndZeroOriginsIntoEverySelectedEntry) {
  TMainForm& form = FormWithSelection();
  form.rbTile->click();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Entry(i), std::make_tuple(0, 0u, 0u)) << i;
  EXPECT_EQ(Entry(0), std::make_tuple(0, 0u, 0u));
  // The editor follows the write: the origin shown drops from 30 to 0, and the origin fields and
  // the tile box are disabled.
  EXPECT_EQ(form.SpinEditX->value(), 0);
  EXPECT_FALSE(form.SpinEditX->isEnabled());
  EXPECT_FALSE(form.SpinEditY->isEnabled());
  EXPECT_FALSE(form.CheckBoxTileImage->isEnabled());
  EXPECT_TRUE(form.ToolButtonSave->isEnabled());
}

TEST_F(StyleEditorTest, FirstEditWritesTheShownOriginsAndTileAroundTogglesCode5And3) {
  TMainForm& form = FormWithSelection();
  // One click writes the whole shown placement, not just the tile flag. Row 1 had origin 11, 12
  // and row 3 had 50, 60, and both take 30, 40 from the focused row.
  form.CheckBoxTileImage->click();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Entry(i), std::make_tuple(5, 30u, 40u)) << i;
  form.CheckBoxTileImage->click();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Entry(i), std::make_tuple(3, 30u, 40u)) << i;
  // Each keystroke that changes the value writes again.
  form.SpinEditX->findChild<QLineEdit*>()->selectAll();
  // The old text was selected first, so the typed digits replace 30 instead of being added to it.
  // The value passes through 7 on its way to 75.
  QTest::keyClicks(form.SpinEditX, "75");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Entry(i), std::make_tuple(3, 75u, 40u)) << i;
}

TEST_F(StyleEditorTest, OriginBoundsBecomeTheScreenAfterTheFirstChange) {
  TMainForm& form = Form();
  EXPECT_EQ(form.SpinEditX->maximum(), 9999);
  EXPECT_EQ(form.SpinEditY->maximum(), 9999);
  EXPECT_EQ(form.SpinEditX->findChild<QLineEdit*>()->maxLength(), 4);
  // 9000 is accepted under the starting limit of 9999. The change then lowers the limit to the
  // screen width, which pulls the value down with it: on a screen 1920 pixels wide it ends at
  // 1920.
  form.SpinEditX->setValue(9000);
  const QSize screen = ScreenSizePixels();
  EXPECT_EQ(form.SpinEditX->maximum(), screen.width());
  EXPECT_EQ(form.SpinEditX->value(), screen.width());
  // Each field gets its new limit from its own first change, so Y still allows 9999 until it is
  // edited.
  EXPECT_EQ(form.SpinEditY->maximum(), 9999);
  form.SpinEditY->setValue(1);
  EXPECT_EQ(form.SpinEditY->maximum(), screen.height());
  form.SpinEditX->setValue(screen.width() + 1);
  EXPECT_EQ(form.SpinEditX->value(), screen.width());
}

TEST_F(StyleEditorTest, WithOnlyAFocusedRowEditsChangeNoEntry) {
  TMainForm& form = FormWithSelection();
  // Clearing the selection leaves the focus on row 2, so the editor still works, but its edits
  // have no selected entry to go to.
  form.ClearSelection();
  form.rbCenter->click();
  form.SpinEditX->setValue(3);
  EXPECT_EQ(Entry(1), std::make_tuple(1, 11u, 12u));
  EXPECT_EQ(Entry(2), std::make_tuple(3, 30u, 40u));
  EXPECT_FALSE(form.ToolButtonSave->isEnabled());
}

TEST_F(StyleEditorTest, UpdateAllAsksThenWritesEveryEntryWithoutNeedingASelection) {
  TMainForm& form = FormWithSelection();
  form.ClearSelection();
  // The first click is declined and must change nothing. The second is accepted and writes the
  // shown placement, 3 with origin 30, 40, to all four entries, including row 0, which was never
  // selected.
  answer_ = mrNo;
  form.fcShapeBtn1->click();
  EXPECT_EQ(messages_, QStringList{"Update all wallpapers to selected properties?"});
  EXPECT_EQ(Entry(0), std::make_tuple(0, 0u, 0u));
  EXPECT_FALSE(form.ToolButtonSave->isEnabled());
  answer_ = mrYes;
  form.fcShapeBtn1->click();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Entry(i), std::make_tuple(3, 30u, 40u)) << i;
  EXPECT_TRUE(form.ToolButtonSave->isEnabled());
}

TEST_F(StyleEditorTest, UpdateAllWithNoStyleTickedAsksNothing) {
  AddItems({"/x/a.jpg"});
  TMainForm& form = Form(false);  // nothing previewed: no radio button ticked
  form.fcShapeBtn1->click();
  EXPECT_TRUE(messages_.isEmpty());
  // AddItems gave the entry this style by default, so it shows that the click wrote nothing.
  EXPECT_EQ(engine_->EntryAt(0).Style, wpsStretch);
}

}  // namespace
}  // namespace scenerist::test
