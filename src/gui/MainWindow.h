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
#include "session/WallpaperSession.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;

namespace scenerist {

namespace desktop {
class DesktopSession;
}
namespace printing {
struct ThumbnailEntry;
}
class ImagePreview;
class ThumbnailModel;
class ThumbnailsView;
class RegistryStore;
class TrayIcon;
class WallpaperEngine;
struct Settings;
class WallpaperListView;
class WallpaperListModel;

// The primary screen's size in physical pixels (what the desktop's wallpaper covers).
QSize screenSizePixels();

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

  // Builds the controls and runs loadState, which has the session load its settings and arm
  // its timers. Every argument outlives the window.
  MainWindow(WallpaperSession& session, MessagePresenter& presenter, QWidget* parent = nullptr);
  ~MainWindow() override;

  WallpaperSession& session() { return session_; }

  bool stopThumbnails = false;
  // The add dialog's file filter, built at creation from the image reader's format table.
  QString addDialogFilter;
  // The help page opened by F1 and the "Help" button.
  QString helpFile;

  // List box operations other commands call.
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
  // Files and folders dropped on the list box, full paths in the order they were dropped.
  void addDroppedPaths(const QStringList& paths);
  void addFolder(const QString& folder);
  // The add dialog's first folder: empty until the first add sets it.
  QString addDialogFolder;

  // Placement style editor.
  void showPlacement(const WallpaperPlacement& entry);
  void applyStyleFromControls();
  void originXChanged();
  void originYChanged();
  void applyStyleToSelection(WallpaperStyle code);
  void updateAllPlacements();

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

  // Shows a command's result the window's way: the boxes for what the user must know, nothing
  // for a refusal the user can see for himself (an empty list, a busy window).
  void present(const SessionResult& result);
  // The start's show step: where the session has a tray the window stays hidden behind the
  // icon and minimising hides it again; otherwise it shows, so the program can be reached.
  void showAtStart(bool trayAvailable);
  // Whether the window lives behind the tray icon.
  bool livesInTray() const { return livesInTray_; }
  // Set while the options dialog is open: the tray then does not show the window.
  QPointer<QWidget> optionsDialog;

  // The options dialog and the about box, each run modally; the options mark the window busy.
  void showOptions();
  void showAbout();

  // Printing: the focused row's image report, and the thumbnails sheet of the thumbnails in
  // the order the page shows them.
  void printImage();
  void printThumbnails(const std::vector<printing::ThumbnailEntry>& thumbnails);

  // The thumbnails page. Refresh clears the stop request and loads the sheet from the list;
  // loading runs on worker threads with busy set, stop ends it keeping what was made.
  void refreshThumbnails();
  void loadThumbnails();
  void stopLoadingThumbnails();
  // Empties the sheet and the memory its pictures held; ends any loading.
  void clearThumbnails();
  // A double-click on the sheet: the image's row selected in the list box and previewed.
  void showThumbnailImage();
  ThumbnailsView* thumbnailsView = nullptr;
  ThumbnailModel* thumbnailModel = nullptr;
  QProgressBar* thumbnailsProgress = nullptr;
  QPushButton* refreshThumbnailsButton = nullptr;
  QPushButton* stopThumbnailsButton = nullptr;
  QPushButton* clearThumbnailsButton = nullptr;
  QPushButton* printThumbnailsButton = nullptr;
  // Started when the window is minimised, stopped when it is shown again.
  QTimer* clearThumbnailsTimer = nullptr;
  QAction* actionRefreshThumbnails = nullptr;
  QAction* actionStopThumbnails = nullptr;
  QAction* actionClearThumbnails = nullptr;
  // Prints the sheet; the report reads thumbnailModel->sheet().
  QAction* actionPrintThumbnails = nullptr;

  // Editing the list: each works on the engine's list and keeps the rows in step; none saves.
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
  void clearWallpaperList();

  // Named lists: the stored lists offered by the Open button's menu and the tray's submenu.
  void buildListsMenus();
  void openList(const QString& name);
  void newList();
  void saveList();
  void renameList();
  void deleteList();
  // Records the engine's current list name in the store.
  void saveCurrentListName();
  // "Scenerist", or "Scenerist - " and the name of a named list.
  void updateCaption();
  // The Open button's drop-down.
  QMenu* openListMenu = nullptr;

