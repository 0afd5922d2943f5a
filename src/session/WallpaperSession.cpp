// The session's commands, timers and settings.
#include "session/WallpaperSession.h"

#include <QCollator>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "desktop/DesktopSession.h"
#include "engine/WallpaperAdder.h"
#include "engine/WallpaperEngine.h"
#include "session/ChangeHook.h"
#include "session/Notifier.h"
#include "system/FreedMemory.h"
#include "system/Registry.h"
#include "system/ScreenSaver.h"
#include "system/Trash.h"

namespace scenerist {

namespace {

// The cycle's interval while no period is set: a zero-interval QTimer would tick without pause.
constexpr int kZeroPeriodInterval = 300000;

// Where the named lists are stored, one sub-key each.
const QString kListsKey = QStringLiteral("Software\\Scenerist\\Wallpapers");
// The monitor mode, and one sub-key per monitor (by identity) with what it shows.
const QString kMonitorsKey = QStringLiteral("Software\\Scenerist\\Monitors");

// The parent owns the timer. It comes back stopped, so nothing fires before the session arms it.
QTimer* makeTimer(QObject* parent, const char* name, int interval, bool singleShot) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(QLatin1String(name));
  timer->setInterval(interval);
  timer->setSingleShot(singleShot);
  return timer;
}

// The desktop values the engine writes at every apply and clear: none before our first change.
const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");

// The told failures' entry for the desktop's own: told once until a change it keeps.
const QString kDesktopFailure = QStringLiteral("\ndesktop");

// The engine's Wallpaper value serves as the sign that we have changed the desktop at least once.
// A store that cannot be read counts as no change, which keeps the callers from reporting a
// replacement.
bool changedTheDesktop(RegistryStore& store) {
  try {
    RegistryKey reg(store);
    return reg.openKeyReadOnly(kDesktopKey) && reg.valueExists(QStringLiteral("Wallpaper"));
  } catch (const std::exception&) {
    return false;
  }
}

// Closes the text with a full stop unless it has one: "Disk full" becomes "Disk full.", and "Disk
// full." stays.
QString errorText(const std::exception& e) {
  QString text = QString::fromUtf8(e.what());
  return text.endsWith(u'.') ? text : text + u'.';
}

}  // namespace

SessionResult SessionResult::refused(Reason reason) {
  return {Status::Refused, reason, refusalText(reason)};
}

SessionResult SessionResult::failed(Reason reason, const QString& message) {
  return {Status::Failed, reason, message};
}

// Reasons without a text here give an empty string; a result made by failed() brings its own
// message instead.
QString refusalText(SessionResult::Reason reason) {
  switch (reason) {
    case SessionResult::Reason::Busy:
      return QStringLiteral("Scenerist is busy: close its open dialog and try again.");
    case SessionResult::Reason::EmptyList:
      return QStringLiteral("The wallpaper list is empty.");
    case SessionResult::Reason::NoPrevious:
    case SessionResult::Reason::PreviousNotFound:
      return QStringLiteral("Previous wallpaper not found in current list.");
    default:
      return {};
  }
}

// The returned function holds settings by reference: each call sees the options as they are then,
// and the record has to outlive the function. Without a screen function the size fields keep the
// defaults of ApplyOptions.
std::function<ApplyOptions()> applyOptionsFrom(const Settings& settings,
                                               std::function<ScreenSize()> screen) {
  return [&settings, screen = std::move(screen)] {
    ApplyOptions options;
    options.stretchFilter = settings.stretchFilter;
    options.playWave = settings.playWave;
    options.waveFile = settings.waveFile;
    if (screen) {
      const ScreenSize size = screen();
      options.screenWidth = size.width;
      options.screenHeight = size.height;
    }
    return options;
  };
}

// Works from the store and the given monitors alone, without a session. The text is empty for
// fewer than two monitors, in another mode, or when reading a value throws; a monitor that has no
// key yet is listed with an empty path.
QString monitorStatus(RegistryStore& store, const std::vector<desktop::MonitorInfo>& monitors) {
  if (monitors.size() < 2) return {};
  QString text;
  try {
    RegistryKey reg(store);
    if (!reg.openKeyReadOnly(kMonitorsKey) || !reg.valueExists(QStringLiteral("Mode")) ||
        reg.readInteger(QStringLiteral("Mode")) != int32_t(MonitorMode::PerMonitor))
      return {};
    reg.closeKey();
    for (const desktop::MonitorInfo& m : monitors) {
      QString path;
      if (reg.openKeyReadOnly(kMonitorsKey + u'\\' + m.identity())) {
        path = reg.readString(QStringLiteral("CurrentWallpaper"));
        reg.closeKey();
      }
      text += QStringLiteral("Monitor %1: %2\n").arg(m.connector, path);
    }
  } catch (const std::exception&) {
    return {};
  }
  return text;
}

