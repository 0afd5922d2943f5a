// Both reports written as real PDF and HTML files and read back: texts at their positions, the
// pictures' placement and encoding, the document information; and the intermediate file.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QStandardPaths>
#include <QTimeZone>

#include "PdfText.h"
#include "printing/ImageReport.h"
#include "printing/ReportRender.h"
#include "printing/ThumbnailsReport.h"
#include "support/TestEnv.h"

namespace scenerist::printing {
namespace {

using test::findWord;

// Lays out both reports, writes them to files and checks what a reader of those files finds. A
// test builds a ReportDocument through imageReport or thumbnailsReport, hands it to writePdf,
// writeHtml or saveDocument, and compares texts, pictures and colour boxes with positions worked
// out in report units. PDF text positions come back in points, so expected units are multiplied by
// this factor; rendered pages use 172 dpi, two pixels to a unit. ReportOutputTest supplies the
// application object, a fixed US locale and a folder. The PDF tests skip themselves when poppler's
// tools are absent.
constexpr double kPt = 72.0 / 86.0;  // points per report unit

// Qt allows one application object at a time, so later calls return at once.
void ensureApp() {
  if (qApp) return;
  // QGuiApplication keeps using argc and argv for as long as it lives, so both must outlast this
  // call.
  static int argc = 1;
  static char name[] = "scenerist-report-test";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives for the whole process
}

// The layout carries no margins of its own; the expected positions count their 43 units from the
// edge of the paper.
QPageLayout paper(QPageSize::PageSizeId id) {
  return QPageLayout(QPageSize(id), QPageLayout::Portrait, QMarginsF());
}

class ReportOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    // Dates and decimals are compared as literal text such as 3/7/2004 and 12056.3. The
    // ReportTextsTest cases leave the system locale as the default, so it is set anew before each
    // test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dir_ = QString::fromStdString(test::makeTempDir("report"));
  }

  // The suffix of name picks the file format. A failed save is recorded as a failure, but the path
  // is returned all the same.
  QString makeImage(const QString& name, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir_ + u'/' + name;
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // An ASSERT leaves only this helper: the calling test goes on with the failure recorded.
  // ReadWrite opens the file without emptying it, which WriteOnly alone would do.
  static void setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  }

  // The box of the pixels of one colour on a page rendered at 172 dpi, in report units.
  static QRectF colourBox(const QImage& page, QColor colour) {
    // The edges start inside out, so the first matching pixel sets all four. If right is still -1
    // after the scan nothing matched, and the result is a null rectangle.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        // JPEG coding shifts colours a little, so each channel may be off by up to 23.
        if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
            std::abs(c.blue() - colour.blue()) < 24) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      }
    }
    if (right < 0) return {};
    // Both edges are inclusive, hence the + 1: a single pixel at column 86 gives x = 43 and a
    // width of 0.5.
    return QRectF(left / 2.0, top / 2.0, (right - left + 1) / 2.0, (bottom - top + 1) / 2.0);
  }

  static void expectBox(const QRectF& box, const Rect& expected) {
    // One pixel at 172 dpi is half a unit.
    EXPECT_NEAR(box.x(), expected.x, 0.6);
    EXPECT_NEAR(box.y(), expected.y, 0.6);
    // A size carries the error of two edges, so it gets about twice the slack of a position.
    EXPECT_NEAR(box.width(), expected.width, 1.1);
    EXPECT_NEAR(box.height(), expected.height, 1.1);
  }

  QString dir_;
};

// Equal resolutions both ways make the printed shape of a picture the shape of its pixels. The PDF
// tests pass the same layout on to writePdf, so that paper and positions agree.
ReportDocument imageReport(const QPageLayout& layout, const BitmapInfo& info,
                           const QImage& picture) {
  ReportCanvas canvas(pageGeometry(layout), 1200, 1200);
  layoutImageReport(canvas, info, picture);
  return canvas.finish();
}

ReportDocument thumbnailsReport(const QPageLayout& layout,
                                const std::vector<ThumbnailEntry>& entries) {
  ReportCanvas canvas(pageGeometry(layout), 1200, 1200);
  layoutThumbnailsReport(canvas, entries);
  return canvas.finish();
}

