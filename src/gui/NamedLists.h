// The named wallpaper lists: the stored names the Open menu offers, and opening, starting,
// saving, renaming and deleting a list. What the window shows of the list follows by signal.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace scenerist {

class MessagePresenter;
class WallpaperSession;

class NamedLists : public QObject {
  Q_OBJECT

 public:
  // The menu is owned by window; every argument outlives the object.
  NamedLists(WallpaperSession& session, MessagePresenter& presenter, QWidget* window);

  // The Open button's drop-down: one item per stored list, the current one checked.
  QMenu* menu() const { return menu_; }
  // Fills the menu from the store and emits namesChanged.
  void rebuildMenus();
  void open(const QString& name);
  void createNew();
  void save();
  void rename();
  void remove();
  // "Scenerist", or "Scenerist - " and the name of a named list.
  QString caption() const;

 signals:
  // The stored names sorted as the menu shows them, and the current list's name.
  void namesChanged(const QStringList& names, const QString& current);
  void opened(const QString& name);
  // The engine is about to hold another list (the thumbnails of this one go).
  void aboutToReplace();
  // The engine holds another list: the window shows it afresh.
  void replaced();
  // A list was just opened, started or saved: unnamed or named, and unchanged.
  void stored(bool unnamed);
  void captionChanged(const QString& caption);

 private:
  void runOpen(const QString& name);

  WallpaperSession& session_;
  MessagePresenter& presenter_;
  QMenu* menu_ = nullptr;
};

}  // namespace scenerist
