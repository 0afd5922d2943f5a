#include "gui/NamedLists.h"

#include <QAction>
#include <QActionGroup>
#include <QCollator>
#include <QMenu>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/MessageBoxes.h"
#include "gui/ScopeGuards.h"
#include "session/WallpaperSession.h"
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

NamedLists::NamedLists(WallpaperSession& session, MessagePresenter& presenter, QWidget* window)
    : QObject(window), session_(session), presenter_(presenter) {
  setObjectName(QStringLiteral("namedLists"));
  menu_ = new QMenu(window);
  menu_->setObjectName(QStringLiteral("openListMenu"));
  // List names are shown as stored, separators and all.
  menu_->setSeparatorsCollapsible(false);
}

void NamedLists::runOpen(const QString& name) {
  presenter_.run([this, &name] { open(name); });
}

void NamedLists::rebuildMenus() {
  WallpaperEngine& engine = session_.engine();
  menu_->clear();
  for (QActionGroup* group : menu_->findChildren<QActionGroup*>()) delete group;
  QStringList names;
  {
    RegistryKey reg(session_.store());
    if (reg.openKeyReadOnly(kListsKey)) names = reg.getKeyNames();
  }
  QCollator collator;  // the user's locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

  if (names.isEmpty()) {
    menu_->addAction(QStringLiteral("<empty>"))->setObjectName(QStringLiteral("noListsItem"));
  } else {
    auto* group = new QActionGroup(menu_);
    for (const QString& name : names) {
      QAction* item = menu_->addAction(literalCaption(name));
      item->setProperty("listName", name);
      item->setCheckable(true);
      item->setChecked(name == engine.currentListName);
      group->addAction(item);
      connect(item, &QAction::triggered, this, [this, name] { runOpen(name); });
    }
  }
  emit namesChanged(names, engine.currentListName);
}

QString NamedLists::caption() const {
  const QString& name = session_.engine().currentListName;
  // "[*]" would stand for the modified mark; doubled it shows as written.
  return name.isEmpty()
             ? kTitle
             : kTitle + QStringLiteral(" - ") +
                   QString(name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void NamedLists::open(const QString& name) {
  WallpaperEngine& engine = session_.engine();
  if (!engine.currentListName.isEmpty()) engine.save();
  WaitCursorScope wait;
  emit aboutToReplace();
  engine.currentListName = name;
  for (QAction* item : menu_->actions()) {
    if (item->property("listName").toString() != name) continue;
    item->setChecked(true);
    break;
  }
  emit opened(name);

  engine.saveCurrentListName();
  // The wallpaper strings describe the desktop, not the list: an unnamed list was not saved
  // above, so the store may hold older ones than these.
  const QString current = engine.currentWallpaper;
  const QString previous = engine.previousWallpaper;
  engine.clearList();
  engine.load();
  engine.currentWallpaper = current;
  engine.previousWallpaper = previous;

  emit stored(false);
  emit captionChanged(caption());
  emit replaced();
}

void NamedLists::createNew() {
  WallpaperEngine& engine = session_.engine();
  if (session_.isBusy()) return;
  if (!engine.currentListName.isEmpty()) engine.save();
  if (presenter_.show(QStringLiteral("Create new Wallpaper List?"), MessageKind::Confirmation) !=
      MessageResult::Yes)
    return;
  WallpaperSession::BusyScope busyScope(session_);
  emit aboutToReplace();
  engine.currentListName.clear();
  engine.saveCurrentListName();
  engine.clearList();
  emit captionChanged(caption());
  // Rebuilt, not unchecked: an exclusive group keeps one item checked.
  rebuildMenus();
  emit stored(true);
  emit replaced();
}

void NamedLists::save() {
  WallpaperEngine& engine = session_.engine();
  if (session_.isBusy()) return;
  if (!engine.currentListName.isEmpty()) {
    engine.save();
    emit stored(false);
    return;
  }
  WallpaperSession::BusyScope busyScope(session_);
  QString name;
  while (name.isEmpty()) {
    if (!presenter_.input(QStringLiteral("Save Wallpaper List"),
                          QStringLiteral("Specify List Name"), &name))
      return;
    name = cleanListName(name);
    if (name.isEmpty()) {
      presenter_.show(QStringLiteral("Invalid wallpaper list name."), MessageKind::Information);
      continue;
    }
    QStringList stored;
    {
      RegistryKey reg(session_.store());
      if (!reg.openKey(kListsKey, true)) return;
      stored = reg.getKeyNames();
    }
    if (!storedNameLike(stored, name).isEmpty() && !confirmOverwrite(presenter_, name))
      name.clear();
  }
  engine.currentListName = name;
  try {
    engine.save();
  } catch (...) {
    engine.currentListName.clear();  // the list was not stored under the name
    throw;
  }
  emit stored(false);
  emit captionChanged(caption());
  rebuildMenus();
}

void NamedLists::rename() {
  WallpaperEngine& engine = session_.engine();
  RegistryStore& store = session_.store();
  if (session_.isBusy() || engine.currentListName.isEmpty()) return;
  WallpaperSession::BusyScope busyScope(session_);
  const QString oldName = engine.currentListName;
  QString name = oldName;
  if (!presenter_.input(QStringLiteral("Rename Wallpaper List"),
                        QStringLiteral("Specify List Name"), &name))
    return;
  name = cleanListName(name);
  if (name.isEmpty()) {
    presenter_.show(QStringLiteral("Invalid Wallpaper List name."), MessageKind::Information);
    return;
  }
  // The move, the name and the save land together or not at all.
  RegistryStore::Transaction transaction(store);
  try {
    RegistryKey reg(store);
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
      engine.currentListName = name;
      engine.saveCurrentListName();
    }
    reg.closeKey();
    engine.save();
    transaction.commit();
  } catch (...) {
    engine.currentListName = oldName;
    throw;
  }
  // After the save, so the menus show the stored name's new letter case.
  rebuildMenus();
  emit captionChanged(caption());
}

void NamedLists::remove() {
  WallpaperEngine& engine = session_.engine();
  RegistryStore& store = session_.store();
  if (session_.isBusy() || engine.currentListName.isEmpty()) return;
  const QString name = engine.currentListName;
  if (presenter_.show(QStringLiteral("Delete wallpaper list \"") + name + QStringLiteral("\"?"),
                      MessageKind::Confirmation) != MessageResult::Yes)
    return;
  WallpaperSession::BusyScope busyScope(session_);
  emit aboutToReplace();
  {
    RegistryStore::Transaction transaction(store);
    RegistryKey reg(store);
    if (!reg.openKey(kListsKey, true)) return;
    reg.deleteKey(name);
    reg.closeKey();
    engine.currentListName.clear();
    try {
      engine.saveCurrentListName();
      transaction.commit();
    } catch (...) {
      engine.currentListName = name;
      throw;
    }
  }
  engine.clearList();
  emit captionChanged(caption());
  rebuildMenus();
  emit stored(true);
  emit replaced();
}

}  // namespace scenerist
