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
class RegistryStore;
class WallpaperEngine;
struct Settings;

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Builds the menu; the icon stays out of the tray until show(). Every argument outlives the
  // tray icon.
  TrayIcon(MainWindow& window, WallpaperEngine& engine, Settings& settings, RegistryStore& store);
  ~TrayIcon() override;

  // Puts the icon in the tray.
  void show();
  bool isVisible() const;

  // The current and previous items name the engine's current and previous wallpaper files.
  void updateCaptions();
  // Shows the main window unless the options dialog is open.
  void showWindow();
  // Fills the lists submenu: one item per name, the current one checked, each opening its list;
  // a single item that does nothing when there are no names.
  void setListNames(const QStringList& names, const QString& current,
                    std::function<void(const QString&)> open);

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
  QAction* clearItem = nullptr;
  QAction* hideIconsItem = nullptr;
  QAction* aboutItem = nullptr;
  QAction* exitItem = nullptr;

 private:
  void buildMenu();
  void onActivated(QSystemTrayIcon::ActivationReason reason);
  // The item flipped its check mark: the desktop icons, the setting and its stored value follow.
  void followHideIconsMark();

  MainWindow& window_;
  WallpaperEngine& engine_;
  Settings& settings_;
  RegistryStore& store_;
  // A StatusNotifierItem host sends a plain activation where an XEmbed tray sends a double
  // click.
  bool activatesOnTrigger_ = false;
};

}  // namespace scenerist
