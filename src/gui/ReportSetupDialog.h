// The report's setup dialog: copies, and the destination (printer, preview or a file).
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <utility>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QSpinBox;

namespace scenerist {

class RegistryStore;

// Whether the system has a printer installed (CUPS lists one); a test may put its own answer.
bool printersInstalled();
using PrinterCheck = std::function<bool()>;
// Answers the check it replaces; an empty one restores the system's.
PrinterCheck setPrinterCheck(PrinterCheck check);

enum class ReportDestination { Printer, Preview, File };
enum class ReportFileFormat { Html, Pdf };

// What the user chose in the setup dialog.
struct ReportChoice {
  ReportDestination destination = ReportDestination::Preview;
  int copies = 1;
  QString printerName;
  ReportFileFormat format = ReportFileFormat::Pdf;
  QString fileName;
};

class ReportSetupDialog : public QDialog {
  Q_OBJECT

 public:
  inline static const QString kTitle = QStringLiteral("Scenerist Report Setup");
  inline static const QString kHtmlName = QStringLiteral("Web Page (HTML)");
  inline static const QString kHtmlPattern = QStringLiteral("*.html;*.htm");
  inline static const QString kPdfName = QStringLiteral("Adobe Acrobat (PDF)");
  inline static const QString kPdfPattern = QStringLiteral("*.pdf");
  // Why the printer cannot be chosen, in its tool tip, when no printer is installed.
  inline static const QString kNoPrinters = QStringLiteral("There are no printers installed.");

  // printer: set up by "Printer Setup..." (paper and orientation); outlives the dialog.
  // Opens on the preview; with no printer installed, on the file, the printer not offered.
  // With a store, opens on the destination and file type confirmed last (a printer only while
  // one is installed), and keeps them there when confirmed.
  ReportSetupDialog(QPrinter& printer, QWidget* parent = nullptr, RegistryStore* store = nullptr);

  ReportChoice choice() const;

  // Controls, named as their objectName.
  QRadioButton* printerButton = nullptr;
  QRadioButton* previewButton = nullptr;
  QRadioButton* fileButton = nullptr;
  QComboBox* printerBox = nullptr;
  QSpinBox* copiesBox = nullptr;
  QComboBox* formatBox = nullptr;
  QLineEdit* fileNameEdit = nullptr;

  void done(int result) override;

 private:
  void browse();
  void printerSetup();
  void enableControls();

  void restoreChoice();
  void rememberChoice();
  // Each destination's button and its word in the store.
  std::array<std::pair<const char*, QRadioButton*>, 3> destinationWords() const;

  QPrinter& printer_;
  RegistryStore* store_;
  QButtonGroup* destinations_ = nullptr;
};

}  // namespace scenerist
