// The options dialog driven through its controls: what opening does to the settings, each
// control's rule, and what reaches the store, the autostart folder and the desktop on closing.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "GuiFixture.h"
#include "ModalDialogs.h"
#include "OpenerPath.h"
#include "TriggerAction.h"
#include "desktop/Autostart.h"
#include "desktop/DesktopBackend.h"
#include "gui/ColorButton.h"
#include "gui/FilterPreview.h"
#include "gui/OptionsDialog.h"
#include "gui/TrayIcon.h"
#include "imaging/Resample.h"
#include "session/EngineDesktop.h"
#include "session/SessionDesktop.h"

namespace scenerist::test {
namespace {

const QString kProgram = QStringLiteral("/opt/Scenerist Apps/bin/scenerist");

// A desktop that keeps what it is asked: icons, colours.
class RecordingBackend : public desktop::DesktopBackend {
 public:
  QString name() const override { return QStringLiteral("recorder"); }
  bool available() override { return true; }
  bool showWallpaper(const desktop::WallpaperRequest&) override { return true; }
  bool clearWallpaper(std::optional<uint32_t>) override { return true; }
  bool setBackgroundColor(uint32_t color) override {
    colors.push_back(color);
    return true;
  }
  std::optional<uint32_t> ownColor() override { return own; }
  bool hasIconSwitch() override { return true; }
  bool hideIcons() override {
    iconsHidden = true;
    return true;
  }
  bool showIcons() override {
    iconsHidden = false;
    return true;
  }

  std::vector<uint32_t> colors;
  std::optional<uint32_t> own;
  bool iconsHidden = false;
};

// The program's own session seam (the real autostart entry and the store's colour), with the
// sounds recorded instead of played.
class RecordingSession : public desktop::SessionDesktop {
 public:
  using SessionDesktop::SessionDesktop;
  void playChangeSound(const QString& file) override { sounds << file; }
  QStringList sounds;
};

class OptionsDialogTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    QFile::remove(desktop::autostartPath());
    auto backend = std::make_unique<RecordingBackend>();
    backend_ = backend.get();
    engineDesktop_ = std::make_unique<desktop::EngineDesktop>(std::move(backend), nullptr, *store_);
    desktopSession_ = std::make_unique<RecordingSession>(*engineDesktop_, kProgram);
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, *desktopSession_);
  }
  void TearDown() override {
    dialog_.reset();
    GuiFixture::TearDown();
    desktopSession_.reset();
    engineDesktop_.reset();
    QFile::remove(desktop::autostartPath());
  }

  // The main window over the real session seam, its settings loaded from the store.
  MainWindow& window() {
    if (!form_) form_ = std::make_unique<MainWindow>(*session_, presenter_);
    return *form_;
  }
  // Opens the dialog on the window, shown but not modal, so a test can use its controls.
  OptionsDialog& open() {
    dialog_ = std::make_unique<OptionsDialog>(&window(), *session_,
                                              QFileInfo(window().helpFile()).absolutePath());
    dialog_->show();
    QCoreApplication::processEvents();
    return *dialog_;
  }
  // What the next start would load.
  Settings stored() {
    Settings s;
    loadConfig(s, *store_);
    return s;
  }
  // One stored value of Options as a number; -1 when it is missing.
  int storedValue(const char* name) {
    RegistryKey reg(*store_);
    if (!reg.openKeyReadOnly(kOptionsKey) || !reg.valueExists(name)) return -1;
    return reg.readInteger(name);
  }
  QString storedColour() {
    RegistryKey reg(*store_);
    if (!reg.openKeyReadOnly("Control Panel\\Colors") || !reg.valueExists("Background"))
      return QStringLiteral("<none>");
    return reg.readString("Background");
  }
  static void choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // The user's way into a number box: its text replaced by typing.
  static void type(QSpinBox* box, int value) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
  }

  RecordingBackend* backend_ = nullptr;
  std::unique_ptr<desktop::EngineDesktop> engineDesktop_;
  std::unique_ptr<RecordingSession> desktopSession_;
  std::unique_ptr<OptionsDialog> dialog_;
};

