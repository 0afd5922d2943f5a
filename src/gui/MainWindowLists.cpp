// Named wallpaper lists: the menus that offer them, open, new, save, rename and delete.
#include <QAction>
#include <QActionGroup>
#include <QCollator>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/InputBox.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/ScopeGuards.h"
#include "gui/TrayIcon.h"
#include "system/Registry.h"

namespace scenerist {

namespace {

const QString kTitle = QStringLiteral("Scenerist");
const QString kListsKey = QStringLiteral("Software\\Scenerist\\Wallpapers");

// A menu caption shown exactly as written: '&' marks no accelerator.
QString literalCaption(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// Blanks trimmed; empty when the store cannot hold the name as one key (a backslash
// separates keys), which the commands refuse like an empty name.
QString cleanListName(const QString& typed) {
  const QString name = typed.trimmed();
  return name.contains(u'\\') ? QString() : name;
}

// The stored name that the store takes for name (letter case aside); empty when none.
QString storedNameLike(const QStringList& stored, const QString& name) {
  for (const QString& s : stored) {
    if (s.compare(name, Qt::CaseInsensitive) == 0) return s;
  }
  return QString();
}

bool confirmOverwrite(MessagePresenter& presenter, const QString& name) {
  return presenter.show(
             u'\'' + name + QStringLiteral("' already exists.  Overwrite this Wallpaper List?"),
             MessageKind::Confirmation) == MessageResult::Yes;
}

}  // namespace

void MainWindow::createListCommands() {
  openListMenu = new QMenu(this);
  openListMenu->setObjectName(QStringLiteral("openListMenu"));
  // List names are shown as stored, separators and all.
  openListMenu->setSeparatorsCollapsible(false);
  if (auto* button = findChild<QToolButton*>(QStringLiteral("openListButton")))
    button->setMenu(openListMenu);
  connect(actionNewList, &QAction::triggered, this, [this] { runCommand([this] { newList(); }); });
  connect(actionSaveList, &QAction::triggered, this,
          [this] { runCommand([this] { saveList(); }); });
  connect(actionRenameList, &QAction::triggered, this,
          [this] { runCommand([this] { renameList(); }); });
  connect(actionDeleteList, &QAction::triggered, this,
          [this] { runCommand([this] { deleteList(); }); });
}

void MainWindow::buildListsMenus() {
  openListMenu->clear();
  for (QActionGroup* group : openListMenu->findChildren<QActionGroup*>()) delete group;
  QStringList names;
  {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kListsKey)) names = reg.getKeyNames();
  }
  QCollator collator;  // the user's locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

  if (names.isEmpty()) {
    openListMenu->addAction(QStringLiteral("<empty>"))
        ->setObjectName(QStringLiteral("noListsItem"));
  } else {
    auto* group = new QActionGroup(openListMenu);
    for (const QString& name : names) {
      QAction* item = openListMenu->addAction(literalCaption(name));
      item->setProperty("listName", name);
      item->setCheckable(true);
      item->setChecked(name == engine_.currentListName);
      group->addAction(item);
      connect(item, &QAction::triggered, this,
              [this, name] { runCommand([this, &name] { openList(name); }); });
    }
  }
  if (trayIcon)
    trayIcon->setListNames(names, engine_.currentListName,
                           [this](const QString& name) { runCommand([&] { openList(name); }); });
  session_.announceLists();
}

void MainWindow::saveCurrentListName() { engine_.saveCurrentListName(); }

void MainWindow::updateCaption() {
  const QString& name = engine_.currentListName;
  // "[*]" would stand for the modified mark; doubled it shows as written.
  setWindowTitle(name.isEmpty()
                     ? kTitle
                     : kTitle + QStringLiteral(" - ") +
                           QString(name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void MainWindow::openList(const QString& name) {
  if (!engine_.currentListName.isEmpty()) engine_.save();
  WaitCursorScope wait;
  clearThumbnails();
  engine_.currentListName = name;

  const QList<QAction*> items = openListMenu->actions();
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i]->property("listName").toString() != name) continue;
    items[i]->setChecked(true);
    if (trayIcon) {
      const QList<QAction*> trayItems = trayIcon->listsMenu->actions();
      if (i < trayItems.size()) trayItems[i]->setChecked(true);
    }
    break;
  }

  saveCurrentListName();
  // The wallpaper strings describe the desktop, not the list: an unnamed list was not saved
  // above, so the store may hold older ones than these.
  const QString current = engine_.currentWallpaper;
  const QString previous = engine_.previousWallpaper;
  engine_.clearList();
  engine_.load();
  engine_.currentWallpaper = current;
  engine_.previousWallpaper = previous;

  enableListButtons(false);
  updateCaption();
  preview->clear();
  fillList();
  updateStatusBar();
  // Emptied first: the preview of the focused row writes it again, an empty list leaves it so.
  panels_[2]->clear();
  selectCurrentWallpaper();
  session_.announceLists();
}