QString replacedStatus(RegistryStore& store, desktop::DesktopSession& desktop,
                       const QString& ourFolder) {
  // Before our first change there is nothing of ours on the desktop that another program could
  // have replaced.
  if (!changedTheDesktop(store)) return {};
  const QString what = desktop.replacedBy(ourFolder);
  return what.isEmpty() ? QString() : QStringLiteral("Replaced by another program: %1\n").arg(what);
}

// Engine, settings, store and desktop are kept by reference and have to outlive the session; the
// screen saver test refers to the store as well. The timers are only made here: armTimers() starts
// them once the settings are loaded.
WallpaperSession::WallpaperSession(WallpaperEngine& engine, Settings& settings,
                                   RegistryStore& store, desktop::DesktopSession& desktop,
                                   QObject* parent)
    : QObject(parent),
      engine_(engine),
      settings_(settings),
      store_(store),
      desktop_(desktop),
      screenSaverTest_([&store] { return isScreenSaverRunning(store); }),
      changeOnStartupTimer_(makeTimer(this, "changeOnStartupTimer", 200, true)),
      autoCloseTimer_(makeTimer(this, "autoCloseTimer", 30000, true)),
      cycleTimer_(makeTimer(this, "cycleTimer", kZeroPeriodInterval, false)),
      changeHook_(new ChangeHook(this)) {
  setObjectName(QStringLiteral("wallpaperSession"));
  connect(changeOnStartupTimer_, &QTimer::timeout, this, &WallpaperSession::automaticChange);
  connect(cycleTimer_, &QTimer::timeout, this, &WallpaperSession::cycleTick);
  // Hangs on the session's own signal so that the ways to a shown picture, from a command to a
  // cycle tick, need not call the after-change command and the lock screen report themselves. A
  // clear comes through here too, with both paths empty.
  connect(
      this, &WallpaperSession::wallpaperShown, this,
      [this](const QString& source, const QString& rendered) {
        changeHook_->run(settings_.afterChangeCommand, {source, rendered, engine_.currentListName});
        const QString lock = desktop_.takeLockScreenFailure();
        // Tells the first failure of a run only: fail, fail, success, fail emits twice, since the
        // success in between resets the flag.
        if (!lock.isEmpty() && !toldLockScreen_) emit lockScreenFailed(lock);
        toldLockScreen_ = !lock.isEmpty();
      });
  connect(changeHook_, &ChangeHook::failed, this, &WallpaperSession::afterChangeFailed);
  connect(autoCloseTimer_, &QTimer::timeout, this, [this] {
    stopAutoClose();
    emit autoCloseRequested();
  });
}

WallpaperSession::~WallpaperSession() = default;

WallpaperSession::Shown WallpaperSession::shown() const {
  return {engine_.currentWallpaper, engine_.previousWallpaper};
}

// Compares with the snapshot that shown() gave before the change. A caller has to take it before
// touching the engine, or its own change goes unnoticed.
void WallpaperSession::announce(const Shown& before) {
  if (before.current == engine_.currentWallpaper && before.previous == engine_.previousWallpaper)
    return;
  emit wallpaperChanged(engine_.currentWallpaper, engine_.previousWallpaper);
}

QString WallpaperSession::replacedBy() const {
  if (!changedTheDesktop(store_)) return {};
  return desktop_.replacedBy(engine_.dataDir());
}

// Takes the failure out of the desktop, so a second call reports success. The callers empty it
// before they start a change, which makes whatever is found here belong to that change.
SessionResult WallpaperSession::desktopResult() {
  const QString failure = desktop_.takeChangeFailure();
  if (failure.isEmpty()) return {};
  return SessionResult::failed(SessionResult::Reason::Desktop, failure);
}

