// The preview's fit rule, invalid images and the status bar texts.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>

#include "GuiFixture.h"
#include "gui/ImagePreview.h"
#include "system/ColorDepth.h"

namespace scenerist::test {
namespace {

using PreviewTest = GuiFixture;

TEST_F(PreviewTest, SmallImagesShowAtNaturalSizeLargeOnesShrinkKeepingTheirShape) {
  addItems({makeImage("small.png", 40, 30), makeImage("wide.jpg", 3000, 500, "JPEG"),
            makeImage("tall.png", 60, 2000)});
  MainWindow& form = mainWindow();
  form.resize(900, 700);
  QCoreApplication::processEvents();
  ImagePreview* image = child<ImagePreview>(form, "preview");
  const QSize area = image->size();
  ASSERT_GT(area.width(), 100);

  form.selectRow(0);
  form.previewFocusedItem();
  EXPECT_FALSE(image->fitted());
  EXPECT_EQ(image->shownRect(),
            QRect(QPoint((area.width() - 40) / 2, (area.height() - 30) / 2), QSize(40, 30)));

  form.clearSelection();
  form.selectRow(1);
  form.previewFocusedItem();
  QTRY_VERIFY(!image->loading());
  EXPECT_TRUE(image->fitted());
  EXPECT_EQ(image->imageSize(), QSize(3000, 500));
  EXPECT_EQ(image->shownRect().width(), area.width());
  EXPECT_EQ(image->shownRect().height(), qRound(500.0 * area.width() / 3000));
  EXPECT_TRUE(form.statusText(2).startsWith(" wide.jpg, 3000x500, "));

  form.clearSelection();
  form.selectRow(2);
  form.previewFocusedItem();
  EXPECT_EQ(image->shownRect().height(), area.height());

  // The choice is made when the image changes: a fitted image keeps fitting a smaller control.
  form.resize(700, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(image->shownRect().height(), image->height());
}

TEST_F(PreviewTest, NaturalSizeStaysWhenTheControlShrinks) {
  addItems({makeImage("mid.png", 300, 300)});
  MainWindow& form = mainWindow();
  form.resize(900, 700);
  QCoreApplication::processEvents();
  form.previewFocusedItem();
  ASSERT_FALSE(child<ImagePreview>(form, "preview")->fitted());
  form.resize(600, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(child<ImagePreview>(form, "preview")->shownRect().size(), QSize(300, 300));
}

TEST_F(PreviewTest, PreviewBringsTheImagePageToTheFront) {
  addItems({makeImage("a.png", 5, 5)});
  MainWindow& form = mainWindow();
  child<QTabWidget>(form, "pages")->setCurrentIndex(1);
  form.previewFocusedItem();
  EXPECT_EQ(child<QTabWidget>(form, "pages")->currentIndex(), 0);
}

// A large picture decodes on a worker: the call returns before it is decoded, the status bar
// describes it at once, and a decode that a later request overtook is never shown.
TEST_F(PreviewTest, LargePicturesDecodeOffTheUiThreadAndOnlyTheLatestRequestShows) {
  const QString big1 = makeImage("big1.jpg", 2000, 1500, "JPEG");
  const QString big2 = makeImage("big2.jpg", 2400, 1000, "JPEG");
  const QString small = makeImage("small.png", 40, 30);
  addItems({big1, big2, small});
  const QSize sizes[] = {{2000, 1500}, {2400, 1000}, {40, 30}};
  MainWindow& form = mainWindow();
  ImagePreview& image = *child<ImagePreview>(form, "preview");
  auto decodesRunning = [&] { return !image.findChildren<QFutureWatcherBase*>().isEmpty(); };
  const struct {
    std::vector<int> rows;  // previewed in turn, without the event loop between them
  } cases[] = {{{0}}, {{0, 1}}, {{1, 0}}, {{0, 2}}, {{0, 2, 1}}, {{0, 1, 0}}};
  for (const auto& c : cases) {
    const int last = c.rows.back();
    SCOPED_TRACE(testing::Message() << "last " << last << " of " << c.rows.size());
    QTRY_VERIFY(!decodesRunning());
    for (const int row : c.rows) {
      form.clearSelection();
      form.selectRow(row);
      form.previewFocusedItem();
    }
    const QString name = QFileInfo(engine_->pathAt(last)).fileName();
    EXPECT_EQ(image.imageSize(), sizes[last]);
    EXPECT_TRUE(form.statusText(2).startsWith(u' ' + name + u','));
    // Large ones are still decoding: the call did not wait for them.
    EXPECT_EQ(image.loading(), last != 2);
    EXPECT_EQ(image.empty(), last != 2);
    QTRY_VERIFY(!decodesRunning());
    EXPECT_FALSE(image.loading());
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(image.imageSize(), sizes[last]);
    EXPECT_EQ(image.fitted(), last != 2);
    EXPECT_TRUE(form.statusText(2).startsWith(u' ' + name + u','));
  }
}

// The shell's next answers before the shown window's preview of a large picture is decoded;
// the preview then shows it.
TEST_F(PreviewTest, AShownWindowsPreviewOfTheNewWallpaperArrivesAfterTheChange) {
  const QString small = makeImage("small.png", 40, 30);
  const QString big = makeImage("big.jpg", 2000, 1500, "JPEG");
  addItems({small, big});
  engine_->currentWallpaper = small;
  MainWindow& form = mainWindow();
  ASSERT_EQ(child<ImagePreview>(form, "preview")->imageSize(), QSize(40, 30));
  form.session().next();
  EXPECT_EQ(engine_->currentWallpaper, big);
  EXPECT_EQ(form.focusedRow(), 1);
  EXPECT_TRUE(child<ImagePreview>(form, "preview")->loading());
  EXPECT_FALSE(form.session().isBusy());
  QTRY_VERIFY(!child<ImagePreview>(form, "preview")->loading());
  EXPECT_FALSE(child<ImagePreview>(form, "preview")->empty());
  EXPECT_EQ(child<ImagePreview>(form, "preview")->imageSize(), QSize(2000, 1500));
  EXPECT_TRUE(form.statusText(2).startsWith(" big.jpg, 2000x1500, "));
}

// A large picture whose header reads but whose pixels do not fails after the call returned:
// reported and removed as a small one is, and the panel is cleared.
TEST_F(PreviewTest, ALargePictureThatFailsToDecodeIsReportedWhenTheDecodeEnds) {
  Settings config;
  config.removeInvalidImages = true;
  storeConfig(config);
  const QString good = makeImage("good.png", 20, 10);
  const QString big = makeImage("cut.jpg", 2000, 1500, "JPEG");
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray head = file.read(file.size() / 2);
  file.resize(0);
  file.write(head);
  file.close();
  addItems({good, big});
  MainWindow& form = mainWindow();
  messages_.clear();
  form.clearSelection();
  form.selectRow(1);
  form.previewFocusedItem();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  QTRY_COMPARE(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith("Could not load image: \"" + big + '"'))
      << messages_[0].toStdString();
  EXPECT_EQ(engine_->count(), 1);
  EXPECT_EQ(child<WallpaperListView>(form, "wallpaperList")->model()->rowCount(), 1);
  EXPECT_TRUE(child<ImagePreview>(form, "preview")->empty());
  EXPECT_EQ(form.statusText(2), QString());
  EXPECT_FALSE(form.session().isBusy());
}

// Each combination of the two settings, previewing a damaged file after a good one.
TEST_F(PreviewTest, InvalidImagesAreReportedAndRemovedOrTrashedAsTheSettingsSay) {
  const struct {
    bool remove, trash;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "remove " << c.remove << " trash " << c.trash);
    engine_->clearList();
    messages_.clear();
    const QString good = makeImage("good.png", 20, 10);
    const QString bad = makeFile("bad.jpg", QByteArray("not a picture at all"));
    addItems({good, bad});
    Settings config;
    config.removeInvalidImages = c.remove;
    config.trashInvalidImages = c.trash;
    storeConfig(config);
    engine_->currentListName = "Named";  // Save starts disabled
    MainWindow& form = mainWindow();
    form.selectRow(0);
    form.previewFocusedItem();
    child<QRadioButton>(form, "positionButton")
        ->setChecked(true);  // a shown entry's controls stay as they were
    form.selectRow(1);
    const QString panel2 = form.statusText(2);
    ASSERT_TRUE(panel2.startsWith(" good.png, 20x10, "));
    form.clearSelection();
    form.selectRow(1);
    form.previewFocusedItem();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("Could not load image: ")) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].endsWith('.'));
    EXPECT_EQ(engine_->count(), c.remove ? 1 : 2);
    EXPECT_EQ(child<WallpaperListView>(form, "wallpaperList")->model()->rowCount(),
              engine_->count());
    EXPECT_EQ(QFileInfo::exists(bad), !(c.remove && c.trash));
    EXPECT_EQ(child<QAction>(form, "actionSaveList")->isEnabled(), c.remove);
    // The details of the file shown before do not stay beside a file that failed.
    EXPECT_EQ(form.statusText(2), QString());
    EXPECT_TRUE(child<QRadioButton>(form, "positionButton")->isChecked());
    EXPECT_FALSE(form.session().isBusy());
    if (c.remove) {
      EXPECT_FALSE(form.hasSelection());
      EXPECT_TRUE(child<ImagePreview>(form, "preview")->empty());
      EXPECT_EQ(form.statusText(0), " 1 wallpaper");
    }
    form_.reset();
    QFile::remove(bad);
  }
}

