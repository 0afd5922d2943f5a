// The commands of the command line.
#include "app/Commands.h"

#include <QApplication>
#include <QTimer>
#include <exception>

#include "desktop/DesktopSession.h"
#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"

namespace scenerist {
namespace {

// How often a waiting request looks again whether the window is free.
constexpr int kRetryMs = 100;

struct Named {
  Command command;
  const char* name;
  const char* description;
};
// Searched in both directions, by command and by name. A command without a row here would get an
// empty name and could not be recognised in a request.
constexpr Named kNames[] = {
    {Command::Next, "next", "Change to the next wallpaper of the list."},
    {Command::Random, "random", "Change to a random wallpaper of the list."},
    {Command::Previous, "previous", "Change back to the previous wallpaper."},
    {Command::Clear, "clear", "Clear the desktop wallpaper."},
    {Command::Show, "show", "Show the window of the running program."},
    {Command::Quit, "quit", "End the running program."},
    {Command::Status, "status", "Print the list's name and the current and previous wallpaper."},
};

CommandResult failure(const QString& text) { return {1, text}; }

// The commands that change the wallpaper, the same with or without a running program.
std::optional<SessionResult> change(Command command, WallpaperSession& session) {
  // Show, Quit and Status give nullopt, which is not a failure: each caller decides what a command
  // that changes no wallpaper means to it.
  switch (command) {
    case Command::Next:
      return session.next();
    case Command::Random:
      return session.random();
    case Command::Previous:
      return session.previous();
    case Command::Clear:
      // The command line asked its own way: no confirmation.
      return session.clear();
    default:
      return std::nullopt;
  }
}

}  // namespace

QString commandRequest(Command command, const QString& monitor) {
  if (monitor.isEmpty()) return commandName(command);
  return commandName(command) + QStringLiteral(" --monitor=") + monitor;
}

std::optional<Command> parseRequest(const QString& request, QString* monitor) {
  // For "next --monitor=DP-1" the marker is found at 4 and is 11 characters long, so the monitor
  // is the text from 15, "DP-1", and the command is the first 4 characters. The first marker
  // splits, so a monitor name may itself contain that text.
  const qsizetype at = request.indexOf(QLatin1String(" --monitor="));
  // Cleared before the early return, so a request without a monitor never leaves the caller an old
  // name.
  monitor->clear();
  if (at < 0) return commandNamed(request);
  *monitor = request.mid(at + 11);
  return commandNamed(request.left(at));
}

bool takesMonitor(Command command) {
  return command == Command::Next || command == Command::Random || command == Command::Previous;
}

// Works by pointing the session at the named monitor for one change and then putting the earlier
// target back, so later commands without a monitor are not affected.
CommandResult runOnMonitor(Command command, const QString& monitor, WallpaperSession& session) {
  const std::vector<desktop::MonitorInfo> monitors = session.monitors();
  QStringList names;
  const desktop::MonitorInfo* found = nullptr;
  for (const desktop::MonitorInfo& m : monitors) {
    names << m.connector;
    // No break after a match: the loop must go on to collect every connector for the error text.
    // The pointer stays valid because monitors is a local that is not changed afterwards.
    if (m.connector == monitor || m.identity() == monitor) found = &m;
  }
  if (!found)
    return {2, QStringLiteral("No monitor named \"%1\" is connected. Connected: %2.")
                   .arg(monitor, names.isEmpty() ? QStringLiteral("none known") : names.join(", "))};
  if (session.monitorMode() != MonitorMode::PerMonitor || monitors.size() < 2)
    return failure(QStringLiteral("The monitors share one picture: choose \"A Picture per "
                                  "Monitor\" to change one alone."));
  const QString before = session.targetMonitor();
  session.setTargetMonitor(found->identity());
  std::optional<SessionResult> result;
  try {
    result = change(command, session);
  } catch (...) {
    // The target has to be restored on this path too, since the callers catch the exception and
    // the session lives on.
    session.setTargetMonitor(before);
    throw;
  }
  session.setTargetMonitor(before);
  return result ? commandResult(*result) : CommandResult{};
}

CommandResult commandResult(const SessionResult& result) {
  if (result.ok()) return {};
  return failure(result.message);
}

QString commandName(Command command) {
  for (const Named& n : kNames)
    if (n.command == command) return QString::fromLatin1(n.name);
  return {};
}

std::optional<Command> commandNamed(const QString& name) {
  for (const Named& n : kNames)
    if (name == QLatin1String(n.name)) return n.command;
  return std::nullopt;
}

QString commandDescription(Command command) {
  for (const Named& n : kNames)
    if (n.command == command) return QString::fromLatin1(n.description);
  return {};
}

QString shownByLine(const QString& way) { return QStringLiteral("Shown by: %1\n").arg(way); }

QString statusText(const QString& listName, const QString& current, const QString& previous) {
  // The three-argument form fills all places in one pass, so a path that contains "%2" is printed
  // as it is.
  return QStringLiteral("List: %1\nCurrent: %2\nPrevious: %3\n").arg(listName, current, previous);
}

CommandQueue::CommandQueue(MainWindow& window, WallpaperSession& session, QObject* parent)
    : QObject(parent), window_(window), session_(session), retry_(new QTimer(this)) {
  retry_->setObjectName(QStringLiteral("commandRetryTimer"));
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, &CommandQueue::runWaiting);
}

