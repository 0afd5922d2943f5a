// The report's setup dialog.
#include "gui/ReportSetupDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "gui/MessageBoxes.h"
#include "session/DialogMemory.h"

namespace scenerist {

namespace {

// A static inside a function is built on first use, so the check can be set or asked for at any
// point of the program's start. It begins empty, which makes printersInstalled ask Qt.
PrinterCheck& printerCheck() {
  static PrinterCheck check;
  return check;
}

// The file type as the store keeps it.
QString formatWord(ReportFileFormat format) {
  return format == ReportFileFormat::Html ? QStringLiteral("HTML") : QStringLiteral("PDF");
}

// "Adobe Acrobat (PDF)" with "*.pdf" as a file dialog's filter: "Adobe Acrobat (PDF) (*.pdf)".
QString dialogFilter(const QString& name, const QString& pattern) {
  // Qt separates the patterns of one filter with spaces, so "*.html;*.htm" would become "*.html
  // *.htm". The replacement works on a copy, as it edits in place.
  return name + QStringLiteral(" (") + QString(pattern).replace(u';', u' ') + u')';
}

}  // namespace

bool printersInstalled() {
  // The first pair of parentheses fetches the stored check and the second calls it.
  if (printerCheck()) return printerCheck()();
  return !QPrinterInfo::availablePrinterNames().isEmpty();
}

// Returns the check it replaces, so a caller can put it back afterwards. Setting an empty one
// brings back the question to Qt.
PrinterCheck setPrinterCheck(PrinterCheck check) {
  PrinterCheck old = std::move(printerCheck());
  printerCheck() = std::move(check);
  return old;
}

// The printer is held by reference and belongs to the caller, so it must outlive the dialog. The
// store may be null; then nothing is restored or remembered.
ReportSetupDialog::ReportSetupDialog(QPrinter& printer, QWidget* parent, RegistryStore* store)
    : QDialog(parent), printer_(printer), store_(store) {
  setObjectName(QStringLiteral("reportSetupDialog"));
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);

  auto* destination = new QGroupBox(QStringLiteral("Report Destination"), this);
  auto* grid = new QVBoxLayout(destination);
  destinations_ = new QButtonGroup(this);
  auto radio = [&](QRadioButton*& button, const char* name, const char* text) {
    button = new QRadioButton(QString::fromUtf8(text), destination);
    button->setObjectName(QLatin1String(name));
    destinations_->addButton(button);
    grid->addWidget(button);
  };
  radio(printerButton, "printerButton", "&Printer");
  radio(previewButton, "previewButton", "Pre&view");
  radio(fileButton, "fileButton", "&File");
  // Only the printer output needs a printer: the preview and the files are made without one.
  const bool printers = printersInstalled();
  (printers ? previewButton : fileButton)->setChecked(true);
  layout->addWidget(destination);

  auto* form = new QFormLayout;
  // Each row's label moves the focus to its field with its mnemonic (a label without a buddy
  // would show the "&" instead).
  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setBuddy(buddy);
    return l;
  };
  auto* printerRow = new QHBoxLayout;
  printerBox = new QComboBox(this);
  printerBox->setObjectName(QStringLiteral("printerBox"));
  printerBox->addItems(QPrinterInfo::availablePrinterNames());
  const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
  // The box is not editable, so setCurrentText selects the entry with that name and changes
  // nothing when there is none.
  if (!defaultPrinter.isEmpty()) printerBox->setCurrentText(defaultPrinter);
  auto* setupButton = new QPushButton(QStringLiteral("Printer &Setup..."), this);
  setupButton->setObjectName(QStringLiteral("printerSetupButton"));
  connect(setupButton, &QPushButton::clicked, this, &ReportSetupDialog::printerSetup);
  printerRow->addWidget(printerBox, 1);
  printerRow->addWidget(setupButton);
  form->addRow(label("Printer:", printerBox), printerRow);
  // Disabling the printer button has to come before restoreChoice, which uses its enabled state to
  // turn down a remembered "Printer".
  if (!printers) {
    printerButton->setEnabled(false);
    printerButton->setToolTip(kNoPrinters);
    printerBox->setToolTip(kNoPrinters);
  }

  copiesBox = new QSpinBox(this);
  copiesBox->setObjectName(QStringLiteral("copiesBox"));
  copiesBox->setRange(1, 999);
  form->addRow(label("&Copies:", copiesBox), copiesBox);

  formatBox = new QComboBox(this);
  formatBox->setObjectName(QStringLiteral("formatBox"));
  // The format travels as item data, so the code that reads the choice does not depend on the
  // names shown or on their order. Only the starting index below does: 1 is PDF.
  formatBox->addItem(kHtmlName, int(ReportFileFormat::Html));
  formatBox->addItem(kPdfName, int(ReportFileFormat::Pdf));
  formatBox->setCurrentIndex(1);
  form->addRow(label("File &type:", formatBox), formatBox);

  auto* fileRow = new QHBoxLayout;
  fileNameEdit = new QLineEdit(this);
  fileNameEdit->setObjectName(QStringLiteral("fileNameEdit"));
  auto* browseButton = new QToolButton(this);
  browseButton->setObjectName(QStringLiteral("browseButton"));
  browseButton->setText(QStringLiteral("..."));
  connect(browseButton, &QToolButton::clicked, this, &ReportSetupDialog::browse);
  fileRow->addWidget(fileNameEdit, 1);
  fileRow->addWidget(browseButton);
  form->addRow(label("File &name:", fileNameEdit), fileRow);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  restoreChoice();
  // Connected after the remembered choice is in place, so restoring it does not run enableControls
  // for each toggle. The direct call that follows sets the opening state, for which no signal
  // arrives.
  connect(destinations_, &QButtonGroup::buttonToggled, this, &ReportSetupDialog::enableControls);
  enableControls();
}

