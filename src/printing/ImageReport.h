// The single-image report: a picture with its file name, modification time, size in pixels and
// file size on one page.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include "printing/ReportCanvas.h"

namespace scenerist::printing {

// The three texts printed beside the picture.
struct BitmapInfo {
  QString fileName;    // the image file's full path
  QString resolution;  // "1024x768"
  QString fileSize;    // "12056.3 KB"
};

// Bytes / 1024 with one decimal, the locale's separator and no thousands separator, and " KB".
QString fileSizeText(qint64 bytes);
// "m/d/yyyy h:nn AM/PM" in local time, with the locale's date and time separators.
QString modifiedText(const QDateTime& time);

// Lays out the page on a canvas not yet begun. Reads the file's modification time and throws
// std::runtime_error when the file is gone. picture may be null (a file that cannot be decoded):
// the texts still print.
void layoutImageReport(ReportCanvas& canvas, const BitmapInfo& info, const QImage& picture);

}  // namespace scenerist::printing
