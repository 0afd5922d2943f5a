// The main window (module MainFM): its layout, creation and closing, the list box, the preview,
// the status bar and the placement style editor.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>

#include "engine/WallpaperTypes.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace scenerist {

class TImage32;
class TListBoxPics;
class TWallpaperListModel;

// The primary screen's size in physical pixels (what the desktop's wallpaper covers).
QSize ScreenSizePixels();

// "##0.00" and "####0.0": fixed decimals, the locale's separator, no thousands separators.
QString FormatFixed(double value, int decimals);

// The add dialog's filter: "All images (...)" then one entry per format sorted by description.
QString BuildImageFilter();

// Where the help pages live: share/scenerist/help beside the program's folder.
QString HelpFolder();

// Gives the engine's apply the settings and screen of the moment and the hourglass.
void InstallApplyHooks();

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  inline static const QString kFormStorageKey = QStringLiteral("Software\\Scenerist\\FormStorage");
  static constexpr int kDesignedPanelLeftWidth = 235;

  // Builds the controls and runs FormCreate. The engine (Wallpaper) must exist.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;  // FormDestroy

  // Set while a command changes the list, the selection or the wallpaper.
  bool Busy = false;
  bool StopThumbnails = false;
  // The add dialog's file filter, built at creation from the image reader's format table.
  QString AddDialogFilter;
  // The help page opened by F1 and the "Help" button.
  QString HelpFile;

  // List box operations other commands call.
  void FillListBox();
  bool HasSelection() const;
  void ClearSelection();
  void SelectCurrentWallpaper();
  // Selects one row and makes it the focused row, without previewing it.
  void SelectRow(int row);
  int ItemIndex() const;  // the focused row; -1 on an empty list
  // Keeps the rows in step after the engine removed its item at index.
  void RemoveRow(int index);

  // Preview and status bar.
  void ListBoxPicsClick();
  void UpdateStatusBar();
  void ShowImageInfo();
  void ButtonChangeWallpaperClick();
  QString StatusText(int panel) const;

  // Adding wallpapers.
  void ButtonAddClick();
  // Files and folders dropped on the list box, full paths in the order they were dropped.
  void DropFileTargetDrop(const QStringList& paths);
  void AddFolder(const QString& folder);
  // The add dialog's first folder: empty until the first add sets it.
  QString AddDialogFolder;

  // Placement style editor.
  void ShowPlacement(const TWallpaperEntry& entry);
  void RadioButonStyleClick();
  void SpinEditXChange();
  void SpinEditYChange();
  void ApplyStyleToSelection(TWallpaperStyle code);
  void BitBtnUpdateAllClick();

  // Window commands.
  void ToolButtonHelpClick();
  void ButtonExitClick();
  // Another start of the program asked this one to come forward.
  void BringToFront();
  void EnableListButtons(bool unnamedList);

  // Hooks filled in as the tray, the lists menus and the thumbnails page land.
  void UpdateTrayCaptions() {}
  void BuildListsMenus() {}
  void ClearThumbnails() {}

  // Controls, named as their objectName.
  QWidget* PanelLeft = nullptr;
  QSplitter* Splitter = nullptr;
  TListBoxPics* ListBoxPics = nullptr;
  QToolButton* ToolButtonSave = nullptr;
  QTabWidget* PageControl = nullptr;
  TImage32* Image32 = nullptr;
  QMenu* PopupMenuListBox = nullptr;
  QMenu* PopupMenuWallpaper = nullptr;
  QRadioButton* rbTile = nullptr;
  QRadioButton* rbCenter = nullptr;
  QRadioButton* rbStretch = nullptr;
  QRadioButton* rbPosition = nullptr;
  QRadioButton* rbStretchRatio = nullptr;
  QSpinBox* SpinEditX = nullptr;
  QSpinBox* SpinEditY = nullptr;
  QCheckBox* CheckBoxTileImage = nullptr;
  QPushButton* fcShapeBtn1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void showEvent(QShowEvent* event) override;    // FormShow

 private:
  void BuildLayout();
  QWidget* BuildTopToolBar();
  QWidget* BuildListToolBar();
  QWidget* BuildStyleEditor();
  void BuildListBoxMenu();
  void FormCreate();
  void RestorePlacement();
  void SavePlacement();
  void OnListSelectionChanged();
  // After an add: the last row alone selected and focused, and previewed.
  void SelectLastRow();
  // The placement code from the ticked controls; false when no radio button is ticked.
  bool StyleFromControls(TWallpaperStyle* code) const;
  void EnableOriginControls();
  void SetOriginsQuietly(int x, int y);

  TWallpaperListModel* model_ = nullptr;
  QButtonGroup* styleGroup_ = nullptr;
  QLabel* panels_[4] = {};
  QToolButton* toolButtons_[9] = {};
  // Set while the program itself moves the selection, so the list box does not preview.
  bool selecting_ = false;
  bool previewQueued_ = false;
};

// The one main window while the program runs (nullptr otherwise).
extern TMainForm* MainForm;

}  // namespace scenerist
