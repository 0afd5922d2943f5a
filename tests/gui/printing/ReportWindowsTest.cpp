// The report's windows: the setup dialog's choices, the status texts, the preview window, and
// printing through a QPrinter that writes a PDF (no print server needed).
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPageSize>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include "GuiFixture.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "gui/ReportPreview.h"
#include "gui/ReportRun.h"
#include "gui/ReportSetupDialog.h"
#include "printing/ThumbnailsReport.h"

namespace scenerist::test {
namespace {

// Drives the report's setup dialog, its preview and its printing without a user, and compares what
// comes back: choices, status texts, file contents and pixels. The fixture puts in a printer check
// that answers from printers_, so a test sets that flag before it builds the dialog or the run
// that must see it. The ReportRun tests hand a layout made by sheet() to execute(). Where a
// preview opens, a whenModal() handler has been armed beforehand to inspect the window and close
// it.
class ReportWindowsTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    temp_ = std::make_unique<PrivateTempDir>(QString::fromStdString(makeTempDir("tmp")));
    // A printer is installed unless a test says otherwise: the printers below write PDF files.
    oldCheck_ = setPrinterCheck([this] { return printers_; });
  }
  void TearDown() override {
    // The installed check captures this fixture, so it has to be taken out before the fixture is
    // destroyed; a later call would read printers_ of a dead object.
    setPrinterCheck(oldCheck_);
    GuiFixture::TearDown();
    // Released after the base teardown, so the directory object still exists while GuiFixture
    // cleans up.
    temp_.reset();
  }
  std::unique_ptr<PrivateTempDir> temp_;
  // The check reads this at each call instead of a copy, so a test can flip it midway and the next
  // dialog sees the new value.
  bool printers_ = true;
  PrinterCheck oldCheck_;
};

// The entries share one solid red 80 by 60 picture and are named from 1, so thumbnails(37) ends
// with thumb37.png. The plain colour lets the preview test recognise a thumbnail by a single
// pixel.
std::vector<printing::ThumbnailEntry> thumbnails(int count) {
  std::vector<printing::ThumbnailEntry> entries;
  for (int i = 0; i < count; ++i) {
    QImage thumb(80, 60, QImage::Format_RGB32);
    thumb.fill(QColor(200, 30, 30));
    entries.push_back({thumb, QStringLiteral("thumb%1.png").arg(i + 1)});
  }
  return entries;
}

// The returned layout holds a reference to the entries, not a copy. Callers keep the vector in a
// local until execute() has returned; a temporary would leave the reference dangling.
ReportRun::Layout sheet(const std::vector<printing::ThumbnailEntry>& entries) {
  return [&entries](printing::ReportCanvas& canvas) {
    printing::layoutThumbnailsReport(canvas, entries);
  };
}

