// The tray icon: its menu, the captions of the current and previous wallpaper, the desktop
// icons switch and showing the main window.
#include "gui/TrayIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include "desktop/DesktopSession.h"
#include "engine/WallpaperEngine.h"
#include "gui/Icons.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/Settings.h"

namespace scenerist {

namespace {

const QString kCurrentPrefix = QStringLiteral("Current Wallpaper:  ");
const QString kPreviousPrefix = QStringLiteral("Previous Wallpaper:  ");

// Where a StatusNotifierItem watcher runs, Qt shows the icon through it.
bool servedOverDBus() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  const QDBusConnection bus = QDBusConnection::sessionBus();
  const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
  return daemon && daemon->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// A menu caption shown exactly as written: '&' marks no accelerator.
QString literalCaption(QString text) {
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TrayIcon::TrayIcon(MainWindow& window, WallpaperEngine& engine, Settings& settings,
                   RegistryStore& store)
    : QObject(&window), window_(window), engine_(engine), settings_(settings), store_(store) {
  setObjectName(QStringLiteral("trayIcon"));
  buildMenu();
  icon = new QSystemTrayIcon(programIcon(), this);
  icon->setObjectName(QStringLiteral("systemTrayIcon"));
  icon->setToolTip(QStringLiteral("Scenerist"));
  icon->setContextMenu(menu);
  connect(icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
}

TrayIcon::~TrayIcon() {
  // The icon leaves the tray before its menu goes.
  delete icon;
  delete menu;
}

void TrayIcon::show() {
  activatesOnTrigger_ = servedOverDBus();
  icon->show();
}

bool TrayIcon::isVisible() const { return icon->isVisible(); }

void TrayIcon::buildMenu() {
  menu = new QMenu;
  menu->setObjectName(QStringLiteral("trayMenu"));
  auto item = [this](const char* name, const QString& caption, const char* picture,
                     std::function<void()> command) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (picture) action->setIcon(themeIcon(QLatin1String(picture)));
    if (command) {
      connect(action, &QAction::triggered, this,
              [command = std::move(command)] { runCommand(command); });
    }
    return action;
  };

  showItem =
      item("trayShowItem", QStringLiteral("Show Scenerist"), nullptr, [this] { showWindow(); });
  QFont bold = showItem->font();
  bold.setBold(true);
  showItem->setFont(bold);
  menu->setDefaultAction(showItem);
  optionsItem = item("trayOptionsItem", QStringLiteral("Program Options..."), "preferences-system",
                     [this] { window_.actionOptions->trigger(); });
  menu->addSeparator();

  listsMenu = new QMenu(QStringLiteral("Current Wallpaper List"), menu);
  listsMenu->setObjectName(QStringLiteral("trayListsMenu"));
  // List names are shown as stored, separators and all.
  listsMenu->setSeparatorsCollapsible(false);
  listsItem = menu->addMenu(listsMenu);
  listsItem->setObjectName(QStringLiteral("trayListsItem"));
  setListNames({}, {}, {});
  currentItem = item("trayCurrentItem", QStringLiteral("Current Wallpaper:"), nullptr, {});
  previousItem = item("trayPreviousItem", QStringLiteral("Previous Wallpaper:"), nullptr,
                      [this] { window_.selectPrevious(); });
  menu->addSeparator();

  nextItem = item("trayNextItem", QStringLiteral("Select Next Wallpaper"), "go-next",
                  [this] { window_.selectNext(); });
  randomItem = item("trayRandomItem", QStringLiteral("Select Next Random Wallpaper"),
                    "media-playlist-shuffle", [this] { window_.selectRandom(true); });
  menu->addSeparator();

  clearItem = item("trayClearItem", QStringLiteral("Clear Desktop Wallpaper"), "edit-clear",
                   [this] { window_.clearDesktopWallpaper(); });
  menu->addSeparator();

  hideIconsItem = item("trayHideIconsItem", QStringLiteral("Hide Desktop Icons"), nullptr,
                       [this] { followHideIconsMark(); });
  hideIconsItem->setCheckable(true);
  menu->addSeparator();

  aboutItem = item("trayAboutItem", QStringLiteral("About Scenerist..."), "help-about",
                   [this] { window_.actionAbout->trigger(); });
  exitItem = item("trayExitItem", QStringLiteral("Exit Scenerist"), "application-exit",
                  [this] { window_.actionExit->trigger(); });
}

void TrayIcon::setListNames(const QStringList& names, const QString& current,
                            std::function<void(const QString&)> open) {
  listsMenu->clear();
  for (QActionGroup* group : listsMenu->findChildren<QActionGroup*>()) delete group;
  if (names.isEmpty()) {
    listsMenu->addAction(QStringLiteral("<empty>"))
        ->setObjectName(QStringLiteral("trayNoListsItem"));
    return;
  }
  auto* group = new QActionGroup(listsMenu);
  for (const QString& name : names) {
    QAction* action = listsMenu->addAction(literalCaption(name));
    action->setCheckable(true);
    action->setChecked(name == current);
    group->addAction(action);
    if (open)
      connect(action, &QAction::triggered, this, [open, name] { runCommand([&] { open(name); }); });
  }
}

void TrayIcon::updateCaptions() {
  auto fileName = [](const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
  };
  currentItem->setText(kCurrentPrefix + literalCaption(fileName(engine_.currentWallpaper)));
  previousItem->setText(kPreviousPrefix + literalCaption(fileName(engine_.previousWallpaper)));
}

void TrayIcon::showWindow() {
  if (window_.optionsDialog) return;
  window_.bringToFront();
}

void TrayIcon::followHideIconsMark() {
  window_.stopAutoClose();
  settings_.hideDesktopIcons = hideIconsItem->isChecked();
  window_.desktopSession().setIconsHidden(settings_.hideDesktopIcons);
  saveHideDesktopIcons(settings_, store_);
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick ||
      (reason == QSystemTrayIcon::Trigger && activatesOnTrigger_))
    runCommand([this] { showWindow(); });
}

}  // namespace scenerist
