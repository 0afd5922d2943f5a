// The laid-out pages of a report: texts and pictures in report units, read by every output.
#pragma once

#include <QImage>
#include <QString>
#include <variant>
#include <vector>

#include "printing/ReportLayout.h"

class QIODevice;

namespace scenerist::printing {

struct ReportFont {
  QString family = QStringLiteral("Arial");
  double pointSize = 10;
  bool bold = false;
  bool operator==(const ReportFont&) const = default;
};

struct TextItem {
  enum class Anchor {
    LineTop,   // y is the top of the text line: the text's ascent starts there
    Baseline,  // y is the text's baseline
  };
  enum class Align { Left, Right };  // x is where the text starts, or where it ends
  double x = 0;
  double y = 0;
  Anchor anchor = Anchor::LineTop;
  Align align = Align::Left;
  QString text;
  ReportFont font;
};

// A picture stretched into its rectangle.
struct PictureItem {
  Rect rect;
  QImage image;
};

using ReportItem = std::variant<TextItem, PictureItem>;

struct ReportPage {
  std::vector<ReportItem> items;  // in drawing order
};

struct ReportDocument {
  PageGeometry page;
  // The resolution the pages were laid out for, in pixels per inch.
  double xdpi = 300;
  double ydpi = 300;
  std::vector<ReportPage> pages;
};

// The intermediate file: pictures as raw pixels, so a large photo costs no encoding.
void saveDocument(const ReportDocument& document, QIODevice& device);
// Throws std::runtime_error when the file is cut short or not one of ours.
ReportDocument loadDocument(QIODevice& device);

}  // namespace scenerist::printing
