// The tray icon's menu, its captions, its desktop icons switch, and the window behind the icon.
#include <qpa/qwindowsysteminterface.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWindow>

#include "GuiFixture.h"
#include "ModalDialogs.h"
#include "gui/ImagePreview.h"
#include "gui/OptionsDialog.h"
#include "gui/TrayIcon.h"

namespace scenerist::test {
namespace {

class TrayTest : public GuiFixture {
 protected:
  // The stored HideDesktopIcons value; -1 when there is none.
  int storedHideDesktopIcons() {
    RegistryKey reg(*store_);
    if (!reg.openKeyReadOnly(kOptionsKey) || !reg.valueExists("HideDesktopIcons")) return -1;
    return reg.readInteger("HideDesktopIcons");
  }
  // A list in the store, as every start after the first finds one.
  void storeList() { engine_->save(); }
  // The close box or the window manager's close, as the window system delivers it.
  static void closeByUser(MainWindow& form) {
    ASSERT_NE(form.windowHandle(), nullptr);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        form.windowHandle());
    QCoreApplication::processEvents();
  }
  bool placementStored() {
    RegistryKey reg(*store_);
    return reg.openKeyReadOnly(MainWindow::kFormStorageKey) && reg.valueExists("Placement");
  }
};

TEST_F(TrayTest, MenuHoldsTheEverydayCommandsInOrder) {
  MainWindow& form = mainWindow(false);
  TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
  const struct {
    const char* name;  // empty for a separator
    QString caption;
    bool picture;
    bool checkable;
  } expected[] = {
      {"trayShowItem", "Show Scenerist", false, false},
      {"trayOptionsItem", "Program Options...", true, false},
      {"", {}, false, false},
      {"trayListsItem", "Current Wallpaper List", false, false},
      {"trayCurrentItem", "Current Wallpaper:  ", false, false},
      {"trayPreviousItem", "Previous Wallpaper:  ", false, false},
      {"", {}, false, false},
      {"trayNextItem", "Select Next Wallpaper", true, false},
      {"trayRandomItem", "Select Next Random Wallpaper", true, false},
      {"traySelectPreviousItem", "Select Previous Wallpaper", true, false},
      {"", {}, false, false},
      {"trayClearItem", "Clear Desktop Wallpaper", true, false},
      {"", {}, false, false},
      {"trayHideIconsItem", "Hide Desktop Icons", false, true},
      {"", {}, false, false},
      {"trayAboutItem", "About Scenerist...", true, false},
      {"trayExitItem", "Exit Scenerist", true, false},
  };
  const QList<QAction*> items = tray.menu->actions();
  ASSERT_EQ(items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    const QAction* item = items[static_cast<int>(i)];
    SCOPED_TRACE(i);
    if (!*e.name) {
      EXPECT_TRUE(item->isSeparator());
      continue;
    }
    EXPECT_EQ(item->objectName(), e.name);
    EXPECT_EQ(item->text(), e.caption);
    EXPECT_EQ(!item->icon().isNull(), e.picture);
    EXPECT_EQ(item->isCheckable(), e.checkable);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isVisible());
  }
  EXPECT_EQ(tray.menu->defaultAction(), tray.showItem);
  EXPECT_TRUE(tray.showItem->font().bold());
  EXPECT_FALSE(tray.hideIconsItem->isChecked());
  EXPECT_EQ(tray.listsItem->menu(), tray.listsMenu);
  EXPECT_EQ(tray.icon->toolTip(), "Scenerist");
  EXPECT_FALSE(tray.icon->icon().isNull());
  EXPECT_EQ(tray.icon->contextMenu(), tray.menu);
  // The program's own picture, drawn for it, in the tray and on the window.
  EXPECT_FALSE(tray.icon->icon().pixmap(22, 22).isNull());
  EXPECT_FALSE(form.windowIcon().pixmap(32, 32).toImage().isNull());
  EXPECT_EQ(form.windowIcon().pixmap(32, 32).toImage(), tray.icon->icon().pixmap(32, 32).toImage());
}