// Fixes the paper so that page breaks do not depend on the machine's default size. Call it before
// execute(), because the counts of 36 and 37 thumbnails below are tied to this page.
void letter(ReportRun& run) {
  run.printer().setPageLayout(
      QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
}

TEST_F(ReportWindowsTest, SetupDialogOpensOnPreviewAndOffersCopiesDestinationsAndBothFiles) {
  QPrinter printer;
  ReportSetupDialog dialog(printer);
  EXPECT_EQ(dialog.windowTitle(), "Scenerist Report Setup");
  EXPECT_TRUE(dialog.previewButton->isChecked());
  EXPECT_EQ(dialog.choice().destination, ReportDestination::Preview);
  QStringList formats;
  for (int i = 0; i < dialog.formatBox->count(); ++i) formats << dialog.formatBox->itemText(i);
  EXPECT_EQ(formats, QStringList({"Web Page (HTML)", "Adobe Acrobat (PDF)"}));
  // No collating or duplex choice anywhere in the dialog.
  for (const QWidget* w : dialog.findChildren<QWidget*>()) {
    // Reading the property by name works for any widget class; one without a text gives an invalid
    // variant, whose string is empty, and so passes.
    const QString text = w->property("text").toString().toLower();
    EXPECT_FALSE(text.contains("collat") || text.contains("duplex")) << text.toStdString();
  }

  // The format is an index into formatBox, 0 for HTML and 1 for PDF. The typed name shows the
  // extension rule: "/tmp/x/report" becomes report.pdf at 1 and report.html at 0, while "page.htm"
  // already has a fitting extension and stays as typed.
  struct Case {
    QRadioButton* button;
    int format;
    const char* typed;
    ReportChoice expected;
  } const cases[] = {
      {dialog.printerButton,
       1,
       "",
       {ReportDestination::Printer, 3, QString(), ReportFileFormat::Pdf, ""}},
      {dialog.fileButton,
       1,
       "/tmp/x/report",
       {ReportDestination::File, 3, QString(), ReportFileFormat::Pdf, "/tmp/x/report.pdf"}},
      {dialog.fileButton,
       0,
       "/tmp/x/report",
       {ReportDestination::File, 3, QString(), ReportFileFormat::Html, "/tmp/x/report.html"}},
      {dialog.fileButton,
       0,
       "/tmp/x/page.htm",
       {ReportDestination::File, 3, QString(), ReportFileFormat::Html, "/tmp/x/page.htm"}},
  };
  // Set once, before the loop: the box is disabled in the file cases, yet choice() must still
  // report 3 copies.
  dialog.copiesBox->setValue(3);
  for (const Case& c : cases) {
    c.button->click();
    dialog.formatBox->setCurrentIndex(c.format);
    dialog.fileNameEdit->setText(QString::fromUtf8(c.typed));
    const ReportChoice choice = dialog.choice();
    EXPECT_EQ(choice.destination, c.expected.destination);
    EXPECT_EQ(choice.copies, 3);
    // The format and name in the printer row are not compared, as they matter to a file only.
    if (choice.destination == ReportDestination::File) {
      EXPECT_EQ(choice.format, c.expected.format);
      EXPECT_EQ(choice.fileName, c.expected.fileName);
    }
    EXPECT_EQ(dialog.fileNameEdit->isEnabled(), c.button == dialog.fileButton);
    EXPECT_EQ(dialog.copiesBox->isEnabled(), c.button == dialog.printerButton);
  }
}

TEST_F(ReportWindowsTest, WithoutAPrinterSetupOpensOnTheFileAndOffersNoPrinter) {
  printers_ = false;
  QPrinter printer;
  ReportSetupDialog dialog(printer);
  EXPECT_TRUE(dialog.fileButton->isChecked());
  EXPECT_EQ(dialog.choice().destination, ReportDestination::File);
  EXPECT_FALSE(dialog.printerButton->isEnabled());
  EXPECT_EQ(dialog.printerButton->toolTip(), "There are no printers installed.");
  EXPECT_FALSE(dialog.printerBox->isEnabled());
  EXPECT_FALSE(dialog.copiesBox->isEnabled());
  EXPECT_TRUE(dialog.fileNameEdit->isEnabled());
  EXPECT_TRUE(dialog.formatBox->isEnabled());
  // The preview is still offered; the printer cannot be picked.
  dialog.previewButton->click();
  EXPECT_EQ(dialog.choice().destination, ReportDestination::Preview);
  // Qt ignores click() on a disabled button, so the choice must stay on the preview picked just
  // before.
  dialog.printerButton->click();
  EXPECT_EQ(dialog.choice().destination, ReportDestination::Preview);

  // With a printer the same dialog opens on the preview, the printer offered.
  printers_ = true;
  ReportSetupDialog withPrinter(printer);
  EXPECT_TRUE(withPrinter.previewButton->isChecked());
  EXPECT_TRUE(withPrinter.printerButton->isEnabled());
  EXPECT_TRUE(withPrinter.printerButton->toolTip().isEmpty());
}

// The setup opens on the destination and file type confirmed last, kept in the store; a
// cancelled setup changes nothing, and a printer no longer installed is not offered.
TEST_F(ReportWindowsTest, SetupOpensOnTheDestinationAndFileTypeConfirmedLast) {
  QPrinter printer;
  enum Ending { Confirm, Cancel };
  // The steps form a chain through the store, so their order matters. The first confirms File with
  // HTML, which the second opens on; the second picks Printer with PDF but cancels, so the third
  // opens on File with HTML again. The fifth confirms Printer with PDF, and the last, with no
  // printer, falls back to File but keeps PDF. Buttons are member pointers because each step
  // builds its own dialog.
  struct Step {
    bool printers;
    QRadioButton* ReportSetupDialog::*opensOn;
    const char* opensWithType;
    QRadioButton* ReportSetupDialog::*choose;
    int chooseType;  // index in the list: 0 HTML, 1 PDF
    Ending ending;
  } const steps[] = {
      {true, &ReportSetupDialog::previewButton, "Adobe Acrobat (PDF)",
       &ReportSetupDialog::fileButton, 0, Confirm},
      {true, &ReportSetupDialog::fileButton, "Web Page (HTML)", &ReportSetupDialog::printerButton,
       1, Cancel},
      {true, &ReportSetupDialog::fileButton, "Web Page (HTML)", &ReportSetupDialog::printerButton,
       0, Confirm},
      {true, &ReportSetupDialog::printerButton, "Web Page (HTML)",
       &ReportSetupDialog::previewButton, 1, Confirm},
      {true, &ReportSetupDialog::previewButton, "Adobe Acrobat (PDF)",
       &ReportSetupDialog::printerButton, 1, Confirm},
      {false, &ReportSetupDialog::fileButton, "Adobe Acrobat (PDF)", &ReportSetupDialog::fileButton,
       1, Cancel},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    printers_ = step.printers;
    ReportSetupDialog dialog(printer, nullptr, store_.get());
    EXPECT_TRUE((dialog.*step.opensOn)->isChecked());
    EXPECT_EQ(dialog.formatBox->currentText(), step.opensWithType);
    (dialog.*step.choose)->click();
    dialog.formatBox->setCurrentIndex(step.chooseType);
    dialog.fileNameEdit->setText(dir_ + "/report");
    // Ends the dialog without running it; the result code decides whether this step's choices
    // reach the next one.
    dialog.done(step.ending == Confirm ? QDialog::Accepted : QDialog::Rejected);
  }
}

TEST_F(ReportWindowsTest, WithoutAPrinterThePreviewOffersNoPrint) {
  printers_ = false;
  const auto entries = thumbnails(3);
  ReportRun run(nullptr);
  bool checked = false;
  // Armed before execute(), which does not return until the modal preview closes. The checked flag
  // proves that the handler ran; without it, a preview that never opened would pass unnoticed.
  auto driver = whenModal<ReportPreviewDialog>([&](ReportPreviewDialog* preview) {
    checked = true;
    auto* print = preview->findChild<QAction*>("actionPreviewPrint");
    ASSERT_NE(print, nullptr);
    EXPECT_FALSE(print->isEnabled());
    EXPECT_EQ(print->toolTip(), "There are no printers installed.");
    print->trigger();  // as its key would: nothing
    preview->accept();
  });
  run.execute(sheet(entries), {});
  EXPECT_TRUE(checked);
  // No "Printing page 1" follows, which shows that triggering the disabled action did nothing.
  EXPECT_EQ(run.statusHistory(), QStringList({"Generating page 1"}));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(ReportWindowsTest, StatusTellsEachPageAsItIsLaidOutAndPrinted) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  // One more than a letter page holds: thumb36 still fits on the first page, and thumb37 starts
  // the second.
  const auto entries = thumbnails(37);
  ReportRun run(nullptr);
  letter(run);
  // A printer that writes its job into a PDF file stands in for a print queue.
  const QString job = dir_ + "/job.pdf";
  run.printer().setOutputFormat(QPrinter::PdfFormat);
  run.printer().setOutputFileName(job);
  run.execute(sheet(entries),
              {ReportDestination::Printer, 1, QString(), ReportFileFormat::Pdf, {}});
  // Both pages are laid out before the first is printed.
  EXPECT_EQ(run.statusHistory(), QStringList({"Generating page 1", "Generating page 2",
                                              "Printing page 1", "Printing page 2"}));
  const auto info = pdfInfo(job);
  EXPECT_EQ(info.at("Title"), "Scenerist Report");
  EXPECT_EQ(info.at("Pages"), "2");
  const auto pages = pdfWords(job);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pageText(pages[1]).contains("thumb37.png"));
}