// The common end of the commands that show an item. It neither tests nor sets the busy mark, which
// is left to the callers, and expects an index within the list. Exceptions become a failed result,
// so callers get an answer in either case.
SessionResult WallpaperSession::applyIndex(int index) {
  const Shown before = shown();
  SessionResult result;
  desktop_.takeChangeFailure();  // one of an earlier change is no longer news
  try {
    const ApplyResult applied = show(index, false);
    // Two failures are kept apart: Apply when the engine could not produce the picture, Desktop
    // when it did and the desktop refused it or did not keep it.
    if (!applied.ok())
      result = SessionResult::failed(SessionResult::Reason::Apply, applied.message);
    else
      result = desktopResult();
  } catch (const std::exception& e) {
    result = SessionResult::failed(SessionResult::Reason::Error, errorText(e));
  }
  releaseFreedMemory();
  if (result.ok()) {
    // A change that held makes the desktop's failure news again, so the next automatic one is
    // told.
    toldFailures_.remove(kDesktopFailure);
    emit wallpaperShown(engine_.currentWallpaper, engine_.renderedFile());
  }
  // A failed apply still moves the current wallpaper on, so the captions follow either way.
  announce(before);
  return result;
}

SessionResult WallpaperSession::next() {
  stopAutoClose();
  if (engine_.count() == 0) return SessionResult::refused(SessionResult::Reason::EmptyList);
  // Unlike the other commands, next is not refused while busy and does not mark the program
  // busy: it has always gone through while a dialog was open, and the command queue waits for
  // a free program anyway.
  return applyIndex(nextIndex());
}

SessionResult WallpaperSession::random() {
  stopAutoClose();
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  if (engine_.count() == 0) return SessionResult::refused(SessionResult::Reason::EmptyList);
  // Marked only after the test of busy_ above, which would otherwise refuse this very command.
  BusyScope busy(*this);
  return applyIndex(engine_.pickRandomIndex());
}

SessionResult WallpaperSession::previous() {
  // A monitor chosen in the window has a history of its own in the store, and that one is followed
  // here. If nothing is stored for the monitor yet, the engine's pair of paths below decides.
  if (monitorMode_ == MonitorMode::PerMonitor && !targetMonitor_.isEmpty() &&
      !monitorWallpaper(targetMonitor_).isEmpty()) {
    if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
    // Negative when no previous path is stored for the monitor, and also when the path has left
    // the list since.
    const int index = storedIndex(targetMonitor_, QStringLiteral("PreviousWallpaper"));
    if (index < 0) return SessionResult::refused(SessionResult::Reason::PreviousNotFound);
    BusyScope busy(*this);
    return applyIndex(index);
  }
  if (engine_.previousWallpaper.isEmpty())
    return SessionResult::refused(SessionResult::Reason::NoPrevious);
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  const int index = engine_.indexOf(engine_.previousWallpaper);
  if (index < 0) return SessionResult::refused(SessionResult::Reason::PreviousNotFound);
  BusyScope busy(*this);
  // Applying makes the current path the previous one, so a second previous swaps back.
  return applyIndex(index);
}

SessionResult WallpaperSession::clear() {
  stopAutoClose();
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  BusyScope busy(*this);
  const Shown before = shown();
  SessionResult result;
  desktop_.takeChangeFailure();
  try {
    engine_.clearWallpaper();
    result = desktopResult();
  } catch (const std::exception& e) {
    result = SessionResult::failed(SessionResult::Reason::Error, errorText(e));
  }
  // Empty paths stand for no wallpaper, for the after-change command as for other listeners.
  if (result.ok()) emit wallpaperShown(QString(), QString());
  announce(before);
  return result;
}

