// The one drawing of report pages on any QPainter (printer, PDF, preview), and the outputs.
#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>

#include "printing/ReportDocument.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace scenerist::printing {

inline const QString kReportTitle = QStringLiteral("Scenerist Report");
inline const QString kReportAuthor = QStringLiteral("Kestrelwood");
// The build's home page, the one the about box links to.
extern const QString kHomePage;
inline const QString kMakerSite = QStringLiteral("https://kestrelwood.example/");

// The paper of a page layout in report units, with the report's margins.
PageGeometry pageGeometry(const QPageLayout& layout);

// Draws one page; the painter's origin is the paper's top-left corner and its device's logical
// resolution says how many pixels an inch has. drawn, when given, receives each picture as it
// was handed to the painter.
void renderPage(QPainter& painter, const ReportDocument& document, int index,
                std::vector<QImage>* drawn = nullptr);

// Prints every page; pagePrinted is told each page's number before it is drawn.
void printDocument(const ReportDocument& document, QPrinter& printer,
                   const std::function<void(int)>& pagePrinted = {});

// A PDF of the pages on the given paper, with the report's title, author, creator and
// producer; pictures as JPEG at quality 90. Throws std::runtime_error when it cannot write.
void writePdf(const ReportDocument& document, const QString& fileName, const QPageLayout& layout);

// An HTML page of the pages with their pictures in a folder "Images" beside it. Throws
// std::runtime_error when it cannot write.
void writeHtml(const ReportDocument& document, const QString& fileName);

}  // namespace scenerist::printing