// Opening shows the settings and applies the rules of the boxes that are off; closing stores
// what opening made of them.
TEST_F(OptionsDialogTest, OpeningAppliesTheRulesOfTheBoxesThatAreOff) {
  struct Case {
    const char* name;
    bool autostart;
    std::function<void(Settings&)> set;
    std::function<void(OptionsDialog&)> shows;
    std::function<void(const Settings&)> stores;
  };
  const Case cases[] = {
      {"no autostart entry", false,
       [](Settings& s) {
         s.changeOnStartup = true;
         s.autoClose = true;
       },
       [](OptionsDialog& d) {
         EXPECT_FALSE(d.startAppBox->isChecked());
         for (QCheckBox* b : {d.changeOnStartupBox, d.autoCloseBox}) {
           EXPECT_FALSE(b->isChecked());
           EXPECT_FALSE(b->isEnabled());
         }
       },
       [](const Settings& s) {
         EXPECT_FALSE(s.changeOnStartup);
         EXPECT_FALSE(s.autoClose);
       }},
      {"autostart entry present", true,
       [](Settings& s) {
         s.changeOnStartup = true;
         s.autoClose = true;
       },
       [](OptionsDialog& d) {
         EXPECT_TRUE(d.startAppBox->isChecked());
         for (QCheckBox* b : {d.changeOnStartupBox, d.autoCloseBox}) {
           EXPECT_TRUE(b->isChecked());
           EXPECT_TRUE(b->isEnabled());
         }
       },
       [](const Settings& s) {
         EXPECT_TRUE(s.changeOnStartup);
         EXPECT_TRUE(s.autoClose);
       }},
      {"cycling off", true,
       [](Settings& s) {
         s.cycleHours = 3;
         s.cycleMins = 7;
       },
       [](OptionsDialog& d) {
         EXPECT_FALSE(d.cycleBox->isChecked());
         EXPECT_EQ(d.hoursBox->value(), 3);
         EXPECT_EQ(d.minutesBox->value(), 7);
         for (QSpinBox* b : {d.hoursBox, d.minutesBox}) EXPECT_FALSE(b->isEnabled());
       },
       [](const Settings& s) {
         EXPECT_FALSE(s.cycle);
         EXPECT_EQ(s.cycleHours, 3);
         EXPECT_EQ(s.cycleMins, 7);
       }},
      {"cycling on", true,
       [](Settings& s) {
         s.cycle = true;
         s.cycleHours = 3;
         s.cycleMins = 7;
       },
       [](OptionsDialog& d) {
         EXPECT_EQ(d.hoursBox->value(), 3);
         EXPECT_EQ(d.minutesBox->value(), 7);
         EXPECT_TRUE(d.hoursBox->isEnabled());
       },
       [](const Settings& s) {
         EXPECT_EQ(s.cycleHours, 3);
         EXPECT_EQ(s.cycleMins, 7);
       }},
      {"invalid images kept", true, [](Settings& s) { s.trashInvalidImages = true; },
       [](OptionsDialog& d) {
         EXPECT_FALSE(d.trashInvalidBox->isChecked());
         EXPECT_FALSE(d.trashInvalidBox->isEnabled());
       },
       [](const Settings& s) { EXPECT_FALSE(s.trashInvalidImages); }},
      {"invalid images removed and trashed", true,
       [](Settings& s) {
         s.removeInvalidImages = true;
         s.trashInvalidImages = true;
       },
       [](OptionsDialog& d) {
         EXPECT_TRUE(d.trashInvalidBox->isChecked());
         EXPECT_TRUE(d.trashInvalidBox->isEnabled());
       },
       [](const Settings& s) { EXPECT_TRUE(s.trashInvalidImages); }},
      {"sound off", true, [](Settings& s) { s.waveFile = QStringLiteral("/sounds/chime.wav"); },
       [](OptionsDialog& d) {
         EXPECT_EQ(d.soundFileEdit->text(), "/sounds/chime.wav");
         EXPECT_FALSE(d.soundFileEdit->isEnabled());
         EXPECT_TRUE(d.openWaveButton->isEnabled());
         EXPECT_TRUE(d.playWaveButton->isEnabled());
       },
       [](const Settings& s) { EXPECT_EQ(s.waveFile, "/sounds/chime.wav"); }},
      // An origin beyond the screen shows clamped but is kept until the user edits it.
      {"custom position beyond the screen", true,
       [](Settings& s) {
         s.defaultStyle = WallpaperStyle::Position;
         s.defaultXPos = 50000;
         s.defaultYPos = 12;
         s.defaultTile = true;
       },
       [](OptionsDialog& d) {
         EXPECT_EQ(d.defaultPositionList->currentText(), "Custom Position");
         EXPECT_EQ(d.originXBox->value(), screenSizePixels().width());
         EXPECT_EQ(d.originYBox->value(), 12);
         EXPECT_FALSE(d.originXBox->isHidden());
         EXPECT_TRUE(d.defaultTileBox->isChecked());
       },
       [](const Settings& s) {
         EXPECT_EQ(s.defaultStyle, WallpaperStyle::Position);
         EXPECT_EQ(s.defaultXPos, 50000);
         EXPECT_TRUE(s.defaultTile);
       }},
      // Indices outside the lists show what the program does with them, and store that.
      {"indices outside the lists", true,
       [](Settings& s) {
         s.defaultStyle = WallpaperStyle::PositionTile;
         s.stretchFilter = 9;
       },
       [](OptionsDialog& d) {
         EXPECT_EQ(d.defaultPositionList->currentText(), "Fit to Screen");
         EXPECT_EQ(d.filterList->currentText(), "Lanczos");
       },
       [](const Settings& s) {
         EXPECT_EQ(s.defaultStyle, WallpaperStyle::Fit);
         EXPECT_EQ(s.stretchFilter, 0);
       }},
      // Fill Screen is the list's sixth item but keeps its own code in the store.
      {"fill screen", true, [](Settings& s) { s.defaultStyle = WallpaperStyle::Fill; },
       [](OptionsDialog& d) {
         EXPECT_EQ(d.defaultPositionList->currentText(), "Fill Screen");
         EXPECT_TRUE(d.originXBox->isHidden());
       },
       [](const Settings& s) { EXPECT_EQ(s.defaultStyle, WallpaperStyle::Fill); }},
      {"filter and position as stored", true,
       [](Settings& s) {
         s.defaultStyle = WallpaperStyle::AutoFit;
         s.stretchFilter = 3;
       },
       [](OptionsDialog& d) {
         EXPECT_EQ(d.defaultPositionList->currentText(), "Auto Fit");
         EXPECT_TRUE(d.originXBox->isHidden());
         EXPECT_EQ(d.filterList->currentText(), "Spline");
         EXPECT_EQ(d.filterPreview->filter(), imaging::ResampleFilter::Spline);
       },
       [](const Settings& s) {
         EXPECT_EQ(s.defaultStyle, WallpaperStyle::AutoFit);
         EXPECT_EQ(s.stretchFilter, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.autostart) {
      ASSERT_TRUE(desktop::writeAutostart(kProgram));
    } else {
      QFile::remove(desktop::autostartPath());
    }
    Settings config;
    c.set(config);
    storeConfig(config);
    dialog_.reset();
    form_.reset();
    OptionsDialog& dialog = open();
    EXPECT_EQ(dialog.pages->currentIndex(), 0);
    EXPECT_EQ(dialog.pages->tabText(0), "Program Options");
    c.shows(dialog);
    dialog.okButton->click();
    EXPECT_FALSE(dialog.isVisible());
    c.stores(stored());
    // Opening never switches the start-up entry on or off.
    EXPECT_EQ(QFile::exists(desktop::autostartPath()), c.autostart);
  }
}

// Hours and minutes share one rule: the timer restarts from the new period, 0 + 0 meaning
// five minutes. Ticking the Cycle box with no period sets an hour; otherwise the box switches
// the timer without touching its period, and unticking keeps the period shown.
TEST_F(OptionsDialogTest, CycleBoxAndPeriodDriveTheCycleTimer) {
  storeConfig(Settings{});
  MainWindow& form = window();
  QTimer* timer = form.session().findChild<QTimer*>("cycleTimer");
  OptionsDialog& dialog = open();
  ASSERT_FALSE(timer->isActive());

  // Ticked with 0 and 0: an hour, and the timer counts it.
  dialog.cycleBox->click();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 3600000);
  EXPECT_EQ(dialog.hoursBox->value(), 1);
  EXPECT_EQ(dialog.minutesBox->value(), 0);
  EXPECT_TRUE(dialog.hoursBox->isEnabled());
  EXPECT_TRUE(settings_.cycle);
  EXPECT_EQ(settings_.cycleHours, 1);

  const struct {
    int hours, minutes, interval;
  } periods[] = {
      {24, 60, 90000000}, {0, 0, 300000}, {1, 30, 5400000}, {0, 1, 60000}, {0, 0, 300000}};
  for (const auto& p : periods) {
    SCOPED_TRACE(testing::Message() << p.hours << " h " << p.minutes << " min");
    type(dialog.hoursBox, p.hours);
    type(dialog.minutesBox, p.minutes);
    EXPECT_EQ(timer->interval(), p.interval);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(settings_.cycleHours, p.hours);
    EXPECT_EQ(settings_.cycleMins, p.minutes);
  }
  // Values past the ranges are refused: 24 hours and 60 minutes at most.
  type(dialog.hoursBox, 2);
  type(dialog.hoursBox, 25);
  EXPECT_LE(dialog.hoursBox->value(), 24);
  type(dialog.minutesBox, 61);
  EXPECT_LE(dialog.minutesBox->value(), 60);

  type(dialog.hoursBox, 2);
  type(dialog.minutesBox, 0);
  ASSERT_EQ(timer->interval(), 7200000);
  // Unticking keeps the period, shown and stored; the interval stays.
  dialog.cycleBox->click();
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 7200000);
  EXPECT_EQ(dialog.hoursBox->value(), 2);
  EXPECT_EQ(dialog.minutesBox->value(), 0);
  EXPECT_FALSE(dialog.minutesBox->isEnabled());
  EXPECT_EQ(settings_.cycleHours, 2);
  // Ticked again: the same period runs on.
  dialog.cycleBox->click();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 7200000);
  EXPECT_EQ(dialog.hoursBox->value(), 2);

  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  const Settings s = stored();
  EXPECT_TRUE(s.cycle);
  EXPECT_EQ(s.cycleHours, 2);
  EXPECT_EQ(s.cycleMins, 0);
}

