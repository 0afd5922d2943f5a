// poppler's tools driven from the tests.
#include "PdfText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include "support/TestEnv.h"

namespace scenerist::test {

// Runs a command-line program to its end and hands back its exit code and standard output. The
// functions that read a PDF build on it: each starts one poppler tool, expects exit code 0 and
// turns the printed text or written files into simple structures. A failed run is recorded as a
// test failure without stopping the caller, which may then receive an empty result. Tests
// therefore ask havePoppler first, which only looks the programs up.
int runTool(const QString& program, const QStringList& arguments, QByteArray* out) {
  QProcess process;
  process.start(program, arguments);
  // -1 waits without a limit; Qt's default would give up after 30 seconds.
  if (!process.waitForStarted() || !process.waitForFinished(-1)) return -1;
  if (out) *out = process.readAllStandardOutput();
  // The exit code means nothing after a crash, so that is reported as -1 too.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool havePoppler() {
  for (const char* tool : {"pdftotext", "pdfimages", "pdfinfo", "pdftoppm"}) {
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return false;
  }
  return true;
}

std::vector<PdfPageText> pdfWords(const QString& pdf) {
  QByteArray xml;
  EXPECT_EQ(runTool("pdftotext", {"-bbox", pdf, "-"}, &xml), 0);
  std::vector<PdfPageText> pages;
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    // Taken before readElementText, which moves the reader on to the end of the element.
    const auto a = reader.attributes();
    if (reader.name() == u"page") {
      pages.push_back({a.value("width").toDouble(), a.value("height").toDouble(), {}});
    } else if (reader.name() == u"word" && !pages.empty()) {
      PdfWord word{QString(), a.value("xMin").toDouble(), a.value("yMin").toDouble(),
                   a.value("xMax").toDouble(), a.value("yMax").toDouble()};
      word.text = reader.readElementText();
      pages.back().words.push_back(word);
    }
  }
  // The loop also ends at malformed XML; without this check the pages read so far would pass for
  // the whole document.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return pages;
}

QString pageText(const PdfPageText& page) {
  QStringList words;
  for (const PdfWord& w : page.words) words << w.text;
  return words.join(u' ');
}

const PdfWord* findWord(const PdfPageText& page, const QString& text) {
  for (const PdfWord& w : page.words) {
    // The pointer leads into page.words, so it holds only while that list exists unchanged.
    if (w.text == text) return &w;
  }
  ADD_FAILURE() << "no word " << text.toStdString() << " in: " << pageText(page).toStdString();
  return nullptr;
}

std::vector<PdfImage> pdfImages(const QString& pdf) {
  QByteArray out;
  EXPECT_EQ(runTool("pdfimages", {"-list", pdf}, &out), 0);
  std::vector<PdfImage> images;
  const QStringList lines = QString::fromUtf8(out).split(u'\n');
  // The first two lines are the column titles and a rule. Fields 0, 2, 3, 4 and 8 are page, type,
  // width, height and encoding; rows of another type, such as soft masks, are left out.
  for (const QString& line : lines.mid(2)) {
    const QStringList f = line.simplified().split(u' ');
    if (f.size() < 9 || f[2] != u"image") continue;
    images.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[8]});
  }
  return images;
}

QStringList extractImages(const QString& pdf, const QString& folder) {
  EXPECT_EQ(runTool("pdfimages", {"-j", pdf, folder + "/img"}), 0);
  QStringList files;
  // pdfimages numbers its files with leading zeros, so sorting by name keeps their order.
  for (const QString& name : QDir(folder).entryList({"img-*"}, QDir::Files, QDir::Name)) {
    files << folder + u'/' + name;
  }
  return files;
}

std::map<QString, QString> pdfInfo(const QString& pdf) {
  QByteArray out;
  EXPECT_EQ(runTool("pdfinfo", {pdf}, &out), 0);
  std::map<QString, QString> info;
  for (const QString& line : QString::fromUtf8(out).split(u'\n')) {
    // Only the first colon separates key and value, so a value may contain more of them, as a time
    // does.
    const qsizetype colon = line.indexOf(u':');
    if (colon > 0) info[line.left(colon)] = line.mid(colon + 1).trimmed();
  }
  return info;
}

QImage renderPdfPage(const QString& pdf, int page, int dpi) {
  // A folder of this call's own: tests in other processes render their pages at the same time.
  const QString stem =
      QString::fromStdString(makeTempDir("page")) + QStringLiteral("/page-%1").arg(page);
  // -singlefile keeps the page number out of the output name, so the result is exactly stem plus
  // .png.
  EXPECT_EQ(runTool("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page),
                                 "-l", QString::number(page), "-singlefile", pdf, stem}),
            0);
  QImage image(stem + ".png");
  QFile::remove(stem + ".png");
  return image;
}

}  // namespace scenerist::test
