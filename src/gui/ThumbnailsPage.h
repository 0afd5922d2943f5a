// The thumbnails page: a sheet of the list's pictures made on worker threads, with its buttons
// (refresh, stop, clear, print) and a progress bar; the window's busy mark is set while it loads.
#pragma once

#include <QWidget>
#include <vector>

class QAction;
class QProgressBar;
class QTimer;

namespace scenerist {

namespace printing {
struct ThumbnailEntry;
}
class MessagePresenter;
class ThumbnailModel;
class ThumbnailsView;
class WallpaperSession;

class ThumbnailsPage : public QWidget {
  Q_OBJECT

 public:
  // Both arguments outlive the page.
  ThumbnailsPage(WallpaperSession& session, MessagePresenter& presenter, QWidget* parent = nullptr);
  ~ThumbnailsPage() override;

  // Clears the stop request and loads the sheet from the list.
  void refresh();
  void load();
  // Ends the loading, keeping what was made.
  void stop();
  // Empties the sheet and the memory its pictures held; ends any loading.
  void clear();
  // Whether the user stopped the last loading (or cleared the sheet).
  bool stopRequested() const { return stopRequested_; }
  // The sheet goes some minutes after the window went away, unless it comes back first.
  void windowHidden();
  void windowShown();
  // The pictures in the order the page shows them, for the printed sheet.
  std::vector<printing::ThumbnailEntry> sheetEntries() const;

 signals:
  // A double-click on a picture.
  void imageChosen(const QString& path);
  void printRequested();

 private:
  void loaded();

  WallpaperSession& session_;
  MessagePresenter& presenter_;
  ThumbnailsView* view_ = nullptr;
  ThumbnailModel* model_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* clearTimer_ = nullptr;
  QAction* stopAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  bool stopRequested_ = false;
  bool loading_ = false;
};

}  // namespace scenerist