// The start-up entry follows the box at once; the two boxes under it go off with it and stay
// off when it comes back.
TEST_F(OptionsDialogTest, StartWithSessionWritesAndDeletesTheAutostartEntry) {
  ASSERT_TRUE(desktop::writeAutostart(kProgram));
  Settings config;
  config.changeOnStartup = true;
  config.autoClose = true;
  storeConfig(config);
  OptionsDialog& dialog = open();
  ASSERT_TRUE(dialog.startAppBox->isChecked());
  EXPECT_EQ(dialog.startAppBox->text(), "Start Scenerist when I log in");

  const struct {
    bool entry;    // after the click
    bool enabled;  // the two boxes under it
  } clicks[] = {{false, false}, {true, true}, {false, false}, {true, true}};
  for (const auto& c : clicks) {
    dialog.startAppBox->click();
    SCOPED_TRACE(c.entry ? "ticked" : "unticked");
    EXPECT_EQ(QFile::exists(desktop::autostartPath()), c.entry);
    if (c.entry) {
      EXPECT_EQ(desktop::readAutostartProgram(), kProgram);
    }
    for (QCheckBox* b : {dialog.changeOnStartupBox, dialog.autoCloseBox}) {
      EXPECT_FALSE(b->isChecked());
      EXPECT_EQ(b->isEnabled(), c.enabled);
    }
  }
  dialog.changeOnStartupBox->click();
  dialog.okButton->click();
  EXPECT_TRUE(QFile::exists(desktop::autostartPath()));
  EXPECT_EQ(storedValue("ChangeOnStartup"), 1);
  EXPECT_EQ(storedValue("AutoClose"), 0);
}

