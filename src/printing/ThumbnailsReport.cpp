// The thumbnails report's pages.
#include "printing/ThumbnailsReport.h"

#include <QPainter>
#include <QPen>

namespace scenerist::printing {

// Fills report pages with a grid of thumbnails, each below its caption. layoutThumbnailsReport
// hands the canvas its header, then takes the entries in order: thumbCell gives the place, pages
// are added until that place is reached, and the caption goes in before the picture. An unreadable
// entry gets the red cross from errorThumbnail in place of its own picture.
QImage errorThumbnail() {
  QImage image(76, 76, QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::red, 8));
  painter.drawLine(QPointF(0, 0), QPointF(76, 76));
  painter.drawLine(QPointF(76, 0), QPointF(0, 76));
  return image;
}

void printThumbnailsHeader(ReportCanvas& canvas) {
  const PageGeometry& page = canvas.page();
  canvas.setFont(QStringLiteral("Arial"), 10);
  canvas.setBold(true);
  canvas.printLeft(kThumbnailsTitle, page.left);
  canvas.printRight(QStringLiteral("Page ") + QString::number(canvas.pageNumber()),
                    page.width - page.right);
  canvas.newLine();
  canvas.newLine();
  canvas.setFont(QStringLiteral("Arial"), 8);
  canvas.setBold(false);
}

void layoutThumbnailsReport(ReportCanvas& canvas, const std::vector<ThumbnailEntry>& entries) {
  canvas.pageHeader = printThumbnailsHeader;
  canvas.begin();
  const PageGeometry page = canvas.page();
  int index = 0;
  for (const ThumbnailEntry& entry : entries) {
    // The index goes up for each entry, drawn or not. Cell pages count from 0 and canvas pages
    // from 1, hence the + 1 below.
    const ThumbCell cell = thumbCell(index++, page);
    // A new page only when another thumbnail needs it, so the sheet never ends on an empty page.
    while (canvas.pageNumber() < cell.page + 1) canvas.newPage();
    canvas.printAt(cell.x, cell.y - kThumbCaptionRise,
                   QString::fromStdU32String(thumbnailCaption(entry.caption.toStdU32String())));
    // The working picture of 24 bits per pixel each thumbnail passes through.
    const QImage picture = entry.unreadable ? errorThumbnail()
                           : entry.picture.isNull()
                               ? QImage()
                               : entry.picture.convertToFormat(QImage::Format_RGB888);
    // By now the caption is printed and the cell used up, so a missing picture leaves a gap
    // instead of pulling later thumbnails forward.
    if (picture.isNull()) continue;
    canvas.stretchDraw(thumbnailRect(picture.width(), picture.height(), cell.x, cell.y,
                                     canvas.xdpi(), canvas.ydpi()),
                       picture);
  }
}

}  // namespace scenerist::printing