TEST_F(TrayTest, CaptionsNameTheCurrentAndPreviousFiles) {
  MainWindow& form = mainWindow(false);
  TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
  const struct {
    QString current;
    QString previous;
    QString currentCaption;
    QString previousCaption;
  } cases[] = {
      {"/pictures/Lake at dawn.jpg", "/old/b.png", "Current Wallpaper:  Lake at dawn.jpg",
       "Previous Wallpaper:  b.png"},
      {"relative.bmp", {}, "Current Wallpaper:  relative.bmp", "Previous Wallpaper:  "},
      {{}, "/x/y/z.tif", "Current Wallpaper:  ", "Previous Wallpaper:  z.tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.currentCaption.toStdString());
    engine_->currentWallpaper = c.current;
    engine_->previousWallpaper = c.previous;
    child<TrayIcon>(form, "trayIcon")->updateCaptions();
    EXPECT_EQ(tray.currentItem->text(), c.currentCaption);
    EXPECT_EQ(tray.previousItem->text(), c.previousCaption);
  }

  // After a clear the current item has nothing after its prefix and the previous one names
  // the wallpaper that was cleared.
  engine_->currentWallpaper = QStringLiteral("/pictures/cleared.jpg");
  engine_->clearWallpaper();
  child<TrayIcon>(form, "trayIcon")->updateCaptions();
  EXPECT_EQ(tray.currentItem->text(), "Current Wallpaper:  ");
  EXPECT_EQ(tray.previousItem->text(), "Previous Wallpaper:  cleared.jpg");
}

TEST_F(TrayTest, CaptionsAtCreationFollowTheLoadedState) {
  engine_->currentWallpaper = QStringLiteral("/p/now.jpg");
  engine_->previousWallpaper = QStringLiteral("/p/before.jpg");
  MainWindow& form = mainWindow(false);
  EXPECT_EQ(child<TrayIcon>(form, "trayIcon")->currentItem->text(), "Current Wallpaper:  now.jpg");
  EXPECT_EQ(child<TrayIcon>(form, "trayIcon")->previousItem->text(),
            "Previous Wallpaper:  before.jpg");
}

TEST_F(TrayTest, HideDesktopIconsTwiceLeavesThemVisibleAndStoresZero) {
  MainWindow& form = mainWindow(false);
  QAction* item = child<TrayIcon>(form, "trayIcon")->hideIconsItem;
  ASSERT_EQ(storedHideDesktopIcons(), -1);

  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(settings_.hideDesktopIcons);
  EXPECT_TRUE(desktop_.iconsHidden);
  EXPECT_EQ(storedHideDesktopIcons(), 1);

  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(settings_.hideDesktopIcons);
  EXPECT_FALSE(desktop_.iconsHidden);
  EXPECT_EQ(storedHideDesktopIcons(), 0);
}

// At start the mark follows the stored setting and the desktop's icons are left alone.
TEST_F(TrayTest, HideDesktopIconsMarkAtStartTouchesNothing) {
  Settings stored;
  stored.hideDesktopIcons = true;
  storeConfig(stored);
  MainWindow& form = mainWindow(false);
  EXPECT_TRUE(child<TrayIcon>(form, "trayIcon")->hideIconsItem->isChecked());
  EXPECT_FALSE(desktop_.iconsHidden);
}

TEST_F(TrayTest, ListsSubmenuHoldsEmptyUntilListsExistAndShowsNamesAsStored) {
  MainWindow& form = mainWindow(false);
  TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
  QList<QAction*> items = tray.listsMenu->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(), "<empty>");
  EXPECT_TRUE(items[0]->isEnabled());
  // Choosing it does nothing.
  const QString current = engine_->currentWallpaper;
  items[0]->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(errors_.isEmpty());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(engine_->currentWallpaper, current);

  QStringList opened;
  tray.setListNames({"Beach", "Rock & Roll"}, "Rock & Roll",
                    [&](const QString& name) { opened << name; });
  items = tray.listsMenu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isChecked());
  // No accelerator: the ampersand is shown as written.
  EXPECT_EQ(items[1]->text(), "Rock && Roll");
  items[1]->trigger();
  EXPECT_EQ(opened, QStringList{"Rock & Roll"});

  tray.setListNames({}, {}, {});
  ASSERT_EQ(tray.listsMenu->actions().size(), 1);
  EXPECT_EQ(tray.listsMenu->actions()[0]->text(), "<empty>");
}

