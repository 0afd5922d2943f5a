// The program's icon in the desktop's notification area and its menu of everyday commands.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <functional>

class QAction;
class QMenu;

namespace scenerist {

class MainWindow;
class WallpaperSession;

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Builds the menu from the window's actions; the icon stays out of the tray until show().
  // The captions follow the session. Every argument outlives the tray icon.
  TrayIcon(MainWindow& window, WallpaperSession& session);
  ~TrayIcon() override;

  // Puts the icon in the tray.
  void show();
  bool isVisible() const;

  // The current and previous items name the engine's current and previous wallpaper files.
  void updateCaptions();
  // The tool tip: the program's name, and under it the current wallpaper's file name.
  void updateToolTip();
  // The tool tip: the program's name, and under it the last automatic change's failure.
  void showFailure(const QString& message);
  // Shows the main window unless the options dialog is open.
  void showWindow();
  // Fills the lists submenu: one item per name, the current one checked, each opening its list;
  // a single item that does nothing when there are no names.
  void setListNames(const QStringList& names, const QString& current,
                    std::function<void(const QString&)> open);
  // Checks the lists submenu's item of a list just opened.
  void checkList(const QString& name);

  QSystemTrayIcon* icon = nullptr;
  // The menu and its items, named as their objectName.
  QMenu* menu = nullptr;
  QMenu* listsMenu = nullptr;
  QAction* showItem = nullptr;
  QAction* optionsItem = nullptr;
  QAction* listsItem = nullptr;
  QAction* currentItem = nullptr;
  QAction* previousItem = nullptr;
  QAction* nextItem = nullptr;
  QAction* randomItem = nullptr;
  QAction* selectPreviousItem = nullptr;
  QAction* clearItem = nullptr;
  QAction* hideIconsItem = nullptr;
  QAction* aboutItem = nullptr;
  QAction* exitItem = nullptr;

 private:
  void buildMenu();
  void onActivated(QSystemTrayIcon::ActivationReason reason);
  // A menu item with a caption of its own that triggers one of the window's actions and
  // follows its enabled (and checked) state.
  QAction* addAlias(const char* name, const QString& caption, QAction* command);

  MainWindow& window_;
  WallpaperSession& session_;
};

}  // namespace scenerist