SessionResult WallpaperSession::applyFile(const QString& path) {
  stopAutoClose();
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  const QFileInfo info(path);
  // A relative path would be looked up from this process's working directory, which need not be
  // that of whoever sent the command.
  if (!info.isAbsolute())
    return SessionResult::failed(SessionResult::Reason::Apply,
                                 QStringLiteral("Not an absolute path: \"%1\".").arg(path));
  if (!info.exists())
    return SessionResult::failed(SessionResult::Reason::Apply,
                                 QStringLiteral("Wallpaper does not exist: %1").arg(path));
  if (info.isDir())
    return SessionResult::failed(SessionResult::Reason::Apply,
                                 QStringLiteral("A folder, not a picture: %1").arg(path));
  // A file already in the list is applied as the item it is there and not added a second time.
  // Only a new file has its extension tested.
  int index = engine_.indexOf(path);
  if (index < 0) {
    if (!hasAcceptedExtension(engine_, path))
      return SessionResult::failed(SessionResult::Reason::Apply,
                                   QStringLiteral("Not a picture Scenerist reads: %1").arg(path));
    // The positions are passed as unsigned numbers with the same 32 bits: a default of -10 goes in
    // as 4294967286.
    WallpaperAdder adder(engine_,
                         {getDefaultStyle(settings_), static_cast<uint32_t>(settings_.defaultXPos),
                          static_cast<uint32_t>(settings_.defaultYPos)});
    adder.addFile(path);
    // Relies on addFile() putting the new item at the end of the list.
    index = engine_.count() - 1;
    // Sent before the apply, so that a view of the list hears of the item before wallpaperChanged
    // names its path. The item stays in the list even if the apply then fails.
    emit listChanged();
  }
  BusyScope busy(*this);
  return applyIndex(index);
}

QStringList WallpaperSession::listNames() const {
  QStringList names;
  try {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kListsKey)) names = reg.getKeyNames();
  } catch (const std::exception&) {
    return {};
  }
  QCollator collator;  // the user's locale, as the menus sort them
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Stable, so names that the collator holds equal, such as two that differ in case alone, keep
  // the order the store gave them.
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

SessionResult WallpaperSession::apply(int index) {
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  if (index < 0 || index >= engine_.count())
    return SessionResult::refused(SessionResult::Reason::EmptyList);
  BusyScope busy(*this);
  return applyIndex(index);
}

// The current wallpaper is known by its path, and nextIndex() looks that path up in the list. Left
// at the old name it would no longer be found there, and the cycle would lose its place.
void WallpaperSession::fileRenamed(const QString& oldPath, const QString& newPath) {
  if (oldPath != engine_.currentWallpaper) return;
  const Shown before = shown();
  engine_.currentWallpaper = newPath;
  announce(before);
}

void WallpaperSession::setIconsHidden(bool hidden) {
  stopAutoClose();
  settings_.hideDesktopIcons = hidden;
  desktop_.setIconsHidden(hidden);
  saveHideDesktopIcons(settings_, store_);
  emit settingsChanged();
}

// Serves both the start-up timer and the cycle. Starting from the chosen item it goes through the
// list until one is shown, skipping those that fail, and ends early when the trouble is not the
// item's. At most one failure is reported for the whole run.
void WallpaperSession::automaticChange() {
  // A cycle tick that comes before the start-up change takes its place.
  changeOnStartupTimer_->stop();
  if (engine_.count() == 0) return;
  // A random change waits for a free program as a person's does; the next item goes through.
  if (settings_.selectRandom && busy_) return;
  // The cycle and the start-up change move every monitor on, whichever one the window chose.
  struct KeepTarget {
    QString& target;
    // The initialiser empties the target and keeps its value; the destructor puts it back however
    // the method ends.
    QString kept = std::exchange(target, QString());
    ~KeepTarget() { target = kept; }
  } everyMonitor{targetMonitor_};
  const Shown before = shown();
  int index = settings_.selectRandom ? engine_.pickRandomIndex() : nextIndex();
  // Counted before the loop, as removals shrink the list meanwhile: each item gets at most one
  // try, and a list of nothing but broken pictures still comes to an end.
  const int tries = engine_.count();
  QString failedPath, failure;
  bool listCut = false, shownOne = false;
  desktop_.takeChangeFailure();
  for (int tried = 0; tried < tries && engine_.count() > 0; ++tried) {
    // Wraps both after a skip and after a removal. With 3 items, a failure at 2 moves on to 3 % 3
    // = 0; if item 2 is removed instead, 2 items are left and 2 % 2 = 0. The loop's test of the
    // count keeps the divisor from being zero.
    index %= engine_.count();
    const QString path = engine_.pathAt(index);
    ApplyResult applied;
    try {
      applied = show(index, true);
    } catch (const std::exception& e) {
      // Not the item's fault (the wallpaper file cannot be written): no other item would do.
      engine_.currentWallpaper = before.current;
      engine_.previousWallpaper = before.previous;
      failedPath = path;
      failure = errorText(e);
      break;
    }
    if (applied.ok()) {
      // A desktop that refused or did not keep it would do the same with any other item; its
      // failure is told once, not once per picture.
      if (const SessionResult desktop = desktopResult(); !desktop.ok()) {
        // The desktop's failure goes under its own entry and not under the picture's path;
        // otherwise each new picture would bring the same message again.
        failedPath = kDesktopFailure;
        failure = desktop.message;
      } else {
        shownOne = true;
        toldFailures_.remove(kDesktopFailure);
      }
      break;
    }
    // A skipped item does not count as shown: the previous wallpaper stays the one before.
    engine_.currentWallpaper = before.current;
    engine_.previousWallpaper = before.previous;
    // The first skipped item's message is kept and later ones are dropped. It is reported even
    // when a later item is shown in the end.
    if (failure.isEmpty()) {
      failedPath = path;
      failure = applied.message;
    }
    // A load that failed with resourceError says nothing against the file, so it must not cost the
    // item its place in the list.
    const bool invalid =
        applied.status == ApplyResult::Status::Missing ||
        (applied.status == ApplyResult::Status::LoadFailed && !applied.resourceError);
    if (invalid && settings_.removeInvalidImages) {
      // A missing file has nothing left to move, so only one that was there and did not load goes
      // to the trash.
      if (settings_.trashInvalidImages && applied.status == ApplyResult::Status::LoadFailed)
        moveToTrash(path);
      // The index stays, because the next item moves into the gap: with item 1 of 0, 1, 2 removed,
      // the old item 2 is now at 1.
      engine_.removeAt(index);
      listCut = true;
    } else {
      ++index;
    }
  }
  releaseFreedMemory();
  // Sent once after the loop, however many items went, when the list and the current paths have
  // settled.
  if (listCut) emit listChanged();
  if (shownOne) emit wallpaperShown(engine_.currentWallpaper, engine_.renderedFile());
  announce(before);
  if (!failure.isEmpty()) reportAutomaticFailure(failedPath, failure);
}

