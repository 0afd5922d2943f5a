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

#include "app/Commands.h"
#include "desktop/ChangeSound.h"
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
  for (Command command : kCommands)
    parser.addOption(QCommandLineOption(commandName(command), commandDescription(command)));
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

// What is left once the window system took its options: anything there is a mistake, and so
// is more than one command. *command: the one given, if any.
bool acceptsArguments(const QStringList& arguments, std::optional<Command>* command) {
  QCommandLineParser parser;
  describeOptions(parser);
  QString error;
  if (!parser.parse(arguments)) {
    error = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
  } else {
    for (Command c : kCommands) {
      if (!parser.isSet(commandName(c))) continue;
      if (*command) {
        error = QStringLiteral("Only one of --%1 and --%2 at a time.")
                    .arg(commandName(**command), commandName(c));
        break;
      }
      *command = c;
    }
  }
  if (error.isEmpty()) return true;
  std::fprintf(stderr, "scenerist: %s\nTry 'scenerist --help' for more information.\n",
               qPrintable(error));
  return false;
}

// A command's outcome for the caller: the text on stdout, or the error on stderr.
int report(const CommandResult& result) {
  if (result.status == 0) {
    std::fputs(result.text.toUtf8().constData(), stdout);
  } else {
    std::fprintf(stderr, "scenerist: %s\n", result.text.toUtf8().constData());
  }
  return result.status;
}

desktop::ScreenInfo primaryScreen() {
  desktop::ScreenInfo info;
  const QSize size = screenSizePixels();
  info.width = size.width();
  info.height = size.height();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) info.name = screen->name();
  return info;
}

// A command with no program running: done once on the stored state, without a window, which
// is then saved. The caller holds the instance lock, so a start meanwhile waits for the save.
int runWithoutInstance(Command command) {
  try {
    RegistryStore store(RegistryStore::defaultPath());
    RegistryStore::setDefault(&store);
    struct DefaultReset {
      ~DefaultReset() { RegistryStore::setDefault(nullptr); }
    } defaultReset;
    if (command == Command::Status) return report(statusFromStore(store));
    Settings settings;
    loadConfig(settings, store);
    seedRandomGenerator();
    desktop::EngineDesktop engineDesktop(desktop::sessionBackends(), primaryScreen, store);
    WallpaperEngine engine(store, WallpaperEnvironment{&engineDesktop, &engineDesktop,
                                                       applyOptionsFrom(settings), {}});
    const CommandResult result = runAlone(command, engine);
    engine.saveAndClose();
    // Ending now would cut the sound short.
    if (result.status == 0 && settings.playWave) desktop::waitForChangeSound(10000);
    return report(result);
  } catch (const std::exception& e) {
    return report({1, QString::fromUtf8(e.what())});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = answerInformationOptions(argc, argv)) return *answered;

  Application app(argc, argv);
  Application::setApplicationName(QStringLiteral("Scenerist"));
  // The installed entry's name: Wayland compositors match the windows to it by this, X11 by
  // the class "Scenerist" that the application name gives.
  Application::setDesktopFileName(QStringLiteral("scenerist"));
  Application::setApplicationVersion(kVersion);
  Application::setQuitOnLastWindowClosed(false);
  std::optional<Command> command;
  if (!acceptsArguments(Application::arguments(), &command)) return 2;

  InstanceGuard guard;
  // --show is what a later start asks anyway; with no program running, it runs it and shows
  // the window.
  if (command && *command != Command::Show) {
    // The running program does the command and answers; --quit returns once it saved.
    InstanceGuard::Reply reply;
    if (!guard.start(commandName(*command), &reply)) {
      if (*command == Command::Quit && reply.status == 0) guard.waitForRelease();
      return report(reply);
    }
    if (*command == Command::Quit) return report({1, QStringLiteral("Scenerist is not running.")});
    return runWithoutInstance(*command);
  }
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
  std::unique_ptr<CommandQueue> commands;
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
    commands = std::make_unique<CommandQueue>(*form, *engine);
    guard.setRequestHandler([&commands](const QString& request, InstanceGuard::Replier reply) {
      commands->submit(request, std::move(reply));
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                     [&form](QSessionManager&) { form->close(); });
    // Shown from inside the loop: a message box raised while showing (a missing current
    // wallpaper) then runs nested in it, and a close during that box still ends the loop.
    const bool showAsked = command == Command::Show;
    QTimer::singleShot(0, form.get(), [&form, showAsked] {
      form->showAtStart(QSystemTrayIcon::isSystemTrayAvailable());
      if (showAsked) form->bringToFront();
    });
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
  guard.setRequestHandler({});
  commands.reset();
  form.reset();
  engine.reset();
  session.reset();
  engineDesktop.reset();
  RegistryStore::setDefault(nullptr);
  return rc;
}
