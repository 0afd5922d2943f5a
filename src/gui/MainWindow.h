// The main window: its layout, creation and closing, the list box, the preview,
// the status bar and the placement style editor.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "engine/WallpaperTypes.h"
#include "gui/MessageBoxes.h"
#include "gui/Screen.h"
#include "session/WallpaperSession.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;

namespace scenerist {

namespace desktop {
class DesktopSession;
}
namespace printing {
struct ThumbnailEntry;
}
class ImagePreview;
class MonitorStrip;
class ListEditor;
class NamedLists;
class PlacementEditor;
class RegistryStore;
class ThumbnailsPage;
class TrayIcon;
class WallpaperEngine;
struct Settings;
class WallpaperListView;
class WallpaperListModel;

// "##0.00" and "####0.0": fixed decimals, the locale's separator, no thousands separators.
QString formatFixed(double value, int decimals);

// The add dialog's filter: "All images (...)" then one entry per format sorted by description.
QString buildImageFilter();

// Where the help pages live: share/scenerist/help beside the program's folder.
QString helpFolder();

// A menu item with a caption of its own that runs a command's action and follows its enabled
// (and checked) state.
QAction* makeMenuAlias(QMenu* menu, const char* name, const QString& caption, QAction* command);

// The primary screen's size for the session's apply options.
ScreenSize primaryScreenSize();
// The hourglass while the engine applies.
void showBusyCursor(bool busy);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  inline static const QString kFormStorageKey = QStringLiteral("Software\\Scenerist\\FormStorage");
  static constexpr int kDesignedPanelLeftWidth = 235;
  // How long a word in the status bar stays.
  static constexpr int kStatusMessageMs = 10000;

  // Builds the controls and runs loadState, which has the session load its settings and arm
  // its timers. Every argument outlives the window.
  MainWindow(WallpaperSession& session, MessagePresenter& presenter, QWidget* parent = nullptr);
  ~MainWindow() override;

  WallpaperSession& session() { return session_; }
  // A command's action by its objectName ("actionNextWallpaper", ...); null when none.
  QAction* action(const char* name) const;

  // The add dialog's file filter, built at creation from the image reader's format table.
  const QString& addDialogFilter() const { return addDialogFilter_; }
  // The help page opened by F1 and the "Help" button.
  const QString& helpFile() const { return helpFile_; }
  void setHelpFile(const QString& file) { helpFile_ = file; }

  // List box operations other commands call; the list editor does them.
  void fillList();
  bool hasSelection() const;
  void clearSelection();
  void selectCurrentWallpaper();
  // Selects one row and makes it the focused row, without previewing it.
  void selectRow(int row);
  int focusedRow() const;  // the focused row; -1 on an empty list
  // Keeps the rows in step after the engine removed its item at index.
  void removeRow(int index);

  // Preview and status bar.
  void previewFocusedItem();
  void updateStatusBar();
  void showImageInfo();
  void setSelectedAsWallpaper();
  QString statusText(int panel) const;

  // Adding wallpapers.
  void addWallpapers();
  // A folder's pictures, chosen in the folder dialog.
  void addFolder();
  // Files and folders dropped on the list box, full paths in the order they were dropped.
  void addDroppedPaths(const QStringList& paths);

  // Window commands.
  void showHelp();
  void exitProgram();
  // Another start of the program asked this one to come forward.
  void bringToFront();
  // A list just opened or saved: unnamed or named, and unchanged.
  void enableListButtons(bool unnamedList);
  // The rows changed: the list box refilled, the status bar counted again, the list marked.
  void listChanged();
  // The list changed without a change of its rows (placements): it can be saved.
  void markListChanged();

  // Shows a command's result the window's way: the boxes for what the user must know, a word
  // in the status bar for an empty list, nothing for a refusal the user can see for himself
  // (a busy window).
  void present(const SessionResult& result);
  // The start's show step: where the session has a tray the window stays hidden behind the
  // icon and minimising hides it again; otherwise it shows, so the program can be reached.
  // A first start (nothing stored yet) shows the window beside the icon.
  // hidden: started only to show the wallpaper (a command found no instance running).
  void showAtStart(bool trayAvailable, bool hidden = false);
  // Whether the window lives behind the tray icon.
  bool livesInTray() const { return livesInTray_; }
  // The options dialog while it is open: the tray then does not show the window.
  QWidget* openOptionsDialog() const { return optionsDialog_; }

  // The options dialog and the about box, each run modally; the options mark the window busy.
  void showOptions();
  void showAbout();

  // Printing: the focused row's image report, and the thumbnails sheet of the thumbnails in
  // the order the page shows them.
  void printImage();
  void printThumbnails(const std::vector<printing::ThumbnailEntry>& thumbnails);

  // The focused row's folder in the desktop's file manager, the file selected there.
  void openContainingFolder();