  // Controls, named as their objectName.
  QWidget* leftPanel = nullptr;
  QSplitter* splitter = nullptr;
  WallpaperListView* wallpaperList = nullptr;
  QTabWidget* pages = nullptr;
  ImagePreview* preview = nullptr;
  QMenu* listMenu = nullptr;
  QMenu* previewMenu = nullptr;
  TrayIcon* trayIcon = nullptr;
  QRadioButton* tileButton = nullptr;
  QRadioButton* centerButton = nullptr;
  QRadioButton* fitButton = nullptr;
  QRadioButton* positionButton = nullptr;
  QRadioButton* autoFitButton = nullptr;
  QSpinBox* originXBox = nullptr;
  QSpinBox* originYBox = nullptr;
  QCheckBox* tileAroundImageBox = nullptr;
  QPushButton* updateAllButton = nullptr;

  // One action per command, shown by the tool bars and the menus; named as their objectName.
  QAction* actionNewList = nullptr;
  QAction* actionOpenList = nullptr;
  QAction* actionSaveList = nullptr;
  QAction* actionRenameList = nullptr;
  QAction* actionDeleteList = nullptr;
  QAction* actionOptions = nullptr;
  QAction* actionHelp = nullptr;
  QAction* actionAbout = nullptr;
  QAction* actionExit = nullptr;
  QAction* actionAddWallpapers = nullptr;
  QAction* actionRemoveFromList = nullptr;
  QAction* actionDeleteFromDisk = nullptr;
  QAction* actionRenameFile = nullptr;
  QAction* actionMoveUp = nullptr;
  QAction* actionMoveDown = nullptr;
  QAction* actionSortAscending = nullptr;
  QAction* actionSortDescending = nullptr;
  QAction* actionClearList = nullptr;
  QAction* actionSetWallpaper = nullptr;
  QAction* actionClearWallpaper = nullptr;
  QAction* actionRandomWallpaper = nullptr;
  // The tray's commands that have no button: the next and the previous wallpaper, and the
  // desktop icons switch (checkable).
  QAction* actionNextWallpaper = nullptr;
  QAction* actionPreviousWallpaper = nullptr;
  QAction* actionHideIcons = nullptr;
  QAction* actionPrintImage = nullptr;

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
  QWidget* buildStyleEditor();
  void buildListBoxMenu();
  void buildPreviewMenu();
  // Sets every action's enabled state from the list's state.
  void updateActions();
  void loadState();
  void restorePlacement();
  void savePlacement();
  void onSelectionChanged();
  // After an add: the last row alone selected and focused, and previewed.
  void selectLastRow();
  // The placement code from the ticked controls; false when no radio button is ticked.
  bool styleFromControls(WallpaperStyle* code) const;
  void enableOriginControls();
  void setOriginsQuietly(int x, int y);
  // The thumbnails page's controls and commands.
  QWidget* buildThumbnailsPage();
  void thumbnailsLoaded();
  bool loadingThumbnails_ = false;

  // The window's own boxes and the general error box go through the presenter.
  MessageResult showMessageBox(const QString& text, MessageKind kind) {
    return presenter_.show(text, kind);
  }
  void runCommand(const std::function<void()>& command) { presenter_.run(command); }
  // The list follows a change of the current wallpaper made anywhere.
  void followCurrentWallpaper();

  WallpaperSession& session_;
  MessagePresenter& presenter_;
  WallpaperEngine& engine_;
  const Settings& settings_;
  RegistryStore& store_;
  desktop::DesktopSession& desktop_;
  bool shownPaths_ = false;
  WallpaperListModel* model_ = nullptr;
  QButtonGroup* styleGroup_ = nullptr;
  QLabel* panels_[4] = {};
  // Shows the list's total size; a long list is summed on a worker thread and only the latest
  // sum is shown.
  void updateTotalSize();
  quint64 totalSizeRequest_ = 0;
  // The list's state the enabled actions follow.
  bool unnamedList_ = true;
  bool listModified_ = false;
  // Set while the program itself moves the selection, so the list box does not preview.
  bool selecting_ = false;
  bool previewQueued_ = false;
  // Set while the window shows: a load error's box waits until the window is up.
  bool deferLoadErrors_ = false;
  bool livesInTray_ = false;
  // What the window started with, saved again when it closes without ever having been shown.
  bool shownOnce_ = false;
  int startPanelWidth_ = kDesignedPanelLeftWidth;
  QByteArray startPlacement_;
};

}  // namespace scenerist
