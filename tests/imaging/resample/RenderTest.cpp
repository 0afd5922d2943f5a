// The picture the wallpaper file holds for each placement code, and the failing steps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "BmpFile.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "imaging/Render.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;
using test::pattern;
using test::samePixels;

TEST(Render, PlanForEachCode) {
  const struct {
    int style;
    uint32_t iw, ih, sw, sh, w, h;
    bool resample;
  } cases[] = {
      // Own-size codes, also larger than the screen.
      {0, 3000, 2000, 1280, 1024, 3000, 2000, false},
      {1, 300, 200, 1280, 1024, 300, 200, false},
      {3, 3000, 2000, 1280, 1024, 3000, 2000, false},
      {5, 30, 20, 1280, 1024, 30, 20, false},
      // Fit to Screen: the screen size whatever the aspect ratio.
      {2, 300, 200, 1280, 1024, 1280, 1024, true},
      {2, 1280, 1024, 1280, 1024, 1280, 1024, true},
      // Auto Fit.
      {4, 800, 600, 1280, 1024, 1280, 960, true},
      {4, 1600, 1200, 1024, 768, 1024, 768, true},
      {4, 1280, 1024, 1280, 1024, 1280, 1024, false},
      {4, 1280, 960, 1280, 1024, 1280, 960, true},
      {4, 4, 5, 2, 3, 2, 2, true},                // 2.5 rounds to 2
      {4, 4, 7, 2, 4, 2, 4, true},                // 3.5 rounds to 4
      {4, 10, 4, 5, 9, 5, 2, true},               // 2 exactly
      {4, 100000, 1, 1920, 1080, 1920, 1, true},  // 0.019 keeps one pixel
      // Fill Screen: the screen size, from a window of the image.
      {6, 300, 200, 1280, 1024, 1280, 1024, true},
      {6, 5000, 100, 1920, 1080, 1920, 1080, true},
      {6, 1280, 1024, 1280, 1024, 1280, 1024, false},
      // Other codes: the image's size through the resampler.
      {7, 300, 200, 1280, 1024, 300, 200, true},
      {255, 300, 200, 1280, 1024, 300, 200, true},
  };
  for (const auto& c : cases) {
    const RenderPlan p = planRender(WallpaperStyle(c.style), c.iw, c.ih, c.sw, c.sh);
    EXPECT_EQ(p.width, c.w) << c.style << " " << c.iw << "x" << c.ih;
    EXPECT_EQ(p.height, c.h) << c.style << " " << c.iw << "x" << c.ih;
    EXPECT_EQ(p.resample, c.resample) << c.style << " " << c.iw << "x" << c.ih;
  }
}

// Fill Screen's window: centred, the screen's aspect ratio, inside the image.
TEST(Render, FillWindowIsTheCentreWithTheScreensAspect) {
  const struct {
    uint32_t iw, ih, sw, sh;
  } cases[] = {{6000, 4000, 3840, 2160}, {4000, 6000, 3840, 2160}, {1920, 1080, 3840, 2160},
               {100, 5000, 1920, 1080},  {5000, 100, 1920, 1080},  {1, 1, 1920, 1080},
               {1921, 1080, 1920, 1080}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.iw) + "x" + std::to_string(c.ih));
    const RenderPlan p = planRender(WallpaperStyle::Fill, c.iw, c.ih, c.sw, c.sh);
    ASSERT_TRUE(p.resample);
    const SourceWindow& w = p.window;
    EXPECT_GE(w.x, 0.0);
    EXPECT_GE(w.y, 0.0);
    EXPECT_LE(w.x + w.width, c.iw + 1e-9);
    EXPECT_LE(w.y + w.height, c.ih + 1e-9);
    // One side spans the image; the cut is split evenly (to a covering pixel).
    EXPECT_TRUE(w.width > c.iw - 1e-9 || w.height > c.ih - 1e-9);
    EXPECT_NEAR(w.x, c.iw - w.x - w.width, double(c.iw) / c.sw + 1e-9);
    EXPECT_NEAR(w.y, c.ih - w.y - w.height, double(c.ih) / c.sh + 1e-9);
    EXPECT_NEAR(w.width / w.height, double(c.sw) / c.sh, 0.01 * c.sw / c.sh);
  }
}

TEST(Render, PicturePerCode) {
  const struct {
    int style;
    uint32_t iw, ih, w, h;
    bool samePixels;
  } cases[] = {
      {0, 90, 70, 90, 70, true},  {1, 90, 70, 90, 70, true},  {3, 90, 70, 90, 70, true},
      {5, 90, 70, 90, 70, true},  {2, 90, 70, 64, 48, false}, {2, 64, 48, 64, 48, true},
      {4, 90, 70, 62, 48, false}, {4, 64, 48, 64, 48, true},  {9, 90, 70, 90, 70, true},
      {6, 90, 70, 64, 48, false}, {6, 64, 48, 64, 48, true},  {6, 20, 90, 64, 48, false},
  };
  for (const auto& c : cases) {
    RenderOptions o;
    o.style = WallpaperStyle(c.style);
    o.screenWidth = 64;
    o.screenHeight = 48;
    o.originX = 7;
    o.originY = 9;
    const Bitmap out = renderWallpaper(pattern(c.iw, c.ih), o);
    EXPECT_EQ(out.width(), c.w) << c.style;
    EXPECT_EQ(out.height(), c.h) << c.style;
    EXPECT_EQ(samePixels(out, pattern(c.iw, c.ih)), c.samePixels) << c.style;
  }
}

