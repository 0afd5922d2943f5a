// The program's message boxes as Qt dialogs, and the general error box for unhandled errors.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace scenerist {

// Installs the QMessageBox presenter behind ShowMessageBox.
void InstallMessageBoxPresenter();

// The error's text with a full stop added unless it ends in one.
QString ErrorBoxText(const QString& message);

// Shows an error that a command did not handle: caption "Scenerist", error icon, OK.
void ShowErrorBox(const QString& message);
// Tests record error boxes instead of showing them; answers the recorder it replaces.
using TErrorPresenter = std::function<void(const QString& text)>;
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);

// Runs a command; an error escaping it ends the command and shows the general error box.
void RunCommand(const std::function<void()>& command);

// The application object: an error escaping an event handler shows the general error box and
// the program goes on.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace scenerist