// Each entry is told once, so that a broken picture does not speak up again whenever the cycle
// comes round to it. The notifier is optional; the signal goes out with or without one.
void WallpaperSession::reportAutomaticFailure(const QString& path, const QString& message) {
  if (toldFailures_.contains(path)) return;
  toldFailures_.insert(path);
  if (notifier_) notifier_->notify(QStringLiteral("Scenerist"), message);
  emit automaticChangeFailed(message);
}

void WallpaperSession::cycleTick() {
  // The timer can be running with no period set, at the interval of 300000 ms, and such ticks end
  // here.
  if (!settings_.cycles()) return;
  // A skipped tick is not made up: the next chance is one full period later.
  if (settings_.suppressDuringScreenSaver && screenSaverTest_ && screenSaverTest_()) return;
  automaticChange();
}

void WallpaperSession::loadSettings() {
  loadConfig(settings_, store_);
  desktop_.setWallpaperByDesktopProgram(settings_.wallpaperByDesktopProgram);
  desktop_.setLockScreenFollows(settings_.lockScreenPicture);
  // Reset before reading, so that loading again with the value missing or mistyped does not keep
  // the mode from before.
  monitorMode_ = MonitorMode::Same;
  try {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kMonitorsKey) && reg.valueExists(QStringLiteral("Mode"))) {
      const int32_t mode = reg.readInteger(QStringLiteral("Mode"));
      // Tested before the cast: a stored number that is neither of these leaves the mode at Same.
      if (mode == int32_t(MonitorMode::PerMonitor) || mode == int32_t(MonitorMode::Span))
        monitorMode_ = MonitorMode(mode);
    }
  } catch (const std::exception&) {
    // A mistyped value: one picture, as before the value existed.
  }
}

void WallpaperSession::setMonitorMode(MonitorMode mode) {
  monitorMode_ = mode;
  RegistryKey reg(store_);
  if (!reg.openKey(kMonitorsKey, true)) return;
  reg.writeInteger(QStringLiteral("Mode"), int32_t(mode));
  emit settingsChanged();
}

void WallpaperSession::setMonitorSource(std::function<std::vector<desktop::MonitorInfo>()> source) {
  monitorSource_ = std::move(source);
}

