// The options dialog: four pages of controls over the settings, the session's start-up entry,
// the desktop icons and the desktop background colour.
#include "gui/OptionsDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "desktop/DesktopSession.h"
#include "gui/ColorButton.h"
#include "gui/FilterPreview.h"
#include "gui/HelpPage.h"
#include "gui/Icons.h"
#include "gui/MainWindow.h"
#include "gui/TrayIcon.h"
#include "imaging/Resample.h"
#include "session/Settings.h"
#include "session/WallpaperSession.h"
#include "system/DesktopColor.h"

namespace scenerist {

namespace {

// The default placement list's item for Fill Screen (the items before it are their codes).
constexpr int kFillScreenItem = 5;

// The designed client area; a desktop font that needs more widens it.
constexpr int kDesignedWidth = 352;
constexpr int kDesignedHeight = 306;
// How far the boxes that depend on the one above them are indented.
constexpr int kIndent = 20;

// The name goes in as the object name and has to be plain Latin-1. The box starts unticked and
// unconnected: the page builders attach its own handler, and the constructor later finds it by
// type to attach handBack.
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// The range is 0 to maximum, both ends included, and the box starts at 0. QSpinBox pulls a later
// setValue into the range without complaint, so the range must be right before a stored value is
// loaded.
QSpinBox* makeSpinBox(QWidget* parent, const char* name, int maximum) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(0, maximum);
  return box;
}

// A row indented under the control above it.
QHBoxLayout* indented(QWidget* widget) {
  // The row has no parent yet; the addLayout call of the page builder takes ownership of it.
  auto* row = new QHBoxLayout;
  row->addSpacing(kIndent);
  row->addWidget(widget, 1);
  return row;
}

// 0x00BBGGRR, as the desktop seam takes colours.
uint32_t toDesktopColor(const QColor& color) {
  // Red sits in the lowest byte, the reverse of the usual RRGGBB order: red 0x12, green 0x34, blue
  // 0x56 gives 0x00563412. Alpha is dropped.
  return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

// The inverse of toDesktopColor: 0x00563412 gives red 0x12, green 0x34, blue 0x56. The top byte is
// masked away and the result is opaque.
QColor fromDesktopColor(uint32_t color) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

}  // namespace

// The order of the steps matters: the pages create the controls, the size is fixed, loadControls
// fills the controls and applies their rules to settings_, and then the handBack connections are
// made. settings_ is a copy, while store_ and desktop_ refer to the session's own objects.
OptionsDialog::OptionsDialog(QWidget* parent, WallpaperSession& session, QString helpFolder)
    : QDialog(parent),
      session_(session),
      settings_(session.settings()),
      store_(session.store()),
      desktop_(session.desktop()),
      helpFolder_(std::move(helpFolder)) {
  setObjectName(QStringLiteral("optionsDialog"));
  setWindowTitle(QStringLiteral("Scenerist Options"));
  setWindowIcon(programIcon());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("pages"));
  // Each builder returns a page without a parent, and addTab hands it to the tab widget. All four
  // must exist before loadControls runs, since it touches controls on every page.
  pages->addTab(buildProgramPage(), QStringLiteral("Program Options"));
  pages->addTab(buildListPage(), QStringLiteral("List Options"));
  pages->addTab(buildMiscPage(), QStringLiteral("Misc. Options"));
  pages->addTab(buildAdvancedPage(), QStringLiteral("Advanced"));
  layout->addWidget(pages, 1);

  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("buttonStrip"));
  strip->setFixedHeight(40);
  auto* buttons = new QHBoxLayout(strip);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  okButton = new QPushButton(QStringLiteral("&OK"), strip);
  okButton->setObjectName(QStringLiteral("okButton"));
  helpButton = new QPushButton(QStringLiteral("&Help"), strip);
  helpButton->setObjectName(QStringLiteral("helpButton"));
  for (QPushButton* b : {okButton, helpButton}) {
    b->setMinimumSize(75, 25);
    buttons->addWidget(b);
  }
  layout->addWidget(strip);
  // Sized while every control is shown: the origin boxes come and go with the position.
  const QSize hint = sizeHint();
  // The larger of the design and the need wins in each direction on its own: a hint of 400 by 290
  // gives 400 by 306.
  setFixedSize(std::max(kDesignedWidth, hint.width()), std::max(kDesignedHeight, hint.height()));
  // OK is the default button and Esc closes the dialog as OK does: there is nothing to cancel.
  okButton->setDefault(true);
  // Push buttons in a QDialog are auto-default unless told otherwise, so with the focus on Help
  // the Enter key would press Help. With this off, Enter goes to OK from there too.
  helpButton->setAutoDefault(false);
  // accept() ends in the virtual done(), which is where the settings are saved, so no saving is
  // needed here.
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(helpButton, &QPushButton::clicked, this, &OptionsDialog::showHelp);
  // The dialog sees F1 before its controls.
  auto* help = new QAction(this);
  help->setObjectName(QStringLiteral("optionsHelpAction"));
  help->setShortcut(QKeySequence(Qt::Key_F1));
  // Window scope lets F1 work whichever control or page has the focus, as long as the dialog is
  // the active window.
  help->setShortcutContext(Qt::WindowShortcut);
  connect(help, &QAction::triggered, this, &OptionsDialog::showHelp);
  addAction(help);

  // Setting a box from code does not emit clicked, so loadControls calls the handlers it needs
  // itself. What they change in settings_ reaches the session with the handBack call below.
  loadControls();
  // Connected last, so each control's own handler has changed the copy first.
  for (QCheckBox* box : findChildren<QCheckBox*>())
    connect(box, &QCheckBox::clicked, this, &OptionsDialog::handBack);
  // Qt runs slots in the order they were connected, and loadControls has already attached the
  // boxes' own handlers. Connected before that call, handBack would pass on the value from before
  // the change. findChildren searches all levels, so it reaches the controls inside the tab pages.
  for (QSpinBox* box : findChildren<QSpinBox*>())
    connect(box, &QSpinBox::valueChanged, this, &OptionsDialog::handBack);
  for (QComboBox* list : findChildren<QComboBox*>())
    connect(list, &QComboBox::activated, this, &OptionsDialog::handBack);
  // Line edits are connected one by one, not through findChildren, because a spin box holds a
  // QLineEdit of its own that would be found too.
  connect(soundFileEdit, &QLineEdit::textEdited, this, &OptionsDialog::handBack);
  connect(afterChangeEdit, &QLineEdit::textEdited, this, &OptionsDialog::handBack);
  // Hands over what loadControls changed, such as the boxes cleared because the one above them is
  // off. Without it the session would learn of that only at the next change or on closing.
  handBack();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  okButton->setFocus();
}

