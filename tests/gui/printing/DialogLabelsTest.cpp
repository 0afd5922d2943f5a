// The labels of every dialog the program opens: a label written with a mnemonic ("File &name:")
// has a buddy that the mnemonic moves the focus to; a label without one shows its "&" as it is
// and its Alt key does nothing.
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "GuiFixture.h"
#include "ModalDriver.h"
#include "TriggerAction.h"
#include "gui/ReportPreview.h"
#include "gui/ReportRun.h"
#include "gui/ReportSetupDialog.h"

namespace scenerist::test {
namespace {

// One line for each label of window whose "&" would show, or whose mnemonic leads nowhere.
QStringList labelFaults(const QWidget* window) {
  QStringList faults;
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    const QString text = label->text();
    // Rich text has no mnemonics: an "&" in it is written "&amp;" and meant to show.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich || !text.contains(u'&')) continue;
    const QString where = window->windowTitle() + QStringLiteral(": \"") + text + u'"';
    const QWidget* buddy = label->buddy();
    if (!buddy) {
      faults << where + QStringLiteral(" shows its '&': the label has no buddy");
      continue;
    }
    if (buddy->window() != window) faults << where + QStringLiteral(": the buddy is elsewhere");
    if (!(buddy->focusPolicy() & Qt::TabFocus))
      faults << where + QStringLiteral(": the buddy takes no focus");
  }
  return faults;
}

class DialogLabelsTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    temp_ = std::make_unique<PrivateTempDir>(QString::fromStdString(makeTempDir("tmp")));
    oldCheck_ = setPrinterCheck([this] { return printers_; });
  }
  void TearDown() override {
    setPrinterCheck(oldCheck_);
    GuiFixture::TearDown();
    temp_.reset();
  }

  // Runs command, walks the labels of the modal dialog it opens and closes that with answer
  // (Cancel when none). The dialog's title, or nothing when none came.
  QString walk(const std::function<void()>& command,
               const std::function<void(QDialog*)>& answer = {}) {
    QString title;
    auto driver = whenModal<QDialog>([&](QDialog* dialog) {
      title = dialog->windowTitle();
      faults_ << labelFaults(dialog);
      if (answer) {
        answer(dialog);
      } else {
        dialog->reject();
      }
    });
    command();
    QCoreApplication::processEvents();
    return title;
  }

  std::unique_ptr<PrivateTempDir> temp_;
  bool printers_ = true;
  PrinterCheck oldCheck_;
  QStringList faults_;
};

TEST_F(DialogLabelsTest, EveryLabelWithAMnemonicInTheProgramsDialogsHasABuddy) {
  addItems({makeImage("a.png", 40, 30)});
  MainWindow& form = mainWindow();
  form.selectRow(0);
  auto trigger = [&](const char* action) {
    return [&form, action] { triggerAction(form, action); };
  };
  // The three input boxes: the list saved under a name, so that it can be renamed.
  auto name = [](QDialog* dialog) {
    auto* box = qobject_cast<QInputDialog*>(dialog);
    ASSERT_NE(box, nullptr);
    box->setTextValue(QStringLiteral("Holidays"));
    box->accept();
  };
  struct Case {
    const char* what;
    std::function<void()> command;
    std::function<void(QDialog*)> answer;
    bool printers;
  } const cases[] = {
      {"report setup", trigger("actionPrintImage"), {}, true},
      {"report setup without a printer", trigger("actionPrintImage"), {}, false},
      {"options", trigger("actionOptions"), {}, true},
      {"add", trigger("actionAddWallpapers"), {}, true},
      {"about", trigger("actionAbout"), {}, true},
      {"save list", trigger("actionSaveList"), name, true},
      {"rename list", trigger("actionRenameList"), {}, true},
      {"rename file", trigger("actionRenameFile"), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printers_ = c.printers;
    EXPECT_FALSE(walk(c.command, c.answer).isEmpty()) << "no dialog came";
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();

  // The report's status window, shown while the pages are made.
  ReportStatusWindow status;
  status.showPage(ReportStatusWindow::kGenerating, 1);
  faults_ << labelFaults(&status);
  EXPECT_TRUE(faults_.isEmpty()) << faults_.join(u'\n').toStdString();
}

TEST_F(DialogLabelsTest, ReportSetupMnemonicsMoveTheFocusToTheirFields) {
  for (const bool printers : {true, false}) {
    SCOPED_TRACE(printers ? "with a printer" : "without a printer");
    printers_ = printers;
    QPrinter printer;
    ReportSetupDialog dialog(printer);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    struct Case {
      Qt::Key key;
      QRadioButton* destination;
      QWidget* field;
    } const cases[] = {
        {Qt::Key_N, dialog.fileButton, dialog.fileNameEdit},
        {Qt::Key_T, dialog.fileButton, dialog.formatBox},
        {Qt::Key_C, dialog.printerButton, dialog.copiesBox},
    };
    for (const Case& c : cases) {
      // Without a printer its fields stay disabled: no key reaches them.
      if (!c.destination->isEnabled()) {
        EXPECT_FALSE(printers);
        continue;
      }
      c.destination->click();
      c.destination->setFocus();
      QTest::keyClick(&dialog, c.key, Qt::AltModifier);
      EXPECT_TRUE(c.field->hasFocus()) << "Alt+" << QKeySequence(c.key).toString().toStdString();
    }
    dialog.reject();
  }
}

}  // namespace
}  // namespace scenerist::test
