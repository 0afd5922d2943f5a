// The PDF output. Qt's PDF engine draws the pages; an incremental update at the end of the file
// then gives it the report's document information and its pictures as JPEG at quality 90,
// which the engine has no setting for.
#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <map>
#include <set>
#include <stdexcept>

#include "printing/ReportRender.h"

namespace scenerist::printing {

namespace {

// Draws the report into a PDF in memory, then appends an incremental update before anything
// reaches the disk. writePdf passes the list drawn to renderPage, and finishPdf pairs its distinct
// pictures by position with the image objects that imageObjects finds in the bytes. Paired objects
// are written again as JPEG under their old numbers, and the information dictionary takes a new
// number. appendUpdate adds these at the end and leaves the engine's bytes in place, so the
// offsets in its own cross-reference table stay valid.
constexpr int kJpegQuality = 90;

QByteArray pdfString(const QString& text) {
  QByteArray out = "(";
  for (const char c : text.toLatin1()) {
    // Parentheses delimit a PDF string and the backslash escapes, so each gets a backslash in
    // front: a(b) becomes (a\(b\)).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ')';
}

QByteArray jpeg(const QImage& image) {
  // JPEG has no transparency: a picture's transparent parts print on white paper.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(flat)) throw std::runtime_error("Could not compress a report picture");
  return data;
}

// One image found in the engine's output: the object number to replace, and the pixel size that
// finishPdf checks before it does so.
struct ImageObject {
  int number;
  int width;
  int height;
};

// The picture objects the engine wrote, in the order it made them (the order of drawing), less
// the transparency masks other pictures point to.
std::vector<ImageObject> imageObjects(const QByteArray& pdf) {
  // Group 1 is the object number, group 2 the rest of the dictionary up to the ">>" right before
  // "stream". Stopping there keeps nested dictionaries in the capture and the pixel data out of
  // it.
  static const QRegularExpression object(
      QStringLiteral(
          R"((\d+) 0 obj\s*<<\s*/Type /XObject\s*/Subtype /Image((?:(?!>>\s*stream).)*))"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression width(QStringLiteral(R"(/Width (\d+))"));
  static const QRegularExpression height(QStringLiteral(R"(/Height (\d+))"));
  static const QRegularExpression mask(QStringLiteral(R"(/SMask (\d+) 0 R)"));
  // Latin-1 maps each byte to one character, so binary data can't upset the search.
  const QString text = QString::fromLatin1(pdf);
  std::map<int, ImageObject> found;
  std::set<int> masks;
  for (auto it = object.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const QString dictionary = m.captured(2);
    const auto mm = mask.match(dictionary);
    // Masks are only noted here and dropped in a second pass, so it doesn't matter whether a mask
    // comes before or after its picture.
    if (mm.hasMatch()) masks.insert(mm.captured(1).toInt());
    found[m.captured(1).toInt()] = {m.captured(1).toInt(),
                                    width.match(dictionary).captured(1).toInt(),
                                    height.match(dictionary).captured(1).toInt()};
  }
  std::vector<ImageObject> result;
  // The map runs in ascending object number, which finishPdf relies on as the order of first
  // drawing.
  for (const auto& [number, image] : found) {
    if (!masks.count(number)) result.push_back(image);
  }
  return result;
}

// Appends the update: the new objects, their cross-reference section and a trailer that points
// back to the engine's.
void appendUpdate(QByteArray& pdf, const std::map<int, QByteArray>& objects, int size,
                  int infoNumber) {
  // Tied to the end of the text, so that only the final startxref can match.
  static const QRegularExpression startxref(QStringLiteral(R"(startxref\s+(\d+)\s+%%EOF\s*$)"));
  static const QRegularExpression root(QStringLiteral(R"(/Root (\d+) 0 R)"));
  const QString text = QString::fromLatin1(pdf.right(1024));
  const auto last = startxref.match(text);
  const auto rootMatch = root.match(text);
  if (!last.hasMatch() || !rootMatch.hasMatch()) {
    throw std::runtime_error("The PDF engine wrote a file of an unknown shape");
  }
  std::map<int, qsizetype> offsets;
  pdf += '\n';
  for (const auto& [number, body] : objects) {
    // Taken before the object is added: the cross-reference entry must point at the first digit of
    // the object's number.
    offsets[number] = pdf.size();
    pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n";
  for (const auto& [number, offset] : offsets) {
    // Each object gets a subsection of its own, since the numbers may have gaps: "7 1" means one
    // object from number 7. An entry must be exactly 20 bytes, so the space before the line end
    // counts; offset 4711 gives "0000004711 00000 n ".
    pdf += QByteArray::number(number) + " 1\n" +
           QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  }
  // /Prev leads to the engine's own table, where readers find the objects that were not replaced;
  // for a number in both tables the newer entry wins.
  pdf += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Root " +
         rootMatch.captured(1).toLatin1() + " 0 R\n/Info " + QByteArray::number(infoNumber) +
         " 0 R\n/Prev " + last.captured(1).toLatin1() + "\n>>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
}

void finishPdf(QByteArray& pdf, const std::vector<QImage>& drawn) {
  static const QRegularExpression sizeField(QStringLiteral(R"(/Size (\d+))"));
  const auto sizeMatch = sizeField.match(QString::fromLatin1(pdf.right(1024)));
  if (!sizeMatch.hasMatch()) throw std::runtime_error("The PDF engine wrote no trailer");
  int size = sizeMatch.captured(1).toInt();
  std::map<int, QByteArray> objects;

  // The engine writes each distinct picture once, when it is first drawn.
  std::vector<QImage> distinct;
  std::set<qint64> seen;
  for (const QImage& image : drawn) {
    // Copies of a QImage that share their pixels have the same cacheKey, so a picture drawn on
    // several pages counts once.
    if (seen.insert(image.cacheKey()).second) distinct.push_back(image);
  }
  const std::vector<ImageObject> written = imageObjects(pdf);
  // Pairing goes by position alone, so it is tried only when the counts agree. Otherwise the
  // engine's pictures stay and just the document information is added.
  if (written.size() == distinct.size()) {
    for (size_t i = 0; i < written.size(); ++i) {
      const QImage& image = distinct[i];
      // A pair that differs in size is left as the engine wrote it.
      if (written[i].width != image.width() || written[i].height != image.height()) continue;
      const QByteArray data = jpeg(image);
      // The new dictionary has no /SMask, as jpeg has already painted transparent parts onto
      // white. /Length counts the JPEG bytes alone, without the line breaks around them.
      objects[written[i].number] =
          "<<\n/Type /XObject\n/Subtype /Image\n/Width " + QByteArray::number(image.width()) +
          "\n/Height " + QByteArray::number(image.height()) +
          "\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Filter /DCTDecode\n/Length " +
          QByteArray::number(data.size()) + "\n>>\nstream\n" + data + "\nendstream";
    }
  }

  // /Size is one above the highest object number, so it is the first free one: with /Size 40 the
  // information becomes object 40 and the new size is 41.
  const int info = size++;
  objects[info] =
      "<<\n/Title " + pdfString(kReportTitle) + "\n/Author " + pdfString(kReportAuthor) +
      "\n/Creator " + pdfString(QStringLiteral("Scenerist (") + kHomePage + u')') + "\n/Producer " +
      pdfString(kReportAuthor + QStringLiteral(" (") + kMakerSite + u')') + "\n/CreationDate " +
      pdfString(QStringLiteral("D:") +
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z') +
      "\n>>";
  appendUpdate(pdf, objects, size, info);
}

}  // namespace

void writePdf(const ReportDocument& document, const QString& fileName, const QPageLayout& layout) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  std::vector<QImage> drawn;
  {
    // The block closes painter and writer before the buffer is read; the trailer that finishPdf
    // searches for is written only when painting ends.
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    QPageLayout full = layout;
    // Item coordinates already include the report's margins, so the origin has to be the corner of
    // the paper; layout margins would shift everything a second time.
    full.setMode(QPageLayout::FullPageMode);
    full.setMargins(QMarginsF());
    writer.setPageLayout(full);
    writer.setTitle(kReportTitle);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("Could not start the PDF file");
    for (int i = 0; i < static_cast<int>(document.pages.size()); ++i) {
      // The writer starts with its first page open, so a document without pages still gives one
      // blank page.
      if (i > 0) writer.newPage();
      renderPage(painter, document, i, &drawn);
    }
    painter.end();
  }
  QByteArray pdf = buffer.data();
  finishPdf(pdf, drawn);
  QFile file(fileName);
  // The flush forces buffered bytes out here, so that a full disk is reported and not lost when
  // the file closes.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size() ||
      !file.flush()) {
    throw std::runtime_error("Could not write " + fileName.toStdString());
  }
}

}  // namespace scenerist::printing