TEST_F(OptionsDialogTest, UntickingRemoveInvalidUnticksAndStoresTrashOff) {
  Settings config;
  config.removeInvalidImages = true;
  config.trashInvalidImages = true;
  storeConfig(config);
  OptionsDialog& dialog = open();
  dialog.removeInvalidBox->click();
  EXPECT_FALSE(dialog.trashInvalidBox->isChecked());
  EXPECT_FALSE(dialog.trashInvalidBox->isEnabled());
  dialog.removeInvalidBox->click();
  EXPECT_TRUE(dialog.trashInvalidBox->isEnabled());
  EXPECT_FALSE(dialog.trashInvalidBox->isChecked());
  dialog.removeInvalidBox->click();
  dialog.okButton->click();
  EXPECT_EQ(storedValue("RemoveInvalidImages"), 0);
  EXPECT_EQ(storedValue("TrashInvalidImages"), 0);
}

// The origin boxes and "Tile Around Image" belong to Custom Position alone; hidden, they keep
// their values, which are saved all the same.
TEST_F(OptionsDialogTest, DefaultPositionShowsTheOriginOnlyForCustomPosition) {
  Settings config;
  config.defaultStyle = WallpaperStyle::Position;
  storeConfig(config);
  OptionsDialog& dialog = open();
  type(dialog.originXBox, 40);
  type(dialog.originYBox, 30);
  dialog.defaultTileBox->click();
  const char* const items[] = {"Tile",     "Center",     "Fit to Screen", "Custom Position",
                               "Auto Fit", "Fill Screen"};
  const WallpaperStyle codes[] = {WallpaperStyle::Tile,    WallpaperStyle::Center,
                                  WallpaperStyle::Fit,     WallpaperStyle::Position,
                                  WallpaperStyle::AutoFit, WallpaperStyle::Fill};
  for (int index : {0, 1, 5, 2, 4, 3, 2}) {
    SCOPED_TRACE(items[index]);
    choose(dialog.defaultPositionList, index);
    EXPECT_EQ(dialog.defaultPositionList->currentText(), items[index]);
    const bool custom = index == 3;
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog.originXBox, dialog.originYBox, dialog.originXLabel,
                                         dialog.originYLabel, dialog.defaultTileBox})
      EXPECT_EQ(!w->isHidden(), custom) << w->objectName().toStdString();
    EXPECT_EQ(settings_.defaultStyle, codes[index]);
  }
  QTest::keyClick(&dialog, Qt::Key_Escape);
  const Settings s = stored();
  EXPECT_EQ(s.defaultStyle, WallpaperStyle::Fit);
  EXPECT_EQ(s.defaultXPos, 40);
  EXPECT_EQ(s.defaultYPos, 30);
  EXPECT_TRUE(s.defaultTile);
  EXPECT_EQ(dialog.originXLabel->text(), "Origin X");
  EXPECT_EQ(dialog.originXBox->maximum(), screenSizePixels().width());
  EXPECT_EQ(dialog.originYBox->maximum(), screenSizePixels().height());
}