OptionsDialog::~OptionsDialog() {
  // A dialog ended without being closed (the program quit under it) still saves.
  if (!saved_) {
    // saveSettings takes no argument, so the copy has to be in the session before it is called.
    // done() keeps the same order.
    session_.setSettings(settings_);
    session_.saveSettings();
  }
}

// Hands over the whole copy, not just the field that changed, so settings_ must be up to date
// before this runs.
void OptionsDialog::handBack() { session_.setSettings(settings_); }

// Creates the controls, lays them out and connects what the user can click or type. The hours and
// minutes boxes are left unconnected here: loadControls attaches them once their values are in, so
// that loading does not count as a change.
QWidget* OptionsDialog::buildProgramPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("programPage"));
  auto* layout = new QVBoxLayout(page);
  startAppBox = makeCheckBox(page, "startAppBox", QStringLiteral("Start Scenerist when I log in"));
  changeOnStartupBox =
      makeCheckBox(page, "changeOnStartupBox", QStringLiteral("Change wallpaper on startup"));
  autoCloseBox =
      makeCheckBox(page, "autoCloseBox",
                   QStringLiteral("Auto-close program after changing wallpaper on startup"));
  cycleBox = makeCheckBox(page, "cycleBox", QStringLiteral("Cycle wallpapers"));
  // Both upper ends can be chosen, so the longest period is 24 hours and 60 minutes, that is 1500
  // minutes.
  hoursBox = makeSpinBox(page, "hoursBox", 24);
  minutesBox = makeSpinBox(page, "minutesBox", 60);
  randomBox = makeCheckBox(page, "randomBox",
                           QStringLiteral("Select random wallpaper (on startup or cycle)"));
  screenSaverBox = makeCheckBox(page, "screenSaverBox",
                                QStringLiteral("Suppress wallpaper cycle during screen saver"));
  playSoundBox =
      makeCheckBox(page, "playSoundBox", QStringLiteral("Play sound when changing wallpaper:"));
  soundFileEdit = new QLineEdit(page);
  soundFileEdit->setObjectName(QStringLiteral("soundFileEdit"));
  openWaveButton = new QToolButton(page);
  openWaveButton->setObjectName(QStringLiteral("openWaveButton"));
  openWaveButton->setToolTip(QStringLiteral("Select wave file..."));
  openWaveButton->setIcon(themeIcon(QStringLiteral("document-open")));
  playWaveButton = new QToolButton(page);
  playWaveButton->setObjectName(QStringLiteral("playWaveButton"));
  playWaveButton->setToolTip(QStringLiteral("Play wave file"));
  playWaveButton->setIcon(themeIcon(QStringLiteral("media-playback-start")));

  layout->addWidget(startAppBox);
  layout->addLayout(indented(changeOnStartupBox));
  layout->addLayout(indented(autoCloseBox));
  layout->addWidget(cycleBox);
  auto* period = new QHBoxLayout;
  period->addSpacing(kIndent);
  period->addWidget(new QLabel(QStringLiteral("Change wallpaper every "), page));
  period->addWidget(hoursBox);
  period->addWidget(new QLabel(QStringLiteral("hours"), page));
  period->addWidget(new QLabel(QStringLiteral("and"), page));
  period->addWidget(minutesBox);
  period->addWidget(new QLabel(QStringLiteral("minutes"), page));
  period->addStretch(1);
  layout->addLayout(period);
  layout->addWidget(randomBox);
  layout->addWidget(screenSaverBox);
  layout->addWidget(playSoundBox);
  auto* sound = new QHBoxLayout;
  sound->setSpacing(2);
  sound->addSpacing(kIndent);
  sound->addWidget(soundFileEdit, 1);
  sound->addWidget(openWaveButton);
  sound->addWidget(playWaveButton);
  layout->addLayout(sound);
  layout->addStretch(1);

  // clicked comes from the user (or click()), not from setChecked, so the handlers can set
  // dependent boxes without setting off each other's slots.
  connect(startAppBox, &QCheckBox::clicked, this, &OptionsDialog::startAppClicked);
  connect(changeOnStartupBox, &QCheckBox::clicked, this,
          [this](bool on) { settings_.changeOnStartup = on; });
  connect(autoCloseBox, &QCheckBox::clicked, this, [this](bool on) { settings_.autoClose = on; });
  connect(cycleBox, &QCheckBox::clicked, this, &OptionsDialog::cycleClicked);
  connect(randomBox, &QCheckBox::clicked, this, [this](bool on) { settings_.selectRandom = on; });
  connect(screenSaverBox, &QCheckBox::clicked, this,
          [this](bool on) { settings_.suppressDuringScreenSaver = on; });
  connect(playSoundBox, &QCheckBox::clicked, this, &OptionsDialog::playSoundClicked);
  connect(soundFileEdit, &QLineEdit::textEdited, this, &OptionsDialog::soundFileChanged);
  connect(openWaveButton, &QToolButton::clicked, this, &OptionsDialog::chooseWaveFile);
  connect(playWaveButton, &QToolButton::clicked, this, &OptionsDialog::playWaveFile);
  return page;
}