// Shown with a current file that does not load, the window comes up first and the box after
// it names the file.
TEST_F(PreviewTest, ShowingTheWindowOverABadCurrentFileShowsTheWindowThenNamesTheFile) {
  const QString good = makeImage("good.png", 20, 10);
  const QString bad = makeFile("bad.jpg", QByteArray("not a picture at all"));
  addItems({good, bad});
  engine_->currentWallpaper = bad;
  MainWindow& form = mainWindow(false);
  bool showReturned = false;
  QStringList boxes;
  presenter_.setBoxHandler([&](const QString& text, MessageKind) {
    boxes << text;
    EXPECT_TRUE(showReturned) << "the box came up inside the window's show";
    EXPECT_TRUE(form.isVisible());
    return MessageResult::Ok;
  });
  form.bringToFront();  // what the command line's --show does
  showReturned = true;
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("Could not load image: \"" + bad + '"'))
      << boxes[0].toStdString();
  EXPECT_EQ(form.focusedRow(), 1);
}

// A good image past the reader's limits is reported but neither removed nor trashed, even with
// both settings on; a damaged one beside it still goes.
TEST_F(PreviewTest, ImagesTooLargeToReadAreReportedButNeverRemovedOrTrashed) {
  Settings config;
  config.removeInvalidImages = true;
  config.trashInvalidImages = true;
  storeConfig(config);
  const QString huge = makeImage("panorama.png", 70000, 2);
  const QString bad = makeFile("bad.jpg", QByteArray("not a picture at all"));
  addItems({huge, bad});
  MainWindow& form = mainWindow();
  messages_.clear();  // showing the window previewed the current entry already
  form.clearSelection();
  form.selectRow(0);
  form.previewFocusedItem();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0],
            "Could not load image: \"" + huge + "\"\nImage too large: 70000 x 2 pixels.");
  EXPECT_EQ(engine_->count(), 2);
  EXPECT_EQ(child<WallpaperListView>(form, "wallpaperList")->model()->rowCount(), 2);
  EXPECT_TRUE(QFileInfo::exists(huge));
  EXPECT_FALSE(form.session().isBusy());

  form.clearSelection();
  form.selectRow(1);
  form.previewFocusedItem();
  ASSERT_EQ(messages_.size(), 2);
  EXPECT_EQ(engine_->count(), 1);
  EXPECT_EQ(engine_->pathAt(0), huge);
  EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST_F(PreviewTest, FixedNumberFormatsRoundWithoutThousandsSeparators) {
  const QChar point = QLocale().decimalPoint().at(0);
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{0, 2, "0.00"},
               {1.5, 2, "1.50"},
               {0.125 + 1e-9, 2, "0.13"},
               {12345.678, 2, "12345.68"},
               {512, 1, "512.0"},
               {100.0 / 1024, 1, "0.1"},
               {0.04, 1, "0.0"},
               {99999.96, 1, "100000.0"}};
  for (const auto& c : cases)
    EXPECT_EQ(formatFixed(c.value, c.decimals), QString(c.text).replace('.', point)) << c.text;
}