TEST(ReportTextsTest, FileSizeInKilobytesWithOneDecimal) {
  ensureApp();
  // A KB is 1024 bytes: 12345678 / 1024 = 12056.33, and 1023 bytes round up to 1.0. The locale
  // supplies the decimal sign, a comma in German, but no thousands separator appears.
  struct Case {
    QLocale locale;
    qint64 bytes;
    const char* text;
  } const cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), 1536, "1.5 KB"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 0, "0.0 KB"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 12345678, "12056.3 KB"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 1023, "1.0 KB"},
      {QLocale(QLocale::German, QLocale::Germany), 12345678, "12056,3 KB"},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    EXPECT_EQ(fileSizeText(c.bytes), QString::fromUtf8(c.text));
  }
  // The default locale belongs to the whole process, so the last case's German must not stay
  // behind for other tests.
  QLocale::setDefault(QLocale::system());
}

TEST(ReportTextsTest, ModificationTimeInTwelveHourClockWithTheLocaleSeparators) {
  ensureApp();
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  // The month comes first in both locales and only the separator changes, so 7 March reads
  // 3.7.2004 in German. Midnight is 12:00 AM, and half past noon stays 12:30 PM.
  struct Case {
    QLocale locale;
    QDateTime time;
    const char* text;
  } const cases[] = {
      {us, QDateTime(QDate(2004, 3, 7), QTime(21, 5)), "3/7/2004 9:05 PM"},
      {us, QDateTime(QDate(2004, 12, 31), QTime(0, 0)), "12/31/2004 12:00 AM"},
      {us, QDateTime(QDate(2010, 1, 1), QTime(12, 30)), "1/1/2010 12:30 PM"},
      {us, QDateTime(QDate(2010, 10, 10), QTime(11, 59)), "10/10/2010 11:59 AM"},
      {de, QDateTime(QDate(2004, 3, 7), QTime(21, 5)), "3.7.2004 9:05 PM"},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    EXPECT_EQ(modifiedText(c.time), QString::fromUtf8(c.text));
  }
  QLocale::setDefault(QLocale::system());
}

// Paper sizes are in points, 72 to the inch: Letter is 8.5 * 72 = 612 by 11 * 72 = 792.
struct PaperCase {
  const char* name;
  QPageSize::PageSizeId paper;
  double widthPt, heightPt;
};

// ReportOutputTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class ImageReportPdfTest : public ReportOutputTest,
                           public testing::WithParamInterface<PaperCase> {};

