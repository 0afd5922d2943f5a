// A drawing is drawn straight at the size its wallpaper or preview takes, never enlarged
// from a small raster; a raster image under a drawing's name is still rendered as a raster.
#include <gtest/gtest.h>

#include <filesystem>

#include "BmpFile.h"
#include "imaging/ImageReader.h"
#include "imaging/Render.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

std::string svgFixture(const std::string& name) {
  return test::dataDir() + "/imaging/fixtures/svg/" + name;
}

struct DrawnCase {
  const char* name;
  uint8_t style;
  uint32_t screenWidth, screenHeight;
  const char* reference;  // rsvg-convert's drawing at the size expected
};

class DrawnWallpaper : public ::testing::TestWithParam<DrawnCase> {};

// shapes.svg is 40 x 24 of its own; every reference is librsvg's drawing at that size, which
// an enlarged 40 x 24 raster would miss by far along every edge.
TEST_P(DrawnWallpaper, IsDrawnAtThePicturesSize) {
  const DrawnCase& c = GetParam();
  const std::string out = test::makeTempDir() + "/Scenerist Wallpaper.bmp";
  RenderOptions o;
  o.style = WallpaperStyle(c.style);
  o.screenWidth = c.screenWidth;
  o.screenHeight = c.screenHeight;
  o.background = 0x102030;
  Bitmap handedBack;
  const RenderPlan plan = renderWallpaperFile(svgFixture("shapes.svg"), o, out, &handedBack);
  EXPECT_FALSE(plan.resample);
  const Bitmap written = test::readBmpFile(out);
  EXPECT_TRUE(test::matchesReference(written, svgFixture(c.reference), 1));
  // The desktop is handed the picture the file holds.
  EXPECT_TRUE(test::samePixels(handedBack, written));
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, DrawnWallpaper,
    ::testing::Values(DrawnCase{"FitToScreen", 2, 400, 240, "shapes_400x240_ref.png"},
                      DrawnCase{"FitToScreenStretched", 2, 120, 60, "shapes_120x60_ref.png"},
                      DrawnCase{"AutoFitWide", 4, 1000, 240, "shapes_400x240_ref.png"},
                      DrawnCase{"AutoFitTall", 4, 400, 900, "shapes_400x240_ref.png"},
                      DrawnCase{"CentreAtItsOwnSize", 0, 400, 240, "shapes_ref.png"},
                      DrawnCase{"TileAtItsOwnSize", 1, 400, 240, "shapes_ref.png"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DrawnWallpaper, TransparentPartsShowTheBackground) {
  const std::string out = test::makeTempDir() + "/Scenerist Wallpaper.bmp";
  RenderOptions o;
  o.style = WallpaperStyle::Fit;
  o.screenWidth = 300;
  o.screenHeight = 200;
  o.background = 0xFF0000;
  renderWallpaperFile(svgFixture("viewbox_only.svg"), o, out);
  const Bitmap bm = test::readBmpFile(out);
  ASSERT_EQ(bm.width(), 300u);
  ASSERT_EQ(bm.height(), 200u);
  const uint8_t* corner = bm.row(0);  // outside the rounded rectangle
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 255);
  EXPECT_EQ(corner[3], 255);
}

TEST(DrawnWallpaper, ARasterNamedLikeADrawingIsResampledAsARaster) {
  const std::string dir = test::makeTempDir();
  const std::string image = dir + "/really a png.svg";
  fs::copy_file(svgFixture("shapes_ref.png"), image);
  EXPECT_TRUE(isScalableImage(image));
  RenderOptions o;
  o.style = WallpaperStyle::Fit;
  o.screenWidth = 80;
  o.screenHeight = 48;
  const RenderPlan plan = renderWallpaperFile(image, o, dir + "/out.bmp");
  EXPECT_TRUE(plan.resample);
  const Bitmap bm = test::readBmpFile(dir + "/out.bmp");
  EXPECT_EQ(bm.width(), 80u);
  EXPECT_EQ(bm.height(), 48u);
}

// Previews and thumbnails ask for at least their size: a drawing comes at least that large,
// with its own proportions, larger than its own size too.
TEST(DrawnWallpaper, PreviewSizesKeepTheProportions) {
  const struct {
    uint32_t minWidth, minHeight;
    uint32_t width, height;
  } cases[] = {{0, 0, 40, 24}, {100, 100, 167, 100}, {400, 0, 400, 240}, {20, 12, 20, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.minWidth) + " x " + std::to_string(c.minHeight));
    const Bitmap bm = readImage(svgFixture("shapes.svg"), DecodeOptions{c.minWidth, c.minHeight});
    EXPECT_EQ(bm.width(), c.width);
    EXPECT_EQ(bm.height(), c.height);
  }
  const Bitmap large = readImage(svgFixture("compressed.svgz"), DecodeOptions{400, 240});
  EXPECT_TRUE(test::matchesReference(large, svgFixture("shapes_400x240_ref.png"), 1));
  EXPECT_FALSE(isScalableImage(svgFixture("shapes_ref.png")));
}

}  // namespace
}  // namespace scenerist::imaging
