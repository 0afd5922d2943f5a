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
#include "engine/WallpaperObj.h"
#include "shell/MainFM.h"
#include "shell/MessageBoxes.h"
#include "shell/UnixSignals.h"
#include "shell/multinst.h"

int main(int argc, char** argv) {
  using namespace scenerist;
  TApplication app(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Scenerist"));
  TApplication::setQuitOnLastWindowClosed(false);

  TInstanceGuard guard;
  // A later start only brings the running program forward: it has no state of its own, so it
  // neither loads nor saves any.
  if (!guard.Start()) return 0;

  std::unique_ptr<desktop::EngineDesktop> session;
  std::unique_ptr<TMainForm> form;
  bool closing = false;
  bool saved = false;
  // Logout and the signals of service managers close the window as the user would, so the
  // placement, the lists and the settings are saved. The signals stay caught until the end:
  // a second one must not cut the final save; one during the final error box closes it.
  TUnixSignalWatcher signalWatcher([&form, &closing, &saved](int) {
    if (saved) {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    } else if (!closing && form) {
      closing = true;
      form->close();
    }
  });
  int rc = 0;
  try {
    WallpaperObjInitialize();
    InstallMessageBoxPresenter();
    InstallApplyHooks();
    session = desktop::InstallSessionDesktop([] {
      desktop::ScreenInfo info;
      const QSize size = ScreenSizePixels();
      info.width = size.width();
      info.height = size.height();
      if (const QScreen* screen = QGuiApplication::primaryScreen()) info.name = screen->name();
      return info;
    });
    form = std::make_unique<TMainForm>();
    QObject::connect(&guard, &TInstanceGuard::ActivateRequested, form.get(),
                     &TMainForm::BringToFront);
    guard.StopListeningOnClose(form.get());
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                     [&form](QSessionManager&) { form->close(); });
    // Shown from inside the loop: a message box raised while showing (a missing current
    // wallpaper) then runs nested in it, and a close during that box still ends the loop.
    QTimer::singleShot(0, form.get(), [&form] { form->show(); });
    rc = TApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    rc = 1;
  }
  // A start from now on waits for the lock and then loads what is saved here.
  guard.StopListening();
  // The engine saves the state and the current list before the window goes away.
  QString saveError;
  try {
    WallpaperObjFinalize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    saveError = QString::fromUtf8(e.what());
    rc = 1;
  }
  saved = true;
  guard.Release();
  // Living in the tray, the program has no other way to tell that the session's changes are
  // lost.
  if (!saveError.isEmpty()) ShowErrorBox(saveError);
  form.reset();
  session.reset();
  return rc;
}
