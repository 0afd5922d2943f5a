// The single-image report's page.
#include "printing/ImageReport.h"

#include <QFileInfo>
#include <QLocale>
#include <stdexcept>

namespace scenerist::printing {

namespace {

// The first character of a locale format that is not a field letter, or the fallback.
QChar separatorIn(const QString& format, QChar fallback) {
  for (const QChar c : format) {
    // Letters, quotes and spaces are passed over and the first other character wins: "d.M.yy"
    // gives '.', "h:mm AP" gives ':'.
    if (!c.isLetter() && c != u'\'' && !c.isSpace()) return c;
  }
  return fallback;
}

}  // namespace

QString fileSizeText(qint64 bytes) {
  QLocale locale;
  // Keeps the thousands separator out; the decimal separator still follows the locale, so 1536
  // bytes give "1.5 KB" or "1,5 KB".
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString modifiedText(const QDateTime& time) {
  const QLocale locale;
  const QChar date = separatorIn(locale.dateFormat(QLocale::ShortFormat), u'/');
  const QChar clock = separatorIn(locale.timeFormat(QLocale::ShortFormat), u':');
  const QDateTime local = time.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  // A 12-hour clock has no hour 0: hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  // %2 stands twice, so one separator fills both gaps in the date. With '/' and ':', 5 March 2024
  // at 14:07 gives "3/5/2024 2:07 PM".
  return QStringLiteral("%1%2%3%2%4 %5%6%7 %8")
      .arg(d.month())
      .arg(date)
      .arg(d.day())
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(hour12)
      .arg(clock)
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

void layoutImageReport(ReportCanvas& canvas, const BitmapInfo& info, const QImage& picture) {
  canvas.begin();
  canvas.setFont(QStringLiteral("Arial"), 10);
  canvas.setBold(true);
  const QFileInfo file(info.fileName);
  // Checked first because fileTime reports a missing file only by an invalid time, which would be
  // printed as a nonsense date.
  if (!file.exists()) {
    throw std::runtime_error("Cannot read the modification time of " + info.fileName.toStdString() +
                             ": the file does not exist");
  }
  canvas.println(info.fileName + QStringLiteral("  (") +
                 modifiedText(file.fileTime(QFileDevice::FileModificationTime)) + QLatin1Char(')'));
  canvas.setBold(false);
  canvas.clearTabs();
  canvas.setTab(canvas.page().left, kLabelColumnWidth);
  // The -1 makes the value column start where the label column ends.
  canvas.setTab(-1, kValueColumnWidth);
  canvas.printTab(QStringLiteral("Resolution:"));
  canvas.printTab(info.resolution);
  canvas.newLine();
  canvas.printTab(QStringLiteral("File Size:"));
  canvas.printTab(info.fileSize);
  canvas.newLine();
  canvas.newLine();
  if (picture.isNull()) return;
  const PageGeometry& page = canvas.page();
  // One side of size comes back as 0; bitmapAspectRect works it out from the picture's shape and
  // the canvas resolution.
  const ImageSize size = calcImageSize(picture.width(), picture.height(), page);
  canvas.stretchDraw(
      bitmapAspectRect(picture.width(), picture.height(), page.left, page.top + kImageTopOffset,
                       size.width, size.height, canvas.xdpi(), canvas.ydpi()),
      picture);
}

}  // namespace scenerist::printing