void ReportSetupDialog::restoreChoice() {
  if (!store_) return;
  const QString destination = rememberedValue(*store_, kReportDestination);
  // A missing or unknown word matches no button, so the destination ticked by the constructor
  // stays. The same holds for the file type below, where PDF remains selected.
  for (const auto& [word, button] : destinationWords()) {
    // A printer gone since is not offered; the opening choice stands.
    if (destination == QLatin1String(word) && button->isEnabled()) button->setChecked(true);
  }
  const QString type = rememberedValue(*store_, kReportFileType);
  for (int i = 0; i < formatBox->count(); ++i) {
    if (type == formatWord(static_cast<ReportFileFormat>(formatBox->itemData(i).toInt())))
      formatBox->setCurrentIndex(i);
  }
}

// Only the destination and the file type are kept. The printer, the number of copies and the file
// name start afresh in each dialog.
void ReportSetupDialog::rememberChoice() {
  if (!store_) return;
  for (const auto& [word, button] : destinationWords()) {
    if (button->isChecked()) rememberValue(*store_, kReportDestination, QLatin1String(word));
  }
  rememberValue(*store_, kReportFileType,
                formatWord(static_cast<ReportFileFormat>(formatBox->currentData().toInt())));
}

// Restoring and remembering share this table, so the words written are the words recognised later.
// Changing one makes a choice stored under the old word go unmatched.
std::array<std::pair<const char*, QRadioButton*>, 3> ReportSetupDialog::destinationWords() const {
  return {{{"Printer", printerButton}, {"Preview", previewButton}, {"File", fileButton}}};
}

// With the preview chosen, both the printer's and the file's fields are disabled. A switch between
// radios toggles two buttons and so runs this twice, which does no harm as it depends only on the
// current state.
void ReportSetupDialog::enableControls() {
  const bool toFile = fileButton->isChecked();
  const bool toPrinter = printerButton->isChecked();
  printerBox->setEnabled(toPrinter);
  copiesBox->setEnabled(toPrinter);
  formatBox->setEnabled(toFile);
  fileNameEdit->setEnabled(toFile);
}

ReportChoice ReportSetupDialog::choice() const {
  ReportChoice c;
  c.destination = printerButton->isChecked() ? ReportDestination::Printer
                  : fileButton->isChecked()  ? ReportDestination::File
                                             : ReportDestination::Preview;
  c.copies = copiesBox->value();
  // Read even while the box is disabled: for a preview, ReportRun still applies the printer name
  // and the copies, because the preview window can print.
  c.printerName = printerBox->currentText();
  c.format = static_cast<ReportFileFormat>(formatBox->currentData().toInt());
  c.fileName = fileNameEdit->text().trimmed();
  // A name typed without an extension gets the format's first one.
  if (!c.fileName.isEmpty() && QFileInfo(c.fileName).suffix().isEmpty()) {
    // "report" becomes "report.pdf" or "report.html" by the chosen format, while "report.htm" is
    // kept as typed. An empty name stays empty.
    c.fileName +=
        c.format == ReportFileFormat::Pdf ? QStringLiteral(".pdf") : QStringLiteral(".html");
  }
  return c;
}

// Both accept() and reject() end here, which makes it the one place to hold the dialog open.
// Accepting a file report without a name opens the file dialog first; if that is cancelled, the
// early return leaves this dialog showing and stores nothing. A cancelled setup passes straight
// through without being remembered.
void ReportSetupDialog::done(int result) {
  if (result == Accepted && fileButton->isChecked() && fileNameEdit->text().trimmed().isEmpty()) {
    browse();
    if (fileNameEdit->text().trimmed().isEmpty()) return;
  }
  if (result == Accepted) rememberChoice();
  QDialog::done(result);
}

void ReportSetupDialog::browse() {
  const bool pdf = formatBox->currentData().toInt() == int(ReportFileFormat::Pdf);
  const QString filter =
      pdf ? dialogFilter(kPdfName, kPdfPattern) : dialogFilter(kHtmlName, kHtmlPattern);
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report As"),
                                                    fileNameEdit->text(), filter);
  // A cancelled file dialog returns an empty name, and the field then keeps what it had. done
  // relies on this when it checks the field again.
  if (!name.isEmpty()) fileNameEdit->setText(name);
}

void ReportSetupDialog::printerSetup() {
  // The name is set first so that the page setup opens for the printer selected in the box. An
  // empty name is skipped, because QPrinter takes it as a request for PDF output. The settings go
  // straight into the caller's printer, whose page layout ReportRun later uses to lay out the
  // pages.
  if (!printerBox->currentText().isEmpty()) printer_.setPrinterName(printerBox->currentText());
  QPageSetupDialog dialog(&printer_, this);
  dialog.exec();
}

}  // namespace scenerist
