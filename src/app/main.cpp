// Scenerist: the program. Creates the store, the settings, the desktop, the engine and the
// window, and hands each what it needs.
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Commands.h"
#include "app/InstanceGuard.h"
#include "app/UnixSignalWatcher.h"
#include "desktop/ChangeSound.h"
#include "desktop/Monitors.h"
#include "desktop/X11Root.h"
#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/Screen.h"
#include "session/DBusInterface.h"
#include "session/EngineDesktop.h"
#include "session/Notifier.h"
#include "session/SessionDesktop.h"
#include "session/Settings.h"
#include "session/WallpaperSession.h"
#include "system/FreedMemory.h"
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
  parser.addOption(QCommandLineOption(
      QStringLiteral("monitor"),
      QStringLiteral("With --next, --random or --previous: change this monitor alone (its "
                     "connector's name, as --status lists them)."),
      QStringLiteral("NAME")));
}

// What is wrong with the arguments, or nothing. *command: the one given, if any; *monitor: the
// monitor it is for, if one is named.
QString argumentError(const QCommandLineParser& parser, std::optional<Command>* command,
                      QString* monitor) {
  if (!parser.positionalArguments().isEmpty())
    return QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
  for (Command c : kCommands) {
    if (!parser.isSet(commandName(c))) continue;
    if (*command)
      return QStringLiteral("Only one of --%1 and --%2 at a time.")
          .arg(commandName(**command), commandName(c));
    *command = c;
  }
  *monitor = parser.value(QStringLiteral("monitor"));
  if (parser.isSet(QStringLiteral("monitor")) && (!*command || !takesMonitor(**command)))
    return QStringLiteral("--monitor goes with --next, --random or --previous.");
  if (parser.isSet(QStringLiteral("monitor")) && monitor->isEmpty())
    return QStringLiteral("--monitor needs a monitor's name.");
  return {};
}

int usageError(const QString& error) {
  std::fprintf(stderr, "scenerist: %s\nTry 'scenerist --help' for more information.\n",
               qPrintable(error));
  return 2;
}

// What is left once the window system took its options: anything there is a mistake, and so
// is more than one command. *command: the one given, if any.
bool acceptsArguments(const QStringList& arguments, std::optional<Command>* command,
                      QString* monitor) {
  QCommandLineParser parser;
  describeOptions(parser);
  QString error;
  if (!parser.parse(arguments)) {
    error = parser.errorText();
  } else {
    error = argumentError(parser, command, monitor);
  }
  if (error.isEmpty()) return true;
  usageError(error);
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

// Whether the toolkit would open an X11 display: then a command learns the screen from the
// server itself, and the toolkit's window system (a sixth of a second) is never started.
bool x11Session() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty()) return platform.startsWith("xcb");
  return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

// A command with no program running: done once on the stored state, without a window, which
// is then saved. The caller holds the instance lock, so a start meanwhile waits for the save.
// screen: the primary screen of the moment; only --status goes without one.
// monitors: those of the moment, for a mode with a picture per monitor.
// monitor: the one the command is for alone, if named.
int runWithoutInstance(Command command, const desktop::ScreenSource& screen = {},
                       std::function<std::vector<desktop::MonitorInfo>()> monitors = {},
                       const QString& monitor = {}) {
  try {
    RegistryStore store(RegistryStore::defaultPath());
    if (command == Command::Status) {
      desktop::EngineDesktop engineDesktop(desktop::sessionBackends(), {}, store);
      desktop::SessionDesktop sessionDesktop(engineDesktop, QString());
      return report(statusFromStore(
          store, monitors ? monitors() : std::vector<desktop::MonitorInfo>{}, &sessionDesktop));
    }
    Settings settings;
    seedRandomGenerator();
    desktop::EngineDesktop engineDesktop(desktop::sessionBackends(), screen, store);
    desktop::SessionDesktop sessionDesktop(engineDesktop, QCoreApplication::applicationFilePath());
    const auto options = applyOptionsFrom(settings, [&screen] {
      const desktop::ScreenInfo info = screen();
      return ScreenSize{info.width, info.height};
    });
    WallpaperEngine engine(store,
                           WallpaperEnvironment{&engineDesktop, &engineDesktop, options, {}});
    WallpaperSession session(engine, settings, store, sessionDesktop);
    session.loadSettings();
    session.setMonitorSource(std::move(monitors));
    QObject::connect(&session, &WallpaperSession::lockScreenFailed, [](const QString& message) {
      std::fprintf(stderr, "Scenerist: %s\n", message.toUtf8().constData());
    });
    const CommandResult result = runAlone(command, session, monitor);
    engine.saveAndClose();
    // Ending now would cut the sound short.
    if (result.status == 0 && settings.playWave) desktop::waitForChangeSound(10000);
    return report(result);
  } catch (const std::exception& e) {
    return report({1, QString::fromUtf8(e.what())});
  }
}

// Set for an instance started by a command that found none running, on a compositor where
// only a running program can show the wallpaper: it starts in the tray, its window hidden.
constexpr const char* kStartHiddenVariable = "SCENERIST_START_HIDDEN";

