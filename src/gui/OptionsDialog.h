// The options dialog: edits the settings in place, each control taking effect at once, and
// saves them all however the dialog closes. There is no Cancel.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>

#include "session/Settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace scenerist {

namespace desktop {
class DesktopSession;
}
class ColorButton;
class FilterPreview;
class WallpaperSession;

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Runs the opening steps: the controls show a copy of the session's settings and the
  // desktop's state, and the rules that follow from unticked boxes are applied at once. Each
  // change of the copy is handed to the session as it is made, and the session saves the
  // settings as the dialog closes. helpFolder: where the help pages are. The session outlives
  // the dialog.
  OptionsDialog(QWidget* parent, WallpaperSession& session, QString helpFolder);
  ~OptionsDialog() override;

  // Where F1 and Help lead: the options page beside the window's help page.
  QString helpFile() const;
  // Says where the page is when no browser could show it; unset, nothing is said.
  std::function<void(const QString&)> reportHelpNotOpened;

  // Controls, named as their objectName.
  QTabWidget* pages = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* helpButton = nullptr;
  // Program Options
  QCheckBox* startAppBox = nullptr;
  QCheckBox* changeOnStartupBox = nullptr;
  QCheckBox* autoCloseBox = nullptr;
  QCheckBox* cycleBox = nullptr;
  QSpinBox* hoursBox = nullptr;
  QSpinBox* minutesBox = nullptr;
  QCheckBox* randomBox = nullptr;
  QCheckBox* screenSaverBox = nullptr;
  QCheckBox* playSoundBox = nullptr;
  QLineEdit* soundFileEdit = nullptr;
  QToolButton* openWaveButton = nullptr;
  QToolButton* playWaveButton = nullptr;
  // List Options
  QCheckBox* showPathsBox = nullptr;
  QCheckBox* removeInvalidBox = nullptr;
  QCheckBox* trashInvalidBox = nullptr;
  QComboBox* defaultPositionList = nullptr;
  QLabel* originXLabel = nullptr;
  QLabel* originYLabel = nullptr;
  QSpinBox* originXBox = nullptr;
  QSpinBox* originYBox = nullptr;
  QCheckBox* defaultTileBox = nullptr;
  // Misc. Options
  QCheckBox* hideIconsBox = nullptr;
  QCheckBox* keepInTrayBox = nullptr;
  ColorButton* colorButton = nullptr;
  // Advanced
  QComboBox* filterList = nullptr;
  FilterPreview* filterPreview = nullptr;
  QLineEdit* afterChangeEdit = nullptr;
  // On Wayland compositors without settings of their own: our surface or their program.
  QComboBox* wallpaperWayList = nullptr;
  QCheckBox* lockScreenBox = nullptr;

  // The rules each control follows when the user changes it.
  void startAppClicked();
  void cycleClicked();
  void cyclePeriodChanged();
  void playSoundClicked();
  void soundFileChanged();
  void chooseWaveFile();
  void playWaveFile();
  void showPathsClicked();
  void removeInvalidClicked();
  void defaultPositionChanged();
  void originXChanged();
  void originYChanged();
  void hideIconsClicked();
  void filterChanged();
  void colorPicked(const QColor& color);
  void showHelp();

 protected:
  void showEvent(QShowEvent* event) override;

 public slots:
  // Every way of closing comes here: OK, Enter, Esc and the close box. Saves the settings.
  void done(int result) override;

 private:
  QWidget* buildProgramPage();
  QWidget* buildListPage();
  QWidget* buildMiscPage();
  QWidget* buildAdvancedPage();
  void loadControls();

  // The copy goes to the session after every control's own handler has changed it.
  void handBack();

  WallpaperSession& session_;
  Settings settings_;
  RegistryStore& store_;
  desktop::DesktopSession& desktop_;
  QString helpFolder_;
  bool saved_ = false;
};

}  // namespace scenerist
