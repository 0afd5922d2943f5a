// Placement codes to desktop modes, and the screen pictures composed for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/Placement.h"

namespace scenerist::desktop {
namespace {

using enum WallpaperStyle;

// Pixels named by letters: the image's pixels are A, B, C, ... row by row; '.' is background.
constexpr uint32_t kBackground = 0x00102030;  // 0x00BBGGRR

// Only the blue byte carries the letter, as 'A' + y * width + x: in a 4x4 image pixel (1, 1) is
// 'A' + 5, so F. Green and red stay zero, which keeps an image pixel from reading as background in
// letters().
imaging::Bitmap letterImage(uint32_t width, uint32_t height) {
  imaging::Bitmap image(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = image.row(y) + x * 4;
      p[0] = static_cast<uint8_t>('A' + y * width + x);
      p[1] = p[2] = 0;
      p[3] = 255;
    }
  return image;
}

// Gives one string per screen row, so a failed comparison prints both pictures in readable form.
std::vector<std::string> letters(const imaging::Bitmap& screen) {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < screen.height(); ++y) {
    std::string row;
    for (uint32_t x = 0; x < screen.width(); ++x) {
      const uint8_t* p = screen.row(y) + x * 4;
      // Pixels lie in memory as blue, green, red, so 0x00BBGGRR shows up here as 0x10, 0x20, 0x30.
      // A change to kBackground has to be repeated in this test.
      const bool background = p[0] == 0x10 && p[1] == 0x20 && p[2] == 0x30;
      row += background ? '.' : static_cast<char>(p[0]);
    }
    rows.push_back(row);
  }
  return rows;
}

struct Case {
  const char* name;
  uint32_t imageW, imageH;
  WallpaperStyle style;
  // Passed on for each style; the Tile and Center rows with 7, 7 expect a picture that the origin
  // has not moved.
  uint32_t originX, originY;
  uint32_t screenW, screenH;
  std::vector<std::string> expected;
};

class ComposeScreenTest : public testing::TestWithParam<Case> {};

TEST_P(ComposeScreenTest, DrawsTheImageWhereTheCodePlacesIt) {
  const Case& c = GetParam();
  const imaging::Bitmap screen = composeScreen(letterImage(c.imageW, c.imageH), c.style, c.originX,
                                               c.originY, kBackground, c.screenW, c.screenH);
  EXPECT_EQ(letters(screen), c.expected);
}

// Centring rounds the offset down, also below zero: 2 wide on 5 leaves 3 columns, one left and two
// right, and 3 wide on 2 starts at -1, so BC shows and not AB. A tiled origin counts modulo the
// image size: with origin 3 and width 2, column 0 is (0 - 3) mod 2 = 1, hence B first. 4294967295
// is a multiple of 3, so that row starts with A; arithmetic that wrapped at 32 bits would give
// BCAB.
const Case kCases[] = {
    {"TileFromTopLeft", 2, 2, Tile, 7, 7, 5, 3, {"ABABA", "CDCDC", "ABABA"}},
    {"CenterOddRemainderGoesRight", 2, 2, Center, 7, 7, 5, 3, {".AB..", ".CD..", "....."}},
    {"CenterLargerImageIsCropped", 4, 4, Center, 0, 0, 2, 2, {"FG", "JK"}},
    {"CenterOddOverhang", 3, 1, Center, 0, 0, 2, 1, {"BC"}},
    {"StretchScalesBothAxes", 2, 1, Fit, 0, 0, 4, 2, {"AABB", "AABB"}},
    {"FitKeepsRatioAndCentres", 2, 1, AutoFit, 0, 0, 4, 4, {"....", "AABB", "AABB", "...."}},
    {"FitAtScreenSizeIsOneToOne", 3, 2, AutoFit, 0, 0, 3, 2, {"ABC", "DEF"}},
    {"PositionAtOrigin", 2, 2, Position, 3, 2, 5, 3, {".....", ".....", "...AB"}},
    {"PositionOffScreen", 2, 2, Position, 100, 0, 5, 3, {".....", ".....", "....."}},
    {"PositionTileAroundOrigin", 2, 2, PositionTile, 3, 2, 5, 3, {"BABAB", "DCDCD", "BABAB"}},
    {"PositionTileHugeOrigin", 3, 1, PositionTile, 4294967295u, 0, 4, 1, {"ABCA"}},
    {"OutOfRangeCodeIsCentred", 2, 2, WallpaperStyle{9}, 3, 2, 4, 2, {".AB.", ".CD."}},
    {"CodeTwoHundredFiftyFive", 1, 1, WallpaperStyle{255}, 0, 0, 3, 1, {".A."}},
};

INSTANTIATE_TEST_SUITE_P(Codes, ComposeScreenTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and each must be unique.
                           return std::string(param.param.name);
                         });