// The origin boxes get no connection here; like the number boxes of the first page they are
// attached at the end of loadControls.
QWidget* OptionsDialog::buildListPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("listPage"));
  auto* layout = new QVBoxLayout(page);
  showPathsBox = makeCheckBox(page, "showPathsBox", QStringLiteral("Show paths in wallpaper list"));
  removeInvalidBox = makeCheckBox(page, "removeInvalidBox",
                                  QStringLiteral("Automatically remove invalid images from list"));
  trashInvalidBox =
      makeCheckBox(page, "trashInvalidBox", QStringLiteral("Send invalid images to Trash"));
  defaultPositionList = new QComboBox(page);
  defaultPositionList->setObjectName(QStringLiteral("defaultPositionList"));
  // The order is part of the stored format: for the first five items the index is the
  // WallpaperStyle code itself, so Center at index 1 is stored as code 1. Only Fill Screen is
  // translated, through kFillScreenItem. A new item in between would shift the meaning of stored
  // settings.
  defaultPositionList->addItems({QStringLiteral("Tile"), QStringLiteral("Center"),
                                 QStringLiteral("Fit to Screen"), QStringLiteral("Custom Position"),
                                 QStringLiteral("Auto Fit"), QStringLiteral("Fill Screen")});
  auto* positionLabel =
      new QLabel(QStringLiteral("Default wallpaper position when adding to list:"), page);
  positionLabel->setBuddy(defaultPositionList);
  // The range of 0 to 0 is a placeholder until loadControls sets it from the screen size.
  originXBox = makeSpinBox(page, "originXBox", 0);
  originYBox = makeSpinBox(page, "originYBox", 0);
  // Wide enough for five digits: the range comes from the screen only when the values are set.
  for (QSpinBox* box : {originXBox, originYBox}) box->setMinimumWidth(72);
  originXLabel = new QLabel(QStringLiteral("Origin X"), page);
  originXLabel->setObjectName(QStringLiteral("originXLabel"));
  originXLabel->setBuddy(originXBox);
  originYLabel = new QLabel(QStringLiteral("Origin Y"), page);
  originYLabel->setObjectName(QStringLiteral("originYLabel"));
  originYLabel->setBuddy(originYBox);
  defaultTileBox = makeCheckBox(page, "defaultTileBox", QStringLiteral("Tile Around Image"));

  layout->addWidget(showPathsBox);
  layout->addWidget(removeInvalidBox);
  layout->addLayout(indented(trashInvalidBox));
  layout->addSpacing(8);
  layout->addWidget(positionLabel);
  auto* position = new QHBoxLayout;
  position->addWidget(defaultPositionList);
  position->addStretch(1);
  layout->addLayout(position);
  auto* origins = new QGridLayout;
  origins->addWidget(originXLabel, 0, 0);
  origins->addWidget(originYLabel, 0, 1);
  origins->addWidget(originXBox, 1, 0);
  origins->addWidget(originYBox, 1, 1);
  // The empty third column takes the spare width, which keeps the two origin boxes together on the
  // left.
  origins->setColumnStretch(2, 1);
  layout->addLayout(origins);
  layout->addWidget(defaultTileBox);
  layout->addStretch(1);

  connect(showPathsBox, &QCheckBox::clicked, this, &OptionsDialog::showPathsClicked);
  connect(removeInvalidBox, &QCheckBox::clicked, this, &OptionsDialog::removeInvalidClicked);
  connect(trashInvalidBox, &QCheckBox::clicked, this,
          [this](bool on) { settings_.trashInvalidImages = on; });
  // activated fires when the user picks an item, not on setCurrentIndex, which is why loadControls
  // calls defaultPositionChanged itself.
  connect(defaultPositionList, &QComboBox::activated, this, &OptionsDialog::defaultPositionChanged);
  connect(defaultTileBox, &QCheckBox::clicked, this,
          [this](bool on) { settings_.defaultTile = on; });
  return page;
}