TEST(Render, FilterSettingSevenResamplesWithLanczos) {
  RenderOptions o;
  o.style = WallpaperStyle::Fit;
  o.screenWidth = 50;
  o.screenHeight = 40;
  o.filter = 7;
  const Bitmap seven = renderWallpaper(pattern(33, 21), o);
  o.filter = 0;
  EXPECT_TRUE(samePixels(seven, renderWallpaper(pattern(33, 21), o)));
  o.filter = 3;
  EXPECT_FALSE(samePixels(seven, renderWallpaper(pattern(33, 21), o)));
}

TEST(Render, TransparencyIsFlattenedOntoTheBackground) {
  Bitmap bm(3, 1);
  const uint8_t px[] = {10, 20, 30, 255, 200, 100, 50, 0, 255, 255, 255, 128};
  std::memcpy(bm.row(0), px, sizeof px);
  flattenOnto(bm, 0x4080C0);  // R 0x40, G 0x80, B 0xC0
  const uint8_t want[] = {10,
                          20,
                          30,
                          255,
                          0xC0,
                          0x80,
                          0x40,
                          255,
                          (255 * 128 + 0xC0 * 127 + 127) / 255,
                          (255 * 128 + 0x80 * 127 + 127) / 255,
                          (255 * 128 + 0x40 * 127 + 127) / 255,
                          255};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bm.row(0)[i], want[i]) << i;
}

std::string Fixture(const std::string& name) {
  return test::dataDir() + "/imaging/fixtures/resample/" + name;
}

// The picture handed back is the file's, on each way through: at its own size, resampled
// from the whole image, and resampled row by row while a JPEG decodes.
TEST(Render, HandedBackPictureIsTheFiles) {
  const std::string out = test::makeTempDir() + "/Scenerist Wallpaper.bmp";
  const struct {
    std::string image;
    uint8_t style;
    bool resample;
  } cases[] = {
      {Fixture("alpha-24x16.png"), 1, false},
      {Fixture("alpha-24x16.png"), 2, true},
      {test::dataDir() + "/imaging/fixtures/jpeg/baseline_420.jpg", 2, true},
      {test::dataDir() + "/imaging/fixtures/jpeg/baseline_420.jpg", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image + " code " + std::to_string(c.style));
    RenderOptions o;
    o.style = WallpaperStyle(c.style);
    o.screenWidth = 61;
    o.screenHeight = 37;
    o.background = 0x336699;
    Bitmap rendered;
    EXPECT_EQ(renderWallpaperFile(c.image, o, out, &rendered).resample, c.resample);
    ASSERT_FALSE(rendered.empty());
    EXPECT_TRUE(test::samePixels(rendered, test::readBmpFile(out)));
  }
}

// alpha-24x16.png: eight columns each of opaque red, blue at alpha 127, and transparent.
TEST(Render, FileHoldsFlattenedImageAtItsSize) {
  const std::string out = test::makeTempDir() + "/Scenerist Wallpaper.bmp";
  RenderOptions o;
  o.style = WallpaperStyle::Center;
  o.screenWidth = 1920;
  o.screenHeight = 1080;
  o.background = 0x336699;
  const RenderPlan plan = renderWallpaperFile(Fixture("alpha-24x16.png"), o, out);
  EXPECT_FALSE(plan.resample);
  const Bitmap bm = test::readBmpFile(out);
  ASSERT_EQ(bm.width(), 24u);
  ASSERT_EQ(bm.height(), 16u);
  const uint8_t* row = bm.row(5);
  const uint8_t red[] = {0, 0, 255, 255};
  const uint8_t blue[] = {(255 * 127 + 0x99 * 128 + 127) / 255, (0x66 * 128 + 127) / 255,
                          (0x33 * 128 + 127) / 255, 255};
  const uint8_t back[] = {0x99, 0x66, 0x33, 255};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(row[0 * 4 + c], red[c]);
    EXPECT_EQ(row[10 * 4 + c], blue[c]);
    EXPECT_EQ(row[20 * 4 + c], back[c]);
  }

  o.style = WallpaperStyle::Fit;
  o.screenWidth = 48;
  o.screenHeight = 40;
  EXPECT_TRUE(renderWallpaperFile(Fixture("alpha-24x16.png"), o, out).resample);
  const Bitmap stretched = test::readBmpFile(out);
  EXPECT_EQ(stretched.width(), 48u);
  EXPECT_EQ(stretched.height(), 40u);
  // The transparent third shows the background, without colour bleeding from under it.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(stretched.row(20)[47 * 4 + c], back[c]);
}

