// The preview's fit rule, invalid images and the status bar texts.
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTabWidget>
#include <QToolButton>

#include "GuiFixture.h"
#include "shell/Image32.h"

namespace scenerist::test {
namespace {

using PreviewTest = GuiFixture;

TEST_F(PreviewTest, SmallImagesShowAtNaturalSizeLargeOnesShrinkKeepingTheirShape) {
  AddItems({MakeImage("small.png", 40, 30), MakeImage("wide.jpg", 3000, 500, "JPEG"),
            MakeImage("tall.png", 60, 2000)});
  TMainForm& form = Form();
  form.resize(900, 700);
  // The resize reaches the child controls through layout events, so they are processed before the
  // preview's size is read.
  QCoreApplication::processEvents();
  TImage32* image = form.Image32;
  const QSize area = image->size();
  // The natural-size check below needs a control wider than the 40-pixel image, so the test stops
  // here if the layout gave less.
  ASSERT_GT(area.width(), 100);

  form.SelectRow(0);
  form.ListBoxPicsClick();
  // A small image is centred with integer division: in a 500x400 area, a 40x30 image starts at
  // (230, 185).
  EXPECT_FALSE(image->Fitted());
  EXPECT_EQ(image->ShownRect(), QRect(QPoint((area.width() - 40) / 2, (area.height() - 30) / 2),
                                      QSize(40, 30)));

  // The old selection is cleared before each new row is chosen, so that a single row is selected
  // when the preview runs.
  form.ClearSelection();
  form.SelectRow(1);
  form.ListBoxPicsClick();
  EXPECT_TRUE(image->Fitted());
  EXPECT_EQ(image->ImageSize(), QSize(3000, 500));
  EXPECT_EQ(image->ShownRect().width(), area.width());
  // The width is the limiting side here, and the height follows from the same scale: in an area
  // 600 pixels wide, 3000x500 is shown as 600x100.
  EXPECT_EQ(image->ShownRect().height(), qRound(500.0 * area.width() / 3000));
  EXPECT_TRUE(form.StatusText(2).startsWith(" wide.jpg, 3000x500, "));

  form.ClearSelection();
  form.SelectRow(2);
  form.ListBoxPicsClick();
  // For the 60x2000 image the height is the limiting side instead, so it fills the control from
  // top to bottom.
  EXPECT_EQ(image->ShownRect().height(), area.height());

  // The choice is made when the image changes: a fitted image keeps fitting a smaller control.
  form.resize(700, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(image->ShownRect().height(), image->height());
}

TEST_F(PreviewTest, NaturalSizeStaysWhenTheControlShrinks) {
  AddItems({MakeImage("mid.png", 300, 300)});
  TMainForm& form = Form();
  form.resize(900, 700);
  QCoreApplication::processEvents();
  form.ListBoxPicsClick();
  // The image must start out unfitted, or the check after the shrink would say nothing about
  // natural size being kept. The 300x300 size then holds because resizing the control doesn't make
  // the choice again.
  ASSERT_FALSE(form.Image32->Fitted());
  form.resize(600, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Image32->ShownRect().size(), QSize(300, 300));
}

TEST_F(PreviewTest, PreviewBringsTheImagePageToTheFront) {
  AddItems({MakeImage("a.png", 5, 5)});
  TMainForm& form = Form();
  // Page 1 is brought forward first, so the preview has to switch back to page 0 itself.
  form.PageControl->setCurrentIndex(1);
  form.ListBoxPicsClick();
  EXPECT_EQ(form.PageControl->currentIndex(), 0);
}

// Each combination of the two settings, previewing a damaged file after a good one.
TEST_F(PreviewTest, InvalidImagesAreReportedAndRemovedOrTrashedAsTheSettingsSay) {
  // Trashing takes effect only together with removal: with {false, true} the entry stays in the
  // list and the file stays on disk.
  const struct {
    bool remove, trash;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "remove " << c.remove << " trash " << c.trash);
    // The engine and the recorded messages outlive each pass of the loop, unlike the window, so
    // both are emptied here.
    engine_->ClearList();
    messages_.clear();
    const QString good = MakeImage("good.png", 20, 10);
    const QString bad = MakeFile("bad.jpg", QByteArray("not a picture at all"));
    AddItems({good, bad});
    TConfigRec config;
    config.RemoveInvalidImages = c.remove;
    config.TrashInvalidImages = c.trash;
    // The settings are stored before Form() because the window loads them while it is being
    // created.
    StoreConfig(config);
    engine_->CurrentListName = "Named";  // ToolButtonSave starts disabled
    TMainForm& form = Form();
    form.SelectRow(0);
    form.ListBoxPicsClick();
    form.rbPosition->setChecked(true);  // a shown entry's controls stay as they were
    // Selecting a row doesn't preview it: the status panel still describes good.png until
    // ListBoxPicsClick runs. That text is kept to compare with the panel after the failed load.
    form.SelectRow(1);
    const QString panel2 = form.StatusText(2);
    ASSERT_TRUE(panel2.startsWith(" good.png, 20x10, "));
    form.ClearSelection();
    form.SelectRow(1);
    form.ListBoxPicsClick();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("Could not load image: ")) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].endsWith('.'));
    // Removal leaves good.png alone, so the count drops from 2 to 1, and the list box must show as
    // many rows as the engine holds.
    EXPECT_EQ(engine_->Count(), c.remove ? 1 : 2);
    EXPECT_EQ(form.ListBoxPics->model()->rowCount(), engine_->Count());
    EXPECT_EQ(QFileInfo::exists(bad), !(c.remove && c.trash));
    // Removing an entry changes the named list, so saving becomes possible. A report without
    // removal leaves the button disabled.
    EXPECT_EQ(form.ToolButtonSave->isEnabled(), c.remove);
    EXPECT_EQ(form.StatusText(2), panel2);
    EXPECT_TRUE(form.rbPosition->isChecked());
    EXPECT_FALSE(form.Busy);
    // After a removal the image is blank and nothing is selected, although the third status panel
    // keeps the text for good.png.
    if (c.remove) {
      EXPECT_FALSE(form.HasSelection());
      EXPECT_TRUE(form.Image32->Empty());
      EXPECT_EQ(form.StatusText(0), " 1 wallpaper");
    }
    // The window is closed before the next pass clears the engine's list beneath it. With both
    // settings on, bad.jpg is already gone, so the result of remove() is ignored.
    form_.reset();
    QFile::remove(bad);
  }
}