TEST_F(TrayTest, ShowAndClicksBringTheWindowUnlessOptionsAreOpen) {
  storeList();
  MainWindow& form = mainWindow(false);
  TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
  form.showAtStart(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.livesInTray());
  EXPECT_FALSE(form.isVisible());

  // The options dialog opened from the tray: the window stays hidden behind it.
  bool ran = false;
  onNextModal([&](QWidget* options) {
    ran = true;
    tray.showItem->trigger();
    emit tray.icon->activated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    options->close();
  });
  tray.optionsItem->trigger();
  EXPECT_TRUE(ran);
  EXPECT_EQ(form.openOptionsDialog(), nullptr);

  tray.showItem->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());

  // Minimising hides the window behind the icon; a double click brings it back restored.
  form.showMinimized();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  emit tray.icon->activated(QSystemTrayIcon::DoubleClick);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());

  // A single click (Activate of a StatusNotifierItem, a left click in an XEmbed tray) too.
  form.showMinimized();
  QCoreApplication::processEvents();
  ASSERT_FALSE(form.isVisible());
  emit tray.icon->activated(QSystemTrayIcon::Trigger);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());

  // A right click only opens the menu.
  form.hide();
  emit tray.icon->activated(QSystemTrayIcon::Context);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
}

// Without a tray the window is the only way in: it shows at start and minimising keeps it.
// Minimised, it lets the preview go as behind the icon; restored, it shows the current
// wallpaper again as when it shows from the tray.
TEST_F(TrayTest, WithoutATrayTheWindowShowsAndOnlyMinimises) {
  const QString first = makeImage("first.png", 40, 30);
  const QString second = makeImage("second.png", 40, 30);
  addItems({first, second});
  engine_->currentWallpaper = second;
  MainWindow& form = mainWindow(false);
  form.showAtStart(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.livesInTray());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(child<TrayIcon>(form, "trayIcon")->isVisible());
  EXPECT_FALSE(child<ImagePreview>(form, "preview")->empty());
  form.clearSelection();
  form.selectRow(0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    form.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
    EXPECT_TRUE(child<ImagePreview>(form, "preview")->empty());
    if (round == 0) {
      form.showNormal();  // the window manager's restore
    } else {
      form.bringToFront();  // a later start or --show
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(child<ImagePreview>(form, "preview")->empty());
    EXPECT_EQ(form.focusedRow(), 1);
    form.selectRow(0);
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

// Exit from the tray runs the closing path of the window, shown or not.
TEST_F(TrayTest, ExitSavesThePlacementWhetherTheWindowWasShownOrNot) {
  enum class Start { NeverShown, HiddenInTray, MinimisedToTray, Shown };
  storeList();
  for (Start start :
       {Start::NeverShown, Start::HiddenInTray, Start::MinimisedToTray, Start::Shown}) {
    SCOPED_TRACE(static_cast<int>(start));
    {
      RegistryKey reg(*store_);
      reg.deleteKey(MainWindow::kFormStorageKey);
    }
    MainWindow& form = mainWindow(false);
    if (start != Start::NeverShown) form.showAtStart(start != Start::Shown);
    if (start == Start::MinimisedToTray) {
      child<TrayIcon>(form, "trayIcon")->showItem->trigger();
      form.showMinimized();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(form.isVisible(), start == Start::Shown);
    child<TrayIcon>(form, "trayIcon")->exitItem->trigger();
    QCoreApplication::processEvents();
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKeyReadOnly(MainWindow::kFormStorageKey));
    EXPECT_EQ(reg.readInteger("PanelLeft_Width"), MainWindow::kDesignedPanelLeftWidth);
    EXPECT_FALSE(reg.readBinaryData("Placement").isEmpty());
    form_.reset();
  }
}

}  // namespace
}  // namespace scenerist::test

namespace scenerist::test {
namespace {

// Nothing in the store yet: a new user would find only a small icon, so the window comes up
// beside it; from the next start on, the program lives in the tray.
TEST_F(TrayTest, AFirstStartShowsTheWindowBesideTheIconOnce) {
  MainWindow& first = mainWindow(false);
  first.showAtStart(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(first.livesInTray());
  EXPECT_TRUE(child<TrayIcon>(first, "trayIcon")->isVisible());
  EXPECT_TRUE(first.isVisible());
  first.showMinimized();
  QCoreApplication::processEvents();
  EXPECT_FALSE(first.isVisible());

  storeList();  // as the first start's end saves it
  MainWindow& next = mainWindow(false);
  next.showAtStart(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(child<TrayIcon>(next, "trayIcon")->isVisible());
  EXPECT_FALSE(next.isVisible());
}

TEST_F(TrayTest, KeepInTrayIsOnTheMiscPageOffUntilTickedAndStored) {
  storeList();
  MainWindow& form = mainWindow(false);
  form.showAtStart(true);
  TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
  bool ran = false;
  onNextModal([&](QWidget* modal) {
    ran = true;
    auto* dialog = qobject_cast<OptionsDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    QCheckBox* box = dialog->keepInTrayBox;
    EXPECT_EQ(box->text(), "Keep running in the tray when the window is closed");
    EXPECT_EQ(box->parentWidget()->objectName(), "miscPage");
    EXPECT_FALSE(box->isChecked());
    box->click();
    dialog->close();
  });
  tray.optionsItem->trigger();
  ASSERT_TRUE(ran);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly(kOptionsKey));
  EXPECT_EQ(reg.readInteger("KeepInTray"), 1);
  EXPECT_TRUE(form.session().settings().keepInTray);
}

// Only the user's close of a window that has a tray to go to stays in the tray; Exit, and the
// closes the program makes itself (auto-close, the session's end, a signal), still end it and
// save as before.
TEST_F(TrayTest, ClosingTheWindowStaysInTheTrayOnlyWhenAskedAndThereIsOne) {
  addItems({makeImage("shown.png", 20, 10)});
  engine_->currentWallpaper = engine_->pathAt(0);
  storeList();
  const struct {
    const char* name;
    bool keep;
    bool tray;
    bool byUser;
    bool staysInTray;
  } cases[] = {
      {"kept, with a tray", true, true, true, true},
      {"not kept", false, true, true, false},
      {"kept, without a tray", true, false, true, false},
      {"kept, closed by the program", true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      RegistryKey reg(*store_);
      reg.deleteKey(MainWindow::kFormStorageKey);
    }
    Settings config;
    config.keepInTray = c.keep;
    storeConfig(config);
    MainWindow& form = mainWindow(false);
    TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
    form.showAtStart(c.tray);
    if (c.tray) tray.showItem->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.isVisible());
    ASSERT_FALSE(child<ImagePreview>(form, "preview")->empty());
    QSignalSpy closing(&form, &MainWindow::closing);

    if (c.byUser) {
      closeByUser(form);
    } else {
      form.close();
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closing.count(), c.staysInTray ? 0 : 1);
    EXPECT_EQ(placementStored(), !c.staysInTray);
    if (!c.staysInTray) continue;
    // Hidden as minimising hides it: the picture let go, the icon still there to come back by.
    EXPECT_TRUE(child<ImagePreview>(form, "preview")->empty());
    EXPECT_TRUE(tray.isVisible());
    emit tray.icon->activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    tray.exitItem->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(placementStored());
  }
}

}  // namespace
}  // namespace scenerist::test