TEST(ComposeScreenTest, EmptyImageIsBackgroundOnly) {
  EXPECT_EQ(letters(composeScreen(imaging::Bitmap(), Center, 0, 0, kBackground, 3, 2)),
            (std::vector<std::string>{"...", "..."}));
}

// Only a picture that composing would leave exactly as it is may skip composing.
TEST(ComposeScreenTest, OneToOneOnlyWhenEveryPixelStays) {
  struct Row {
    uint32_t w, h;
    WallpaperStyle style;
    uint32_t originX, originY;
    bool oneToOne;
  };
  // The screen is 4x3 throughout. Origin 8, 3 is two widths and one height, so the tiling falls
  // back onto itself, while 1, 0 shifts it. An image of another size has to be centred, repeated
  // or scaled, and an empty one has no pixels to show.
  const Row cases[] = {
      {4, 3, Tile, 0, 0, true},
      {4, 3, Center, 0, 0, true},
      {4, 3, Fit, 0, 0, true},
      {4, 3, Position, 0, 0, true},
      {4, 3, AutoFit, 0, 0, true},
      {4, 3, PositionTile, 8, 3, true},
      {4, 3, WallpaperStyle{9}, 0, 0, true},
      {4, 3, Position, 1, 0, false},
      {4, 3, Position, 0, 1, false},
      {4, 3, PositionTile, 1, 0, false},
      {3, 3, Center, 0, 0, false},
      {4, 2, Tile, 0, 0, false},
      {5, 3, Fit, 0, 0, false},
      {0, 0, Center, 0, 0, false},
  };
  for (const Row& c : cases) {
    // Names the failing row, since all rows share the one expectation below.
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " code " << int(c.style) << " at "
                                    << c.originX << "," << c.originY);
    EXPECT_EQ(composesOneToOne(imaging::Bitmap(c.w, c.h), c.style, c.originX, c.originY, 4, 3),
              c.oneToOne);
  }
}

// The names do not line up: style Fit stretches, and it is AutoFit that becomes DesktopMode::Fit.
// The two styles that use an origin go to Compose.
TEST(ModeForStyleTest, MapsEveryCode) {
  EXPECT_EQ(modeForStyle(Tile), DesktopMode::Tile);
  EXPECT_EQ(modeForStyle(Center), DesktopMode::Center);
  EXPECT_EQ(modeForStyle(Fit), DesktopMode::Stretch);
  EXPECT_EQ(modeForStyle(Position), DesktopMode::Compose);
  EXPECT_EQ(modeForStyle(AutoFit), DesktopMode::Fit);
  EXPECT_EQ(modeForStyle(PositionTile), DesktopMode::Compose);
  EXPECT_EQ(modeForStyle(WallpaperStyle::Fill), DesktopMode::Stretch);
  // Unknown codes fall back to Center, in step with the code 9 and 255 rows of kCases.
  EXPECT_EQ(modeForStyle(WallpaperStyle{7}), DesktopMode::Center);
  EXPECT_EQ(modeForStyle(WallpaperStyle{255}), DesktopMode::Center);
}

}  // namespace
}  // namespace scenerist::desktop
