// Report page geometry in units of 1/86 inch and the placement maths of both reports.
#pragma once

#include <string>

namespace scenerist::printing {

// Every position on a report page is in units of 1/86 inch from the paper's top-left corner.
inline constexpr double kUnitsPerInch = 86.0;
inline constexpr double kMargin = 43.0;  // half an inch on every side
inline constexpr double kLinesPerInch = 6.0;
inline constexpr double kLineHeight = kUnitsPerInch / kLinesPerInch;

struct PageGeometry {
  double width = 0;
  double height = 0;
  double left = kMargin;
  double top = kMargin;
  double right = kMargin;
  double bottom = kMargin;

  double printableWidth() const { return width - left - right; }
  double printableHeight() const { return height - top - bottom; }
};

// A paper of the given size in inches, with the report's margins.
PageGeometry pageFromInches(double widthInches, double heightInches);

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's size on the single-image page; a side of 0 is derived from the other one.
struct ImageSize {
  double width = 0;
  double height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Fits a picture of pixelWidth x pixelHeight (one unit per pixel) into the page's printable
// area less one inch kept for the text lines; never enlarges, keeps the aspect ratio.
ImageSize calcImageSize(int pixelWidth, int pixelHeight, const PageGeometry& page);

// The rectangle a picture is stretched into at (x, y); a side of 0 or less is derived from the
// other through the picture's shape at the device's resolution.
Rect bitmapAspectRect(int pixelWidth, int pixelHeight, double x, double y, double width,
                      double height, double xdpi, double ydpi);

// The single-image page: the picture's top edge, below the three text lines and an empty one.
inline constexpr double kImageTopOffset = 65.0;
// The single-image page's tab columns: labels, then values.
inline constexpr double kLabelColumnWidth = 86.0;
inline constexpr double kValueColumnWidth = 255.0;

// The thumbnails sheet: cells of 1.25 x 1.5 inches holding a one-inch picture box.
inline constexpr double kThumbCellWidth = 107.5;
inline constexpr double kThumbRowPitch = 129.0;
inline constexpr double kThumbBox = 86.0;
inline constexpr double kThumbFirstRowOffset = 64.5;
inline constexpr double kThumbCaptionRise = 6.0;
inline constexpr int kThumbCaptionLength = 20;

struct ThumbGrid {
  int columns = 0;
  int rows = 0;
  bool operator==(const ThumbGrid&) const = default;
};

// The row count ignores the first row's offset, so the last row may reach into the margin.
ThumbGrid thumbGrid(const PageGeometry& page);

// Where the i-th thumbnail (from 0) goes: its page (from 0) and its picture box's top-left.
struct ThumbCell {
  int page = 0;
  double x = 0;
  double y = 0;
  bool operator==(const ThumbCell&) const = default;
};
ThumbCell thumbCell(int index, const PageGeometry& page);
// Pages a sheet of count thumbnails takes; never an empty last page.
int thumbPageCount(int count, const PageGeometry& page);

// The rectangle a thumbnail of pixelWidth x pixelHeight is drawn into at the box (x, y): one
// unit per pixel when it fits the box, otherwise its longer side made as long as the box.
Rect thumbnailRect(int pixelWidth, int pixelHeight, double x, double y, double xdpi, double ydpi);

// The caption under which a thumbnail prints: the file-name part of a path, its first 20
// characters (counted in UTF-32 code points, so no character is cut in two).
std::u32string thumbnailCaption(const std::u32string& path);

}  // namespace scenerist::printing
