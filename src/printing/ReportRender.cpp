// Drawing report pages on a painter, and printing them.
#include "printing/ReportRender.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <cmath>
#include <stdexcept>

namespace scenerist::printing {

const QString kHomePage = QStringLiteral(SCENERIST_HOMEPAGE);

PageGeometry pageGeometry(const QPageLayout& layout) {
  const QRectF paper = layout.fullRect(QPageLayout::Inch);
  return pageFromInches(paper.width(), paper.height());
}

namespace {

QFont painterFont(const ReportFont& font) {
  QFont f(font.family);
  f.setPointSizeF(font.pointSize);
  f.setBold(font.bold);
  // The page is the same on paper, in the PDF and in the preview: no hinting to the screen.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

// A picture reduced to the pixels it covers on the device, so a printer gets the full image's
// detail at its own resolution and the preview no more pixels than it shows.
QImage atDeviceSize(const QImage& image, const QRectF& target) {
  const int width = std::max(1, static_cast<int>(std::lround(target.width())));
  const int height = std::max(1, static_cast<int>(std::lround(target.height())));
  if (image.width() <= width && image.height() <= height) return image;
  return image.scaled(std::min(width, image.width()), std::min(height, image.height()),
                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void renderPage(QPainter& painter, const ReportDocument& document, int index,
                std::vector<QImage>* drawn) {
  const ReportPage& page = document.pages.at(static_cast<size_t>(index));
  const QPaintDevice* device = painter.device();
  const double sx = device->logicalDpiX() / kUnitsPerInch;
  const double sy = device->logicalDpiY() / kUnitsPerInch;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::black);
  for (const ReportItem& item : page.items) {
    if (const auto* text = std::get_if<TextItem>(&item)) {
      painter.setFont(painterFont(text->font));
      const QFontMetricsF metrics(painter.font(), device);
      double x = text->x * sx;
      double y = text->y * sy;
      if (text->anchor == TextItem::Anchor::LineTop) y += metrics.ascent();
      if (text->align == TextItem::Align::Right) x -= metrics.horizontalAdvance(text->text);
      painter.drawText(QPointF(x, y), text->text);
    } else {
      const auto& picture = std::get<PictureItem>(item);
      const QRectF target(picture.rect.x * sx, picture.rect.y * sy, picture.rect.width * sx,
                          picture.rect.height * sy);
      const QImage image = atDeviceSize(picture.image, target);
      painter.drawImage(target, image);
      if (drawn) drawn->push_back(image);
    }
  }
  painter.restore();
}

void printDocument(const ReportDocument& document, QPrinter& printer,
                   const std::function<void(int)>& pagePrinted) {
  printer.setFullPage(true);
  QPainter painter;
  if (!painter.begin(&printer)) throw std::runtime_error("Could not start printing");
  for (int i = 0; i < static_cast<int>(document.pages.size()); ++i) {
    if (i > 0 && !printer.newPage()) throw std::runtime_error("Could not start a new page");
    if (pagePrinted) pagePrinted(i + 1);
    renderPage(painter, document, i);
  }
  if (!painter.end()) throw std::runtime_error("Could not finish printing");
}

}  // namespace scenerist::printing