TEST_P(ImageReportPdfTest, TextsAtTheirLinesAndTheFullPictureReducedToTheArea) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  const PaperCase& c = GetParam();
  // Letters beyond Latin-1 come out as the same letters: the text is Unicode.
  const QString path =
      makeImage(QStringLiteral("Grüße Ωμέγα→.png"), 2000, 1000, QColor(20, 170, 60));
  // The report prints the modification time of the file itself, so it has to be set before the
  // layout runs.
  setModified(path, QDateTime(QDate(2004, 3, 7), QTime(21, 5)));
  const QImage full(path);
  const QString pdf = dir_ + "/image.pdf";
  const QPageLayout layout = paper(c.paper);
  // Resolution and file size go in as ready-made texts; 12056.3 KB is unrelated to the real size
  // of the picture file.
  writePdf(imageReport(layout, {path, "2000x1000", fileSizeText(12345678)}, full), pdf, layout);

  const auto pages = test::pdfWords(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const auto& page = pages[0];
  EXPECT_NEAR(page.width, c.widthPt, 0.5);
  EXPECT_NEAR(page.height, c.heightPt, 0.5);
  // The report puts two blanks before the date, but pageText joins separate words, so one is
  // expected here.
  EXPECT_EQ(test::pageText(page), path.split(u' ').join(u' ') +
                                      " (3/7/2004 9:05 PM) Resolution: 2000x1000 File Size: "
                                      "12056.3 KB");
  // Line n's text starts at the top of the line: 43 + (n - 1) * 86 / 6 units.
  const struct {
    // Values stand 86 units, one inch, to the right of their labels.
    const char* word;
    double x, y;
  } placed[] = {
      {"Resolution:", 43, 43 + 86.0 / 6},
      {"2000x1000", 43 + 86, 43 + 86.0 / 6},
      {"File", 43, 43 + 2 * 86.0 / 6},
      {"12056.3", 43 + 86, 43 + 2 * 86.0 / 6},
  };
  const test::PdfWord& first = page.words.front();
  EXPECT_NEAR(first.xMin, 43 * kPt, 0.5);
  EXPECT_NEAR(first.yMin, 43 * kPt, 0.5);
  for (const auto& p : placed) {
    const test::PdfWord* w = findWord(page, QLatin1String(p.word));
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->xMin, p.x * kPt, 0.5) << p.word;
    EXPECT_NEAR(w->yMin, p.y * kPt, 0.5) << p.word;
  }

  // The picture keeps all its pixels and is placed 65 units below the top margin.
  const auto images = test::pdfImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  // The PNG is stored as JPEG with its full 2000 x 1000 pixels; only its placement on the page is
  // reduced.
  EXPECT_EQ(images[0].width, 2000);
  EXPECT_EQ(images[0].height, 1000);
  EXPECT_EQ(images[0].encoding, "jpeg");
  // For Letter, 612 points are 731 units, and less the two margins 645. The picture is twice as
  // wide as high, so it prints 322.5 units high.
  const double areaWidth = c.widthPt / kPt - 86;
  expectBox(colourBox(test::renderPdfPage(pdf, 1, 172), QColor(20, 170, 60)),
            {43, 108, areaWidth, areaWidth / 2});
}

INSTANTIATE_TEST_SUITE_P(Papers, ImageReportPdfTest,
                         testing::Values(PaperCase{"Letter", QPageSize::Letter, 612, 792},
                                         PaperCase{"A4", QPageSize::A4, 595.3, 841.9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportOutputTest, PdfCarriesTheDocumentInformationAndJpegPicturesAtQualityNinety) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  QImage noisy(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < noisy.height(); ++y) {
    // qRgb keeps the low eight bits of each value, so red starts again at 0 from x = 256.
    for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb(x, y, (x * y) & 255));
  }
  const QString path = dir_ + "/noisy.png";
  ASSERT_TRUE(noisy.save(path));
  const QString pdf = dir_ + "/info.pdf";
  const QPageLayout layout = paper(QPageSize::Letter);
  writePdf(imageReport(layout, {path, "300x200", "1.0 KB"}, noisy), pdf, layout);

  const auto info = test::pdfInfo(pdf);
  // at() throws for a key that pdfinfo did not print, so a missing entry cannot pass as an empty
  // one.
  EXPECT_EQ(info.at("Title"), "Scenerist Report");
  EXPECT_EQ(info.at("Author"), "Kestrelwood");
  EXPECT_EQ(info.at("Creator"), "Scenerist (" + kHomePage + ")");
  EXPECT_EQ(info.at("Producer"), "Kestrelwood (" + kMakerSite + ")");
  EXPECT_EQ(info.at("Pages"), "1");

  // The stored stream's quantisation tables are those of a quality-90 encoding of the picture.
  const QString folder = QString::fromStdString(test::makeTempDir("jpeg"));
  // extractImages collects files by name, so a folder made for this purpose keeps other pictures
  // out of the list.
  const QStringList files = test::extractImages(pdf, folder);
  ASSERT_EQ(files.size(), 1);
  // The suffix shows that the picture was a JPEG stream in the PDF; pdfimages writes other
  // encodings in another format.
  ASSERT_TRUE(files[0].endsWith(".jpg"));
  QFile stored(files[0]);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  QByteArray expected;
  QBuffer buffer(&expected);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  ASSERT_TRUE(writer.write(noisy));
  // Cuts a slice starting at the first quantisation table marker. A segment with one 8-bit table
  // has 2 marker, 2 length, 1 id and 64 value bytes, 69 in all, so the slice reaches past two of
  // them. The quality setting acts through these tables, which is why equal bytes stand for equal
  // quality.
  const auto tables = [](const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf("\xff\xdb");
    return jpeg.mid(at, 2 + 69 * 2);
  };
  EXPECT_EQ(tables(stored.readAll()), tables(expected));
  const QImage decoded(files[0]);
  EXPECT_EQ(decoded.size(), noisy.size());
}

