// The tray icon: its menu, the captions of the current and previous wallpaper, the desktop
// icons switch and showing the main window.
#include "gui/TrayIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>

#include "desktop/DesktopSession.h"
#include "engine/WallpaperEngine.h"
#include "gui/Icons.h"
#include "gui/MainWindow.h"
#include "session/WallpaperSession.h"

namespace scenerist {

namespace {

// Keeps a tray icon and its menu in step with the main window and the wallpaper session. Most menu
// items are aliases of the window's actions, so the commands themselves stay in the window; the
// show item and the list items have handlers of their own. The session's change signal rewrites
// captions and tool tip, and a failed automatic change puts its message in the tool tip until the
// next update. The lists submenu is filled by callers through setListNames, after which checkList
// can move the mark without opening a list.
const QString kCurrentPrefix = QStringLiteral("Current Wallpaper:  ");
const QString kPreviousPrefix = QStringLiteral("Previous Wallpaper:  ");

// A menu caption shown exactly as written: '&' marks no accelerator.
QString literalCaption(QString text) {
  // "Salt & Pepper" becomes "Salt && Pepper", which a menu draws with a single ampersand.
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// The window is also the QObject parent, so it deletes this object if nothing else has done so
// before.
TrayIcon::TrayIcon(MainWindow& window, WallpaperSession& session)
    : QObject(&window), window_(window), session_(session) {
  setObjectName(QStringLiteral("trayIcon"));
  buildMenu();
  icon = new QSystemTrayIcon(programIcon(), this);
  icon->setObjectName(QStringLiteral("systemTrayIcon"));
  // Needs the icon to exist already. The menu captions keep their bare placeholders until
  // updateCaptions first runs.
  updateToolTip();
  icon->setContextMenu(menu);
  connect(icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
  connect(&session_, &WallpaperSession::wallpaperChanged, this, [this] {
    updateCaptions();
    updateToolTip();
  });
  connect(&session_, &WallpaperSession::automaticChangeFailed, this, &TrayIcon::showFailure);
}

TrayIcon::~TrayIcon() {
  // The icon leaves the tray before its menu goes.
  delete icon;
  // The menu was made without a parent, so it has to be deleted here; the lists submenu is its
  // child and goes with it.
  delete menu;
}

void TrayIcon::show() { icon->show(); }

bool TrayIcon::isVisible() const { return icon->isVisible(); }

// The command is dereferenced for its icon, so each action name that buildMenu looks up in the
// window must yield an action.
QAction* TrayIcon::addAlias(const char* name, const QString& caption, QAction* command) {
  QAction* item = makeMenuAlias(menu, name, caption, command);
  item->setIcon(command->icon());
  return item;
}

void TrayIcon::buildMenu() {
  menu = new QMenu;
  menu->setObjectName(QStringLiteral("trayMenu"));
  showItem = menu->addAction(QStringLiteral("Show Scenerist"));
  showItem->setObjectName(QStringLiteral("trayShowItem"));
  connect(showItem, &QAction::triggered, this, &TrayIcon::showWindow);
  QFont bold = showItem->font();
  bold.setBold(true);
  showItem->setFont(bold);
  // Matches a click on the icon: both end in showWindow.
  menu->setDefaultAction(showItem);
  optionsItem = addAlias("trayOptionsItem", QStringLiteral("Program Options..."),
                         window_.action("actionOptions"));
  menu->addSeparator();

  listsMenu = new QMenu(QStringLiteral("Current Wallpaper List"), menu);
  listsMenu->setObjectName(QStringLiteral("trayListsMenu"));
  // List names are shown as stored, separators and all.
  listsMenu->setSeparatorsCollapsible(false);
  listsItem = menu->addMenu(listsMenu);
  listsItem->setObjectName(QStringLiteral("trayListsItem"));
  // Starts with the placeholder item; the empty callback is not used when there are no names.
  setListNames({}, {}, {});
  // A plain item with nothing connected to it: it only displays the file name.
  currentItem = menu->addAction(QStringLiteral("Current Wallpaper:"));
  currentItem->setObjectName(QStringLiteral("trayCurrentItem"));
  // Shares its command with selectPreviousItem below; this one carries the file name, the other a
  // fixed caption.
  previousItem = addAlias("trayPreviousItem", QStringLiteral("Previous Wallpaper:"),
                          window_.action("actionPreviousWallpaper"));
  // Takes off the icon that addAlias has just copied from the command.
  previousItem->setIcon({});
  menu->addSeparator();

  nextItem = addAlias("trayNextItem", QStringLiteral("Select Next Wallpaper"),
                      window_.action("actionNextWallpaper"));
  randomItem = addAlias("trayRandomItem", QStringLiteral("Select Next Random Wallpaper"),
                        window_.action("actionRandomWallpaper"));
  selectPreviousItem =
      addAlias("traySelectPreviousItem", QStringLiteral("Select Previous Wallpaper"),
               window_.action("actionPreviousWallpaper"));
  menu->addSeparator();

  clearItem = addAlias("trayClearItem", QStringLiteral("Clear Desktop Wallpaper"),
                       window_.action("actionClearWallpaper"));
  menu->addSeparator();

  hideIconsItem = addAlias("trayHideIconsItem", QStringLiteral("Hide Desktop Icons"),
                           window_.action("actionHideIcons"));
  menu->addSeparator();

  aboutItem = addAlias("trayAboutItem", QStringLiteral("About Scenerist..."),
                       window_.action("actionAbout"));
  exitItem =
      addAlias("trayExitItem", QStringLiteral("Exit Scenerist"), window_.action("actionExit"));
}

void TrayIcon::setListNames(const QStringList& names, const QString& current,
                            std::function<void(const QString&)> open) {
  listsMenu->clear();
  // The groups are children of the submenu, not actions, so clear() leaves them behind and one
  // more would pile up with each refill. Deleting inside the loop works because findChildren
  // returns a separate list.
  for (QActionGroup* group : listsMenu->findChildren<QActionGroup*>()) delete group;
  if (names.isEmpty()) {
    listsMenu->addAction(QStringLiteral("<empty>"))
        ->setObjectName(QStringLiteral("trayNoListsItem"));
    return;
  }
  // A group is exclusive by default, so checking one list unchecks the one before.
  auto* group = new QActionGroup(listsMenu);
  for (const QString& name : names) {
    QAction* action = listsMenu->addAction(literalCaption(name));
    // The caption may have doubled ampersands, so the name is kept unchanged for checkList to
    // compare.
    action->setProperty("listName", name);
    action->setCheckable(true);
    action->setChecked(name == current);
    group->addAction(action);
    // Callback and name are captured by copy and may outlive the caller's arguments. The triggered
    // signal comes from the user's choice and not from setChecked, so marking an item opens
    // nothing.
    if (open) connect(action, &QAction::triggered, this, [open, name] { open(name); });
  }
}

void TrayIcon::updateCaptions() {
  const WallpaperEngine& engine = session_.engine();
  // An empty path leaves the prefix alone in the caption; "/pics/a&b.jpg" gives "a&b.jpg", which
  // literalCaption then doubles to "a&&b.jpg".
  auto fileName = [](const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
  };
  currentItem->setText(kCurrentPrefix + literalCaption(fileName(engine.currentWallpaper)));
  previousItem->setText(kPreviousPrefix + literalCaption(fileName(engine.previousWallpaper)));
}

void TrayIcon::updateToolTip() {
  const QString& current = session_.engine().currentWallpaper;
  icon->setToolTip(current.isEmpty()
                       ? QStringLiteral("Scenerist")
                       : QStringLiteral("Scenerist\n") + QFileInfo(current).fileName());
}

void TrayIcon::showFailure(const QString& message) {
  icon->setToolTip(QStringLiteral("Scenerist\n") + message);
}

void TrayIcon::showWindow() {
  if (window_.openOptionsDialog()) return;
  window_.bringToFront();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
  // A single click (a StatusNotifierItem's Activate, a left click in an XEmbed tray) or a
  // double click; an XEmbed tray's double click comes after its first click's Trigger.
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) showWindow();
}

// Stops at the first item with this name; an unknown name leaves the present mark where it is.
void TrayIcon::checkList(const QString& name) {
  for (QAction* item : listsMenu->actions()) {
    if (item->property("listName").toString() != name) continue;
    item->setChecked(true);
    return;
  }
}

}  // namespace scenerist
