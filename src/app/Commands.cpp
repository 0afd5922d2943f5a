// The commands of the command line.
#include "app/Commands.h"

#include <QApplication>
#include <QTimer>
#include <exception>

#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"

namespace scenerist {
namespace {

const QString kPreviousNotFound = QStringLiteral("Previous wallpaper not found in current list.");
const QString kEmptyList = QStringLiteral("The wallpaper list is empty.");
// How often a waiting request looks again whether the window is free.
constexpr int kRetryMs = 100;

struct Named {
  Command command;
  const char* name;
  const char* description;
};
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

// The change a command can make, or why it cannot: an empty list, a previous wallpaper that is
// not in the list.
std::optional<CommandResult> refusal(Command command, const WallpaperEngine& engine) {
  switch (command) {
    case Command::Next:
    case Command::Random:
      if (engine.count() == 0) return failure(kEmptyList);
      break;
    case Command::Previous:
      if (engine.previousWallpaper.isEmpty() || !engine.contains(engine.previousWallpaper))
        return failure(kPreviousNotFound);
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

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

QString statusText(const QString& listName, const QString& current, const QString& previous) {
  return QStringLiteral("List: %1\nCurrent: %2\nPrevious: %3\n").arg(listName, current, previous);
}

CommandQueue::CommandQueue(MainWindow& window, WallpaperEngine& engine, QObject* parent)
    : QObject(parent), window_(window), engine_(engine), retry_(new QTimer(this)) {
  retry_->setObjectName(QStringLiteral("commandRetryTimer"));
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, &CommandQueue::runWaiting);
}

void CommandQueue::submit(const QString& request, InstanceGuard::Replier reply) {
  waiting_.emplace_back(request, std::move(reply));
  // Never from inside the socket's signal: a command may end the program, which deletes it.
  if (!running_) retry_->start(0);
}

bool CommandQueue::windowFree() const {
  return !window_.busy && !QApplication::activeModalWidget();
}

void CommandQueue::runWaiting() {
  if (running_) return;
  while (!waiting_.empty()) {
    if (!windowFree()) {
      retry_->start(kRetryMs);
      return;
    }
    auto [request, reply] = std::move(waiting_.front());
    waiting_.pop_front();
    const std::optional<Command> command = commandNamed(request);
    if (!command) {
      reply({2, QStringLiteral("Unknown request \"%1\".").arg(request)});
      continue;
    }
    // Answered first: the closing path stops listening, which drops the connection. Requests
    // still waiting are dropped with it; their callers then run them once the save is done.
    if (*command == Command::Quit) {
      reply({});
      window_.exitProgram();
      return;
    }
    running_ = true;
    CommandResult result;
    try {
      result = run(*command);
    } catch (const std::exception& e) {
      result = failure(errorBoxText(QString::fromUtf8(e.what())));
    }
    running_ = false;
    reply(result);
  }
}

CommandResult CommandQueue::run(Command command) {
  if (std::optional<CommandResult> refused = refusal(command, engine_)) return *refused;
  switch (command) {
    case Command::Next:
      window_.selectNext();
      break;
    case Command::Random:
      window_.selectRandom(true);
      break;
    case Command::Previous:
      window_.selectPrevious();
      break;
    case Command::Clear:
      window_.clearDesktopWallpaper(false);
      break;
    case Command::Show:
      window_.bringToFront();
      break;
    case Command::Status:
      return {0, statusText(engine_.currentListName, engine_.currentWallpaper,
                            engine_.previousWallpaper)};
    case Command::Quit:  // runWaiting() answers it before the window closes
      break;
  }
  return {};
}

CommandResult runAlone(Command command, WallpaperEngine& engine) {
  if (std::optional<CommandResult> refused = refusal(command, engine)) return *refused;
  try {
    switch (command) {
      case Command::Next:
        engine.setWallpaper(engine.nextIndex(), false);
        break;
      case Command::Random:
        engine.setRandomWallpaper(false);
        break;
      case Command::Previous:
        engine.setWallpaper(engine.indexOf(engine.previousWallpaper), false);
        break;
      case Command::Clear:
        engine.clearWallpaper();
        break;
      default:
        return failure(QStringLiteral("Scenerist is not running."));
    }
  } catch (const std::exception& e) {
    return failure(errorBoxText(QString::fromUtf8(e.what())));
  }
  return {};
}

CommandResult statusFromStore(RegistryStore& store) {
  const StoredWallpaperState state = readStoredWallpaperState(store);
  return {0, statusText(state.currentListName, state.currentWallpaper, state.previousWallpaper)};
}

}  // namespace scenerist
