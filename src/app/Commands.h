// The commands of the command line: handed to the running program, or run once without it.
#pragma once

#include <QObject>
#include <QString>
#include <QDeadlineTimer>
#include <deque>
#include <optional>
#include <utility>

#include "app/InstanceGuard.h"
#include "session/WallpaperSession.h"

class QTimer;

namespace scenerist {

class MainWindow;
class RegistryStore;

enum class Command { Next, Random, Previous, Clear, Show, Quit, Status };

// Each command's option name, which is also its request to the running program.
QString commandName(Command command);
std::optional<Command> commandNamed(const QString& name);
// Every command, in the order the help lists them.
inline constexpr Command kCommands[] = {Command::Next,  Command::Random, Command::Previous,
                                        Command::Clear, Command::Show,   Command::Quit,
                                        Command::Status};
// The option's line in the help.
QString commandDescription(Command command);

using CommandResult = InstanceGuard::Reply;

// --status: the list's name (empty for the unnamed list), the current and the previous
// wallpaper, one line each.
QString statusText(const QString& listName, const QString& current, const QString& previous);
// The line after it on Wayland sessions: which way the wallpaper is shown.
QString shownByLine(const QString& way);

// A command for one monitor goes to the running program as "<command> --monitor=<NAME>".
QString commandRequest(Command command, const QString& monitor);
// The command and the monitor of a request; nothing when the command is unknown.
std::optional<Command> parseRequest(const QString& request, QString* monitor);
// The commands --monitor goes with.
bool takesMonitor(Command command);
// A change on the monitor named (its connector or its identity) alone: exit status 2 with the
// connected ones listed when none is named so, 1 when the monitors do not have pictures of
// their own.
CommandResult runOnMonitor(Command command, const QString& monitor, WallpaperSession& session);

// A session's result as the command line reports it: nothing on success, else the message and
// exit status 1.
CommandResult commandResult(const SessionResult& result);

// In the running program: runs the requests of later starts one after another, each once the
// window is free: no modal box open and no command busy. A box or a command that is under way
// is never cut into; a request that waited kMaxWaitMs for that is answered busy. --status is
// answered at once whatever the window does. Nothing here opens a box: a failure goes back to
// the caller.
class CommandQueue : public QObject {
 public:
  static constexpr int kMaxWaitMs = kCommandWaitMs;

  CommandQueue(MainWindow& window, WallpaperSession& session, QObject* parent = nullptr);

  // Queues the request; reply gets the result once it ran.
  void submit(const QString& request, InstanceGuard::Replier reply);
  // Requests not yet run.
  int waiting() const { return static_cast<int>(waiting_.size()); }

 private:
  struct Waiting {
    QString request;
    InstanceGuard::Replier reply;
    QDeadlineTimer deadline;
  };
  void runWaiting();
  bool windowFree() const;
  CommandResult run(Command command, const QString& monitor);

  MainWindow& window_;
  WallpaperSession& session_;
  QTimer* retry_;
  std::deque<Waiting> waiting_;
  bool running_ = false;
};

// Without a running program: --next, --random, --previous and --clear once through the
// session, a change made by a person (not quiet). The caller saves the engine afterwards.
CommandResult runAlone(Command command, WallpaperSession& session, const QString& monitor = {});
// --status without a running program: what the store holds, with a line per monitor.
// desktop: the session's desktop, asked whether another program replaced the wallpaper.
CommandResult statusFromStore(RegistryStore& store,
                              const std::vector<desktop::MonitorInfo>& monitors = {},
                              desktop::DesktopSession* desktop = nullptr);

}  // namespace scenerist