// The box and the tray item are one switch; the desktop follows at once, the store on closing.
TEST_F(OptionsDialogTest, HideIconsFollowsTheTrayItemAndTheDesktopAtOnce) {
  storeConfig(Settings{});
  MainWindow& form = window();
  OptionsDialog& dialog = open();
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    dialog.hideIconsBox->click();
    EXPECT_EQ(settings_.hideDesktopIcons, on);
    EXPECT_EQ(child<TrayIcon>(form, "trayIcon")->hideIconsItem->isChecked(), on);
    EXPECT_EQ(backend_->iconsHidden, on);
    EXPECT_EQ(storedValue("HideDesktopIcons"), 0);
  }
  dialog.close();
  EXPECT_EQ(storedValue("HideDesktopIcons"), 1);
}

TEST_F(OptionsDialogTest, ShowPathsRefillsTheListAtOnce) {
  const QString image = makeImage("sea.png", 4, 4);
  addItems({image});
  storeConfig(Settings{});
  MainWindow& form = window();
  auto rowText = [&form] {
    return child<WallpaperListView>(form, "wallpaperList")
        ->model()
        ->index(0, 0)
        .data(Qt::DisplayRole)
        .toString();
  };
  ASSERT_EQ(rowText(), "sea.png");
  OptionsDialog& dialog = open();
  dialog.pages->setCurrentIndex(1);
  dialog.showPathsBox->click();
  EXPECT_EQ(rowText(), image);
  dialog.showPathsBox->click();
  EXPECT_EQ(rowText(), "sea.png");
  dialog.showPathsBox->click();
  dialog.okButton->click();
  EXPECT_EQ(storedValue("ShowPaths"), 1);
}