// The colour button is left unconnected here: its handler writes to the desktop, so loadControls
// attaches it after showing the current colour.
QWidget* OptionsDialog::buildMiscPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("miscPage"));
  auto* layout = new QVBoxLayout(page);
  hideIconsBox = makeCheckBox(page, "hideIconsBox", QStringLiteral("Hide desktop icons"));
  keepInTrayBox = makeCheckBox(page, "keepInTrayBox",
                               QStringLiteral("Keep running in the tray when the window is closed"));
  colorButton = new ColorButton(page);
  auto* colorLabel = new QLabel(QStringLiteral("Background color:"), page);
  colorLabel->setBuddy(colorButton);
  layout->addWidget(hideIconsBox);
  layout->addWidget(keepInTrayBox);
  auto* color = new QHBoxLayout;
  color->addWidget(colorLabel);
  color->addWidget(colorButton);
  color->addStretch(1);
  layout->addLayout(color);
  layout->addStretch(1);
  connect(hideIconsBox, &QCheckBox::clicked, this, &OptionsDialog::hideIconsClicked);
  connect(keepInTrayBox, &QCheckBox::clicked, this, [this](bool on) { settings_.keepInTray = on; });
  return page;
}

QWidget* OptionsDialog::buildAdvancedPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("advancedPage"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(
      new QLabel(QStringLiteral("Select filtering method when stretching images on the desktop\n"
                                "(recommended setting = Lanczos):"),
                 page));
  filterList = new QComboBox(page);
  filterList->setObjectName(QStringLiteral("filterList"));
  // The items must stay in the order of the filter numbers: filterChanged stores the index as the
  // setting, and loadControls turns the filter back into an index.
  filterList->addItems({QStringLiteral("Lanczos"), QStringLiteral("Mitchell"),
                        QStringLiteral("Nearest"), QStringLiteral("Spline")});
  auto* row = new QHBoxLayout;
  row->addWidget(filterList);
  row->addStretch(1);
  layout->addLayout(row);
  filterPreview = new FilterPreview(page);
  layout->addWidget(filterPreview, 0, Qt::AlignHCenter);
  auto* afterChangeLabel = new QLabel(QStringLiteral("&Command to run after each change:"), page);
  afterChangeEdit = new QLineEdit(page);
  afterChangeEdit->setObjectName(QStringLiteral("afterChangeEdit"));
  afterChangeEdit->setToolTip(
      QStringLiteral("Run without a shell (write sh -c '...' for one), with SCENERIST_WALLPAPER, "
                     "SCENERIST_RENDERED and SCENERIST_LIST set; stopped after 60 seconds."));
  afterChangeLabel->setBuddy(afterChangeEdit);
  layout->addWidget(afterChangeLabel);
  layout->addWidget(afterChangeEdit);
  auto* wayLabel = new QLabel(QStringLiteral("Show the &wallpaper:"), page);
  wallpaperWayList = new QComboBox(page);
  wallpaperWayList->setObjectName(QStringLiteral("wallpaperWayList"));
  wallpaperWayList->addItems(
      {QStringLiteral("myself"), QStringLiteral("through the desktop's wallpaper program")});
  wallpaperWayList->setToolTip(
      QStringLiteral("On Wayland compositors that have no wallpaper settings of their own "
                     "(sway, Hyprland, wayfire and others)."));
  wayLabel->setBuddy(wallpaperWayList);
  auto* wayRow = new QHBoxLayout;
  wayRow->addWidget(wayLabel);
  wayRow->addWidget(wallpaperWayList);
  wayRow->addStretch(1);
  layout->addLayout(wayRow);
  // Item 1, the desktop's program, is true and item 0 is false; loadControls makes the same choice
  // in reverse.
  connect(wallpaperWayList, &QComboBox::activated, this,
          [this](int index) { settings_.wallpaperByDesktopProgram = index == 1; });
  lockScreenBox = new QCheckBox(QStringLiteral("Show the wallpaper on the &lock screen too"), page);
  lockScreenBox->setObjectName(QStringLiteral("lockScreenBox"));
  // Asked once: finding the lock screen may look up the desktop's settings.
  const QString noLockScreen = desktop_.lockScreenUnavailable();
  // An empty answer means the lock screen can be set. Otherwise the text is the reason it cannot,
  // and it becomes the tool tip of the disabled box. The stored choice is not cleared:
  // loadControls still shows it as ticked or not.
  lockScreenBox->setEnabled(noLockScreen.isEmpty());
  lockScreenBox->setToolTip(noLockScreen.isEmpty()
                                ? QStringLiteral("Each change of the desktop's picture also "
                                                 "reaches the lock screen.")
                                : noLockScreen);
  layout->addWidget(lockScreenBox);
  layout->addStretch(1);
  connect(lockScreenBox, &QCheckBox::clicked, this,
          [this](bool on) { settings_.lockScreenPicture = on; });
  connect(filterList, &QComboBox::activated, this, &OptionsDialog::filterChanged);
  // Only the stored command is trimmed. The field keeps the text as typed, since rewriting it at
  // each key would swallow a space the user is about to type past.
  connect(afterChangeEdit, &QLineEdit::textEdited, this,
          [this](const QString& text) { settings_.afterChangeCommand = text.trimmed(); });
  return page;
}