std::vector<desktop::MonitorInfo> WallpaperSession::monitors() const {
  if (!monitorSource_) return {};
  std::vector<desktop::MonitorInfo> monitors = monitorSource_();
  desktop::arrangeMonitors(monitors);
  auto primary = std::find_if(monitors.begin(), monitors.end(),
                              [](const desktop::MonitorInfo& m) { return m.primary; });
  // Brings the primary to the front and leaves the others in their arranged order: A, B, P, C
  // becomes P, A, B, C. The front entry is the one that gets the chosen item in show() and lends
  // its connector to a spanned picture.
  if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
  return monitors;
}

// An empty result means one picture for everything: show() and monitorsChanged() then use the
// engine's plain setWallpaper(). Two monitors at least are needed for anything else, whatever the
// mode.
std::vector<desktop::MonitorInfo> WallpaperSession::targetMonitors() const {
  if (monitorMode_ == MonitorMode::Same) return {};
  std::vector<desktop::MonitorInfo> all = monitors();
  if (all.size() < 2) return {};
  return all;
}

QString WallpaperSession::monitorWallpaper(const QString& identity) const {
  try {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kMonitorsKey + u'\\' + identity))
      return reg.readString(QStringLiteral("CurrentWallpaper"));
  } catch (const std::exception&) {
  }
  return {};
}

// A negative result covers a missing key, a missing or empty value and a path no longer in the
// list, so callers need a single test before they fall back.
int WallpaperSession::storedIndex(const QString& identity, const QString& value) const {
  QString path;
  try {
    RegistryKey reg(store_);
    if (!reg.openKeyReadOnly(kMonitorsKey + u'\\' + identity)) return -1;
    path = reg.readString(value);
  } catch (const std::exception&) {
    return -1;
  }
  return path.isEmpty() ? -1 : engine_.indexOf(path);
}

// Chooses between three ways to move on: from what the chosen monitor shows, by the engine's own
// order, or past all the items that the monitors show together.
int WallpaperSession::nextIndex() const {
  const int count = engine_.count();
  if (monitorMode_ == MonitorMode::PerMonitor && count > 0 && !targetMonitor_.isEmpty()) {
    const int shown = storedIndex(targetMonitor_, QStringLiteral("CurrentWallpaper"));
    // Wraps at the end of the list: with 5 items, the one after 4 is (4 + 1) % 5 = 0.
    if (shown >= 0) return (shown + 1) % count;
  }
  const int current = engine_.indexOf(engine_.currentWallpaper);
  if (monitorMode_ != MonitorMode::PerMonitor || count == 0 || current < 0)
    return engine_.nextIndex();
  const auto monitors = targetMonitors();
  // show() spreads consecutive items over the monitors, so the step is their number. With 2
  // monitors and 5 items, starting at 3 shows 3 and 4, and the next start is (3 + 2) % 5 = 0. A
  // step of 1 would show item 4 again on the other monitor. With no target monitors the step is 1.
  return (current + std::max<int>(1, int(monitors.size()))) % count;
}

// Picks the engine call that fits the mode and the monitors present. The list must not be empty,
// since the spread divides by its count; the callers see to that. Exceptions pass through to them
// as well.
ApplyResult WallpaperSession::show(int index, bool quiet) {
  const std::vector<desktop::MonitorInfo> monitors = targetMonitors();
  if (monitors.empty()) return engine_.setWallpaper(index, quiet);
  std::vector<MonitorTarget> targets;
  std::vector<int> items;
  if (monitorMode_ == MonitorMode::Span) {
    const desktop::LayoutBounds b = desktop::layoutBounds(monitors);
    targets.push_back({b.x, b.y, b.width, b.height, monitors.front().connector, index});
    // One target covers the whole layout, yet there is an item for each monitor, because
    // storeMonitorState() pairs monitors and items by position.
    items.assign(monitors.size(), index);
  } else {
    // A target of its own: the others keep theirs where the list still has them.
    const bool one = std::any_of(monitors.begin(), monitors.end(),
                                 [this](const auto& m) { return m.identity() == targetMonitor_; });
    for (size_t i = 0; i < monitors.size(); ++i) {
      const desktop::MonitorInfo& m = monitors[i];
      // The spread wraps: index 4 in a list of 5 gives three monitors the items 4, 0 and 1.
      int item = (index + int(i)) % engine_.count();
      if (one && m.identity() == targetMonitor_) {
        item = index;
      } else if (one) {
        // The whole set goes to the engine each time, so the other monitors have to be named again
        // with what they had. One with nothing stored, or whose picture has left the list, keeps
        // the item of the spread.
        const int kept = storedIndex(m.identity(), QStringLiteral("CurrentWallpaper"));
        if (kept >= 0) item = kept;
      }
      targets.push_back({m.x, m.y, m.width, m.height, m.connector, item});
      items.push_back(item);
    }
  }
  const ApplyResult result = engine_.setMonitorWallpapers(targets, quiet);
  // Stored only when the engine succeeded; after a failure the next command for a monitor still
  // counts from what was stored before.
  if (result.ok()) storeMonitorState(monitors, items);
  return result;
}

