// Adding wallpapers: the add dialog and files and folders dropped on the list box.
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "engine/WallpaperEngine.h"
#include "gui/AddWallpapersDialog.h"
#include "gui/MainWindow.h"
#include "gui/ScopeGuards.h"
#include "engine/WallpaperAdder.h"
#include "session/Settings.h"
#include "gui/WallpaperListView.h"

namespace scenerist {

namespace {

// The placement a new entry gets from the settings; the origins whatever the code.
WallpaperPlacement newEntry(const Settings& settings) {
  return {getDefaultStyle(settings), static_cast<uint32_t>(settings.defaultXPos),
          static_cast<uint32_t>(settings.defaultYPos)};
}

// The file system's root stands for a drive's root, which a drop does not search.
bool isRoot(const QString& path) { return QDir::cleanPath(path) == QLatin1String("/"); }

}  // namespace

void MainWindow::addWallpapers() {
  if (session_.isBusy()) return;
  if (addDialogFolder.isEmpty()) addDialogFolder = picturesFolder();
  QStringList files;
  {
    AddWallpapersDialog dialog(this, addDialogFilter, addDialogFolder);
    if (!runAddDialog(dialog, &files)) return;
  }
  // A failure part way still selects the last row and marks the list before it is reported.
  std::exception_ptr failure;
  {
    WallpaperSession::BusyScope busyScope(session_);
    try {
      WallpaperAdder adder(engine_, newEntry(settings_));
      for (const QString& file : files) adder.addFile(file);
      listChanged();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  selectLastRow();
  if (failure) {
    markListChanged();
    std::rethrow_exception(failure);
  }
}

void MainWindow::addDroppedPaths(const QStringList& paths) {
  WaitCursorScope wait;
  WallpaperSession::BusyScope busyScope(session_);
  WallpaperAdder adder(engine_, newEntry(settings_));
  for (const QString& path : paths) {
    if (path.trimmed().isEmpty()) continue;
    if (!isRoot(path) && QFileInfo(path).isDir()) {
      adder.addFolder(path);
    } else {
      adder.addFile(path);
    }
  }
  listChanged();
  selectLastRow();
}

void MainWindow::addFolder(const QString& folder) {
  WallpaperAdder adder(engine_, newEntry(settings_));
  adder.addFolder(folder);
}

void MainWindow::selectLastRow() {
  const int last = wallpaperList->model()->rowCount() - 1;
  if (last < 0) return;
  clearSelection();
  selectRow(last);
  wallpaperList->scrollTo(wallpaperList->model()->index(last, 0));
  previewFocusedItem();
}

}  // namespace scenerist
