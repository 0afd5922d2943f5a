// Scenerist: the program. Creates the store, the settings, the desktop, the engine and the
// window, and hands each what it needs.
#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "desktop/engine/EngineDesktop.h"
#include "desktop/engine/SessionDesktop.h"
#include "engine/WallpaperEngine.h"
#include "gui/InstanceGuard.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/Settings.h"
#include "gui/UnixSignalWatcher.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

const QString kVersion = QStringLiteral(SCENERIST_VERSION);

void describeOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Desktop wallpaper manager"));
  parser.addHelpOption();
  parser.addVersionOption();
}

// --help and --version, answered before the window system is opened so that they work
// without a display. The window system's own options are not known here, so nothing else
// is judged yet. Nothing when the program is to run.
std::optional<int> answerInformationOptions(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationVersion(kVersion);
  QCommandLineParser parser;
  describeOptions(parser);
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("scenerist %s\n", qPrintable(kVersion));
    return 0;
  }
  return std::nullopt;
}

// What is left once the window system took its options: anything there is a mistake.
bool acceptsArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  describeOptions(parser);
  QString error;
  if (!parser.parse(arguments)) {
    error = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
  }
  if (error.isEmpty()) return true;
  std::fprintf(stderr, "scenerist: %s\nTry 'scenerist --help' for more information.\n",
               qPrintable(error));
  return false;
}

desktop::ScreenInfo primaryScreen() {
  desktop::ScreenInfo info;
  const QSize size = screenSizePixels();
  info.width = size.width();
  info.height = size.height();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) info.name = screen->name();
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = answerInformationOptions(argc, argv)) return *answered;

  Application app(argc, argv);
  Application::setApplicationName(QStringLiteral("Scenerist"));
  Application::setApplicationVersion(kVersion);
  Application::setQuitOnLastWindowClosed(false);
  if (!acceptsArguments(Application::arguments())) return 2;

  InstanceGuard guard;
  // A later start only brings the running program forward: it has no state of its own, so it
  // neither loads nor saves any.
  if (!guard.start()) return 0;

  RegistryStore store(RegistryStore::defaultPath());
  // The system routines that take no store (the screen saver's program, the exported colour)
  // read this one, so the program holds the file open once.
  RegistryStore::setDefault(&store);
  Settings settings;
  std::unique_ptr<desktop::EngineDesktop> engineDesktop;
  std::unique_ptr<desktop::SessionDesktop> session;
  std::unique_ptr<WallpaperEngine> engine;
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
    seedRandomGenerator();
    installMessageBoxPresenter();
    engineDesktop =
        std::make_unique<desktop::EngineDesktop>(desktop::sessionBackends(), primaryScreen, store);
    session = std::make_unique<desktop::SessionDesktop>(*engineDesktop,
                                                        QCoreApplication::applicationFilePath());
    engine = std::make_unique<WallpaperEngine>(
        store, WallpaperEnvironment{engineDesktop.get(), engineDesktop.get(),
                                    applyOptionsFrom(settings), showBusyCursor});
    form = std::make_unique<MainWindow>(*engine, settings, store, *session);
    QObject::connect(&guard, &InstanceGuard::ActivateRequested, form.get(),
                     &MainWindow::bringToFront);
    guard.stopListeningOnClose(form.get());
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                     [&form](QSessionManager&) { form->close(); });
    // Shown from inside the loop: a message box raised while showing (a missing current
    // wallpaper) then runs nested in it, and a close during that box still ends the loop.
    QTimer::singleShot(0, form.get(),
                       [&form] { form->showAtStart(QSystemTrayIcon::isSystemTrayAvailable()); });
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
    if (engine) engine->saveAndClose();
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
  engine.reset();
  session.reset();
  engineDesktop.reset();
  RegistryStore::setDefault(nullptr);
  return rc;
}
