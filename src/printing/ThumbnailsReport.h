// The thumbnails report: a contact sheet of thumbnails with their captions under a header.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "printing/ReportCanvas.h"

namespace scenerist::printing {

// One thumbnail as the thumbnails page shows it, in the page's order.
struct ThumbnailEntry {
  QImage picture;   // null when there is no thumbnail yet: the caption prints alone
  QString caption;  // the file's path or name; its file-name part is printed, cut to 20
  // The thumbnail could not be read: a red cross takes its place.
  bool unreadable = false;
};

inline const QString kThumbnailsTitle = QStringLiteral("Scenerist Thumbnails");

// 76 x 76 white with two red diagonals 8 pixels wide.
QImage errorThumbnail();

// The page header: the title at the left margin and "Page n" ending at the right margin, on the
// first line; then two lines down and the captions' font.
void printThumbnailsHeader(ReportCanvas& canvas);

// Lays out every thumbnail on a canvas not yet begun; the header goes on every page.
void layoutThumbnailsReport(ReportCanvas& canvas, const std::vector<ThumbnailEntry>& entries);

}  // namespace scenerist::printing
