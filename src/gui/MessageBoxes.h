// The program's message boxes as Qt dialogs, and the general error box for unhandled errors.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace scenerist {

// Installs the QMessageBox presenter behind showMessageBox.
void installMessageBoxPresenter();

// The error's text with a full stop added unless it ends in one.
QString errorBoxText(const QString& message);

// Shows an error that a command did not handle: caption "Scenerist", error icon, OK.
void showErrorBox(const QString& message);
// Tests record error boxes instead of showing them; answers the recorder it replaces.
using ErrorPresenter = std::function<void(const QString& text)>;
ErrorPresenter setErrorPresenter(ErrorPresenter presenter);

// Runs a command; an error escaping it ends the command and shows the general error box.
void runCommand(const std::function<void()>& command);

// The application object: an error escaping an event handler shows the general error box and
// the program goes on.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace scenerist