// The palette's picks reach the store as "R G B" and the desktop at once; showing the colour
// on opening writes nothing.
TEST_F(OptionsDialogTest, PaletteColourGoesToTheStoreAndTheDesktop) {
  storeConfig(Settings{});
  OptionsDialog& dialog = open();
  EXPECT_EQ(storedColour(), "<none>");
  EXPECT_TRUE(backend_->colors.empty());
  const struct {
    int swatch;
    const char* text;
    uint32_t color;
  } picks[] = {{3, "0 0 255", 0x00FF0000}, {0, "255 255 255", 0x00FFFFFF}, {6, "127 0 0", 0x7F}};
  for (const auto& p : picks) {
    SCOPED_TRACE(p.text);
    auto* swatch = dialog.colorButton->paletteMenu()->findChild<QPushButton*>(
        QStringLiteral("colorSwatch%1").arg(p.swatch));
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    EXPECT_EQ(storedColour(), p.text);
    ASSERT_FALSE(backend_->colors.empty());
    EXPECT_EQ(backend_->colors.back(), p.color);
    EXPECT_EQ(dialog.colorButton->color(), ColorButton::kPalette[p.swatch]);
  }
  EXPECT_EQ(backend_->colors.size(), 3u);
  // The colour is not a setting: closing writes it nowhere again.
  dialog.okButton->click();
  EXPECT_EQ(backend_->colors.size(), 3u);
  EXPECT_EQ(storedColour(), "127 0 0");
}