TEST_F(ReportOutputTest, ThumbnailsPdfHeaderCaptionsAndPicturesOnEveryPage) {
  if (!test::havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  std::vector<ThumbnailEntry> entries;
  // A Letter page holds 36 cells, so the 37th entry opens a second page.
  for (int i = 0; i < 37; ++i) {
    QImage thumb(90, 68, QImage::Format_RGB32);
    thumb.fill(QColor(30, 60, 200));
    entries.push_back({thumb, QStringLiteral("/pics/picture_number_%1_of_many.jpg").arg(i + 1)});
  }
  // Index 6 is the first cell of the second row; the two special entries, 7 and 8, stand beside
  // it, and the crops further down rely on these places.
  entries[6].picture = QImage(60, 80, QImage::Format_RGB32);
  entries[6].picture.fill(QColor(230, 200, 20));
  entries[7].picture = QImage();  // no thumbnail yet: the caption alone
  entries[8].unreadable = true;   // the red cross
  const QString pdf = dir_ + "/thumbs.pdf";
  const QPageLayout layout = paper(QPageSize::Letter);
  writePdf(thumbnailsReport(layout, entries), pdf, layout);

  const auto pages = test::pdfWords(pdf);
  ASSERT_EQ(pages.size(), 2u);
  for (int p = 0; p < 2; ++p) {
    const auto& page = pages[static_cast<size_t>(p)];
    const test::PdfWord* title = findWord(page, "Scenerist");
    const test::PdfWord* number = findWord(page, QString::number(p + 1));
    ASSERT_TRUE(title && number);
    EXPECT_NEAR(title->xMin, 43 * kPt, 0.5);
    EXPECT_NEAR(title->yMin, 43 * kPt, 0.5);
    // The page number is aligned to the right: its right edge lies at 731 - 43 = 688 units, which
    // is 576 points.
    EXPECT_NEAR(number->xMax, (731 - 43) * kPt, 0.5);
    EXPECT_NEAR(number->yMin, 43 * kPt, 0.5);
  }
  // Captions: the first 20 characters of the file name, with the baseline 6 units above the
  // picture box.
  QFont caption(QStringLiteral("Arial"));
  // The descent is measured at 1000 pixels for precision and then scaled to a size of 8, in points
  // like the word boxes it is taken from.
  caption.setPixelSize(1000);
  const double descent = QFontMetricsF(caption).descent() / 1000.0 * 8;
  const struct {
    int page;
    const char* text;
    double x, y;
  } captions[] = {
      {0, "picture_number_1_of_", 43, 107.5},
      {0, "picture_number_6_of_", 43 + 5 * 107.5, 107.5},
      {0, "picture_number_7_of_", 43, 236.5},
      {0, "picture_number_8_of_", 150.5, 236.5},
      {0, "picture_number_36_of", 580.5, 107.5 + 5 * 129},
      {1, "picture_number_37_of", 43, 107.5},
  };
  for (const auto& c : captions) {
    const test::PdfWord* w = findWord(pages[static_cast<size_t>(c.page)], c.text);
    ASSERT_NE(w, nullptr) << c.text;
    EXPECT_NEAR(w->xMin, c.x * kPt, 0.5) << c.text;
    // A word's box reaches below the baseline by the descent, so taking that off leaves the
    // baseline. In the first row it lies at 107.5 - 6 = 101.5 units, about 85 points.
    EXPECT_NEAR(w->yMax - descent, (c.y - 6) * kPt, 0.5) << c.text;
  }
  QStringList second = test::pageText(pages[1]).split(u' ');
  // Sorting makes the check independent of the order in which the words are read. Capitals sort
  // before small letters, which puts the caption last.
  second.sort();
  EXPECT_EQ(second.join(u' ').toStdString(), "2 Page Scenerist Thumbnails picture_number_37_of");

  // Every thumbnail but the missing one, each as JPEG: 35 on the first page, one on the second.
  const auto images = test::pdfImages(pdf);
  // The entry with the null picture stores nothing, while the unreadable one still counts as a
  // picture.
  ASSERT_EQ(images.size(), 36u);
  EXPECT_EQ(std::count_if(images.begin(), images.end(), [](const auto& i) { return i.page == 1; }),
            35);
  for (const auto& image : images) EXPECT_EQ(image.encoding, "jpeg");
  const QImage page1 = test::renderPdfPage(pdf, 1, 172);
  // A 90 x 68 thumbnail is reduced to 86 units wide; 60 x 80 prints one unit per pixel.
  const QImage firstCell = page1.copy(43 * 2, 107 * 2, 100 * 2, 129 * 2);
  // The crop begins at 107 units and the cell at 107.5, hence the 0.5. At 100 units wide it stays
  // below the column pitch of 107.5 and leaves out the neighbouring cell.
  expectBox(colourBox(firstCell, QColor(30, 60, 200)), {0, 0.5, 86, 68 * 86.0 / 90});
  const QImage seventhCell = page1.copy(43 * 2, 236 * 2, 100 * 2, 129 * 2);
  expectBox(colourBox(seventhCell, QColor(230, 200, 20)), {0, 0.5, 60, 80});
  EXPECT_TRUE(
      colourBox(page1.copy(150 * 2, 236 * 2, 100 * 2, 129 * 2), QColor(30, 60, 200)).isNull());
  // Third cell of the row: 43 + 2 * 107.5 = 258 units from the left.
  const QRectF cross = colourBox(page1.copy(258 * 2, 236 * 2, 100 * 2, 129 * 2), Qt::red);
  expectBox(cross, {0, 0.5, 76, 76});
}

TEST_F(ReportOutputTest, HtmlPageWithItsPicturesInAnImagesFolder) {
  const QString path = makeImage("photo one.png", 640, 480, QColor(20, 170, 60));
  setModified(path, QDateTime(QDate(2004, 3, 7), QTime(21, 5)));
  const QString html = dir_ + "/out/report.html";
  // Only the folder of the page is made here; the Images folder below it is left to writeHtml.
  QDir().mkpath(dir_ + "/out");
  const QPageLayout layout = paper(QPageSize::Letter);
  writeHtml(imageReport(layout, {path, "640x480", "1.5 KB"}, QImage(path)), html);

  QFile file(html);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(page.contains("<title>Scenerist Report</title>"));
  for (const QString& text :
       {path.toHtmlEscaped() + "  (3/7/2004 9:05 PM)", QStringLiteral("Resolution:"),
        QStringLiteral("640x480"), QStringLiteral("File Size:"), QStringLiteral("1.5 KB")}) {
    // Matching from the end of the opening tag to the closing one pins the whole text of a span,
    // including the two blanks before the date.
    EXPECT_TRUE(page.contains(">" + text + "</span>")) << text.toStdString();
  }
  const QStringList pictures = QDir(dir_ + "/out/Images").entryList(QDir::Files);
  // Pictures take the base name of the page and a number that starts at 1.
  ASSERT_EQ(pictures, QStringList{"report_1.jpg"});
  EXPECT_EQ(QImage(dir_ + "/out/Images/report_1.jpg").size(), QSize(640, 480));
  EXPECT_TRUE(page.contains("src=\"Images/report_1.jpg\""));
  // 640 x 480 fits the area: one unit per pixel at the left margin, 108 units down.
  EXPECT_TRUE(page.contains("left: 36.00pt; top: 90.42pt; width: 535.81pt; height: 401.86pt"))
      << page.toStdString();

  // The page as a browser engine lays it out, when one is at hand.
  const QString browser = QStandardPaths::findExecutable("chromium");
  // A plain return keeps the test as passed or failed by the checks above, where GTEST_SKIP would
  // report it as skipped.
  if (browser.isEmpty()) return;
  QByteArray dom;
  EXPECT_EQ(test::runTool(browser, {"--headless", "--no-sandbox", "--dump-dom", html}, &dom), 0);
  EXPECT_TRUE(dom.contains("640x480"));
}

TEST_F(ReportOutputTest, ThumbnailsHtmlNamesEveryPicture) {
  std::vector<ThumbnailEntry> entries;
  for (int i = 0; i < 3; ++i) {
    QImage thumb(80, 60, QImage::Format_RGB32);
    thumb.fill(QColor(30, 60, 200));
    // The name consists largely of markup characters, so an unescaped caption would break the page
    // and miss the text expected below.
    entries.push_back({thumb, QStringLiteral("/p/<b>&%1.jpg").arg(i)});
  }
  const QString html = dir_ + "/sheet.htm";
  writeHtml(thumbnailsReport(paper(QPageSize::Letter), entries), html);
  QFile file(html);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(page.contains(">Scenerist Thumbnails</span>"));
  EXPECT_TRUE(page.contains(">Page 1</span>"));
  EXPECT_TRUE(page.contains(">&lt;b&gt;&amp;2.jpg</span>"));
  // The prefix is sheet.htm without its suffix, so pages with different base names can share one
  // Images folder.
  EXPECT_EQ(QDir(dir_ + "/Images").entryList({"sheet_*.jpg"}, QDir::Files).size(), 3);
}

TEST_F(ReportOutputTest, IntermediateFileKeepsEveryItemAndRefusesACutOne) {
  const QString path = makeImage("a.png", 50, 40, QColor(1, 2, 3));
  ReportDocument document =
      imageReport(paper(QPageSize::A4), {path, "50x40", "0.1 KB"}, QImage(path));
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  saveDocument(document, file);
  // Saving leaves the position at the end of the buffer, where loading would find nothing to read.
  file.seek(0);
  const ReportDocument back = loadDocument(file);
  EXPECT_EQ(back.page.width, document.page.width);
  EXPECT_EQ(back.xdpi, 1200);
  ASSERT_EQ(back.pages.size(), 1u);
  // The loop uses one index for both lists, so unequal lengths must end the test here.
  ASSERT_EQ(back.pages[0].items.size(), document.pages[0].items.size());
  for (size_t i = 0; i < back.pages[0].items.size(); ++i) {
    const ReportItem& a = document.pages[0].items[i];
    const ReportItem& b = back.pages[0].items[i];
    // std::get throws on the wrong alternative; comparing the kinds first turns a mismatch into an
    // ordinary failure.
    ASSERT_EQ(a.index(), b.index());
    if (const auto* t = std::get_if<TextItem>(&a)) {
      const auto& u = std::get<TextItem>(b);
      EXPECT_EQ(t->text, u.text);
      EXPECT_EQ(t->font, u.font);
      EXPECT_EQ(t->x, u.x);
      EXPECT_EQ(t->y, u.y);
    } else {
      const auto& p = std::get<PictureItem>(a);
      const auto& q = std::get<PictureItem>(b);
      EXPECT_EQ(p.rect, q.rect);
      // Loaded pictures come back as RGB32, so the original is converted before pixels are
      // compared.
      EXPECT_EQ(p.image.convertToFormat(QImage::Format_RGB32), q.image);
    }
  }
  QBuffer cut;
  // With ten bytes missing at the end, loading has to throw rather than return a shorter document.
  cut.setData(file.data().left(file.data().size() - 10));
  cut.open(QIODevice::ReadOnly);
  EXPECT_THROW(loadDocument(cut), std::runtime_error);
}

TEST_F(ReportOutputTest, AFileGoneBeforeItsTimeIsReadEndsTheReport) {
  ReportCanvas canvas(pageFromInches(8.5, 11), 300, 300);
  // The modification time is read from the path during layout, so a missing file throws even
  // though its size and resolution are given as texts.
  EXPECT_THROW(layoutImageReport(canvas, {dir_ + "/gone.png", "0x0", fileSizeText(0)}, QImage()),
               std::runtime_error);
}

}  // namespace
}  // namespace scenerist::printing
