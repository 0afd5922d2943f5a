// The session: the one road into the engine for the windows, the tray, the timers and the
// command line. It holds the commands, their busy and refusal rules, the settings and the
// three timers, and says by signal what changed.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "desktop/Monitors.h"
#include "engine/DesktopApply.h"
#include "session/Settings.h"

class QTimer;

namespace scenerist {

namespace desktop {
class DesktopSession;
}
class ChangeHook;
class Notifier;
class RegistryStore;
class WallpaperEngine;
struct ApplyResult;

// How the monitors share the list. Stored as its number; Same is what a store without the
// value means.
enum class MonitorMode {
  Same = 0,        // one picture, shown alike on every monitor
  PerMonitor = 1,  // a picture each: the primary takes the item, the others the ones after it
  Span = 2,        // one picture over the whole layout, each monitor showing its part
};

// What a command came to. Each caller presents it its own way: a box, stderr and an exit code,
// a notification.
struct SessionResult {
  enum class Status { Done, Refused, Failed };
  enum class Reason {
    None,
    Busy,              // another command or an open dialog holds the program
    EmptyList,         // nothing to choose from
    NoPrevious,        // no previous wallpaper yet
    PreviousNotFound,  // the previous wallpaper has left the list
    Apply,             // the engine could not show the item (missing, unreadable, too large)
                       // or a file named from outside is none it can show
    Error,             // an error nobody expected, such as a wallpaper file that cannot be written
    Desktop,           // the desktop refused the change, or does not hold it when read back
  };
  Status status = Status::Done;
  Reason reason = Reason::None;
  QString message;

  bool ok() const { return status == Status::Done; }
  static SessionResult refused(Reason reason);
  static SessionResult failed(Reason reason, const QString& message);
};

// How long a command from outside (a later start, a bus call) waits for a free program before
// it is answered busy.
inline constexpr int kCommandWaitMs = 10000;

// The texts of the refusals, also the command line's.
QString refusalText(SessionResult::Reason reason);

// The settings and the screen of the moment, read once at each apply.
struct ScreenSize {
  int width = 0;  // physical pixels
  int height = 0;
};
std::function<ApplyOptions()> applyOptionsFrom(const Settings& settings,
                                               std::function<ScreenSize()> screen);

// For --status: "Monitor NAME: PATH" per monitor, each on its own line, when the store gives
// every monitor its own picture and there are several; else nothing.
QString monitorStatus(RegistryStore& store, const std::vector<desktop::MonitorInfo>& monitors);
// For --status: "Replaced by another program: WHAT" when another program replaced the wallpaper
// we showed last (WallpaperSession::replacedBy), else nothing. ourFolder: the engine's data
// folder.
QString replacedStatus(RegistryStore& store, desktop::DesktopSession& desktop,
                       const QString& ourFolder);

class WallpaperSession : public QObject {
  Q_OBJECT

 public:
  // settings: the record the engine's apply options read (applyOptionsFrom). Every argument
  // outlives the session.
  WallpaperSession(WallpaperEngine& engine, Settings& settings, RegistryStore& store,
                   desktop::DesktopSession& desktop, QObject* parent = nullptr);
  ~WallpaperSession() override;

  WallpaperEngine& engine() { return engine_; }
  const WallpaperEngine& engine() const { return engine_; }
  RegistryStore& store() { return store_; }
  desktop::DesktopSession& desktop() { return desktop_; }

  // Commands a person gives (loud: the change sound plays).
  SessionResult next();
  SessionResult random();
  SessionResult previous();
  SessionResult clear();
  // The item at index as the wallpaper.
  SessionResult apply(int index);
  // A file named from outside (a script): the list's item with that path, or the file added to
  // the end of the list with the default placement first.
  SessionResult applyFile(const QString& path);
  // The names of the stored lists, in the user's collation.
  QStringList listNames() const;
  // A list was opened, saved, renamed or deleted.
  void announceLists() { emit listsChanged(); }
  // A list file was renamed on disk: the current wallpaper follows it.
  void fileRenamed(const QString& oldPath, const QString& newPath);
  // The desktop's icons hidden or shown; the setting is stored at once.
  void setIconsHidden(bool hidden);

  // The start-up change and each cycle tick: quiet, and never a box. An item that cannot be
  // shown is skipped for the next (one pass over the list at most); the invalid-image settings
  // apply to it; the failure is told once through the notifier and automaticChangeFailed.
  void automaticChange();
  // A cycle tick: the change unless the settings or the screen saver say no.
  void cycleTick();

  // What another program put on the desktop in place of the wallpaper we showed or cleared
  // last; empty when it shows ours, cannot tell, or we never changed it.
  QString replacedBy() const;