// The file's picture is rendered while the image decodes (JPEG and PNG rows go to the
// resampler as they come); it must equal the picture of the whole decoded image. Made with
//   convert -size 80x60 -seed 3 plasma:fractal -resize 320x240! -attenuate 0.25
//           +noise Gaussian -quality 90 photo-320x240.jpg
//   convert -size 10x325 -seed 8 plasma:fractal -resize 40x1300! -attenuate 0.25
//           +noise Gaussian -quality 90 tall-40x1300.jpg
//   convert -size 120x200 -seed 4 plasma:fractal ( -size 200x120 gradient:black-white
//           -rotate 90 ) -alpha off -compose CopyOpacity -composite PNG32:alpha-ramp-120x200.png
TEST(Render, FileEqualsTheWholeImageRendered) {
  const std::string fixtures = test::dataDir() + "/imaging/fixtures/";
  const std::string images[] = {
      Fixture("photo-320x240.jpg"),
      Fixture("tall-40x1300.jpg"),               // more rows than the slots between threads
      Fixture("alpha-ramp-120x200.png"),         // RGBA, flattened on the way
      fixtures + "png/palette8_trns.png",        // through libpng's own conversions
      fixtures + "png/interlaced_rgba8.png",     // whole image only
      fixtures + "jpeg/exif_orientation_6.jpg",  // turned upright: whole image only
      fixtures + "jpeg/cmyk_adobe_ycck.jpg",
  };
  const struct {
    uint8_t style;
    uint32_t screenWidth, screenHeight;
  } placements[] = {{2, 97, 61}, {2, 400, 260}, {2, 320, 100}, {2, 100, 240}, {4, 64, 64},
                    {6, 97, 61}, {6, 320, 100}, {6, 100, 240}, {6, 500, 20},  {7, 1, 1}};
  const std::string dir = test::makeTempDir();
  const std::string out = dir + "/out.bmp", whole = dir + "/whole.bmp";
  for (const std::string& image : images) {
    for (const auto& p : placements) {
      for (const int filter : {0, 2}) {  // the kernels' sums, and the nearest's copies
        RenderOptions o;
        o.style = WallpaperStyle(p.style);
        o.screenWidth = p.screenWidth;
        o.screenHeight = p.screenHeight;
        o.filter = filter;
        o.background = 0x2080C0;
        renderWallpaperFile(image, o, out);
        writeBmp32(renderWallpaper(readImage(image), o), whole);
        EXPECT_EQ(test::readFileBytes(out), test::readFileBytes(whole))
            << image << " style " << int(p.style) << " " << p.screenWidth << "x" << p.screenHeight
            << " filter " << filter;
      }
    }
  }
}

// The file is written while the image decodes: a decode failing halfway leaves the old
// file whole and nothing beside it.
TEST(Render, ADecodeFailingHalfwayLeavesTheOldFile) {
  const std::string dir = test::makeTempDir();
  const std::vector<uint8_t> jpeg = test::readFileBytes(Fixture("photo-320x240.jpg"));
  const std::string cut = dir + "/cut.jpg";
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size() / 2));
  const std::string out = dir + "/out.bmp";
  writeBmp32(test::pattern(8, 6), out);
  const std::vector<uint8_t> before = test::readFileBytes(out);
  RenderOptions o;
  o.style = WallpaperStyle::Fit;
  o.screenWidth = 64;
  o.screenHeight = 48;
  try {
    renderWallpaperFile(cut, o, out);
    ADD_FAILURE() << "a cut file rendered";
  } catch (const RenderError& e) {
    EXPECT_EQ(e.stage(), RenderError::Stage::Load);
    EXPECT_STREQ(e.what(), "The file ends before the image data");
  }
  EXPECT_EQ(test::readFileBytes(out), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(Render, FailuresNameTheirStep) {
  using Stage = RenderError::Stage;
  const std::string dir = test::makeTempDir();
  const std::string png = Fixture("alpha-24x16.png");
  RenderOptions own;
  own.style = WallpaperStyle::Tile;
  RenderOptions fit;
  fit.style = WallpaperStyle::Fit;
  fit.screenWidth = 30;
  fit.screenHeight = 20;
  RenderOptions noScreen;
  noScreen.style = WallpaperStyle::Fit;
  const struct {
    std::string image, target;
    RenderOptions options;
    Stage stage;
  } cases[] = {
      {dir + "/missing.png", dir + "/out.bmp", own, Stage::Load},
      {"", dir + "/out.bmp", own, Stage::Load},
      {png, dir + "/no/folder.bmp", own, Stage::WriteImage},
      {png, dir + "/no/folder.bmp", fit, Stage::Resize},
      {png, dir + "/out.bmp", noScreen, Stage::Resize},
  };
  for (const auto& c : cases) {
    try {
      renderWallpaperFile(c.image, c.options, c.target);
      ADD_FAILURE() << "no error for " << c.image;
    } catch (const RenderError& e) {
      EXPECT_EQ(e.stage(), c.stage) << c.image << " " << e.what();
      EXPECT_STRNE(e.what(), "");
    }
  }
}

}  // namespace
}  // namespace scenerist::imaging