// Whether the command changes what the desktop shows and our own surface would show it: that
// picture would go with this process, so the long-lived instance must show it instead.
bool needsInstance(Command command) {
  if (command == Command::Status || command == Command::Quit || command == Command::Show)
    return false;
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
  try {
    RegistryStore store(RegistryStore::defaultPath());
    Settings settings;
    loadConfig(settings, store);
    return desktop::sessionBackends(settings.wallpaperByDesktopProgram
                                        ? desktop::WaylandWay::DesktopProgram
                                        : desktop::WaylandWay::OwnSurface)
        ->showsWhileRunning();
  } catch (const std::exception&) {
    return false;
  }
}

// Starts the instance, hidden, and hands it the command once it listens. The caller has let
// the instance lock go, so the new instance takes it as any first start would; a start meanwhile
// simply finds it running.
int startInstanceFor(Command command, const QString& monitor) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kStartHiddenVariable), QStringLiteral("1"));
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!process.startDetached())
    return report({1, QStringLiteral("Could not start Scenerist to show the wallpaper.")});
  const QString server =
      InstanceGuard::serverName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    QLocalSocket probe;
    probe.connectToServer(server);
    if (probe.waitForConnected(200)) break;
    QThread::msleep(50);
  }
  InstanceGuard guard;
  InstanceGuard::Reply reply;
  if (guard.start(commandRequest(command, monitor), &reply))
    return report({1, QStringLiteral("Scenerist started but did not answer.")});
  return report(reply);
}

// The running program does the command and answers; --quit returns once it saved. Nothing
// when no program runs and the command is to be done here (guard then holds the lock).
std::optional<int> handToInstance(InstanceGuard& guard, Command command,
                                  const QString& monitor = {}) {
  InstanceGuard::Reply reply;
  if (!guard.start(commandRequest(command, monitor), &reply)) {
    if (command == Command::Quit && reply.status == 0) guard.waitForRelease();
    return report(reply);
  }
  if (command == Command::Quit) return report({1, QStringLiteral("Scenerist is not running.")});
  return std::nullopt;
}