void OptionsDialog::loadControls() {
  // 1. The start-up entry; a failure to tell shows it off.
  startAppBox->setChecked(false);
  // Asking the desktop may throw; the exception ends here so that the dialog still opens.
  try {
    startAppBox->setChecked(desktop_.startsWithSession());
  } catch (const std::exception&) {
    startAppBox->setChecked(false);
  }

  // 2. The settings into the controls. A stored index outside a list shows the item the
  // program acts on: Fit to Screen for a placement, Lanczos for a filter.
  changeOnStartupBox->setChecked(settings_.changeOnStartup);
  autoCloseBox->setChecked(settings_.autoClose);
  randomBox->setChecked(settings_.selectRandom);
  hideIconsBox->setChecked(settings_.hideDesktopIcons);
  keepInTrayBox->setChecked(settings_.keepInTray);
  showPathsBox->setChecked(settings_.showPaths);
  // A value out of range is shown at the nearest end: a stored 30 hours appears as 24. The copy
  // keeps 30 until cycleClicked or cyclePeriodChanged writes the boxes back, and with cycling off
  // cycleClicked does so in step 4.
  hoursBox->setValue(settings_.cycleHours);
  minutesBox->setValue(settings_.cycleMins);
  cycleBox->setChecked(settings_.cycle);
  screenSaverBox->setChecked(settings_.suppressDuringScreenSaver);
  // A code below 5 is its own index. Above that only Fill has an item, and any other code falls
  // back to Fit. defaultPositionChanged in step 4 then stores the item shown, so an unknown code
  // does not survive the opening of the dialog.
  const int style = static_cast<int>(settings_.defaultStyle);
  defaultPositionList->setCurrentIndex(style < kFillScreenItem ? style
                                       : settings_.defaultStyle == WallpaperStyle::Fill
                                           ? kFillScreenItem
                                           : static_cast<int>(WallpaperStyle::Fit));
  const QSize screen = screenSizePixels();
  // The range has to come before the values: with the 0 to 0 the boxes were built with, setValue
  // would turn any origin into 0. The lower bound of 0 covers a screen size that comes back
  // negative.
  originXBox->setRange(0, std::max(0, screen.width()));
  originYBox->setRange(0, std::max(0, screen.height()));
  originXBox->setValue(settings_.defaultXPos);
  originYBox->setValue(settings_.defaultYPos);
  defaultTileBox->setChecked(settings_.defaultTile);
  playSoundBox->setChecked(settings_.playWave);
  soundFileEdit->setText(settings_.waveFile);
  removeInvalidBox->setChecked(settings_.removeInvalidImages);
  trashInvalidBox->setChecked(settings_.trashInvalidImages);
  // filterFromSetting turns the stored number into a filter first, so the index is always that of
  // a real item. filterChanged then writes this index back into the copy and sets the preview.
  filterList->setCurrentIndex(
      static_cast<int>(imaging::filterFromSetting(settings_.stretchFilter)));
  afterChangeEdit->setText(settings_.afterChangeCommand);
  wallpaperWayList->setCurrentIndex(settings_.wallpaperByDesktopProgram ? 1 : 0);
  lockScreenBox->setChecked(settings_.lockScreenPicture);

  // 3.
  filterChanged();

  // 4. What follows from the boxes that are off: these changes of the settings stay.
  if (!startAppBox->isChecked()) startAppClicked();
  // These handlers run only for boxes that are off, because the dependent controls start out
  // enabled and need no work when the box is on.
  if (!cycleBox->isChecked()) cycleClicked();
  if (!playSoundBox->isChecked()) playSoundClicked();
  // Runs whatever the item is, as the origin controls must be either shown or hidden.
  defaultPositionChanged();
  if (!removeInvalidBox->isChecked()) removeInvalidClicked();

  // 5. The colour the desktop has now, shown before the pick handler is attached so that
  // showing it writes nothing: the program's stored colour, else the desktop's own.
  std::optional<uint32_t> color;
  try {
    color = storedDesktopBackgroundColor(store_);
  } catch (const std::exception&) {
    color.reset();
  }
  // Reached when no colour is stored and also when reading it failed. If the desktop cannot tell
  // either, value_or(0) below shows black.
  if (!color) {
    try {
      color = desktop_.backgroundColor();
    } catch (const std::exception&) {
      color.reset();
    }
  }
  colorButton->setColor(fromDesktopColor(color.value_or(0)));
  connect(colorButton, &ColorButton::colorChanged, this, &OptionsDialog::colorPicked);

  // 6. The number boxes report changes only from here on.
  connect(hoursBox, &QSpinBox::valueChanged, this, &OptionsDialog::cyclePeriodChanged);
  connect(minutesBox, &QSpinBox::valueChanged, this, &OptionsDialog::cyclePeriodChanged);
  // Attached after the values are loaded and before the constructor attaches handBack; both halves
  // of that order are needed.
  connect(originXBox, &QSpinBox::valueChanged, this, &OptionsDialog::originXChanged);
  connect(originYBox, &QSpinBox::valueChanged, this, &OptionsDialog::originYChanged);

  // 7.
  pages->setCurrentIndex(0);
}

