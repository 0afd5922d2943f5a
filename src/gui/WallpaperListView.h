// The wallpaper list box: a model over the engine's list and the view that shows it.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <functional>

class QMimeData;

namespace scenerist {

class WallpaperEngine;
struct Settings;

// Row i is engine item i. The model keeps its own row count so the view is told of every
// change; between a change of the engine and the matching call the rows may lag behind. The
// current wallpaper's row is in bold.
class WallpaperListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Both outlive the model; the settings say whether rows show whole paths.
  WallpaperListModel(const WallpaperEngine& engine, const Settings& settings,
                     QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Drops every row and takes the engine's count again, in one reset.
  void refill();
  // The engine removed item index; drop its row.
  void removeRow(int index);
  // The engine changed the paths of items first to last (a rename, an exchange): redraw them.
  void rowsChanged(int first, int last);
  // The engine's current wallpaper changed: its mark moves.
  void currentChanged();

 private:
  const WallpaperEngine& engine_;
  const Settings& settings_;
  int rows_ = 0;
  // The current wallpaper the view was last told of.
  QString marked_;
};

// The file-name part of a path: everything after the last '/'.
QString fileNamePart(const QString& path);

// The local files of a drag's text/uri-list, in its order; other URLs are left out.
QStringList droppedFiles(const QMimeData* data);

// The list view: a right press on an unselected row selects it alone, presses of other buttons
// leave the selection alone, the hint is shown only over an empty list, Enter sets the
// wallpaper, Insert adds, Delete removes, and files and folders dragged from a file manager can
// be dropped on it. The three keys act whatever modifier is held.
class WallpaperListView : public QListView {
  Q_OBJECT

 public:
  explicit WallpaperListView(QWidget* parent = nullptr);

  inline static const QString kEmptyHint = QStringLiteral(
      "Drag/drop folders or images here from your file manager or click the \"Add "
      "Wallpapers...\" button");

  std::function<void()> onEnter;
  std::function<void()> onDoubleClick;
  std::function<void()> onInsert;
  std::function<void()> onDelete;
  std::function<void(const QStringList& paths)> onDropFiles;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace scenerist