// The picker opens on the program's stored colour, else the desktop's own, else black.
TEST_F(OptionsDialogTest, ColourButtonOpensOnTheColourTheDesktopHas) {
  const struct {
    const char* name;
    const char* stored;
    std::optional<uint32_t> own;
    QColor shown;
  } cases[] = {
      {"stored", "10 20 30", 0x00445566, QColor(10, 20, 30)},
      {"desktop's own", nullptr, 0x00445566, QColor(0x66, 0x55, 0x44)},
      {"neither", nullptr, std::nullopt, QColor(0, 0, 0)},
      {"stored, not a colour", "red", std::nullopt, QColor(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryKey(*store_).deleteKey("Control Panel\\Colors");
    if (c.stored) {
      RegistryKey reg(*store_);
      reg.openKey("Control Panel\\Colors", true);
      reg.writeString("Background", c.stored);
    }
    backend_->own = c.own;
    OptionsDialog& dialog = open();
    EXPECT_EQ(dialog.colorButton->color(), c.shown);
    dialog.close();
    EXPECT_TRUE(backend_->colors.empty());
    EXPECT_EQ(storedColour(), c.stored ? c.stored : "<none>");
  }
}

// Each filter enlarges the sample through the wallpaper's own resampler; the four differ.
TEST_F(OptionsDialogTest, FilterPreviewShowsTheResamplersOwnEnlargement) {
  storeConfig(Settings{});
  OptionsDialog& dialog = open();
  dialog.pages->setCurrentIndex(3);
  QCoreApplication::processEvents();
  const imaging::Bitmap sample = filterPreviewSample();
  ASSERT_EQ(sample.width(), 32u);
  ASSERT_EQ(sample.height(), 32u);
  std::vector<QImage> shown;
  const char* const names[] = {"Lanczos", "Mitchell", "Nearest", "Spline"};
  for (int index : {1, 2, 3, 0}) {
    SCOPED_TRACE(names[index]);
    choose(dialog.filterList, index);
    EXPECT_EQ(dialog.filterList->currentText(), names[index]);
    EXPECT_EQ(settings_.stretchFilter, index);
    const auto filter = static_cast<imaging::ResampleFilter>(index);
    const QImage expected = toQImage(imaging::resample(sample, 163, 163, filter));
    const QImage& picture = dialog.filterPreview->picture();
    EXPECT_EQ(picture.size(), QSize(163, 163));
    EXPECT_EQ(picture, expected);
    // What the control draws, centred in its 325 x 163 area.
    const QImage drawn =
        dialog.filterPreview->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(dialog.filterPreview->size(), QSize(325, 163));
    EXPECT_EQ(drawn.copy(81, 0, 163, 163), expected.convertToFormat(QImage::Format_ARGB32));
    for (const QImage& other : shown) EXPECT_NE(picture, other);
    shown.push_back(picture);
  }
  dialog.okButton->click();
  EXPECT_EQ(storedValue("StretchFilter"), 0);
}

// The sound test plays the named file, trimmed, and nothing for an empty name; the wave-file
// dialog puts its pick into the box and the setting.
TEST_F(OptionsDialogTest, SoundTestAndWaveFileDialog) {
  Settings config;
  config.playWave = true;
  storeConfig(config);
  OptionsDialog& dialog = open();
  EXPECT_TRUE(dialog.soundFileEdit->isEnabled());
  EXPECT_EQ(dialog.openWaveButton->toolTip(), "Select wave file...");
  EXPECT_EQ(dialog.playWaveButton->toolTip(), "Play wave file");
  dialog.playWaveButton->click();
  EXPECT_TRUE(desktopSession_->sounds.isEmpty());

  dialog.soundFileEdit->setFocus();
  QTest::keyClicks(dialog.soundFileEdit, "  /sounds/bell.wav ");
  EXPECT_EQ(settings_.waveFile, "/sounds/bell.wav");
  dialog.playWaveButton->click();
  EXPECT_EQ(desktopSession_->sounds, QStringList{"/sounds/bell.wav"});

  const QString wave = makeFile("chime.wav", QByteArray("RIFF"));
  QString title;
  QStringList filters;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  onNextModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    title = files->windowTitle();
    filters = files->nameFilters();
    mode = files->fileMode();
    files->selectFile(wave);
    QMetaObject::invokeMethod(files, "accept");
  });
  dialog.openWaveButton->click();
  EXPECT_EQ(title, "Select Wave File");
  EXPECT_EQ(filters, QStringList{"Wave Files (*.wav)"});
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_EQ(dialog.soundFileEdit->text(), wave);
  EXPECT_EQ(settings_.waveFile, wave);

  // Switching the sound off greys the box, keeps its name, and leaves the buttons usable.
  dialog.playSoundBox->click();
  EXPECT_FALSE(dialog.soundFileEdit->isEnabled());
  dialog.playWaveButton->click();
  EXPECT_EQ(desktopSession_->sounds.size(), 2);
  dialog.okButton->click();
  EXPECT_EQ(storedValue("PlayWave"), 0);
  EXPECT_EQ(stored().waveFile, wave);
}

// The window's Options command: busy while the dialog runs, the tray kept from the window, and
// every way of closing saves like OK.
class OpenLockScreen : public desktop::LockScreen {
 public:
  QString unavailableReason() const override { return {}; }
  QString show(const desktop::WallpaperRequest&) override { return {}; }
};

// Off and saying why where the session's lock screen takes no picture; elsewhere its choice is
// stored beside the other settings and followed by the desktop at once.
TEST_F(OptionsDialogTest, LockScreenBoxSaysWhyItIsOffOrStoresTheChoice) {
  {
    OptionsDialog& dialog = open();
    EXPECT_FALSE(dialog.lockScreenBox->isEnabled());
    EXPECT_EQ(dialog.lockScreenBox->toolTip(), "No desktop was found.");
  }
  dialog_.reset();
  engineDesktop_->setLockScreen(std::make_unique<OpenLockScreen>());
  OptionsDialog& dialog = open();
  ASSERT_TRUE(dialog.lockScreenBox->isEnabled());
  EXPECT_FALSE(dialog.lockScreenBox->isChecked());
  EXPECT_EQ(storedValue("LockScreenPicture"), 0);  // the first dialog saved it off
  dialog.lockScreenBox->click();
  dialog.okButton->click();
  EXPECT_TRUE(stored().lockScreenPicture);
  EXPECT_EQ(storedValue("LockScreenPicture"), 1);
}

