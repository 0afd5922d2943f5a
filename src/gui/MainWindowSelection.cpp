// The main window's commands that choose the wallpaper without a row pointed at: next, random,
// previous, clear and the desktop icons switch. The session does them; the window shows the
// result and follows the change.
#include <QAction>
#include <QStatusBar>

#include "engine/WallpaperEngine.h"
#include "gui/Icons.h"
#include "gui/ListEditor.h"
#include "gui/MainWindow.h"
#include "gui/ScopeGuards.h"
#include "gui/WallpaperListView.h"

namespace scenerist {

void MainWindow::createSelectionCommands() {
  connect(actionNextWallpaper_, &QAction::triggered, this,
          [this] { runCommand([this] { present(session_.next()); }); });
  connect(actionRandomWallpaper_, &QAction::triggered, this,
          [this] { runCommand([this] { present(session_.random()); }); });
  connect(actionPreviousWallpaper_, &QAction::triggered, this, [this] {
    runCommand([this] {
      // The previous wallpaper cannot be in an empty list: that is the word to say.
      present(engine_.count() == 0 ? SessionResult::refused(SessionResult::Reason::EmptyList)
                                   : session_.previous());
    });
  });
  connect(actionClearWallpaper_, &QAction::triggered, this, [this] {
    runCommand([this] {
      session_.stopAutoClose();
      if (session_.isBusy()) return;
      if (showMessageBox(QStringLiteral("Clear Desktop wallpaper?"), MessageKind::Confirmation) !=
          MessageResult::Yes)
        return;
      present(session_.clear());
    });
  });
  connect(actionHideIcons_, &QAction::triggered, this,
          [this](bool on) { runCommand([this, on] { session_.setIconsHidden(on); }); });
  // These keep the program open; their own handlers do the rest.
  for (QAction* action : {actionOptions_, actionAbout_})
    connect(action, &QAction::triggered, &session_, &WallpaperSession::stopAutoClose);

  connect(&session_, &WallpaperSession::wallpaperChanged, listEditor_->model(),
          &WallpaperListModel::currentChanged);
  connect(&session_, &WallpaperSession::wallpaperChanged, this,
          [this] { runCommand([this] { followCurrentWallpaper(); }); });
  connect(&session_, &WallpaperSession::listChanged, this, [this] { listChanged(); });
  connect(&session_, &WallpaperSession::settingsChanged, this, [this] {
    actionHideIcons_->setChecked(settings_.hideDesktopIcons);
    if (settings_.showPaths != listEditor_->shownPaths()) fillList();
  });
  connect(&session_, &WallpaperSession::autoCloseRequested, this, &MainWindow::close);
}

void MainWindow::present(const SessionResult& result) {
  switch (result.reason) {
    case SessionResult::Reason::None:
    case SessionResult::Reason::Busy:
    case SessionResult::Reason::NoPrevious:
      return;
    case SessionResult::Reason::EmptyList:
      statusBar()->showMessage(result.message, kStatusMessageMs);
      return;
    case SessionResult::Reason::PreviousNotFound:
    case SessionResult::Reason::Apply:
    case SessionResult::Reason::Desktop:
      showMessageBox(result.message, MessageKind::Information);
      return;
    case SessionResult::Reason::Error:
      presenter_.showError(result.message);
      return;
  }
}

void MainWindow::followCurrentWallpaper() {
  if (listEditor_->model()->rowCount() == 0 || engine_.currentWallpaper.isEmpty()) return;
  // Set from the focused row: the selection stays as the user made it.
  const int focused = focusedRow();
  if (focused >= 0 && focused < engine_.count() && hasSelection() &&
      engine_.pathAt(focused) == engine_.currentWallpaper)
    return;
  FrozenUpdatesScope frozen(this);
  if (isVisible()) {
    selectCurrentWallpaper();
  } else {
    clearSelection();
    selectRow(engine_.currentIndex());
  }
}

}  // namespace scenerist