TEST_F(PreviewTest, StatusBarCountsSizesAndDescribesTheScreen) {
  MainWindow& form = mainWindow();
  EXPECT_EQ(form.statusText(0), " 0 wallpapers");
  EXPECT_EQ(form.statusText(1), " " + formatFixed(0, 2) + " MB total");
  const QSize screen = screenSizePixels();
  EXPECT_EQ(form.statusText(3), QStringLiteral(" Screen Res: %1x%2, Color Depth: %3")
                                    .arg(screen.width())
                                    .arg(screen.height())
                                    .arg(colorDepthText()));

  // 1,572,864 bytes in all: 1.50 MB. A PNG keeps decoding with bytes after its end.
  QString image = makeImage("padded.png", 16, 8);
  QFile file(image);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(QByteArray(524288 - static_cast<int>(file.size()), '\0'));
  file.close();
  addItems({image, makeFile("one.bin", QByteArray(1048576, 'x')), "/missing/file.jpg"});
  form.fillList();
  form.updateStatusBar();
  EXPECT_EQ(form.statusText(0), " 3 wallpapers");
  EXPECT_EQ(form.statusText(1), " " + formatFixed(1.5, 2) + " MB total");
  form.selectRow(0);
  form.previewFocusedItem();
  EXPECT_EQ(form.statusText(2), " padded.png, 16x8, " + formatFixed(512, 1) + " KB");

  engine_->clearList();
  addItems({image});
  form.fillList();
  form.updateStatusBar();
  EXPECT_EQ(form.statusText(0), " 1 wallpaper");
}

// A long list is summed off the user-interface thread; only the latest sum reaches the panel,
// whatever order the sums finish in.
TEST_F(PreviewTest, LongListsTotalArrivesFromTheWorkerAndOnlyTheLatestShows) {
  const QString big = makeFile("big.bin", QByteArray(2097152, 'x'));
  const QString small = makeFile("small.bin", QByteArray(1048576, 'x'));
  QStringList paths;
  for (int i = 0; i < 6000; ++i) paths << dir_ + QStringLiteral("/missing/%1.jpg").arg(i);
  MainWindow& form = mainWindow();
  addItems(paths + QStringList{big});
  form.updateStatusBar();
  engine_->removeAt(engine_->count() - 1);
  addItems({small});
  form.updateStatusBar();
  EXPECT_EQ(form.statusText(0), " 6001 wallpapers");
  const QString latest = " " + formatFixed(1.0, 2) + " MB total";
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.statusText(1) == latest; }, 10000))
      << form.statusText(1).toStdString();
  // The earlier, larger sum has had its chance to arrive by now, and must not replace it.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.statusText(1), latest);
}

}  // namespace
}  // namespace scenerist::test