void MainWindow::newList() {
  if (session_.isBusy()) return;
  if (!engine_.currentListName.isEmpty()) engine_.save();
  if (showMessageBox(QStringLiteral("Create new Wallpaper List?"), MessageKind::Confirmation) !=
      MessageResult::Yes)
    return;
  WallpaperSession::BusyScope busyScope(session_);
  clearThumbnails();
  engine_.currentListName.clear();
  saveCurrentListName();
  engine_.clearList();
  updateCaption();
  // Rebuilt, not unchecked: an exclusive group keeps one item checked.
  buildListsMenus();
  enableListButtons(true);
  preview->clear();
  fillList();
  updateStatusBar();
  panels_[2]->clear();
}

void MainWindow::saveList() {
  if (session_.isBusy()) return;
  if (!engine_.currentListName.isEmpty()) {
    engine_.save();
    enableListButtons(false);
    return;
  }
  WallpaperSession::BusyScope busyScope(session_);
  QString name;
  while (name.isEmpty()) {
    if (!inputBox(QStringLiteral("Save Wallpaper List"), QStringLiteral("Specify List Name"),
                  &name))
      return;
    name = cleanListName(name);
    if (name.isEmpty()) {
      showMessageBox(QStringLiteral("Invalid wallpaper list name."), MessageKind::Information);
      continue;
    }
    QStringList stored;
    {
      RegistryKey reg(store_);
      if (!reg.openKey(kListsKey, true)) return;
      stored = reg.getKeyNames();
    }
    if (!storedNameLike(stored, name).isEmpty() && !confirmOverwrite(presenter_, name)) name.clear();
  }
  engine_.currentListName = name;
  try {
    engine_.save();
  } catch (...) {
    engine_.currentListName.clear();  // the list was not stored under the name
    throw;
  }
  enableListButtons(false);
  updateCaption();
  buildListsMenus();
}

void MainWindow::renameList() {
  if (session_.isBusy() || engine_.currentListName.isEmpty()) return;
  WallpaperSession::BusyScope busyScope(session_);
  const QString oldName = engine_.currentListName;
  QString name = oldName;
  if (!inputBox(QStringLiteral("Rename Wallpaper List"), QStringLiteral("Specify List Name"),
                &name))
    return;
  name = cleanListName(name);
  if (name.isEmpty()) {
    showMessageBox(QStringLiteral("Invalid Wallpaper List name."), MessageKind::Information);
    return;
  }
  // The move, the name and the save land together or not at all.
  RegistryStore::Transaction transaction(store_);
  try {
    RegistryKey reg(store_);
    if (reg.openKey(kListsKey, true)) {
      // Another stored list of that name would be saved over without a word: ask as a save
      // does, and on No leave both as they are.
      const QString other = name.compare(oldName, Qt::CaseInsensitive) == 0
                                ? QString()
                                : storedNameLike(reg.getKeyNames(), name);
      if (!other.isEmpty()) {
        if (!confirmOverwrite(presenter_, name)) return;
        reg.deleteKey(other);
      }
      // Moves nothing for a change of letter case only; the save then writes the key anew
      // under the new name.
      reg.moveKey(oldName, name);
      engine_.currentListName = name;
      saveCurrentListName();
    }
    reg.closeKey();
    engine_.save();
    transaction.commit();
  } catch (...) {
    engine_.currentListName = oldName;
    throw;
  }
  // After the save, so the menus show the stored name's new letter case.
  buildListsMenus();
  updateCaption();
}

void MainWindow::deleteList() {
  if (session_.isBusy() || engine_.currentListName.isEmpty()) return;
  const QString name = engine_.currentListName;
  if (showMessageBox(QStringLiteral("Delete wallpaper list \"") + name + QStringLiteral("\"?"),
                     MessageKind::Confirmation) != MessageResult::Yes)
    return;
  WallpaperSession::BusyScope busyScope(session_);
  clearThumbnails();
  {
    RegistryStore::Transaction transaction(store_);
    RegistryKey reg(store_);
    if (!reg.openKey(kListsKey, true)) return;
    reg.deleteKey(name);
    reg.closeKey();
    engine_.currentListName.clear();
    try {
      saveCurrentListName();
      transaction.commit();
    } catch (...) {
      engine_.currentListName = name;
      throw;
    }
  }
  engine_.clearList();
  updateCaption();
  buildListsMenus();
  enableListButtons(true);
  preview->clear();
  fillList();
  updateStatusBar();
  panels_[2]->clear();
}

}  // namespace scenerist
