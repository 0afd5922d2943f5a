// One run of a report: the setup dialog, the lay-out into a private intermediate file with the
// status window, then the printer, the preview window or a PDF or HTML file.
#pragma once

#include <QPrinter>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>

#include "gui/ReportSetupDialog.h"
#include "printing/ReportCanvas.h"

class QWidget;

namespace scenerist {

class RegistryStore;

class ReportRun {
 public:
  using Layout = std::function<void(printing::ReportCanvas&)>;

  // Creates the intermediate file in the user's temporary folder; throws when it cannot.
  // store: where the setup dialog keeps its last choice (none: it keeps nothing).
  explicit ReportRun(QWidget* parent, RegistryStore* store = nullptr);
  // Removes the intermediate file.
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // Shows the setup dialog and, unless it is cancelled, runs the report to the chosen output.
  void run(const Layout& layout);
  // Runs the report to the output chosen.
  void execute(const Layout& layout, const ReportChoice& choice);

  QPrinter& printer() { return printer_; }
  QString intermediateFileName() const { return intermediate_.fileName(); }
  // Every text the status window showed, in order.
  const QStringList& statusHistory() const { return statusHistory_; }

 private:
  QWidget* parent_;
  RegistryStore* store_;
  QPrinter printer_{QPrinter::HighResolution};
  QTemporaryFile intermediate_;
  QStringList statusHistory_;
};

}  // namespace scenerist
