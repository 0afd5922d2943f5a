// Reading back real PDF files with poppler's command-line tools: words with their boxes, the
// pictures, the document information and the pages as pixels.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace scenerist::test {

// Whether poppler's tools are installed (they are listed for the tests; a machine without them
// skips the PDF checks).
bool havePoppler();

struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;  // points from the page's top-left corner
};
struct PdfPageText {
  double width, height;
  std::vector<PdfWord> words;
};
std::vector<PdfPageText> pdfWords(const QString& pdf);
// The words of one page joined by single blanks.
QString pageText(const PdfPageText& page);
// The first word equal to text; fails the test when there is none.
const PdfWord* findWord(const PdfPageText& page, const QString& text);

struct PdfImage {
  int page;
  int width;
  int height;
  QString encoding;
};
std::vector<PdfImage> pdfImages(const QString& pdf);
// The pictures as stored in the file (JPEG streams as .jpg files), in order.
QStringList extractImages(const QString& pdf, const QString& folder);

std::map<QString, QString> pdfInfo(const QString& pdf);

// One page rendered at dpi.
QImage renderPdfPage(const QString& pdf, int page, int dpi);

// Output of a program and its exit code; -1 when it could not run.
int runTool(const QString& program, const QStringList& arguments, QByteArray* out = nullptr);

}  // namespace scenerist::test
