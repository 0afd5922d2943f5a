// The print commands against a real CUPS scheduler started by the test: the printer check asks
// it, the files are written with no queue, and the reports arrive in its queue as jobs.
#include <cups/cups.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <functional>

#include "CupsServer.h"
#include "GuiFixture.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "TriggerAction.h"
#include "gui/ReportRun.h"
#include "gui/ReportSetupDialog.h"
#include "printing/ThumbnailsReport.h"

namespace scenerist::test {
namespace {

class CupsQueueTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    const QString reason = CupsServer::unavailableReason();
    if (!reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
    temp_ = std::make_unique<PrivateTempDir>(QString::fromStdString(makeTempDir("tmp")));
    cups_ = std::make_unique<CupsServer>(QString::fromStdString(makeTempDir("cups")));
    ASSERT_TRUE(cups_->running()) << cups_->error().toStdString();
  }
  void TearDown() override {
    GuiFixture::TearDown();
    cups_.reset();
    temp_.reset();
  }

  std::unique_ptr<PrivateTempDir> temp_;
  std::unique_ptr<CupsServer> cups_;
};

// With no queue the printer cannot be chosen, but both reports are still made: the setup dialog
// opens on the file output, and the PDF and the HTML page are written.
TEST_F(CupsQueueTest, WithNoQueueBothReportsAreWrittenToFiles) {
  const QString image = makeImage("a.png", 40, 30);
  addItems({image});
  MainWindow& form = mainWindow();
  form.selectRow(0);
  QImage thumb(10, 10, QImage::Format_RGB32);
  thumb.fill(Qt::darkGreen);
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
         form.printThumbnails({{thumb, "/p/zebra.jpg"}});
       },
       ReportFileFormat::Html, dir_ + "/sheet.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    bool opened = false;
    auto driver = whenModal<ReportSetupDialog>([&](ReportSetupDialog* dialog) {
      opened = true;
      EXPECT_TRUE(dialog->fileButton->isChecked());
      EXPECT_FALSE(dialog->printerButton->isEnabled());
      EXPECT_EQ(dialog->printerButton->toolTip(), "There are no printers installed.");
      EXPECT_EQ(dialog->printerBox->count(), 0);
      dialog->formatBox->setCurrentIndex(c.format == ReportFileFormat::Pdf ? 1 : 0);
      dialog->fileNameEdit->setText(c.file);
      dialog->accept();
    });
    c.command();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_FALSE(form.session().isBusy());
    ASSERT_TRUE(QFileInfo(c.file).size() > 0) << c.file.toStdString();
  }
  if (havePoppler()) {
    const auto pages = pdfWords(dir_ + "/image.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pageText(pages[0]).startsWith(image + " (")) << pageText(pages[0]).toStdString();
  }
  QFile html(dir_ + "/sheet.html");
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(">zebra.jpg<"));

  // The same check sees a queue as soon as there is one: the printer is offered again, the
  // file confirmed last still chosen.
  ASSERT_TRUE(cups_->addQueue("Reports", "A4")) << cups_->error().toStdString();
  EXPECT_TRUE(printersInstalled());
  bool opened = false;
  auto driver = whenModal<ReportSetupDialog>([&](ReportSetupDialog* dialog) {
    opened = true;
    EXPECT_TRUE(dialog->fileButton->isChecked());
    EXPECT_TRUE(dialog->printerButton->isEnabled());
    EXPECT_EQ(dialog->printerBox->currentText(), "Reports");
    dialog->reject();
  });
  triggerAction(form, "actionPrintImage");
  EXPECT_TRUE(opened);
}

TEST_F(CupsQueueTest, ReportsArriveInTheChosenQueueWithTheirTitleCopiesAndPages) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  // The queue chosen in the dialog is not the default one: the job must go where the user said.
  ASSERT_TRUE(cups_->addQueue("Other", "Letter")) << cups_->error().toStdString();
  ASSERT_TRUE(cups_->setDefault("Other")) << cups_->error().toStdString();
  ASSERT_TRUE(cups_->addQueue("Reports", "A4")) << cups_->error().toStdString();

  const QString image = makeImage("picture.png", 300, 200);
  addItems({image});
  MainWindow& form = mainWindow();
  form.selectRow(0);
  form.previewFocusedItem();
  // 36 thumbnails fill one Letter page but take two on A4 (35 a page), so the page count also
  // shows that the queue's paper reached the layout.
  std::vector<printing::ThumbnailEntry> thumbs;
  for (int i = 0; i < 36; ++i) {
    QImage thumb(90, 60, QImage::Format_RGB32);
    thumb.fill(Qt::darkGreen);
    thumbs.push_back({thumb, QStringLiteral("/p/thumb%1.jpg").arg(i)});
  }

  struct Case {
    const char* report;
    std::function<void()> command;
    int copies;
    int pages;
    QString firstWords;
  } const cases[] = {
      {"image", [&] { triggerAction(form, "actionPrintImage"); }, 2, 1, image + " ("},
      {"thumbnails", [&] { form.printThumbnails(thumbs); }, 1, 2, printing::kThumbnailsTitle},
  };
  int printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    bool dialogOpened = false;
    auto answer = whenModal<ReportSetupDialog>([&](ReportSetupDialog* dialog) {
      dialogOpened = true;
      dialog->printerButton->click();
      dialog->printerBox->setCurrentText("Reports");
      dialog->copiesBox->setValue(c.copies);
      dialog->accept();
    });
    c.command();
    ASSERT_TRUE(dialogOpened);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_FALSE(form.session().isBusy());
    ++printed;

    const std::vector<CupsJob> jobs = cups_->jobs("Reports");
    ASSERT_EQ(jobs.size(), size_t(printed)) << cups_->log().toStdString();
    const CupsJob& job = *std::max_element(
        jobs.begin(), jobs.end(), [](const CupsJob& a, const CupsJob& b) { return a.id < b.id; });
    EXPECT_EQ(job.title.toStdString(), "Scenerist Report");
    EXPECT_EQ(job.copies, c.copies);

    // The scheduler counts pages only while a filter prints them, and this queue never prints;
    // the document it holds is the one the printer would get, so its pages are counted instead.
    // Copies stay a job attribute: the pages are not repeated in the document.
    const QString document = dir_ + QStringLiteral("/job%1.pdf").arg(job.id);
    ASSERT_TRUE(cups_->fetchDocument(job.id, document)) << cupsLastErrorString();
    const auto pages = pdfWords(document);
    ASSERT_EQ(pages.size(), size_t(c.pages));
    for (const PdfPageText& page : pages) {
      EXPECT_NEAR(page.width, 595.3, 1.0);  // A4
      EXPECT_NEAR(page.height, 841.9, 1.0);
    }
    EXPECT_TRUE(pageText(pages[0]).startsWith(c.firstWords)) << pageText(pages[0]).toStdString();
  }
  EXPECT_TRUE(cups_->jobs("Other").empty());
}

}  // namespace
}  // namespace scenerist::test
