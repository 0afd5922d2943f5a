// The program's message boxes as Qt dialogs.
#include "shell/MessageBoxes.h"

#include <QMessageBox>
#include <exception>
#include <utility>

#include "system/Toolz.h"

namespace scenerist {
namespace {

// A static inside the function is built on first use, so it is ready whatever order other files'
// statics start in. While it is empty, ShowErrorBox shows a real dialog.
TErrorPresenter& ErrorPresenterSlot() {
  static TErrorPresenter presenter;
  return presenter;
}

TMessageResult PresentWithQt(const QString& text, TMessageKind kind) {
  const TMessageBoxStyle style = MessageBoxStyleFor(kind);
  QMessageBox box(
      style.Icon == TMessageIcon::Question ? QMessageBox::Question : QMessageBox::Information,
      style.Caption, text,
      style.Buttons == TMessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                              : QMessageBox::Ok,
      QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  const int answer = box.exec();
  if (style.Buttons == TMessageButtons::Ok) return mrOk;
  // Anything but Yes counts as No, including closing the box with Escape, so a confirmation never
  // passes by default.
  return answer == QMessageBox::Yes ? mrYes : mrNo;
}

}  // namespace

void InstallMessageBoxPresenter() { SetMessagePresenter(PresentWithQt); }

// "Disk full" becomes "Disk full.", and an empty message becomes a lone full stop.
QString ErrorBoxText(const QString& message) {
  return message.endsWith(u'.') ? message : message + u'.';
}

void ShowErrorBox(const QString& message) {
  const QString text = ErrorBoxText(message);
  if (ErrorPresenterSlot()) {
    ErrorPresenterSlot()(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Scenerist"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

// Passing an empty function brings the real dialog back.
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter) {
  return std::exchange(ErrorPresenterSlot(), std::move(presenter));
}

// Catches only std::exception; anything else passes on to the caller.
void RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromUtf8(e.what()));
  }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Errors are stopped here because Qt does not support exceptions travelling through its event
// loop. The error box runs a loop of its own, so events delivered while it is open come through
// here too.
bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowErrorBox(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace scenerist