TEST_F(ReportWindowsTest, IntermediateFileIsPrivateAndGoesWithTheRun) {
  // Declared outside the block so that the file can be looked for after both runs are destroyed.
  QString name;
  {
    ReportRun first(nullptr);
    ReportRun second(nullptr);
    name = first.intermediateFileName();
    EXPECT_NE(name, second.intermediateFileName());
    EXPECT_TRUE(name.startsWith(QDir::tempPath() + "/scenerist-report-")) << name.toStdString();
    EXPECT_EQ(QFileInfo(name).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    const auto entries = thumbnails(2);
    first.execute(sheet(entries), {ReportDestination::File, 1, QString(), ReportFileFormat::Html,
                                   dir_ + "/a.html"});
    // Two pictures of 80 by 60 pixels at 4 bytes each make 38400 bytes, so a file above that holds
    // them uncompressed.
    EXPECT_GT(QFileInfo(name).size(), 2 * 80 * 60 * 4);  // the pages went through it
  }
  EXPECT_FALSE(QFile::exists(name));
}

TEST_F(ReportWindowsTest, PreviewIsModalMaximisedAtNinetyPercentWithMarginAndShadow) {
  const auto entries = thumbnails(40);
  ReportRun run(nullptr);
  letter(run);
  bool checked = false;
  auto driver = whenModal<ReportPreviewDialog>([&](ReportPreviewDialog* preview) {
    checked = true;
    EXPECT_EQ(preview->windowTitle(), "Scenerist Report Preview");
    EXPECT_TRUE(preview->isModal());
    EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
    ReportPagesView* view = preview->pagesView;
    EXPECT_DOUBLE_EQ(view->zoom(), 0.9);
    const auto rects = view->pageRects();
    ASSERT_EQ(rects.size(), 2u);
    // Pixels per inch on screen after zooming: at 96 dpi this is 86.4, which makes a letter page
    // about 734 pixels wide. The checks allow one pixel for rounding.
    const double dpi = view->logicalDpiX() * 0.9;
    EXPECT_NEAR(rects[0].width(), 8.5 * dpi, 1);
    EXPECT_NEAR(rects[0].height(), 11 * view->logicalDpiY() * 0.9, 1);
    const int margin = qRound(rects[0].width() * 0.025);
    EXPECT_EQ(rects[0].top(), margin);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. The gap must hold
    // the first page's shadow as well as the margin.
    EXPECT_EQ(rects[1].top() - rects[0].bottom() - 1, margin + ReportPagesView::kShadow);

    // The view draws the page, its shadow below and to the right, and the grey around it.
    const QImage shown = view->grab().toImage();
    const QRect& r = rects[0];
    EXPECT_EQ(shown.pixelColor(r.right() + 5, r.center().y()), QColor(64, 64, 64));
    EXPECT_EQ(shown.pixelColor(r.center().x(), r.bottom() + 5), QColor(64, 64, 64));
    // Just right of the page but near its top edge, above where the shadow starts, so this is
    // plain background.
    const QColor around = shown.pixelColor(r.right() + 5, r.top() + 5);
    EXPECT_NE(around, QColor(64, 64, 64));
    EXPECT_NE(around, QColor(Qt::white));
    // The first thumbnail, red, at the left margin 0.75 inch below the top margin.
    const QPoint thumb(r.left() + qRound(0.5 * dpi) + 5, r.top() + qRound(1.25 * dpi) + 5);
    // The point is 0.5 inch from the left and 0.5 + 0.75 = 1.25 inches from the top, then 5 pixels
    // further in to stay clear of the picture's edge.
    EXPECT_EQ(shown.pixelColor(thumb), QColor(200, 30, 30));
    preview->accept();
  });
  run.execute(sheet(entries), {});
  EXPECT_TRUE(checked);
}

TEST_F(ReportWindowsTest, PreviewPrintsTheSamePagesToThePrinter) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  const auto entries = thumbnails(37);
  ReportRun run(nullptr);
  letter(run);
  const QString job = dir_ + "/from-preview.pdf";
  run.printer().setOutputFormat(QPrinter::PdfFormat);
  run.printer().setOutputFileName(job);
  auto driver = whenModal<ReportPreviewDialog>([](ReportPreviewDialog* preview) {
    auto* print = preview->findChild<QAction*>("actionPreviewPrint");
    ASSERT_NE(print, nullptr);
    print->trigger();
    preview->accept();
  });
  run.execute(sheet(entries), {});
  // The generating texts come once although the pages are both shown and printed, so printing from
  // the preview does not lay them out again.
  EXPECT_EQ(run.statusHistory(), QStringList({"Generating page 1", "Generating page 2",
                                              "Printing page 1", "Printing page 2"}));
  const auto pages = pdfWords(job);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pageText(pages[0]).contains("thumb36.png"));
}

}  // namespace
}  // namespace scenerist::test
