// Running a report.
#include "gui/ReportRun.h"

#include <QDir>
#include <stdexcept>

#include "gui/ReportPreview.h"
#include "printing/ReportRender.h"

namespace scenerist {

ReportRun::ReportRun(QWidget* parent, RegistryStore* store)
    // Private to this run: two runs, or two users, never share it, and the program's folder
    // is not writable once installed.
    : parent_(parent),
      store_(store),
      intermediate_(QDir::tempPath() + QStringLiteral("/scenerist-report-XXXXXX.dat")) {
  if (!intermediate_.open()) {
    throw std::runtime_error("Could not create the report's temporary file in " +
                             QDir::tempPath().toStdString());
  }
  intermediate_.close();
  printer_.setDocName(printing::kReportTitle);
  printer_.setCreator(QStringLiteral("Scenerist"));
  printer_.setFullPage(true);
  printer_.setDuplex(QPrinter::DuplexNone);
}

ReportRun::~ReportRun() { intermediate_.remove(); }

void ReportRun::run(const Layout& layout) {
  ReportSetupDialog dialog(printer_, parent_, store_);
  if (dialog.exec() != QDialog::Accepted) return;
  execute(layout, dialog.choice());
}

void ReportRun::execute(const Layout& layout, const ReportChoice& choice) {
  // The preview prints too, to the printer chosen.
  if (choice.destination != ReportDestination::File) {
    if (!choice.printerName.isEmpty()) printer_.setPrinterName(choice.printerName);
    printer_.setOutputFormat(QPrinter::NativeFormat);
    printer_.setCopyCount(choice.copies);
  }
  ReportStatusWindow status(parent_);
  auto showStatus = [&](const QString& pattern, int page) {
    status.showPage(pattern, page);
    statusHistory_ << status.statusLabel->text();
  };

  // Lay the pages out into the intermediate file at the printer's resolution.
  {
    printing::ReportCanvas canvas(printing::pageGeometry(printer_.pageLayout()),
                                  printer_.logicalDpiX(), printer_.logicalDpiY());
    canvas.pageStarted = [&](int page) { showStatus(ReportStatusWindow::kGenerating, page); };
    layout(canvas);
    if (!intermediate_.open()) throw std::runtime_error("Could not write the report");
    intermediate_.resize(0);
    printing::saveDocument(canvas.finish(), intermediate_);
    intermediate_.close();
  }
  if (!intermediate_.open()) throw std::runtime_error("Could not read the report");
  const printing::ReportDocument document = printing::loadDocument(intermediate_);
  intermediate_.close();

  auto print = [&] {
    status.show();
    printing::printDocument(document, printer_,
                            [&](int page) { showStatus(ReportStatusWindow::kPrinting, page); });
    status.hide();
  };
  switch (choice.destination) {
    case ReportDestination::Printer:
      print();
      break;
    case ReportDestination::Preview: {
      status.hide();
      // With no printer the pages are only looked at: the preview's Print is not offered.
      ReportPreviewDialog preview(document, printersInstalled() ? print : std::function<void()>(),
                                  parent_);
      preview.exec();
      break;
    }
    case ReportDestination::File:
      status.hide();
      if (choice.format == ReportFileFormat::Pdf) {
        printing::writePdf(document, choice.fileName, printer_.pageLayout());
      } else {
        printing::writeHtml(document, choice.fileName);
      }
      break;
  }
}

}  // namespace scenerist