// Shows the present wallpapers again for a new set of monitors, or for a new backend when
// setSettings() has changed the way they are shown. It picks no new item where a stored or current
// one is still in the list, and its failures are reported like those of an automatic change.
void WallpaperSession::monitorsChanged() {
  if (engine_.count() == 0 || busy_) return;
  const int current = engine_.indexOf(engine_.currentWallpaper);
  const std::vector<desktop::MonitorInfo> monitors = targetMonitors();
  const Shown before = shown();
  std::vector<MonitorTarget> targets;
  std::vector<int> items;
  // A current wallpaper that has left the list has index -1 and counts as item 0 here, so that the
  // monitors still get something. The case of one picture returns instead.
  const int first = std::max(0, current);
  if (monitors.empty()) {
    // One picture: rendered again for the primary's new size. Showing it anew is no change
    // of wallpaper, so the previous one stays.
    if (current < 0) return;
    ApplyResult result;
    desktop_.takeChangeFailure();
    try {
      result = engine_.setWallpaper(current, true);
    } catch (const std::exception& e) {
      result = {ApplyResult::Status::LoadFailed, errorText(e)};
    }
    engine_.previousWallpaper = before.previous;
    releaseFreedMemory();
    if (!result.ok()) {
      reportAutomaticFailure(engine_.currentWallpaper, result.message);
    } else if (const SessionResult desktop = desktopResult(); !desktop.ok()) {
      reportAutomaticFailure(kDesktopFailure, desktop.message);
    }
    return;
  }
  if (monitorMode_ == MonitorMode::Span) {
    const desktop::LayoutBounds b = desktop::layoutBounds(monitors);
    targets.push_back({b.x, b.y, b.width, b.height, monitors.front().connector, first});
    items.assign(monitors.size(), first);
  } else {
    for (size_t i = 0; i < monitors.size(); ++i) {
      const desktop::MonitorInfo& m = monitors[i];
      int item = storedIndex(m.identity(), QStringLiteral("CurrentWallpaper"));
      // A monitor not seen before gets an item by its position: with first = 4 and 5 items, the
      // third monitor gets (4 + 2) % 5 = 1.
      if (item < 0) item = (first + int(i)) % engine_.count();
      targets.push_back({m.x, m.y, m.width, m.height, m.connector, item});
      items.push_back(item);
    }
  }
  ApplyResult result;
  desktop_.takeChangeFailure();
  try {
    result = engine_.setMonitorWallpapers(targets, true);
  } catch (const std::exception& e) {
    result = {ApplyResult::Status::LoadFailed, errorText(e)};
  }
  releaseFreedMemory();
  // The desktop is asked only after the engine succeeded; otherwise the engine's message is the
  // one to report.
  const SessionResult desktop = result.ok() ? desktopResult() : SessionResult();
  if (result.ok() && !desktop.ok()) {
    // Stored although the desktop refused, in step with show(), which stores before the desktop's
    // answer is looked at.
    storeMonitorState(monitors, items);
    reportAutomaticFailure(kDesktopFailure, desktop.message);
  } else if (result.ok()) {
    storeMonitorState(monitors, items);
    toldFailures_.remove(kDesktopFailure);
    emit wallpaperShown(engine_.currentWallpaper, engine_.renderedFile());
  } else {
    reportAutomaticFailure(engine_.currentWallpaper, result.message);
  }
  announce(before);
}

