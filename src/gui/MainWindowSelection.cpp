// The main window's choice of wallpaper without a row pointed at: next, random, previous and
// clear, the start-up change, the cycle and the auto-close.
#include <QAction>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/ScopeGuards.h"
#include "gui/Settings.h"
#include "system/MessageBox.h"
#include "system/ScreenSaver.h"

namespace scenerist {

namespace {

QTimer* makeTimer(QObject* parent, const char* name, int interval) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(QLatin1String(name));
  timer->setInterval(interval);
  return timer;
}

}  // namespace

void MainWindow::createSelectionCommands() {
  screenSaverTest_ = isScreenSaverRunning;
  changeOnStartupTimer = makeTimer(this, "changeOnStartupTimer", 200);
  changeOnStartupTimer->setSingleShot(true);
  autoCloseTimer = makeTimer(this, "autoCloseTimer", 30000);
  autoCloseTimer->setSingleShot(true);
  cycleTimer = makeTimer(this, "cycleTimer", 300000);
  connect(changeOnStartupTimer, &QTimer::timeout, this,
          [this] { runCommand([this] { automaticChange(); }); });
  connect(cycleTimer, &QTimer::timeout, this, [this] { runCommand([this] { cycleTick(); }); });
  connect(autoCloseTimer, &QTimer::timeout, this, [this] {
    stopAutoClose();
    close();
  });

  connect(actionRandomWallpaper, &QAction::triggered, this,
          [this] { runCommand([this] { selectRandom(true); }); });
  connect(actionClearWallpaper, &QAction::triggered, this,
          [this] { runCommand([this] { clearDesktopWallpaper(); }); });
  // These keep the program open; their own handlers do the rest.
  for (QAction* action : {actionOptions, actionAbout})
    connect(action, &QAction::triggered, this, &MainWindow::stopAutoClose);
}

void MainWindow::armTimers() {
  if (settings_.changeOnStartup) changeOnStartupTimer->start();
  if (settings_.autoClose) autoCloseTimer->start();
  armCycleTimer();
}

void MainWindow::armCycleTimer() {
  // Two 16-bit settings in 32-bit milliseconds: large values wrap.
  const uint32_t interval =
      uint32_t(settings_.cycleHours) * 3600000u + uint32_t(settings_.cycleMins) * 60000u;
  // A QTimer counts in int; a longer interval waits as long as it can. No period keeps the
  // interval the timer had: a zero-interval QTimer would tick without pause once the options
  // switch cycling on.
  if (interval != 0)
    cycleTimer->setInterval(int(std::min<uint32_t>(interval, std::numeric_limits<int>::max())));
  if (settings_.cycle && settings_.cycleHours + settings_.cycleMins != 0) {
    cycleTimer->start();
  } else {
    cycleTimer->stop();
  }
}

void MainWindow::setScreenSaverTest(std::function<bool()> test) {
  screenSaverTest_ = std::move(test);
}

void MainWindow::stopAutoClose() { autoCloseTimer->stop(); }

void MainWindow::automaticChange() {
  changeOnStartupTimer->stop();
  if (engine_.count() == 0) return;
  if (settings_.selectRandom) {
    selectRandom(false);
    return;
  }
  clearSelection();
  const int next = engine_.nextIndex();
  FrozenUpdatesScope frozen(this);
  selectRow(next);
  engine_.setWallpaper(next, true);
  updateTrayCaptions();
}

void MainWindow::cycleTick() {
  if (!settings_.cycle || settings_.cycleHours + settings_.cycleMins == 0) return;
  // A skipped tick is not made up: the next chance is one full period later.
  if (settings_.suppressDuringScreenSaver && screenSaverTest_ && screenSaverTest_()) return;
  automaticChange();
}

void MainWindow::selectNext() {
  stopAutoClose();
  if (engine_.count() == 0) return;
  clearSelection();
  const int next = engine_.nextIndex();
  FrozenUpdatesScope frozen(this);
  selectRow(next);
  if (isVisible()) previewFocusedItem();
  engine_.setWallpaper(next, false);
  updateTrayCaptions();
  if (isVisible()) selectCurrentWallpaper();
}

void MainWindow::selectRandom(bool byUser) {
  if (byUser) stopAutoClose();
  if (busy) return;
  BusyScope busyScope(busy);
  FrozenUpdatesScope frozen(this);
  clearSelection();
  engine_.setRandomWallpaper(!byUser);
  updateTrayCaptions();
  if (isVisible()) selectCurrentWallpaper();
}

void MainWindow::selectPrevious() {
  if (engine_.previousWallpaper.isEmpty() || busy) return;
  BusyScope busyScope(busy);
  const int index = engine_.indexOf(engine_.previousWallpaper);
  if (index < 0) {
    showMessageBox(QStringLiteral("Previous wallpaper not found in current list."),
                   MessageKind::Information);
    return;
  }
  FrozenUpdatesScope frozen(this);
  // Applying makes the current path the previous one, so a second press swaps back.
  engine_.setWallpaper(index, false);
  updateTrayCaptions();
  if (isVisible()) selectCurrentWallpaper();
}

void MainWindow::clearDesktopWallpaper(bool ask) {
  stopAutoClose();
  if (busy) return;
  if (ask && showMessageBox(QStringLiteral("Clear Desktop wallpaper?"),
                            MessageKind::Confirmation) != MessageResult::Yes)
    return;
  BusyScope busyScope(busy);
  engine_.clearWallpaper();
  updateTrayCaptions();
}

}  // namespace scenerist
