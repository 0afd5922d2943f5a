// The preview on a display scaled two times: the fit rule and the drawing count screen pixels.
#include <cstdlib>

#include "GuiFixture.h"
#include "gui/ImagePreview.h"

namespace scenerist::test {
namespace {

// Set before the process's one QApplication is made.
const bool kScaledDisplay = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

using ScaledPreviewTest = GuiFixture;

// Coloured pixels in the middle row and column of the preview as the screen gets it.
QSize drawnSize(ImagePreview& image) {
  const QImage shot = image.grab().toImage();
  const QColor black(Qt::black);
  int across = 0, down = 0;
  for (int x = 0; x < shot.width(); ++x) across += shot.pixelColor(x, shot.height() / 2) != black;
  for (int y = 0; y < shot.height(); ++y) down += shot.pixelColor(shot.width() / 2, y) != black;
  return {across, down};
}

TEST_F(ScaledPreviewTest, ImagesThatFitTheScreenPixelsShowPixelForPixel) {
  ASSERT_TRUE(kScaledDisplay);
  MainWindow& form = mainWindow();
  form.resize(700, 500);
  QCoreApplication::processEvents();
  ImagePreview& image = *child<ImagePreview>(form, "preview");
  ASSERT_DOUBLE_EQ(image.devicePixelRatioF(), 2.0);
  const QSize pixels = image.size() * 2;
  ASSERT_GT(image.width(), 200);

  // Wider than the control's logical size but narrower than its pixels.
  const QSize between(image.width() + 100, 20);
  const QSize large(pixels.width() * 3, pixels.width() / 2);
  addItems({makeImage("small.png", 40, 30),
            makeImage("between.png", between.width(), between.height()),
            makeImage("large.png", large.width(), large.height())});
  form.fillList();
  const struct {
    int row;
    QSize shown;
    bool fitted;
  } cases[] = {{0, QSize(40, 30), false},
               {1, between, false},
               {2, QSize(pixels.width(), qRound(large.height() / 3.0)), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row);
    form.clearSelection();
    form.selectRow(c.row);
    form.previewFocusedItem();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.fitted(), c.fitted);
    EXPECT_EQ(image.shownPixelRect(), QRect(QPoint((pixels.width() - c.shown.width()) / 2,
                                                   (pixels.height() - c.shown.height()) / 2),
                                            c.shown));
    const QSize drawn = drawnSize(image);
    EXPECT_EQ(drawn, c.shown) << drawn.width() << "x" << drawn.height();
  }
}

}  // namespace
}  // namespace scenerist::test
