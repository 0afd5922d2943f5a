// The HTML output: one page of absolutely placed texts and pictures in points, one block per
// report page, the pictures as JPEG files in "Images" beside it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

#include "printing/ReportRender.h"

namespace scenerist::printing {

namespace {

// Turns a laid-out report into one HTML string and saves it as the last step, after the pictures
// have been saved one by one on the way. writeHtml walks the pages and items in stored order, so
// later items lie over earlier ones; pt turns report units into CSS points, and ascentPoints turns
// baselines into line tops. saveJpeg puts each picture in the Images folder, and the page refers
// to it by relative name. A failed write throws std::runtime_error, by which time some pictures
// may already be on disk.
constexpr double kPointsPerUnit = 72.0 / kUnitsPerInch;

QString pt(double units) { return QString::number(units * kPointsPerUnit, 'f', 2) + "pt"; }

// How far above its baseline a font's text reaches, in points.
double ascentPoints(const ReportFont& font) {
  // Measured at 1000 pixels and scaled down, so rounding at small sizes stays out of the result:
  // an ascent of 905 gives 9.05 points for a 10-point font.
  QFont f(font.family);
  f.setPixelSize(1000);
  f.setBold(font.bold);
  return QFontMetricsF(f).ascent() / 1000.0 * font.pointSize;
}

void saveJpeg(const QImage& image, const QString& path) {
  // JPEG has no alpha channel, so the picture is painted over white first.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  QImageWriter writer(path, "jpeg");
  writer.setQuality(90);
  if (!writer.write(flat)) {
    throw std::runtime_error("Could not write " + path.toStdString() + ": " +
                             writer.errorString().toStdString());
  }
}

}  // namespace

void writeHtml(const ReportDocument& document, const QString& fileName) {
  const QFileInfo info(fileName);
  QDir folder = info.absoluteDir();
  const QString images = QStringLiteral("Images");
  // mkpath also succeeds when the folder is already there, so a repeated export reuses it.
  if (!folder.mkpath(images)) {
    throw std::runtime_error("Could not create the folder " +
                             folder.filePath(images).toStdString());
  }
  const PageGeometry& page = document.page;
  QString html;
  html += QStringLiteral(
              "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
              "<style>\n"
              "body { background: #808080; margin: 0; }\n"
              ".page { position: relative; background: white; margin: 12pt auto; "
              "width: %2; height: %3; overflow: hidden; page-break-after: always; }\n"
              ".page span { position: absolute; white-space: pre; line-height: 1; "
              "color: black; }\n"
              ".page img { position: absolute; }\n"
              "</style>\n</head>\n<body>\n")
              .arg(kReportTitle.toHtmlEscaped(), pt(page.width), pt(page.height));
  int pictureCount = 0;
  for (size_t p = 0; p < document.pages.size(); ++p) {
    html += QStringLiteral("<div class=\"page\" id=\"page%1\">\n").arg(p + 1);
    for (const ReportItem& item : document.pages[p].items) {
      if (const auto* text = std::get_if<TextItem>(&item)) {
        // CSS places the top of the box, so a baseline text moves up by its ascent: a baseline at
        // 72 points with an ascent of 9.05 gives a top of 62.95.
        const double top = text->anchor == TextItem::Anchor::LineTop
                               ? text->y * kPointsPerUnit
                               : text->y * kPointsPerUnit - ascentPoints(text->font);
        // For right alignment x is where the text ends, while CSS counts from the page's right
        // edge: x at 540 points on a 612-point page gives "right: 72.00pt".
        const QString horizontal = text->align == TextItem::Align::Left
                                       ? QStringLiteral("left: %1").arg(pt(text->x))
                                       : QStringLiteral("right: %1").arg(pt(page.width - text->x));
        // All texts go in with one arg call, as chained calls would search inserted text for
        // markers again and spoil a report text that holds "%1".
        html += QStringLiteral(
                    "<span style=\"%1; top: %2pt; font-family: '%3', sans-serif; "
                    "font-size: %4pt; font-weight: %5\">%6</span>\n")
                    .arg(horizontal, QString::number(top, 'f', 2),
                         text->font.family.toHtmlEscaped(), QString::number(text->font.pointSize),
                         text->font.bold ? QStringLiteral("bold") : QStringLiteral("normal"),
                         text->text.toHtmlEscaped());
      } else {
        const auto& picture = std::get<PictureItem>(item);
        // The count runs on across pages, which keeps the names distinct: "trip.html" gives
        // trip_1.jpg, trip_2.jpg and so on.
        const QString name =
            QStringLiteral("%1_%2.jpg").arg(info.completeBaseName()).arg(++pictureCount);
        saveJpeg(picture.image, folder.filePath(images + u'/' + name));
        // Only the link is percent-encoded, so a space or # in the report's name doesn't break it;
        // the file on disk keeps the plain name.
        html +=
            QStringLiteral(
                "<img src=\"%1/%2\" alt=\"\" style=\"left: %3; top: %4; width: %5; "
                "height: %6\">\n")
                .arg(images, QString::fromLatin1(QUrl::toPercentEncoding(name)), pt(picture.rect.x),
                     pt(picture.rect.y), pt(picture.rect.width), pt(picture.rect.height));
      }
    }
    html += QStringLiteral("</div>\n");
  }
  html += QStringLiteral("</body>\n</html>\n");
  // QSaveFile replaces the target only on commit, so a failed write leaves an earlier page as it
  // was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
    throw std::runtime_error("Could not write " + fileName.toStdString());
  }
}

}  // namespace scenerist::printing
