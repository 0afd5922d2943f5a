// The wallpaper list box and its editing: the rows, the selection and the focused row, and the
// commands that add, remove, rename, move, sort and clear items. None saves the list; what the
// window shows around the rows (the preview, the status bar, the list's changed mark) it asks
// of the window through its hooks.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace scenerist {

class MessagePresenter;
class WallpaperAdder;
class WallpaperEngine;
class WallpaperListModel;
class WallpaperListView;
class WallpaperSession;
struct Settings;

class ListEditor : public QObject {
  Q_OBJECT

 public:
  // What the window does for the editor; each runs at once, on the caller's stack.
  struct Hooks {
    // Previews the focused row.
    std::function<void()> preview;
    // Lets go of the picture shown (and of its status text once the list is empty).
    std::function<void()> clearPreview;
    // The row count changed: the status bar counts again.
    std::function<void()> countChanged;
    // The list changed: it can be saved.
    std::function<void()> edited;
    // The focused row's file got another name.
    std::function<void()> renamed;
    // The list is about to be emptied.
    std::function<void()> aboutToClear;
  };

  // The view is the window's; every argument outlives the editor.
  ListEditor(WallpaperSession& session, MessagePresenter& presenter, WallpaperListView* view,
             Hooks hooks);

  WallpaperListModel* model() const { return model_; }

  // The rows taken again from the engine, the focus on the first.
  void fillList();
  bool hasSelection() const;
  void clearSelection();
  // The focused row; -1 on an empty list.
  int focusedRow() const;
  // Selects one row and makes it the focused row, without previewing it.
  void selectRow(int row);
  // The current wallpaper's row alone selected, in view and previewed.
  void selectCurrentWallpaper();
  // Keeps the rows in step after the engine removed its item at index.
  void removeRow(int index);
  // Whether the rows show whole paths (as the settings said when they were filled).
  bool shownPaths() const { return shownPaths_; }

  // Adding: the add dialog, the folder dialog, and files and folders dropped on the list box
  // in their order.
  void addWallpapers(const QString& filter);
  void addFolder();
  void addDroppedPaths(const QStringList& paths);
  // The selected rows leave the list, their files first sent to the trash with fromDisk.
  void removeSelected(bool fromDisk);
  // The removal's question, naming the one selected file or counting several.
  QString removalQuestion(bool fromDisk) const;
  // Renames the focused row's file on disk, keeping its extension.
  void renameFocusedFile();
  // Moves the focused row one place up (-1) or down (+1).
  void moveFocused(int step);
  // Orders the list by the row texts as shown, without regard to letter case.
  void sortList(bool ascending);
  void clearList();

 signals:
  // The user moved the selection or the focus (one signal for a burst of input).
  void selectionMoved();

 private:
  // The rows refilled, counted and marked changed.
  void rowsChanged();
  // After an add: the last row alone selected and focused, and previewed.
  void selectLastRow();
  // Where the add dialogs open: the folder last added from, kept in the store, while it
  // exists; else the Pictures folder.
  QString addDialogFolder();
  void rememberAddDialogFolder(const QString& folder);
  // Runs an add through one adder, then shows the rows and the last one.
  void addWith(const std::function<void(WallpaperAdder&)>& add);
  void onSelectionChanged();

  WallpaperSession& session_;
  MessagePresenter& presenter_;
  WallpaperEngine& engine_;
  const Settings& settings_;
  WallpaperListView* view_;
  WallpaperListModel* model_ = nullptr;
  Hooks hooks_;
  // The add dialogs' folder: empty until the first add sets it.
  QString addDialogFolder_;
  bool shownPaths_ = false;
  bool selecting_ = false;
  bool selectionQueued_ = false;
};

}  // namespace scenerist
