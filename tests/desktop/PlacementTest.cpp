// Placement codes to desktop modes, and the screen pictures composed for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/Placement.h"

namespace scenerist::desktop {
namespace {

// Pixels named by letters: the image's pixels are A, B, C, ... row by row; '.' is background.
constexpr uint32_t kBackground = 0x00102030;  // 0x00BBGGRR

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

std::vector<std::string> letters(const imaging::Bitmap& screen) {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < screen.height(); ++y) {
    std::string row;
    for (uint32_t x = 0; x < screen.width(); ++x) {
      const uint8_t* p = screen.row(y) + x * 4;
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
  int style;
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

INSTANTIATE_TEST_SUITE_P(
    Codes, ComposeScreenTest,
    testing::Values(
        Case{"TileFromTopLeft", 2, 2, 0, 7, 7, 5, 3, {"ABABA", "CDCDC", "ABABA"}},
        Case{"CenterOddRemainderGoesRight", 2, 2, 1, 7, 7, 5, 3, {".AB..", ".CD..", "....."}},
        Case{"CenterLargerImageIsCropped", 4, 4, 1, 0, 0, 2, 2, {"FG", "JK"}},
        Case{"CenterOddOverhang", 3, 1, 1, 0, 0, 2, 1, {"BC"}},
        Case{"StretchScalesBothAxes", 2, 1, 2, 0, 0, 4, 2, {"AABB", "AABB"}},
        Case{"FitKeepsRatioAndCentres", 2, 1, 4, 0, 0, 4, 4, {"....", "AABB", "AABB", "...."}},
        Case{"FitAtScreenSizeIsOneToOne", 3, 2, 4, 0, 0, 3, 2, {"ABC", "DEF"}},
        Case{"PositionAtOrigin", 2, 2, 3, 3, 2, 5, 3, {".....", ".....", "...AB"}},
        Case{"PositionOffScreen", 2, 2, 3, 100, 0, 5, 3, {".....", ".....", "....."}},
        Case{"PositionTileAroundOrigin", 2, 2, 5, 3, 2, 5, 3, {"BABAB", "DCDCD", "BABAB"}},
        Case{"PositionTileHugeOrigin", 3, 1, 5, 4294967295u, 0, 4, 1, {"ABCA"}},
        Case{"OutOfRangeCodeIsCentred", 2, 2, 9, 3, 2, 4, 2, {".AB.", ".CD."}},
        Case{"CodeTwoHundredFiftyFive", 1, 1, 255, 0, 0, 3, 1, {".A."}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(ComposeScreenTest, EmptyImageIsBackgroundOnly) {
  EXPECT_EQ(letters(composeScreen(imaging::Bitmap(), 1, 0, 0, kBackground, 3, 2)),
            (std::vector<std::string>{"...", "..."}));
}

// Only a picture that composing would leave exactly as it is may skip composing.
TEST(ComposeScreenTest, OneToOneOnlyWhenEveryPixelStays) {
  struct Row {
    uint32_t w, h;
    int style;
    uint32_t originX, originY;
    bool oneToOne;
  };
  const Row cases[] = {
      {4, 3, 0, 0, 0, true},  {4, 3, 1, 0, 0, true},  {4, 3, 2, 0, 0, true},
      {4, 3, 3, 0, 0, true},  {4, 3, 4, 0, 0, true},  {4, 3, 5, 8, 3, true},
      {4, 3, 9, 0, 0, true},  {4, 3, 3, 1, 0, false}, {4, 3, 3, 0, 1, false},
      {4, 3, 5, 1, 0, false}, {3, 3, 1, 0, 0, false}, {4, 2, 0, 0, 0, false},
      {5, 3, 2, 0, 0, false}, {0, 0, 1, 0, 0, false},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " code " << c.style << " at "
                                    << c.originX << "," << c.originY);
    EXPECT_EQ(composesOneToOne(imaging::Bitmap(c.w, c.h), c.style, c.originX, c.originY, 4, 3),
              c.oneToOne);
  }
}

TEST(ModeForStyleTest, MapsEveryCode) {
  EXPECT_EQ(modeForStyle(0), DesktopMode::Tile);
  EXPECT_EQ(modeForStyle(1), DesktopMode::Center);
  EXPECT_EQ(modeForStyle(2), DesktopMode::Stretch);
  EXPECT_EQ(modeForStyle(3), DesktopMode::Compose);
  EXPECT_EQ(modeForStyle(4), DesktopMode::Fit);
  EXPECT_EQ(modeForStyle(5), DesktopMode::Compose);
  EXPECT_EQ(modeForStyle(6), DesktopMode::Center);
  EXPECT_EQ(modeForStyle(-1), DesktopMode::Center);
}

}  // namespace
}  // namespace scenerist::desktop
