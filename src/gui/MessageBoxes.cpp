// The program's message boxes as Qt dialogs.
#include "gui/MessageBoxes.h"

#include <QMessageBox>
#include <exception>
#include <utility>

#include "system/MessageBox.h"

namespace scenerist {
namespace {

ErrorPresenter& errorPresenterSlot() {
  static ErrorPresenter presenter;
  return presenter;
}

MessageResult presentWithQt(const QString& text, MessageKind kind) {
  const MessageBoxStyle style = messageBoxStyleFor(kind);
  QMessageBox box(
      style.icon == MessageIcon::Question ? QMessageBox::Question : QMessageBox::Information,
      style.caption, text,
      style.buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
      QApplication::activeWindow());
  box.setObjectName(QStringLiteral("messageBox"));
  const int answer = box.exec();
  if (style.buttons == MessageButtons::Ok) return MessageResult::Ok;
  return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
}

}  // namespace

void installMessageBoxPresenter() { setMessagePresenter(presentWithQt); }

QString errorBoxText(const QString& message) {
  return message.endsWith(u'.') ? message : message + u'.';
}

void showErrorBox(const QString& message) {
  const QString text = errorBoxText(message);
  if (errorPresenterSlot()) {
    errorPresenterSlot()(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Scenerist"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("errorBox"));
  box.exec();
}

ErrorPresenter setErrorPresenter(ErrorPresenter presenter) {
  return std::exchange(errorPresenterSlot(), std::move(presenter));
}

void runCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    showErrorBox(QString::fromUtf8(e.what()));
  }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    showErrorBox(QString::fromUtf8(e.what()));
  } catch (...) {
    showErrorBox(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace scenerist
