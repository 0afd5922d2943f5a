// The program's message boxes as Qt dialogs.
#include "gui/MessageBoxes.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "gui/InputBox.h"

namespace scenerist {

// Maps a message kind to a caption, icon and buttons, and shows messages, questions, errors and
// one-line inputs through a handler if one is set, otherwise as a modal dialog. Exceptions arrive
// by two ways: run catches those of a command, and Application::notify those that escape an event
// handler. Both pass the text to showError, or notify prints it when it has no presenter.
MessageBoxStyle messageBoxStyleFor(MessageKind kind) {
  if (kind == MessageKind::Confirmation)
    return {QStringLiteral("Confirmation"), MessageIcon::Question, MessageButtons::YesNo};
  return {QStringLiteral("Information"), MessageIcon::Information, MessageButtons::Ok};
}

QString errorBoxText(const QString& message) {
  // "Disk full" becomes "Disk full.", "Failed!" becomes "Failed!." and an empty message becomes a
  // lone full stop.
  return message.endsWith(u'.') ? message : message + u'.';
}

MessageResult MessagePresenter::show(const QString& text, MessageKind kind) {
  const MessageBoxStyle style = messageBoxStyleFor(kind);
  MessageResult pressed;
  if (boxHandler_) {
    pressed = boxHandler_(text, kind);
  } else {
    QMessageBox box(
        style.icon == MessageIcon::Question ? QMessageBox::Question : QMessageBox::Information,
        style.caption, text,
        style.buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                               : QMessageBox::Ok,
        QApplication::activeWindow());
    box.setObjectName(QStringLiteral("messageBox"));
    // An information box yields No here even after OK; the test below turns that into Ok, for a
    // handler's answer as well.
    pressed = box.exec() == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
  }
  if (style.buttons == MessageButtons::Ok) return MessageResult::Ok;
  // Questions act only on a clear Yes.
  return pressed == MessageResult::Yes ? MessageResult::Yes : MessageResult::No;
}

void MessagePresenter::showError(const QString& message) {
  const QString text = errorBoxText(message);
  if (errorHandler_) {
    errorHandler_(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Scenerist"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("errorBox"));
  box.exec();
}

bool MessagePresenter::input(const QString& caption, const QString& prompt, QString* text) {
  if (inputHandler_) return inputHandler_(caption, prompt, text);
  return inputBox(caption, prompt, text);
}

void MessagePresenter::run(const std::function<void()>& command) {
  // Only std::exception and its subclasses stop here; anything else thrown passes on to the
  // caller.
  try {
    command();
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  // The text is kept outside the try block, so the box opens after the exception has been dealt
  // with. Its event loop sends further events through this same method.
  QString error;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("Unknown error");
  }
  if (presenter_) {
    presenter_->showError(error);
  } else {
    std::fprintf(stderr, "Scenerist: %s\n", qPrintable(errorBoxText(error)));
  }
  return false;
}

}  // namespace scenerist
