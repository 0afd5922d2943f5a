// The program's message boxes: the presenter the windows are handed, and the application
// object that reports errors escaping an event handler.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace scenerist {

enum class MessageKind { Information, Confirmation };
// The button that closed a box.
enum class MessageResult { Ok, Yes, No };

enum class MessageIcon { Information, Question };
enum class MessageButtons { Ok, YesNo };
struct MessageBoxStyle {
  QString caption;  // "Information" or "Confirmation"
  MessageIcon icon;
  MessageButtons buttons;
};
// Caption, icon and buttons of a kind.
MessageBoxStyle messageBoxStyleFor(MessageKind kind);

// The error's text with a full stop added unless it ends in one.
QString errorBoxText(const QString& message);

// Shows the boxes as modal Qt dialogs, or hands them to the handlers a test sets.
class MessagePresenter {
 public:
  using BoxHandler = std::function<MessageResult(const QString& text, MessageKind kind)>;
  using ErrorHandler = std::function<void(const QString& text)>;
  using InputHandler =
      std::function<bool(const QString& caption, const QString& prompt, QString* text)>;

  // Shows text in the box of the kind. An information box always answers Ok; a question
  // answers Yes only when Yes was pressed (closing the box counts as No).
  MessageResult show(const QString& text, MessageKind kind);
  // An error that a command did not handle: caption "Scenerist", error icon, OK.
  void showError(const QString& message);
  // Asks for one line of text, *text the first answer. True when the user confirms, with the
  // answer in *text; false on Cancel or close, leaving *text alone.
  bool input(const QString& caption, const QString& prompt, QString* text);
  // Runs a command; an error escaping it ends the command and shows the error box.
  void run(const std::function<void()>& command);

  void setBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
  void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
  void setInputHandler(InputHandler handler) { inputHandler_ = std::move(handler); }

 private:
  BoxHandler boxHandler_;
  ErrorHandler errorHandler_;
  InputHandler inputHandler_;
};

// The application object: an error escaping an event handler shows the error box of the
// presenter handed to it, and the program goes on.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  void setPresenter(MessagePresenter* presenter) { presenter_ = presenter; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  MessagePresenter* presenter_ = nullptr;
};

}  // namespace scenerist
