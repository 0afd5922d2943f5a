// The session's commands, timers and settings.
#include "session/WallpaperSession.h"

#include <QCollator>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>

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

QTimer* makeTimer(QObject* parent, const char* name, int interval, bool singleShot) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(QLatin1String(name));
  timer->setInterval(interval);
  timer->setSingleShot(singleShot);
  return timer;
}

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
  connect(this, &WallpaperSession::wallpaperShown, this,
          [this](const QString& source, const QString& rendered) {
            changeHook_->run(settings_.afterChangeCommand,
                             {source, rendered, engine_.currentListName});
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

void WallpaperSession::announce(const Shown& before) {
  if (before.current == engine_.currentWallpaper && before.previous == engine_.previousWallpaper)
    return;
  emit wallpaperChanged(engine_.currentWallpaper, engine_.previousWallpaper);
}

SessionResult WallpaperSession::applyIndex(int index) {
  const Shown before = shown();
  SessionResult result;
  try {
    const ApplyResult applied = engine_.setWallpaper(index, false);
    if (!applied.ok()) result = SessionResult::failed(SessionResult::Reason::Apply, applied.message);
  } catch (const std::exception& e) {
    result = SessionResult::failed(SessionResult::Reason::Error, errorText(e));
  }
  releaseFreedMemory();
  if (result.ok()) emit wallpaperShown(engine_.currentWallpaper, engine_.renderedFile());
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
  return applyIndex(engine_.nextIndex());
}

SessionResult WallpaperSession::random() {
  stopAutoClose();
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  if (engine_.count() == 0) return SessionResult::refused(SessionResult::Reason::EmptyList);
  BusyScope busy(*this);
  return applyIndex(engine_.pickRandomIndex());
}

SessionResult WallpaperSession::previous() {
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
  try {
    engine_.clearWallpaper();
  } catch (const std::exception& e) {
    result = SessionResult::failed(SessionResult::Reason::Error, errorText(e));
  }
  if (result.ok()) emit wallpaperShown(QString(), QString());
  announce(before);
  return result;
}

SessionResult WallpaperSession::applyFile(const QString& path) {
  stopAutoClose();
  if (busy_) return SessionResult::refused(SessionResult::Reason::Busy);
  const QFileInfo info(path);
  if (!info.isAbsolute())
    return SessionResult::failed(SessionResult::Reason::Apply,
                                 QStringLiteral("Not an absolute path: \"%1\".").arg(path));
  if (!info.exists())
    return SessionResult::failed(SessionResult::Reason::Apply,
                                 QStringLiteral("Wallpaper does not exist: %1").arg(path));
  if (info.isDir())
    return SessionResult::failed(SessionResult::Reason::Apply,
                                 QStringLiteral("A folder, not a picture: %1").arg(path));
  int index = engine_.indexOf(path);
  if (index < 0) {
    if (!hasAcceptedExtension(engine_, path))
      return SessionResult::failed(SessionResult::Reason::Apply,
                                   QStringLiteral("Not a picture Scenerist reads: %1").arg(path));
    WallpaperAdder adder(engine_, {getDefaultStyle(settings_),
                                   static_cast<uint32_t>(settings_.defaultXPos),
                                   static_cast<uint32_t>(settings_.defaultYPos)});
    adder.addFile(path);
    index = engine_.count() - 1;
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

void WallpaperSession::automaticChange() {
  changeOnStartupTimer_->stop();
  if (engine_.count() == 0) return;
  // A random change waits for a free program as a person's does; the next item goes through.
  if (settings_.selectRandom && busy_) return;
  const Shown before = shown();
  int index = settings_.selectRandom ? engine_.pickRandomIndex() : engine_.nextIndex();
  const int tries = engine_.count();
  QString failedPath, failure;
  bool listCut = false, shownOne = false;
  for (int tried = 0; tried < tries && engine_.count() > 0; ++tried) {
    index %= engine_.count();
    const QString path = engine_.pathAt(index);
    ApplyResult applied;
    try {
      applied = engine_.setWallpaper(index, true);
    } catch (const std::exception& e) {
      // Not the item's fault (the wallpaper file cannot be written): no other item would do.
      engine_.currentWallpaper = before.current;
      engine_.previousWallpaper = before.previous;
      failedPath = path;
      failure = errorText(e);
      break;
    }
    if (applied.ok()) {
      shownOne = true;
      break;
    }
    // A skipped item does not count as shown: the previous wallpaper stays the one before.
    engine_.currentWallpaper = before.current;
    engine_.previousWallpaper = before.previous;
    if (failure.isEmpty()) {
      failedPath = path;
      failure = applied.message;
    }
    const bool invalid = applied.status == ApplyResult::Status::Missing ||
                         (applied.status == ApplyResult::Status::LoadFailed &&
                          !applied.resourceError);
    if (invalid && settings_.removeInvalidImages) {
      if (settings_.trashInvalidImages && applied.status == ApplyResult::Status::LoadFailed)
        moveToTrash(path);
      engine_.removeAt(index);
      listCut = true;
    } else {
      ++index;
    }
  }
  releaseFreedMemory();
  if (listCut) emit listChanged();
  if (shownOne)
    emit wallpaperShown(engine_.currentWallpaper, engine_.renderedFile());
  announce(before);
  if (!failure.isEmpty()) reportAutomaticFailure(failedPath, failure);
}

void WallpaperSession::reportAutomaticFailure(const QString& path, const QString& message) {
  if (toldFailures_.contains(path)) return;
  toldFailures_.insert(path);
  if (notifier_) notifier_->notify(QStringLiteral("Scenerist"), message);
  emit automaticChangeFailed(message);
}

void WallpaperSession::cycleTick() {
  if (!settings_.cycles()) return;
  // A skipped tick is not made up: the next chance is one full period later.
  if (settings_.suppressDuringScreenSaver && screenSaverTest_ && screenSaverTest_()) return;
  automaticChange();
}

void WallpaperSession::loadSettings() { loadConfig(settings_, store_); }

void WallpaperSession::saveSettings() { saveConfig(settings_, store_); }

void WallpaperSession::setSettings(const Settings& settings) {
  const Settings old = settings_;
  settings_ = settings;
  if (old.hideDesktopIcons != settings_.hideDesktopIcons)
    desktop_.setIconsHidden(settings_.hideDesktopIcons);
  followCycleSettings(old);
  if (!(old == settings_)) emit settingsChanged();
}

void WallpaperSession::followCycleSettings(const Settings& old) {
  if (old.cycleHours != settings_.cycleHours || old.cycleMins != settings_.cycleMins) {
    // A new period, also one that comes with switching on: the countdown starts again from
    // the full period.
    cycleTimer_->stop();
    const uint32_t period = settings_.cyclePeriodMs();
    cycleTimer_->setInterval(
        period != 0 ? int(std::min<uint32_t>(period, std::numeric_limits<int>::max()))
                    : kZeroPeriodInterval);
    if (settings_.cycle) cycleTimer_->start();
  } else if (old.cycle != settings_.cycle) {
    // Switched on or off alone: the interval stays what it was; a running countdown goes on.
    if (!settings_.cycle) {
      cycleTimer_->stop();
    } else if (!cycleTimer_->isActive()) {
      cycleTimer_->start();
    }
  }
}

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
    cycleTimer_->start();
  } else {
    cycleTimer_->stop();
  }
}

void WallpaperSession::stopAutoClose() { autoCloseTimer_->stop(); }

void WallpaperSession::setScreenSaverTest(std::function<bool()> test) {
  screenSaverTest_ = std::move(test);
}

}  // namespace scenerist