  // A command, a dialog or a long job of the windows holds the program.
  bool isBusy() const { return busy_; }
  void setBusy(bool busy) { busy_ = busy; }
  // Sets busy for a scope and clears it at the end (not put back: a command that ran while
  // busy was already refused).
  class BusyScope {
   public:
    explicit BusyScope(WallpaperSession& session) : session_(session) { session_.busy_ = true; }
    ~BusyScope() { session_.busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    WallpaperSession& session_;
  };

  MonitorMode monitorMode() const { return monitorMode_; }
  // Stored at once; the next change follows it.
  void setMonitorMode(MonitorMode mode);
  // The monitors of the moment, asked at each change; none (the default) shows one picture.
  void setMonitorSource(std::function<std::vector<desktop::MonitorInfo>()> source);
  // The monitors of the moment, arranged (primary first); empty without a source.
  std::vector<desktop::MonitorInfo> monitors() const;
  // With a picture per monitor, the commands act on this monitor alone (by identity); empty,
  // the default, acts on all. The others keep what they show.
  void setTargetMonitor(const QString& identity) { targetMonitor_ = identity; }
  const QString& targetMonitor() const { return targetMonitor_; }
  // What a monitor shows by the store (its identity's last picture); empty when none.
  QString monitorWallpaper(const QString& identity) const;
  // The layout changed (a monitor added, removed, resized, turned): with a picture per monitor
  // or spanned, every monitor is shown again, each with its own last picture where it had one.
  // Quiet; a failure is told as an automatic change's is.
  void monitorsChanged();

  const Settings& settings() const { return settings_; }
  // Reads the stored settings; the timers are armed by armTimers().
  void loadSettings();
  // Takes a changed copy and follows it at once: the icons, the cycle, and settingsChanged.
  void setSettings(const Settings& settings);
  void saveSettings();

  // Arms the start-up change, the auto-close and the cycle from the settings.
  void armTimers();
  void stopAutoClose();
  // What the cycle asks before a change; the screen saver's state unless a test puts its own.
  void setScreenSaverTest(std::function<bool()> test);
  // The user's command after each change, run with the settings' line.
  ChangeHook& changeHook() { return *changeHook_; }
  // Where automatic failures are told; none by default.
  void setNotifier(Notifier* notifier) { notifier_ = notifier; }

 signals:
  // The engine's current and previous wallpaper changed (an apply, a failed one too, or a clear).
  void wallpaperChanged(const QString& current, const QString& previous);
  // The list lost items (invalid images taken out by an automatic change) or gained one.
  void listChanged();
  // The stored lists or the one held changed.
  void listsChanged();
  // The desktop took a change: source is the list's file, rendered the picture it was given
  // (both empty after a clear).
  void wallpaperShown(const QString& source, const QString& rendered);
  // The command after a change failed (told once, not at every change).
  void afterChangeFailed(const QString& message);
  // The lock screen did not take the picture (told once until it takes one again).
  void lockScreenFailed(const QString& message);
  void settingsChanged();
  // The auto-close timer ran out: the program is to end.
  void autoCloseRequested();
  // An automatic change skipped or gave up on an item: the message the user reads.
  void automaticChangeFailed(const QString& message);

 private:
  struct Shown {
    QString current;
    QString previous;
  };
  Shown shown() const;
  void announce(const Shown& before);
  SessionResult applyIndex(int index);
  // The desktop's failure of the change just made, as a command's result (Done when none).
  SessionResult desktopResult();
  // The item at index as the monitor mode shows it: on its own, or as the first of one item
  // per monitor, or spanned.
  ApplyResult show(int index, bool quiet);
  // After the items the monitors show now (after the target's alone when there is one).
  int nextIndex() const;
  // The list index of what the monitor shows by the store; -1 when none or no longer listed.
  int storedIndex(const QString& identity, const QString& value) const;
  // Monitors in the order they take items: the primary first, then left to right.
  std::vector<desktop::MonitorInfo> targetMonitors() const;
  void storeMonitorState(const std::vector<desktop::MonitorInfo>& monitors,
                         const std::vector<int>& items);
  // The cycle's interval from the settings (no period keeps the one it had); runs it while
  // the settings ask for cycling.
  void armCycleTimer();
  void followCycleSettings(const Settings& old);
  void reportAutomaticFailure(const QString& path, const QString& message);

  WallpaperEngine& engine_;
  Settings& settings_;
  RegistryStore& store_;
  desktop::DesktopSession& desktop_;
  Notifier* notifier_ = nullptr;
  std::function<bool()> screenSaverTest_;
  QTimer* changeOnStartupTimer_;
  QTimer* autoCloseTimer_;
  QTimer* cycleTimer_;
  ChangeHook* changeHook_;
  bool busy_ = false;
  MonitorMode monitorMode_ = MonitorMode::Same;
  std::function<std::vector<desktop::MonitorInfo>()> monitorSource_;
  QString targetMonitor_;
  // Files whose failure was told already: a broken file is told once, not at every tick.
  QSet<QString> toldFailures_;
  bool toldLockScreen_ = false;
};

}  // namespace scenerist