// Joins the folder and the page name without checking that the file exists.
QString OptionsDialog::helpFile() const {
  return helpFolder_ + QStringLiteral("/SceneristOptions.htm");
}

void OptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // An automatic close after the start-up change must not end the program under the dialog.
  session_.stopAutoClose();
}

// The result makes no difference to saving: accepted and rejected dialogs store the same settings.
void OptionsDialog::done(int result) {
  session_.setSettings(settings_);
  session_.saveSettings();
  // Set before QDialog::done, which hides the dialog and emits its signals: if the dialog is
  // destroyed as a consequence, the destructor must not save a second time.
  saved_ = true;
  QDialog::done(result);
}

// Reads the box instead of taking an argument, so that loadControls can call it as well. Switching
// off clears both dependent boxes, and switching on again enables them but does not bring their
// ticks back.
void OptionsDialog::startAppClicked() {
  const bool on = startAppBox->isChecked();
  changeOnStartupBox->setEnabled(on);
  autoCloseBox->setEnabled(on);
  if (!on) {
    changeOnStartupBox->setChecked(false);
    autoCloseBox->setChecked(false);
    // setChecked emits no clicked, so the slots of these two boxes do not run and the copy has to
    // be changed here.
    settings_.changeOnStartup = false;
    settings_.autoClose = false;
  }
  // A folder that cannot be written changes the box, not the entry; nothing is said.
  try {
    desktop_.setStartsWithSession(on);
  } catch (const std::exception&) {
  }
}