// A good image past the reader's limits is reported but neither removed nor trashed, even with
// both settings on; a damaged one beside it still goes.
TEST_F(PreviewTest, ImagesTooLargeToReadAreReportedButNeverRemovedOrTrashed) {
  TConfigRec config;
  config.RemoveInvalidImages = true;
  config.TrashInvalidImages = true;
  StoreConfig(config);
  // Only the width is extreme. Two rows of pixels keep the image cheap to create, and the file
  // itself is a valid PNG.
  const QString huge = MakeImage("panorama.png", 70000, 2);
  const QString bad = MakeFile("bad.jpg", QByteArray("not a picture at all"));
  AddItems({huge, bad});
  TMainForm& form = Form();
  messages_.clear();  // showing the window previewed the current entry already
  form.ClearSelection();
  form.SelectRow(0);
  form.ListBoxPicsClick();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0].toStdString(), "Could not load image: Image too large: 70000 x 2 pixels.");
  EXPECT_EQ(engine_->Count(), 2);
  EXPECT_EQ(form.ListBoxPics->model()->rowCount(), 2);
  EXPECT_TRUE(QFileInfo::exists(huge));
  EXPECT_FALSE(form.Busy);

  form.ClearSelection();
  form.SelectRow(1);
  form.ListBoxPicsClick();
  // messages_ isn't cleared in between, so the second report brings the total to 2.
  ASSERT_EQ(messages_.size(), 2);
  EXPECT_EQ(engine_->Count(), 1);
  // The damaged file was the second entry, so the oversized image is still at index 0.
  EXPECT_EQ(engine_->PathAt(0), huge);
  EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST_F(PreviewTest, FixedNumberFormatsRoundWithoutThousandsSeparators) {
  // FormatFixed follows the locale's decimal point, so the expected texts are written with '.' and
  // converted before comparing.
  const QChar point = QLocale().decimalPoint().at(0);
  // The tiny addition to 0.125 lifts it off the exact tie, so 0.13 is right under any tie rule.
  // 99999.96 carries into a new digit and gives 100000.0, while 100/1024, about 0.098, rounds to
  // 0.1.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{0, 2, "0.00"},       {1.5, 2, "1.50"},     {0.125 + 1e-9, 2, "0.13"},
               {12345.678, 2, "12345.68"}, {512, 1, "512.0"}, {100.0 / 1024, 1, "0.1"},
               {0.04, 1, "0.0"},     {99999.96, 1, "100000.0"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixed(c.value, c.decimals), QString(c.text).replace('.', point)) << c.text;
}

TEST_F(PreviewTest, StatusBarCountsSizesAndDescribesTheScreen) {
  TMainForm& form = Form();
  EXPECT_EQ(form.StatusText(0), " 0 wallpapers");
  EXPECT_EQ(form.StatusText(1), " " + FormatFixed(0, 2) + " MB total");
  const QSize screen = ScreenSizePixels();
  EXPECT_EQ(form.StatusText(3), QStringLiteral(" Screen Res: %1x%2, Color Depth: %3")
                                    .arg(screen.width())
                                    .arg(screen.height())
                                    .arg(ColorDepthText()));

  // 1,572,864 bytes in all: 1.50 MB. A PNG keeps decoding with bytes after its end.
  QString image = MakeImage("padded.png", 16, 8);
  QFile file(image);
  ASSERT_TRUE(file.open(QIODevice::Append));
  // The padding brings the PNG to exactly 524288 bytes, whatever size the encoder produced. That
  // is 512.0 KB, and with the 1048576 bytes of one.bin it makes the 1.50 MB total.
  file.write(QByteArray(524288 - static_cast<int>(file.size()), '\0'));
  // Closing writes out buffered bytes, so the full size is on disk before it is measured.
  file.close();
  AddItems({image, MakeFile("one.bin", QByteArray(1048576, 'x')), "/missing/file.jpg"});
  form.FillListBox();
  form.UpdateStatusBar();
  // The missing file counts as a wallpaper but adds nothing to the total size.
  EXPECT_EQ(form.StatusText(0), " 3 wallpapers");
  EXPECT_EQ(form.StatusText(1), " " + FormatFixed(1.5, 2) + " MB total");
  form.SelectRow(0);
  form.ListBoxPicsClick();
  EXPECT_EQ(form.StatusText(2), " padded.png, 16x8, " + FormatFixed(512, 1) + " KB");

  engine_->ClearList();
  AddItems({image});
  form.FillListBox();
  form.UpdateStatusBar();
  // A count of one takes the singular, unlike 0 and 3 above.
  EXPECT_EQ(form.StatusText(0), " 1 wallpaper");
}

}  // namespace
}  // namespace scenerist::test
