// Adding wallpapers: the add dialog and files and folders dropped on the list box.
#include <QDir>
#include <QFileInfo>
#include <QToolButton>
#include <exception>

#include "engine/WallpaperObj.h"
#include "shell/ConfigRec.h"
#include "shell/ListBoxPics.h"
#include "shell/MainFM.h"
#include "shell/OpenPictureDlg.h"
#include "shell/Scopes.h"
#include "shell/WallpaperAdder.h"

namespace scenerist {

namespace {

// The placement a new entry gets from the settings; the origins whatever the code.
TWallpaperEntry NewEntry() {
  return {GetDefaultStyle(), static_cast<uint32_t>(Config.DefaultXPos),
          static_cast<uint32_t>(Config.DefaultYPos)};
}

// The file system's root stands for a drive's root, which a drop does not search.
bool IsRoot(const QString& path) { return QDir::cleanPath(path) == QLatin1String("/"); }

}  // namespace

void TMainForm::ButtonAddClick() {
  if (Busy) return;
  if (AddDialogFolder.isEmpty()) AddDialogFolder = PicturesFolder();
  QStringList files;
  {
    TOpenPictureDialog dialog(this, AddDialogFilter, AddDialogFolder);
    if (!RunOpenPictureDialog(dialog, &files)) return;
  }
  std::exception_ptr failure;
  Busy = true;
  try {
    TWallpaperAdder adder(*Wallpaper, NewEntry());
    for (const QString& file : files) adder.AddFile(file);
    FillListBox();
    UpdateStatusBar();
  } catch (...) {
    failure = std::current_exception();
  }
  Busy = false;
  SelectLastRow();
  ToolButtonSave->setEnabled(true);
  if (failure) std::rethrow_exception(failure);
}

void TMainForm::DropFileTargetDrop(const QStringList& paths) {
  TWaitCursor wait;
  TBusyScope busy(Busy);
  TWallpaperAdder adder(*Wallpaper, NewEntry());
  for (const QString& path : paths) {
    if (path.trimmed().isEmpty()) continue;
    if (!IsRoot(path) && QFileInfo(path).isDir()) {
      adder.AddFolder(path);
    } else {
      adder.AddFile(path);
    }
  }
  FillListBox();
  SelectLastRow();
  UpdateStatusBar();
  ToolButtonSave->setEnabled(true);
}

void TMainForm::AddFolder(const QString& folder) {
  TWallpaperAdder adder(*Wallpaper, NewEntry());
  adder.AddFolder(folder);
}

void TMainForm::SelectLastRow() {
  const int last = ListBoxPics->model()->rowCount() - 1;
  if (last < 0) return;
  ClearSelection();
  SelectRow(last);
  ListBoxPics->scrollTo(ListBoxPics->model()->index(last, 0));
  ListBoxPicsClick();
}

}  // namespace scenerist