// The period is written together with the switch, so the copy matches the boxes even where the
// stored values were out of range.
void OptionsDialog::cycleClicked() {
  const bool on = cycleBox->isChecked();
  hoursBox->setEnabled(on);
  minutesBox->setEnabled(on);
  // A cycle of 0 h 0 min would never change anything: switched on, it starts at an hour.
  // Switched off, the period stays for the next time.
  if (on && hoursBox->value() == 0 && minutesBox->value() == 0) {
    // Without the blocker, setValue would run cyclePeriodChanged and handBack at once, and the
    // session would get the new hour while settings_.cycle still held the old state. With it, the
    // session hears once, after this handler ends. The minutes stay at 0, so the period becomes 1
    // h 0 min.
    const QSignalBlocker hours(hoursBox);
    hoursBox->setValue(1);
  }
  settings_.cycle = on;
  settings_.cycleHours = static_cast<uint16_t>(hoursBox->value());
  settings_.cycleMins = static_cast<uint16_t>(minutesBox->value());
}

// Serves both boxes and reads both, whichever one changed. Their ranges end at 24 and 60, so the
// casts to 16 bits lose nothing.
void OptionsDialog::cyclePeriodChanged() {
  settings_.cycleHours = static_cast<uint16_t>(hoursBox->value());
  settings_.cycleMins = static_cast<uint16_t>(minutesBox->value());
}

// Switching off greys the field but keeps its text and settings_.waveFile for the next time. The
// two buttons beside it stay enabled.
void OptionsDialog::playSoundClicked() {
  const bool on = playSoundBox->isChecked();
  soundFileEdit->setEnabled(on);
  QPalette colors = soundFileEdit->palette();
  const QPalette app = QApplication::palette();
  // Both colours come from the application's palette, not the field's own, which may still hold
  // the grey from an earlier call. setColor without a group sets the colour for the disabled state
  // too.
  colors.setColor(QPalette::Base, on ? app.color(QPalette::Base) : app.color(QPalette::Button));
  soundFileEdit->setPalette(colors);
  settings_.playWave = on;
}

void OptionsDialog::soundFileChanged() { settings_.waveFile = soundFileEdit->text().trimmed(); }

