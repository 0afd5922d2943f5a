// Scenerist: the program.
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
  const bool first = guard.Start();

  std::unique_ptr<desktop::EngineDesktop> session;
  std::unique_ptr<TMainForm> form;
  int rc = 0;
  try {
    WallpaperObjInitialize();
    if (first) {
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
      // Logout and the signals of service managers close the window as the user would, so
      // the placement, the lists and the settings are saved.
      auto closeWindow = [&form] {
        if (form) form->close();
      };
      QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                       [closeWindow](QSessionManager&) { closeWindow(); });
      TUnixSignalWatcher signalWatcher([closeWindow](int) { closeWindow(); });
      // Shown from inside the loop: a message box raised while showing (a missing current
      // wallpaper) then runs nested in it, and a close during that box still ends the loop.
      QTimer::singleShot(0, form.get(), [&form] { form->show(); });
      rc = TApplication::exec();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    rc = 1;
  }
  // The engine saves the state and the current list before the window goes away.
  try {
    WallpaperObjFinalize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    rc = 1;
  }
  form.reset();
  session.reset();
  return rc;
}
