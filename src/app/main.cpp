// Scenerist: the program.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

#include "desktop/engine/EngineDesktop.h"
#include "engine/WallpaperEngine.h"
#include "gui/InstanceGuard.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/UnixSignalWatcher.h"

int main(int argc, char** argv) {
  using namespace scenerist;
  Application app(argc, argv);
  Application::setApplicationName(QStringLiteral("Scenerist"));
  Application::setQuitOnLastWindowClosed(false);

  InstanceGuard guard;
  // A later start only brings the running program forward: it has no state of its own, so it
  // neither loads nor saves any.
  if (!guard.start()) return 0;

  std::unique_ptr<desktop::EngineDesktop> session;
  std::unique_ptr<MainWindow> form;
  bool closing = false;
  bool saved = false;
  // Logout and the signals of service managers close the window as the user would, so the
  // placement, the lists and the settings are saved. The signals stay caught until the end:
  // a second one must not cut the final save; one during the final error box closes it.
  UnixSignalWatcher signalWatcher([&form, &closing, &saved](int) {
    if (saved) {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    } else if (!closing && form) {
      closing = true;
      form->close();
    }
  });
  int rc = 0;
  try {
    startEngine();
    installMessageBoxPresenter();
    installApplyHooks();
    session = desktop::installSessionDesktop([] {
      desktop::ScreenInfo info;
      const QSize size = screenSizePixels();
      info.width = size.width();
      info.height = size.height();
      if (const QScreen* screen = QGuiApplication::primaryScreen()) info.name = screen->name();
      return info;
    });
    form = std::make_unique<MainWindow>();
    QObject::connect(&guard, &InstanceGuard::ActivateRequested, form.get(),
                     &MainWindow::bringToFront);
    guard.stopListeningOnClose(form.get());
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                     [&form](QSessionManager&) { form->close(); });
    // Shown from inside the loop: a message box raised while showing (a missing current
    // wallpaper) then runs nested in it, and a close during that box still ends the loop.
    QTimer::singleShot(0, form.get(), [&form] { form->show(); });
    rc = Application::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    rc = 1;
  }
  // A start from now on waits for the lock and then loads what is saved here.
  guard.stopListening();
  // The engine saves the state and the current list before the window goes away.
  QString saveError;
  try {
    stopEngine();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    saveError = QString::fromUtf8(e.what());
    rc = 1;
  }
  saved = true;
  guard.release();
  // Living in the tray, the program has no other way to tell that the session's changes are
  // lost.
  if (!saveError.isEmpty()) showErrorBox(saveError);
  form.reset();
  session.reset();
  return rc;
}
