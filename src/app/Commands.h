// The commands of the command line: handed to the running program, or run once without it.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <utility>

#include "app/InstanceGuard.h"

class QTimer;

namespace scenerist {

class MainWindow;
class RegistryStore;
class WallpaperEngine;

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

// In the running program: runs the requests of later starts one after another, each once the
// window is free: no modal box open and no command busy. A box or a command that is under way
// is never cut into.
class CommandQueue : public QObject {
 public:
  CommandQueue(MainWindow& window, WallpaperEngine& engine, QObject* parent = nullptr);

  // Queues the request; reply gets the result once it ran.
  void submit(const QString& request, InstanceGuard::Replier reply);
  // Requests not yet run.
  int waiting() const { return static_cast<int>(waiting_.size()); }

 private:
  void runWaiting();
  bool windowFree() const;
  CommandResult run(Command command);

  MainWindow& window_;
  WallpaperEngine& engine_;
  QTimer* retry_;
  std::deque<std::pair<QString, InstanceGuard::Replier>> waiting_;
  bool running_ = false;
};

// Without a running program: --next, --random, --previous and --clear once on the engine, a
// change made by a person (not quiet). The caller saves the engine afterwards.
CommandResult runAlone(Command command, WallpaperEngine& engine);
// --status without a running program: what the store holds.
CommandResult statusFromStore(RegistryStore& store);

}  // namespace scenerist
