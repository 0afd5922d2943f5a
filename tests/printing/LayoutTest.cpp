// The report layout maths: the single-image picture size, the aspect rule, the thumbnails grid.
#include <gtest/gtest.h>

#include "printing/ReportLayout.h"

namespace scenerist::printing {
namespace {

// Pins the report arithmetic in units of 1/86 inch, where 8.5 inches become 731 and each margin
// takes 43. Picture sizing runs in two steps: calcImageSize fixes one side and leaves the other 0,
// and bitmapAspectRect works out that 0 from the pixel ratio and the device resolutions. The
// thumbnail tests go from the grid of a page to the cell of an index, the page count, the
// rectangle inside a cell and its caption. Results stand in the tables as numbers, so a changed
// margin or pitch shows as a failed row.
const PageGeometry kLetter = pageFromInches(8.5, 11);
const PageGeometry kLetterLandscape = pageFromInches(11, 8.5);
const PageGeometry kA4 = pageFromInches(210 / 25.4, 297 / 25.4);

TEST(ReportPageTest, LetterAndA4InUnits) {
  EXPECT_DOUBLE_EQ(kLetter.width, 731);
  EXPECT_DOUBLE_EQ(kLetter.height, 946);
  EXPECT_DOUBLE_EQ(kLetter.printableWidth(), 645);
  // The picture area gives up a further 86 units of the height: 946 - 86 - 86 = 774.
  EXPECT_DOUBLE_EQ(kLetter.printableHeight() - 86, 774);
  EXPECT_NEAR(kA4.width, 711, 0.1);
  EXPECT_NEAR(kA4.height, 1005.6, 0.1);
  EXPECT_DOUBLE_EQ(kLineHeight, 86.0 / 6);
}

// Each row states the pair handed on by calcImageSize as well as the final rectangle, so a failure
// can be placed in one step or the other.
struct SizeCase {
  const char* name;
  int width;
  int height;
  PageGeometry page;
  double printedWidth;  // after the derived side is worked out at equal resolutions
  double printedHeight;
  ImageSize computed;  // what calcImageSize hands on: 0 for the side to derive
};

class CalcImageSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(CalcImageSizeTest, FitsTheAreaWithoutEnlarging) {
  const SizeCase& c = GetParam();
  const ImageSize size = calcImageSize(c.width, c.height, c.page);
  // Exact comparison works because the side handed on is a pixel count or a side of the area, not
  // a quotient.
  EXPECT_EQ(size, c.computed);
  // The derived side depends on the ratio of the two resolutions, so three equal pairs must give
  // the same rectangle.
  for (const double dpi : {96.0, 300.0, 1200.0}) {
    const Rect r = bitmapAspectRect(c.width, c.height, 43, 108, size.width, size.height, dpi, dpi);
    EXPECT_NEAR(r.width, c.printedWidth, 1e-9) << dpi;
    EXPECT_NEAR(r.height, c.printedHeight, 1e-9) << dpi;
    EXPECT_EQ(r.x, 43);
    EXPECT_EQ(r.y, 108);
  }
}

// wideTooHighAfterWidth needs a second check: 860 wide would make it 774 high, over the 559
// available, so the height is fixed instead and the width comes to about 621.
// tallTooWideAfterHeight is the mirror case: 774 high would be about 677 wide, over 645. Pictures
// that fit keep their pixel count, and those taller than wide hand on the height rather than the
// width.
INSTANTIATE_TEST_SUITE_P(
    Pages, CalcImageSizeTest,
    testing::Values(
        // Letter: the area is 645 x 774 units.
        SizeCase{"fits", 500, 400, kLetter, 500, 400, {500, 0}},
        SizeCase{"wider", 2000, 1000, kLetter, 645, 322.5, {645, 0}},
        SizeCase{"taller", 1000, 3000, kLetter, 258, 774, {0, 774}},
        SizeCase{"exactlyAsWide", 645, 100, kLetter, 645, 100, {645, 0}},
        SizeCase{"exactlyAsHigh", 100, 774, kLetter, 100, 774, {0, 774}},
        SizeCase{"oneWiderThanArea", 646, 100, kLetter, 645, 100 * 645.0 / 646, {645, 0}},
        // Landscape Letter (860 x 559): wide but still too high once reduced to the width.
        SizeCase{"wideTooHighAfterWidth",
                 1000,
                 900,
                 kLetterLandscape,
                 1000 * 559.0 / 900,
                 559,
                 {0, 559}},
        SizeCase{"landscapeWider", 2000, 1000, kLetterLandscape, 860, 430, {860, 0}},
        // Square and higher than the area but not wider.
        SizeCase{"squareTooHigh", 700, 700, kLetter, 645, 645, {645, 0}},
        SizeCase{"squareFits", 600, 600, kLetter, 600, 600, {600, 0}},
        // Tall but reduced by its width after its height.
        SizeCase{"tallTooWideAfterHeight", 700, 800, kLetter, 645, 800 * 645.0 / 700, {645, 0}},
        SizeCase{"tallWiderOnly", 650, 700, kLetter, 645, 700 * 645.0 / 650, {645, 0}},
        SizeCase{"tallFits", 300, 700, kLetter, 300, 700, {0, 700}},
        // A4: about 625 x 833.6 units.
        SizeCase{"a4Wider",
                 2000,
                 1000,
                 kA4,
                 kA4.printableWidth(),
                 kA4.printableWidth() / 2,
                 {kA4.printableWidth(), 0}},
        SizeCase{"a4Taller",
                 1000,
                 3000,
                 kA4,
                 (kA4.printableHeight() - 86) / 3,
                 kA4.printableHeight() - 86,
                 {0, kA4.printableHeight() - 86}},
        SizeCase{"a4TallFitsHere", 500, 800, kA4, 500, 800, {0, 800}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(BitmapAspectRectTest, GivenSidesStandAndDerivedSidesFollowTheDeviceResolution) {
  // A side of zero or less is derived from the other one. At 600 x 300 dpi a width of 200 gives
  // 200 * (200 / 400) * (600 / 300) = 200.
  struct Case {
    double w, h, xdpi, ydpi;
    Rect expected;
  } const cases[] = {
      {300, 50, 300, 300, {10, 20, 300, 50}},  // both given: stretched as asked
      {200, 0, 300, 300, {10, 20, 200, 100}},
      {200, -1, 300, 300, {10, 20, 200, 100}},
      {0, 50, 300, 300, {10, 20, 100, 50}},
      {-5, 50, 300, 300, {10, 20, 100, 50}},
      // Twice the pixels across per inch: the 400 x 200 picture is square on that device.
      {200, 0, 600, 300, {10, 20, 200, 200}},
      {0, 50, 600, 300, {10, 20, 50, 50}},
  };
  for (const Case& c : cases) {
    const Rect r = bitmapAspectRect(400, 200, 10, 20, c.w, c.h, c.xdpi, c.ydpi);
    SCOPED_TRACE(testing::Message() << c.w << " " << c.h << " " << c.xdpi << " " << c.ydpi);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_NEAR(r.width, c.expected.width, 1e-9);
    EXPECT_NEAR(r.height, c.expected.height, 1e-9);
  }
}

TEST(ThumbGridTest, ColumnsAndRowsPerPage) {
  // 645 / 107.5 is exactly 6 columns; on A4 about 625 / 107.5 = 5.8 leaves five whole ones.
  EXPECT_EQ(thumbGrid(kLetter), (ThumbGrid{6, 6}));
  EXPECT_EQ(thumbGrid(kA4), (ThumbGrid{5, 7}));
}

TEST(ThumbGridTest, CellsFillRowsThenPages) {
  // Both the index and the expected page count from 0. x grows by 107.5 per column from 43, y by
  // 129 per row from 107.5; index 35 on Letter is column 5 of row 5, so x = 43 + 537.5 = 580.5.
  struct Case {
    const PageGeometry* page;
    int index;
    ThumbCell expected;
  } const cases[] = {
      {&kLetter, 0, {0, 43, 107.5}},
      {&kLetter, 1, {0, 150.5, 107.5}},
      {&kLetter, 5, {0, 43 + 5 * 107.5, 107.5}},
      {&kLetter, 6, {0, 43, 236.5}},  // the seventh starts the second row
      {&kLetter, 35, {0, 580.5, 107.5 + 5 * 129}},
      {&kLetter, 36, {1, 43, 107.5}},  // the 37th starts page 2
      {&kLetter, 72, {2, 43, 107.5}},
      {&kA4, 4, {0, 473, 107.5}},
      {&kA4, 5, {0, 43, 236.5}},
      {&kA4, 34, {0, 473, 107.5 + 6 * 129}},
      {&kA4, 35, {1, 43, 107.5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbCell(c.index, *c.page), c.expected) << c.index;
  }
}

TEST(ThumbGridTest, PageCountNeverEndsOnAnEmptyPage) {
  // A page that is just full adds no other: 36 on Letter need one page, 37 need two. Zero
  // thumbnails still count as one page.
  struct Case {
    const PageGeometry* page;
    int count;
    int pages;
  } const cases[] = {
      {&kLetter, 1, 1},  {&kLetter, 36, 1}, {&kLetter, 37, 2}, {&kLetter, 72, 2},
      {&kLetter, 73, 3}, {&kA4, 35, 1},     {&kA4, 36, 2},     {&kA4, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(thumbPageCount(c.count, *c.page), c.pages) << c.count;
}

TEST(ThumbnailRectTest, SmallThumbnailsAtOneUnitPerPixelLargerOnesToTheBox) {
  // The longer side is brought down to 86 when it exceeds that, and nothing is enlarged: 80 x 90
  // becomes about 76.4 x 86, while 1 x 1 stays as it is.
  struct Case {
    int w, h;
    double width, height;
  } const cases[] = {
      {90, 68, 86, 68 * 86.0 / 90},  // about 65 units high
      {60, 80, 60, 80},
      {86, 86, 86, 86},
      {87, 87, 86, 86},
      {80, 90, 80 * 86.0 / 90, 86},
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const Rect r = thumbnailRect(c.w, c.h, 150.5, 236.5, 1200, 1200);
    EXPECT_EQ(r.x, 150.5);
    EXPECT_EQ(r.y, 236.5);
    EXPECT_NEAR(r.width, c.width, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(r.height, c.height, 1e-9) << c.w << "x" << c.h;
  }
}

TEST(ThumbnailCaptionTest, FileNamePartCutToTwentyCharacters) {
  // In UTF-32 one element is one code point, so the cut can be counted directly. The folder is
  // dropped first, which leaves nothing of a path ending in a slash.
  struct Case {
    std::u32string path, caption;
  } const cases[] = {
      {U"/home/u/Pictures/a_very_long_file_name_indeed.jpg", U"a_very_long_file_nam"},
      {U"/pics/short.png", U"short.png"},
      {U"exactly_twenty_chars", U"exactly_twenty_chars"},
      {U"no_folder_but_longer_than_twenty.jpg", U"no_folder_but_longer"},
      {U"/pics/", U""},
      // Characters, not bytes: none is cut in two.
      {U"/bilder/ÄÖÜäöüßÉÈÊ→←↑↓★☆♠♣♥♦ende.jpg", U"ÄÖÜäöüßÉÈÊ→←↑↓★☆♠♣♥♦"},
  };
  for (const Case& c : cases) EXPECT_EQ(thumbnailCaption(c.path), c.caption);
}

}  // namespace
}  // namespace scenerist::printing