 signals:
  // The window closes for good: the program ends next.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildLayout();
  void createActions();
  // The timers and the commands of choosing a wallpaper wired to their actions.
  void createSelectionCommands();
  // The list editing and named list commands wired to their actions, keys and menus.
  void createEditCommands();
  void createListCommands();
  void createPrintCommands();
  QWidget* buildTopToolBar();
  QWidget* buildListToolBar();
  void buildListBoxMenu();
  void buildPreviewMenu();
  // Sets every action's enabled state from the list's state.
  void updateActions();
  // Behind the tray icon, the picture let go, as minimising does where there is a tray.
  void hideInTray();
  void loadState();
  void restorePlacement();
  void savePlacement();
  // The engine holds another list: shown afresh, the current wallpaper's row selected.
  void showReplacedList();
  // The placement editor's controls given to the selected items.
  void applyPlacementToSelection();
  void showPlacement(const WallpaperPlacement& entry);
  void updateAllPlacements();
  // A double-click on the thumbnails sheet: the image's row selected in the list box and
  // previewed.
  void showThumbnailImage(const QString& path);

  // The window's own boxes and the general error box go through the presenter.
  MessageResult showMessageBox(const QString& text, MessageKind kind) {
    return presenter_.show(text, kind);
  }
  void runCommand(const std::function<void()>& command) { presenter_.run(command); }
  // The list follows a change of the current wallpaper made anywhere.
  void followCurrentWallpaper();
  // Shows the list's total size; a long list is summed on a worker thread and only the latest
  // sum is shown.
  void updateTotalSize();

  WallpaperSession& session_;
  MessagePresenter& presenter_;
  WallpaperEngine& engine_;
  const Settings& settings_;
  RegistryStore& store_;
  desktop::DesktopSession& desktop_;

  // Controls, named as their objectName.
  QWidget* leftPanel_ = nullptr;
  QSplitter* splitter_ = nullptr;
  WallpaperListView* wallpaperList_ = nullptr;
  QTabWidget* pages_ = nullptr;
  ImagePreview* preview_ = nullptr;
  MonitorStrip* monitorStrip_ = nullptr;
  QMenu* listMenu_ = nullptr;
  QMenu* previewMenu_ = nullptr;
  QLabel* panels_[4] = {};
  ListEditor* listEditor_ = nullptr;
  TrayIcon* trayIcon_ = nullptr;
  PlacementEditor* placementEditor_ = nullptr;
  ThumbnailsPage* thumbnailsPage_ = nullptr;
  NamedLists* namedLists_ = nullptr;
  QPointer<QWidget> optionsDialog_;

  // One action per command, shown by the tool bars and the menus; named as their objectName.
  QAction* actionNewList_ = nullptr;
  QAction* actionOpenList_ = nullptr;
  QAction* actionSaveList_ = nullptr;
  QAction* actionRenameList_ = nullptr;
  QAction* actionDeleteList_ = nullptr;
  QAction* actionOptions_ = nullptr;
  QAction* actionHelp_ = nullptr;
  QAction* actionAbout_ = nullptr;
  QAction* actionExit_ = nullptr;
  QAction* actionAddWallpapers_ = nullptr;
  QAction* actionAddFolder_ = nullptr;
  QAction* actionRemoveFromList_ = nullptr;
  QAction* actionDeleteFromDisk_ = nullptr;
  QAction* actionRenameFile_ = nullptr;
  QAction* actionMoveUp_ = nullptr;
  QAction* actionMoveDown_ = nullptr;
  QAction* actionSortAscending_ = nullptr;
  QAction* actionSortDescending_ = nullptr;
  QAction* actionClearList_ = nullptr;
  QAction* actionSetWallpaper_ = nullptr;
  QAction* actionClearWallpaper_ = nullptr;
  QAction* actionRandomWallpaper_ = nullptr;
  // The tray's commands that have no button: the next and the previous wallpaper, and the
  // desktop icons switch (checkable).
  QAction* actionNextWallpaper_ = nullptr;
  QAction* actionPreviousWallpaper_ = nullptr;
  QAction* actionHideIcons_ = nullptr;
  QAction* actionPrintImage_ = nullptr;
  QAction* actionOpenFolder_ = nullptr;

  QString addDialogFilter_;
  QString helpFile_;
  quint64 totalSizeRequest_ = 0;
  // The list's state the enabled actions follow.
  bool unnamedList_ = true;
  bool listModified_ = false;
  // Set while the window shows: a load error's box waits until the window is up.
  bool deferLoadErrors_ = false;
  bool livesInTray_ = false;
  // What the window started with, saved again when it closes without ever having been shown.
  bool shownOnce_ = false;
  int startPanelWidth_ = kDesignedPanelLeftWidth;
  QByteArray startPlacement_;
};

}  // namespace scenerist