void OptionsDialog::chooseWaveFile() {
  QFileDialog dialog(this, QStringLiteral("Select Wave File"));
  dialog.setObjectName(QStringLiteral("waveFileDialog"));
  dialog.setNameFilter(QStringLiteral("Wave Files (*.wav)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QFileInfo current(soundFileEdit->text().trimmed());
  // Starts in the folder of the present file if that folder exists; the file itself need not. With
  // an empty field or a folder that is gone, the file dialog picks its own starting place.
  if (!current.filePath().isEmpty() && current.absoluteDir().exists())
    dialog.setDirectory(current.absoluteDir());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // setText does not emit textEdited, so neither slot of the field runs by itself. Both are called
  // here in the usual order: first the copy, then the session.
  soundFileEdit->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
  soundFileChanged();
  handBack();
}

// Plays what the field says now, whether or not the sound option is ticked, so a file can be tried
// before it is switched on.
void OptionsDialog::playWaveFile() {
  const QString file = soundFileEdit->text().trimmed();
  if (file.isEmpty()) return;
  desktop_.playChangeSound(file);
}

void OptionsDialog::showPathsClicked() { settings_.showPaths = showPathsBox->isChecked(); }

// Follows the pattern of startAppClicked: the dependent box is cleared and disabled, its setting
// is cleared by hand, and ticking this box again does not restore it.
void OptionsDialog::removeInvalidClicked() {
  const bool on = removeInvalidBox->isChecked();
  settings_.removeInvalidImages = on;
  trashInvalidBox->setEnabled(on);
  if (!on) {
    trashInvalidBox->setChecked(false);
    settings_.trashInvalidImages = false;
  }
}

void OptionsDialog::defaultPositionChanged() {
  const int index = defaultPositionList->currentIndex();
  const bool custom = index == static_cast<int>(WallpaperStyle::Position);
  // Origin and tiling matter only for a custom position. Hiding the controls leaves their settings
  // as they are, so they are back when Custom Position is chosen again.
  for (QWidget* w : std::initializer_list<QWidget*>{originXLabel, originYLabel, originXBox,
                                                    originYBox, defaultTileBox})
    w->setVisible(custom);
  // Fill Screen has to be tested first, because its index is not taken as a style code. An index
  // of -1, no item selected, leaves the style alone.
  if (index == kFillScreenItem) {
    settings_.defaultStyle = WallpaperStyle::Fill;
  } else if (index >= 0) {
    settings_.defaultStyle = static_cast<WallpaperStyle>(index);
  }
}

void OptionsDialog::originXChanged() {
  // The screen size is read afresh, as it may have changed while the dialog is open. If the new
  // maximum is below the value, the box lowers it and calls this handler again: with 1500 set and
  // a width now of 1280, the value becomes 1280. The nested call finds nothing more to lower, so
  // it ends there, and the line below reads the corrected value.
  originXBox->setMaximum(std::max(0, screenSizePixels().width()));
  settings_.defaultXPos = originXBox->value();
}

void OptionsDialog::originYChanged() {
  originYBox->setMaximum(std::max(0, screenSizePixels().height()));
  settings_.defaultYPos = originYBox->value();
}

// Changes only the copy; the icons themselves are left to the session, which gets the copy from
// handBack right after this.
void OptionsDialog::hideIconsClicked() {
  const bool on = hideIconsBox->isChecked();
  settings_.hideDesktopIcons = on;
}

// Also called by loadControls, so the preview matches the list from the start. With no item
// selected, the stored filter and the preview stay as they are.
void OptionsDialog::filterChanged() {
  const int index = filterList->currentIndex();
  if (index < 0) return;
  settings_.stretchFilter = static_cast<uint8_t>(index);
  filterPreview->setFilter(imaging::filterFromSetting(index));
}

// The colour is not part of settings_. It goes straight to the desktop at each pick, and handBack
// plays no part in it.
void OptionsDialog::colorPicked(const QColor& color) {
  desktop_.setBackgroundColor(toDesktopColor(color));
}

void OptionsDialog::showHelp() {
  // The window outlives the dialog, and so hears of an opener that fails after it closed.
  QObject* owner = parent() ? parent() : this;
  // The lambda holds its own copy of reportHelpNotOpened and does not capture this, so it can
  // still be called after the dialog is destroyed. An empty function would throw when called,
  // hence the test.
  openHelpPage(helpFile(), owner, [report = reportHelpNotOpened](const QString& text) {
    if (report) report(text);
  });
}

}  // namespace scenerist
