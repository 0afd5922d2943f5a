// The main window's print commands end to end: Busy, the setup dialog with and without a
// printer, and the files they write, read back with poppler.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "GuiFixture.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "TriggerAction.h"
#include "gui/ImagePreview.h"
#include "gui/ReportPreview.h"
#include "gui/ReportRun.h"
#include "gui/ReportSetupDialog.h"
#include "printing/ImageReport.h"
#include "printing/ThumbnailsReport.h"

namespace scenerist::test {
namespace {

// Runs print commands on a real main window and checks the dialogs they open and the files they
// leave. A print command blocks in the setup dialog's own event loop, so each test installs a
// timer-based driver first, then triggers the command, and checks the results once it has
// returned. The fixture swaps two process-wide settings, the printer check and TMPDIR, for each
// test and puts them back afterwards. Tests steer the printer check through printers_, and the
// drivers from saveAs record what they saw in dialogsSeen_ and busyDuringSetup_.
class PrintCommandTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    temp_ = std::make_unique<PrivateTempDir>(QString::fromStdString(makeTempDir("tmp")));
    // The check reads printers_ at each call, so a test may change the flag after SetUp and still
    // be heeded.
    oldCheck_ = setPrinterCheck([this] { return printers_; });
    // Text formatted with the default locale then doesn't vary with the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    // The installed check captures this, so it has to be replaced before the fixture is destroyed.
    setPrinterCheck(oldCheck_);
    GuiFixture::TearDown();
    // Reset last, so that TMPDIR still points at the private folder while the base fixture tears
    // down.
    temp_.reset();
  }

  // Answers the setup dialog with a file of the given format.
  [[nodiscard]] std::unique_ptr<QTimer> saveAs(ReportFileFormat format, const QString& file) {
    // The callback runs after saveAs has returned, so format and file are captured by value. The
    // caller must hold the returned timer until the command is over: destroying it earlier leaves
    // the dialog unanswered and the command blocked. One driver answers one dialog, then stops.
    return whenModal<ReportSetupDialog>([this, format, file](ReportSetupDialog* dialog) {
      dialogsSeen_ << dialog->windowTitle();
      // Sampled while the dialog is up, because Busy is already cleared again when the command
      // returns.
      busyDuringSetup_ = form_ && form_->session().isBusy();
      dialog->fileButton->click();
      dialog->formatBox->setCurrentIndex(format == ReportFileFormat::Pdf ? 1 : 0);
      dialog->fileNameEdit->setText(file);
      dialog->accept();
    });
  }

  // The intermediate files of report runs left in the temporary folder.
  static QStringList leftovers() {
    // tempPath() follows TMPDIR, so this lists the private folder and never sees the files of a
    // test in another process.
    return QDir(QDir::tempPath()).entryList({"scenerist-report-*"}, QDir::Files);
  }

  std::unique_ptr<PrivateTempDir> temp_;
  bool printers_ = true;
  PrinterCheck oldCheck_;
  QStringList dialogsSeen_;
  bool busyDuringSetup_ = false;
};