void CommandQueue::submit(const QString& request, InstanceGuard::Replier reply) {
  if (commandNamed(request) == Command::Status) {
    // Only reads: it needs no free window, and never waits behind other requests. Answered
    // from the loop, not from inside the socket's signal.
    QTimer::singleShot(0, this, [this, reply = std::move(reply)] {
      // Read when the loop gets here, not at submit, so the answer shows the state at that moment.
      const WallpaperEngine& engine = session_.engine();
      const QString shownBy = session_.desktop().shownBy();
      reply({0, statusText(engine.currentListName, engine.currentWallpaper,
                           engine.previousWallpaper) +
                    (shownBy.isEmpty() ? QString() : shownByLine(shownBy)) +
                    monitorStatus(session_.store(), session_.monitors()) +
                    replacedStatus(session_.store(), session_.desktop(), engine.dataDir())});
    });
    return;
  }
  // The deadline starts now, so time spent behind other requests counts towards it.
  waiting_.push_back({request, std::move(reply), QDeadlineTimer(kMaxWaitMs)});
  // Never from inside the socket's signal: a command may end the program, which deletes it.
  if (!running_) retry_->start(0);
}

bool CommandQueue::windowFree() const {
  return !session_.isBusy() && !QApplication::activeModalWidget();
}

void CommandQueue::runWaiting() {
  // If a command runs the event loop, the timer can call back in here. Returning loses nothing,
  // because the outer loop looks at waiting_ again after each command.
  if (running_) return;
  while (!waiting_.empty()) {
    // Asked again before each request, as the one before may have left the session busy. Deadlines
    // matter only while the window is not free: a late request still runs if it is free by now.
    if (!windowFree()) {
      // Requests wait in turn, so the first one is always the one that waited longest.
      while (!waiting_.empty() && waiting_.front().deadline.hasExpired()) {
        // Moved out and popped before the reply is called, so a reply that submits again finds the
        // queue in order.
        Waiting late = std::move(waiting_.front());
        waiting_.pop_front();
        late.reply(failure(refusalText(SessionResult::Reason::Busy)));
      }
      // The timer is single-shot and is armed again only while something waits, so an empty queue
      // costs no polling.
      if (!waiting_.empty()) retry_->start(kRetryMs);
      return;
    }
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    QString monitor;
    const std::optional<Command> command = parseRequest(next.request, &monitor);
    if (!command) {
      next.reply({2, QStringLiteral("Unknown request \"%1\".").arg(next.request)});
      continue;
    }
    // Answered first: the closing path stops listening, which drops the connection. Requests
    // still waiting are dropped with it; their callers then run them once the save is done.
    if (*command == Command::Quit) {
      next.reply({});
      window_.exitProgram();
      // Leaves the loop instead of continuing, so no request behind a quit runs in this pass.
      return;
    }
    // While this is set, submit only queues and does not start the timer.
    running_ = true;
    CommandResult result;
    try {
      result = run(*command, monitor);
    } catch (const std::exception& e) {
      // Turned into a reply so that the caller still gets an answer and running_ is reset below.
      result = failure(errorBoxText(QString::fromUtf8(e.what())));
    }
    // Reset before the reply, so that a submit made from within it starts the timer again.
    running_ = false;
    next.reply(result);
  }
}

CommandResult CommandQueue::run(Command command, const QString& monitor) {
  if (!monitor.isEmpty()) return runOnMonitor(command, monitor, session_);
  if (command == Command::Show) {
    window_.bringToFront();
    return {};
  }
  // A command that changes nothing falls through to an empty result, which counts as success.
  if (const std::optional<SessionResult> result = change(command, session_))
    return commandResult(*result);
  return {};
}

CommandResult runAlone(Command command, WallpaperSession& session, const QString& monitor) {
  try {
    // Without a monitor, show and quit get nullopt from change and end at the last line with
    // status 1, since they need a running program.
    if (!monitor.isEmpty()) return runOnMonitor(command, monitor, session);
    if (const std::optional<SessionResult> result = change(command, session))
      return commandResult(*result);
  } catch (const std::exception& e) {
    return failure(errorBoxText(QString::fromUtf8(e.what())));
  }
  return failure(QStringLiteral("Scenerist is not running."));
}

CommandResult statusFromStore(RegistryStore& store,
                              const std::vector<desktop::MonitorInfo>& monitors,
                              desktop::DesktopSession* desktop) {
  // Reads the stored values directly, with no engine loaded. A null desktop only leaves out the
  // part about a replaced wallpaper.
  const StoredWallpaperState state = readStoredWallpaperState(store);
  return {0, statusText(state.currentListName, state.currentWallpaper, state.previousWallpaper) +
                 monitorStatus(store, monitors) +
                 (desktop ? replacedStatus(store, *desktop, wallpaperDataFolder()) : QString())};
}

}  // namespace scenerist
