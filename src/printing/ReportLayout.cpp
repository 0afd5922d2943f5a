// Report page geometry and placement maths.
#include "printing/ReportLayout.h"

#include <cmath>

namespace scenerist::printing {

// Placement arithmetic in report units, with no drawing and no kept state. calcImageSize fixes one
// side of a picture and leaves the other 0, and bitmapAspectRect fills in that side from the
// pixels and the device resolution. thumbCell places an index on the grid from thumbGrid, and
// thumbPageCount asks it where the last picture falls.
PageGeometry pageFromInches(double widthInches, double heightInches) {
  PageGeometry page;
  page.width = widthInches * kUnitsPerInch;
  page.height = heightInches * kUnitsPerInch;
  return page;
}

ImageSize calcImageSize(int pixelWidth, int pixelHeight, const PageGeometry& page) {
  const double wb = pixelWidth;
  const double hb = pixelHeight;
  const double aw = page.printableWidth();
  const double ah = page.printableHeight() - kUnitsPerInch;
  // Comparisons are strict: a picture exactly as wide as the area keeps its size.
  if (wb >= hb) {
    if (wb > aw) {
      // With an area of 2000 by 1000, a 4000x3000 picture at full width would be 1500 high, so the
      // height limits it: {0, 1000}. A 4000x1000 picture would be 500 high and gets {2000, 0}.
      if (hb * aw / wb > ah) return {0, ah};
      return {aw, 0};
    }
    if (hb > ah) return {0, ah};
    return {wb, 0};
  }
  if (hb > ah) {
    if (wb * ah / hb > aw) return {aw, 0};
    return {0, ah};
  }
  if (wb > aw) return {aw, 0};
  return {0, hb};
}

Rect bitmapAspectRect(int pixelWidth, int pixelHeight, double x, double y, double width,
                      double height, double xdpi, double ydpi) {
  // Compared in inches, so the shape on paper holds even when xdpi and ydpi differ.
  const double inchesWide = pixelWidth / xdpi;
  const double inchesHigh = pixelHeight / ydpi;
  if (width > 0 && height <= 0) {
    height = width * inchesHigh / inchesWide;
  } else if (width <= 0) {
    width = height * inchesWide / inchesHigh;
  }
  return {x, y, width, height};
}

ThumbGrid thumbGrid(const PageGeometry& page) {
  return {static_cast<int>(std::floor(page.printableWidth() / kThumbCellWidth)),
          static_cast<int>(std::floor(page.printableHeight() / kThumbRowPitch))};
}

ThumbCell thumbCell(int index, const PageGeometry& page) {
  const ThumbGrid grid = thumbGrid(page);
  // A page too small for one cell still counts as one column and one row, which keeps the
  // divisions below from dividing by zero.
  const int columns = grid.columns > 0 ? grid.columns : 1;
  const int rows = grid.rows > 0 ? grid.rows : 1;
  const int perPage = columns * rows;
  const int onPage = index % perPage;
  // Pages count from 0 here. With 4 columns and 5 rows, index 23 is on page 1, in row 0 and column
  // 3.
  return {index / perPage, page.left + (onPage % columns) * kThumbCellWidth,
          page.top + kThumbFirstRowOffset + (onPage / columns) * kThumbRowPitch};
}

int thumbPageCount(int count, const PageGeometry& page) {
  // An empty report still has one page.
  if (count <= 0) return 1;
  return thumbCell(count - 1, page).page + 1;
}

Rect thumbnailRect(int pixelWidth, int pixelHeight, double x, double y, double xdpi, double ydpi) {
  if (pixelWidth <= kThumbBox && pixelHeight <= kThumbBox) {
    return {x, y, static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)};
  }
  // The longer side gets the full box and the 0 is worked out from it; a square picture goes by
  // its width.
  if (pixelWidth < pixelHeight) {
    return bitmapAspectRect(pixelWidth, pixelHeight, x, y, 0, kThumbBox, xdpi, ydpi);
  }
  return bitmapAspectRect(pixelWidth, pixelHeight, x, y, kThumbBox, 0, xdpi, ydpi);
}

std::u32string thumbnailCaption(const std::u32string& path) {
  const auto slash = path.find_last_of(U'/');
  std::u32string name = slash == std::u32string::npos ? path : path.substr(slash + 1);
  // Each element is a whole code point, so the cut can't split one.
  if (name.size() > static_cast<size_t>(kThumbCaptionLength)) name.resize(kThumbCaptionLength);
  return name;
}

}  // namespace scenerist::printing