// The printer check belongs to the printer output: without a printer the setup dialog still
// comes, on the file output, and the reports are written.
TEST_F(PrintCommandTest, WithoutPrintersBothCommandsOpenTheSetupOnTheFileAndWriteIt) {
  printers_ = false;
  addItems({makeImage("a.png", 40, 30)});
  MainWindow& form = mainWindow();
  form.selectRow(0);
  QImage thumb(10, 10, QImage::Format_RGB32);
  struct Case {
    const char* report;
    std::function<void()> command;
    ReportFileFormat format;
    QString file;
  } const cases[] = {
      {"image", [&] { triggerAction(form, "actionPrintImage"); }, ReportFileFormat::Pdf,
       dir_ + "/image.pdf"},
      {"thumbnails",
       [&] {
         form.printThumbnails({{thumb, "a.png"}});
       },
       ReportFileFormat::Html, dir_ + "/sheet.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    bool opened = false;
    // A driver stops after its first window, so each case needs a new one.
    auto driver = whenModal<ReportSetupDialog>([&](ReportSetupDialog* dialog) {
      opened = true;
      EXPECT_TRUE(dialog->fileButton->isChecked());
      EXPECT_FALSE(dialog->printerButton->isEnabled());
      EXPECT_EQ(dialog->printerButton->toolTip(), "There are no printers installed.");
      EXPECT_TRUE(dialog->previewButton->isEnabled());
      dialog->formatBox->setCurrentIndex(c.format == ReportFileFormat::Pdf ? 1 : 0);
      dialog->fileNameEdit->setText(c.file);
      dialog->accept();
    });
    c.command();
    // The expectations in the callback are skipped silently if no dialog comes; this flag turns
    // that into a failure.
    EXPECT_TRUE(opened);
    // QFileInfo gives size 0 for a file that doesn't exist, so this catches a missing file as well
    // as an empty one.
    EXPECT_TRUE(QFileInfo(c.file).size() > 0) << c.file.toStdString();
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_FALSE(form.session().isBusy());
}

TEST_F(PrintCommandTest, BusyNoSelectionOrNoThumbnailsDoNothing) {
  addItems({makeImage("a.png", 40, 30)});
  MainWindow& form = mainWindow();
  int dialogsOpened = 0;
  // One driver watches all four attempts below; it keeps polling as long as no dialog appears.
  auto driver = whenModal<ReportSetupDialog>([&](ReportSetupDialog* dialog) {
    ++dialogsOpened;
    dialog->reject();
  });
  form.clearSelection();
  triggerAction(form, "actionPrintImage");
  form.printThumbnails({});
  // With a row selected and, below, a thumbnail passed, Busy is the only reason left to refuse.
  form.selectRow(0);
  form.session().setBusy(true);
  triggerAction(form, "actionPrintImage");
  QImage thumb(10, 10, QImage::Format_RGB32);
  form.printThumbnails({{thumb, "a.png"}});
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_TRUE(messages_.isEmpty());
  // The flag was set by the test, so a refused command must leave it set and not clear it as if
  // its own run had ended.
  EXPECT_TRUE(form.session().isBusy());
}

TEST_F(PrintCommandTest, ImageReportOfTheFocusedRowFromTheFullImageToPdf) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  // Large enough that the preview holds a reduced decode of it.
  const QString first = makeImage("first.png", 300, 200);
  const QString big = makeImage("big.jpg", 2400, 1800, "JPEG");
  addItems({first, big});
  MainWindow& form = mainWindow();
  form.resize(700, 500);
  form.selectRow(0);
  form.selectRow(1);  // both selected, the second focused
  form.previewFocusedItem();
  ASSERT_EQ(child<ImagePreview>(form, "preview")->imageSize(), QSize(2400, 1800));

  const QString pdf = dir_ + "/image.pdf";
  auto answer = saveAs(ReportFileFormat::Pdf, pdf);
  triggerAction(form, "actionPrintImage");
  EXPECT_EQ(dialogsSeen_, QStringList{"Scenerist Report Setup"});
  EXPECT_TRUE(busyDuringSetup_);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_FALSE(form.session().isBusy());
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

  const auto pages = pdfWords(pdf);
  // Two rows are selected, yet one page is expected: the focused row alone is printed.
  ASSERT_EQ(pages.size(), 1u);
  const QString text = pageText(pages[0]);
  EXPECT_TRUE(text.startsWith(big + " (")) << text.toStdString();
  EXPECT_TRUE(text.contains("Resolution: 2400x1800 File Size: " +
                            printing::fileSizeText(QFileInfo(big).size())))
      << text.toStdString();
  const auto images = pdfImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  // The embedded image has the file's full 2400x1800 pixels, which the preview's reduced decode
  // could not supply.
  EXPECT_EQ(QSize(images[0].width, images[0].height), QSize(2400, 1800));
}

TEST_F(PrintCommandTest, ThumbnailsSheetInTheOrderGivenToHtml) {
  std::vector<printing::ThumbnailEntry> thumbs;
  // Deliberately not alphabetical: sorting would put apple first and fail the order check below.
  for (const char* name : {"/p/zebra.jpg", "/p/apple.jpg", "/p/mango.jpg"}) {
    QImage thumb(90, 60, QImage::Format_RGB32);
    thumb.fill(Qt::darkGreen);
    thumbs.push_back({thumb, QString::fromUtf8(name)});
  }
  MainWindow& form = mainWindow();
  const QString html = dir_ + "/sheet.html";
  auto answer = saveAs(ReportFileFormat::Html, html);
  form.printThumbnails(thumbs);
  EXPECT_EQ(dialogsSeen_, QStringList{"Scenerist Report Setup"});
  EXPECT_FALSE(form.session().isBusy());
  QFile file(html);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(file.readAll());
  // The brackets match the bare name as the whole text of an element, so "/p/zebra.jpg" would not
  // count.
  const qsizetype zebra = page.indexOf(">zebra.jpg<");
  const qsizetype apple = page.indexOf(">apple.jpg<");
  const qsizetype mango = page.indexOf(">mango.jpg<");
  // indexOf gives -1 for a missing name, which breaks the chain: without mango, apple < -1 is
  // false.
  EXPECT_TRUE(zebra > 0 && zebra < apple && apple < mango) << page.toStdString();
  // One image file for each of the three thumbnails, in a folder beside the page.
  EXPECT_EQ(QDir(dir_ + "/Images").entryList(QDir::Files).size(), 3);
}

TEST_F(PrintCommandTest, ThumbnailsPagePrintButtonPrintsTheSheetInListOrder) {
  const QString zebra = makeImage("zebra.png", 120, 80);
  const QString apple = makeImage("apple.png", 80, 120);
  // gone.png is listed but never created, so it can yield no thumbnail.
  addItems({zebra, dir_ + "/gone.png", apple});
  MainWindow& form = mainWindow();
  // Nothing on the sheet yet: the button does nothing.
  {
    bool opened = false;
    // The block ends this driver's life: left polling, it could reject the dialog that saveAs is
    // meant to answer.
    auto driver = whenModal<ReportSetupDialog>([&](ReportSetupDialog* dialog) {
      opened = true;
      dialog->reject();
    });
    child<QPushButton>(form, "printThumbnailsButton")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(messages_.isEmpty());
  }

  triggerAction(form, "actionRefreshThumbnails");
  // The refresh goes on after the trigger returns, and printing is refused while the session is
  // busy.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.session().isBusy(); }, 20000));
  const QString html = dir_ + "/sheet.html";
  auto answer = saveAs(ReportFileFormat::Html, html);
  child<QPushButton>(form, "printThumbnailsButton")->click();
  EXPECT_EQ(dialogsSeen_, QStringList{"Scenerist Report Setup"});
  EXPECT_FALSE(form.session().isBusy());
  QFile file(html);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(file.readAll());
  const qsizetype first = page.indexOf(">zebra.png<");
  const qsizetype second = page.indexOf(">apple.png<");
  EXPECT_TRUE(first > 0 && first < second) << page.toStdString();
  EXPECT_FALSE(page.contains("gone.png"));
  // Three items were listed, and the missing one leaves two images.
  EXPECT_EQ(QDir(dir_ + "/Images").entryList(QDir::Files).size(), 2);
}

TEST_F(PrintCommandTest, CancellingTheSetupEndsTheCommandAndClearsBusy) {
  addItems({makeImage("a.png", 40, 30)});
  MainWindow& form = mainWindow();
  form.selectRow(0);
  form.previewFocusedItem();
  auto driver = whenModal<ReportSetupDialog>([](ReportSetupDialog* dialog) { dialog->reject(); });
  triggerAction(form, "actionPrintImage");
  EXPECT_FALSE(form.session().isBusy());
  EXPECT_TRUE(errors_.isEmpty());
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(PrintCommandTest, AFileGoneBeforePrintingEndsWithAnErrorAndClearsBusy) {
  const QString path = makeImage("gone.png", 40, 30);
  addItems({path});
  MainWindow& form = mainWindow();
  form.selectRow(0);
  form.previewFocusedItem();
  // Removed only after the preview has been asked for it, so the report can't rely on what the
  // window already shows.
  QFile::remove(path);
  auto answer = saveAs(ReportFileFormat::Pdf, dir_ + "/gone.pdf");
  triggerAction(form, "actionPrintImage");
  // An assertion, because errors_[0] is read next.
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(path)) << errors_[0].toStdString();
  EXPECT_FALSE(form.session().isBusy());
  // A failed run must leave neither an output file nor intermediate ones.
  EXPECT_FALSE(QFile::exists(dir_ + "/gone.pdf"));
  EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace
}  // namespace scenerist::test