TEST_F(OptionsDialogTest, EveryWayOfClosingSavesAndFreesTheWindow) {
  const struct {
    const char* name;
    std::function<void(OptionsDialog&)> close;
  } ways[] = {
      {"OK", [](OptionsDialog& d) { d.okButton->click(); }},
      {"Enter", [](OptionsDialog& d) { QTest::keyClick(d.hoursBox, Qt::Key_Return); }},
      {"Esc", [](OptionsDialog& d) { QTest::keyClick(d.randomBox, Qt::Key_Escape); }},
      {"close box", [](OptionsDialog& d) { d.close(); }},
  };
  Settings config;
  config.autoClose = true;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(desktop::writeAutostart(kProgram));
    storeConfig(config);
    dialog_.reset();
    form_.reset();
    MainWindow& form = window();
    ASSERT_TRUE(form.session().findChild<QTimer*>("autoCloseTimer")->isActive());
    bool ran = false;
    onNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<OptionsDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      ran = true;
      EXPECT_EQ(dialog->windowTitle(), "Scenerist Options");
      EXPECT_TRUE(dialog->okButton->isDefault());
      EXPECT_EQ(dialog->focusWidget(), dialog->okButton);
      EXPECT_TRUE(form.session().isBusy());
      EXPECT_EQ(form.openOptionsDialog(), dialog);
      EXPECT_FALSE(form.session().findChild<QTimer*>("autoCloseTimer")->isActive());
      const QStringList tabs{"Program Options", "List Options", "Misc. Options", "Advanced"};
      for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(dialog->pages->tabText(i), tabs[i]);
      EXPECT_GE(dialog->width(), 352);
      EXPECT_GE(dialog->height(), 306);
      dialog->randomBox->click();
      way.close(*dialog);
      EXPECT_FALSE(dialog->isVisible());
    });
    triggerAction(form, "actionOptions");
    EXPECT_TRUE(ran);
    EXPECT_FALSE(form.session().isBusy());
    EXPECT_EQ(form.openOptionsDialog(), nullptr);
    EXPECT_EQ(storedValue("SelectRandom"), 1);
    EXPECT_EQ(storedValue("AutoClose"), 1);
    // No dialog is left behind.
    EXPECT_EQ(form.findChild<OptionsDialog*>(), nullptr);
  }
}

// F1 on every page and the Help button open the options page beside the introduction; with
// no opener, the dialog says where the page is.
TEST_F(OptionsDialogTest, F1OnEveryPageAndHelpOpenTheOptionsPage) {
  storeConfig(Settings{});
  MainWindow& form = window();
  const QString folder = dir_ + "/help";
  QDir().mkpath(folder);
  form.setHelpFile(folder + "/Introduction.htm");
  QFile page(folder + "/SceneristOptions.htm");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  OptionsDialog& dialog = open();
  dialog.activateWindow();
  QCoreApplication::processEvents();
  QStringList said;
  dialog.reportHelpNotOpened = [&said](const QString& text) { said << text; };
  // The openers belong to the window, which outlives the dialog.
  auto openersDone = [&form] {
    return QTest::qWaitFor([&] { return form.findChildren<QProcess*>().isEmpty(); }, 10000);
  };
  {
    const OpenerPath opener(dir_ + "/bin", 0);
    QWidget* const focusIn[] = {dialog.hoursBox, dialog.defaultPositionList, dialog.hideIconsBox,
                                dialog.filterList};
    for (int i = 0; i < 4; ++i) {
      dialog.pages->setCurrentIndex(i);
      focusIn[i]->setFocus();
      QTest::keyClick(focusIn[i], Qt::Key_F1);
      ASSERT_TRUE(openersDone());
      EXPECT_EQ(opener.opened().size(), i + 1) << "page " << i;
    }
    dialog.helpButton->click();
    ASSERT_TRUE(openersDone());
    EXPECT_EQ(opener.opened(), QStringList(5, QUrl::fromLocalFile(page.fileName()).toString()));
  }
  // Help leaves the dialog open.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(said.isEmpty());
  const OpenerPath none(dir_ + "/none", std::nullopt);
  dialog.helpButton->click();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(page.fileName())) << said[0].toStdString();
}

}  // namespace
}  // namespace scenerist::test