// What each monitor shows, under its identity: a monitor plugged in again finds it there.
// Not worth failing a change that the desktop took already.
void WallpaperSession::storeMonitorState(const std::vector<desktop::MonitorInfo>& monitors,
                                         const std::vector<int>& items) {
  try {
    // One transaction for all the monitors: an exception on the way leaves the commit out.
    RegistryStore::Transaction transaction(store_);
    for (size_t i = 0; i < monitors.size(); ++i) {
      RegistryKey reg(store_);
      if (!reg.openKey(kMonitorsKey + u'\\' + monitors[i].identity(), true)) continue;
      const QString path = engine_.pathAt(items[i]);
      if (reg.valueExists(QStringLiteral("CurrentWallpaper"))) {
        const QString before = reg.readString(QStringLiteral("CurrentWallpaper"));
        // Showing the same picture again, as monitorsChanged() does, must not touch the previous
        // one. After A and then B, a second B would otherwise store B as its own previous, and the
        // way back to A would be lost.
        if (before != path) reg.writeString(QStringLiteral("PreviousWallpaper"), before);
      }
      reg.writeString(QStringLiteral("CurrentWallpaper"), path);
      reg.writeString(QStringLiteral("Connector"), monitors[i].connector);
    }
    transaction.commit();
  } catch (const std::exception&) {
  }
}

void WallpaperSession::saveSettings() { saveConfig(settings_, store_); }

void WallpaperSession::setSettings(const Settings& settings) {
  // The steps below act on differences, so the old record has to be copied before it is
  // overwritten. Nothing is written to the store here; that is left to saveSettings().
  const Settings old = settings_;
  settings_ = settings;
  desktop_.setLockScreenFollows(settings_.lockScreenPicture);
  if (old.hideDesktopIcons != settings_.hideDesktopIcons)
    desktop_.setIconsHidden(settings_.hideDesktopIcons);
  if (old.wallpaperByDesktopProgram != settings_.wallpaperByDesktopProgram) {
    desktop_.setWallpaperByDesktopProgram(settings_.wallpaperByDesktopProgram);
    // The other way shows nothing yet.
    monitorsChanged();
  }
  followCycleSettings(old);
  if (!(old == settings_)) emit settingsChanged();
}

void WallpaperSession::followCycleSettings(const Settings& old) {
  if (old.cycleHours != settings_.cycleHours || old.cycleMins != settings_.cycleMins) {
    // A new period, also one that comes with switching on: the countdown starts again from
    // the full period.
    cycleTimer_->stop();
    const uint32_t period = settings_.cyclePeriodMs();
    // QTimer takes an int, at most 2147483647 ms or nearly 25 days. A period of 600 hours is
    // 2160000000 ms and is cut to that limit; without the cut the conversion would give a negative
    // interval.
    cycleTimer_->setInterval(period != 0
                                 ? int(std::min<uint32_t>(period, std::numeric_limits<int>::max()))
                                 : kZeroPeriodInterval);
    // Tests the switch alone, so the timer also starts with no period set; cycleTick() then lets
    // its ticks pass without a change.
    if (settings_.cycle) cycleTimer_->start();
  } else if (old.cycle != settings_.cycle) {
    // Switched on or off alone: the interval stays what it was; a running countdown goes on.
    if (!settings_.cycle) {
      cycleTimer_->stop();
    } else if (!cycleTimer_->isActive()) {
      // Reached only when the timer is not running, because start() on a running one would begin
      // its countdown anew.
      cycleTimer_->start();
    }
  }
}

// Goes by the settings as they stand, so loadSettings() has to come first.
void WallpaperSession::armTimers() {
  if (settings_.changeOnStartup) changeOnStartupTimer_->start();
  if (settings_.autoClose) autoCloseTimer_->start();
  armCycleTimer();
}

void WallpaperSession::armCycleTimer() {
  const uint32_t period = settings_.cyclePeriodMs();
  // A QTimer counts in int; a longer interval waits as long as it can. No period keeps the
  // interval the timer had.
  if (period != 0)
    cycleTimer_->setInterval(int(std::min<uint32_t>(period, std::numeric_limits<int>::max())));
  if (settings_.cycles()) {
    // On a timer that is already running this begins a full period anew.
    cycleTimer_->start();
  } else {
    cycleTimer_->stop();
  }
}

// Commands such as next(), clear() and applyFile() call this before anything else, so that even a
// refused one keeps the program from closing by itself. Stopping a stopped timer does nothing.
void WallpaperSession::stopAutoClose() { autoCloseTimer_->stop(); }

// An empty function switches the test off: cycleTick() checks for one before calling it.
void WallpaperSession::setScreenSaverTest(std::function<bool()> test) {
  screenSaverTest_ = std::move(test);
}

}  // namespace scenerist