// Answered before the window system is opened: --help and --version, so they work without a
// display, and the commands, which are sent to the running program at once (or run here on
// an X11 display) rather than after the toolkit started. Nothing when the program is to run,
// or when the arguments hold options of the window system, which are judged once it took them.
// *held: the instance lock, when a command runs without a program but needs the window system.
std::optional<int> answerEarly(std::unique_ptr<InstanceGuard>* held) {
  QCoreApplication::setApplicationName(QStringLiteral("Scenerist"));
  QCoreApplication::setApplicationVersion(kVersion);
  QCommandLineParser parser;
  describeOptions(parser);
  if (!parser.parse(QCoreApplication::arguments())) return std::nullopt;
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("scenerist %s\n", qPrintable(kVersion));
    return 0;
  }
  std::optional<Command> command;
  QString monitor;
  if (const QString error = argumentError(parser, &command, &monitor); !error.isEmpty())
    return usageError(error);
  // --show is what a later start asks anyway; with no program running, it runs it and shows
  // the window.
  if (!command || *command == Command::Show) return std::nullopt;
  auto guard = std::make_unique<InstanceGuard>();
  if (const std::optional<int> answered = handToInstance(*guard, *command, monitor))
    return *answered;
  const auto x11Monitors = [] { return desktop::x11Monitors(qgetenv("DISPLAY")); };
  if (*command == Command::Status)
    return x11Session() ? runWithoutInstance(*command, {}, x11Monitors)
                        : runWithoutInstance(*command);
  if (x11Session()) {
    if (const std::optional<desktop::X11Monitor> primary =
            desktop::primaryX11Monitor(qgetenv("DISPLAY"))) {
      const desktop::ScreenInfo screen{primary->width, primary->height, primary->name};
      return runWithoutInstance(*command, [screen] { return screen; }, x11Monitors, monitor);
    }
  }
  *held = std::move(guard);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread or picture: the instance may live in the tray all day.
  mapLargeBuffersAlone();
  std::unique_ptr<InstanceGuard> heldGuard;
  if (argc >= 2) {
    QCoreApplication core(argc, argv);
    if (const std::optional<int> answered = answerEarly(&heldGuard)) return *answered;
  }

  Application app(argc, argv);
  Application::setApplicationName(QStringLiteral("Scenerist"));
  // The installed entry's name: Wayland compositors match the windows to it by this, X11 by
  // the class "Scenerist" that the application name gives.
  Application::setDesktopFileName(QStringLiteral("scenerist"));
  Application::setApplicationVersion(kVersion);
  Application::setQuitOnLastWindowClosed(false);
  std::optional<Command> command;
  QString monitor;
  if (!acceptsArguments(Application::arguments(), &command, &monitor)) return 2;

  // A command with no program running, on a display only the toolkit can measure.
  if (heldGuard) {
    if (needsInstance(*command)) {
      heldGuard.reset();
      return startInstanceFor(*command, monitor);
    }
    return runWithoutInstance(*command, primaryScreen, screenMonitors, monitor);
  }

  InstanceGuard guard;
  // Only with options of the window system among the arguments: as answerEarly() above.
  if (command && *command != Command::Show) {
    if (const std::optional<int> answered = handToInstance(guard, *command, monitor))
      return *answered;
    if (needsInstance(*command)) {
      guard.release();
      return startInstanceFor(*command, monitor);
    }
    return runWithoutInstance(*command, primaryScreen, screenMonitors, monitor);
  }
  // A later start only brings the running program forward: it has no state of its own, so it
  // neither loads nor saves any.
  if (!guard.start()) return 0;

  RegistryStore store(RegistryStore::defaultPath());
  Settings settings;
  MessagePresenter presenter;
  app.setPresenter(&presenter);
  DesktopNotifier notifier;
  std::unique_ptr<desktop::EngineDesktop> engineDesktop;
  std::unique_ptr<desktop::SessionDesktop> sessionDesktop;
  std::unique_ptr<WallpaperEngine> engine;
  std::unique_ptr<WallpaperSession> session;
  std::unique_ptr<MainWindow> form;
  std::unique_ptr<CommandQueue> commands;
  std::unique_ptr<DBusInterface> bus;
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
    engineDesktop =
        std::make_unique<desktop::EngineDesktop>(desktop::sessionBackends(), primaryScreen, store);
    sessionDesktop = std::make_unique<desktop::SessionDesktop>(
        *engineDesktop, QCoreApplication::applicationFilePath());
    engine = std::make_unique<WallpaperEngine>(
        store, WallpaperEnvironment{engineDesktop.get(), engineDesktop.get(),
                                    applyOptionsFrom(settings, primaryScreenSize), showBusyCursor});
    session = std::make_unique<WallpaperSession>(*engine, settings, store, *sessionDesktop);
    session->setNotifier(&notifier);
    session->setMonitorSource(screenMonitors);
    watchScreens(session.get(), [&session] { session->monitorsChanged(); });
    // Our own surface shows nothing until this process puts the picture there.
    QTimer::singleShot(0, session.get(), [&session, &engineDesktop] {
      if (engineDesktop->backend().showsWhileRunning()) session->monitorsChanged();
    });
    form = std::make_unique<MainWindow>(*session, presenter);
    QObject::connect(&guard, &InstanceGuard::activateRequested, form.get(),
                     &MainWindow::bringToFront);
    // The window's close for good ends the program, and saving begins with its placement; a
    // close into the tray keeps the instance reachable.
    QObject::connect(form.get(), &MainWindow::closing, &guard, [&guard] { guard.stopListening(); });
    commands = std::make_unique<CommandQueue>(*form, *session);
    guard.setRequestHandler([&commands](const QString& request, InstanceGuard::Replier reply) {
      commands->submit(request, std::move(reply));
    });
    // A failing command after a change is told once, not as a box at every change; so is a
    // lock screen that does not take the picture.
    const auto tellOnce = [&form](const QString& message) {
      std::fprintf(stderr, "Scenerist: %s\n", message.toUtf8().constData());
      form->statusBar()->showMessage(message, 30000);
    };
    QObject::connect(session.get(), &WallpaperSession::afterChangeFailed, form.get(), tellOnce);
    QObject::connect(session.get(), &WallpaperSession::lockScreenFailed, form.get(), tellOnce);
    bus = std::make_unique<DBusInterface>(*session);
    bus->setFreeTest(
        [&session] { return !session->isBusy() && !QApplication::activeModalWidget(); });
    bus->setShowWindow([&form] { form->bringToFront(); });
    if (QString why; !bus->publish(QDBusConnection::sessionBus(), &why)) {
      std::fprintf(stderr, "Scenerist: running without the D-Bus interface: %s.\n",
                   why.toUtf8().constData());
      bus.reset();
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                     [&form](QSessionManager&) { form->close(); });
    // Shown from inside the loop: a message box raised while showing (a missing current
    // wallpaper) then runs nested in it, and a close during that box still ends the loop.
    const bool showAsked = command == Command::Show;
    const bool hidden = !showAsked && qEnvironmentVariableIsSet(kStartHiddenVariable);
    qunsetenv(kStartHiddenVariable);
    QTimer::singleShot(0, form.get(), [&form, showAsked, hidden] {
      form->showAtStart(QSystemTrayIcon::isSystemTrayAvailable(), hidden);
      if (showAsked) form->bringToFront();
    });
    rc = Application::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    rc = 1;
  }
  // A start from now on waits for the lock and then loads what is saved here.
  guard.stopListening();
  // The name goes with the loop: calls now get no answer rather than a half-saved state.
  bus.reset();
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
  if (!saveError.isEmpty()) presenter.showError(saveError);
  guard.setRequestHandler({});
  commands.reset();
  form.reset();
  session.reset();
  engine.reset();
  sessionDesktop.reset();
  engineDesktop.reset();
  app.setPresenter(nullptr);
  return rc;
}
