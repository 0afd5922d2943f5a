// The main window's preview, status bar and the command that sets the wallpaper.
#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>

#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/MainWindow.h"
#include "gui/ScopeGuards.h"
#include "gui/WallpaperListView.h"
#include "imaging/ImageError.h"
#include "session/Settings.h"
#include "system/ColorDepth.h"
#include "system/Trash.h"

namespace scenerist {

QString MainWindow::statusText(int panel) const {
  return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

void MainWindow::previewFocusedItem() {
  if (wallpaperList_->model()->rowCount() == 0) return;
  const int row = focusedRow();
  const QString path = engine_.pathAt(row);
  pages_->setCurrentIndex(0);
  auto failed = [this, path](const std::exception& e) {
    // A large picture fails after the fact: its row is looked for again.
    int at = focusedRow();
    if (at < 0 || at >= engine_.count() || engine_.pathAt(at) != path) at = engine_.indexOf(path);
    std::optional<WallpaperSession::BusyScope> busyScope;
    if (!session_.isBusy()) busyScope.emplace(session_);
    // Left alone, the panel would describe a file no longer on screen.
    panels_[2]->clear();
    // Named, as the engine's box does: the box may come up with no row of the list in view.
    const QString message = QStringLiteral("Could not load image: ") + u'"' + path + u'"' + u'\n' +
                            QString::fromUtf8(e.what()) + u'.';
    if (deferLoadErrors_) {
      // The window being shown comes up first, the box over it.
      QTimer::singleShot(0, this,
                         [this, message] { showMessageBox(message, MessageKind::Information); });
    } else {
      showMessageBox(message, MessageKind::Information);
    }
    // A file our limits or the memory could not take is not a damaged one: it stays.
    if (at >= 0 && settings_.removeInvalidImages && !imaging::isResourceError(e)) {
      if (settings_.trashInvalidImages) moveToTrash(path);
      engine_.removeAt(at);
      removeRow(at);
      preview_->clear();
      listChanged();
    }
  };
  WallpaperSession::BusyScope busyScope(session_);
  try {
    // Only the header and a small picture are read here: a large one decodes on a worker.
    preview_->showFile(path, failed);
  } catch (const std::exception& e) {
    failed(e);
    return;
  }
  showImageInfo();
  showPlacement(engine_.entryAt(row));
}

void MainWindow::updateStatusBar() {
  const int count = engine_.count();
  panels_[0]->setText(count == 1 ? QStringLiteral(" 1 wallpaper")
                                 : QStringLiteral(" %1 wallpapers").arg(count));
  updateTotalSize();
  const QSize screen = screenSizePixels();
  panels_[3]->setText(QStringLiteral(" Screen Res: %1x%2, Color Depth: %3")
                          .arg(screen.width())
                          .arg(screen.height())
                          .arg(colorDepthText()));
}

void MainWindow::updateTotalSize() {
  // A stat() per file: past a few thousand items the rows would wait for the sum.
  constexpr int kSummedAtOnce = 5000;
  const quint64 request = ++totalSizeRequest_;
  auto show = [this](int64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
    panels_[1]->setText(QLatin1Char(' ') + formatFixed(megabytes, 2) + QStringLiteral(" MB total"));
  };
  if (engine_.count() <= kSummedAtOnce) {
    show(engine_.totalSize());
    return;
  }
  auto* watcher = new QFutureWatcher<int64_t>(this);
  connect(watcher, &QFutureWatcher<int64_t>::finished, this, [this, watcher, request, show] {
    if (request == totalSizeRequest_) show(watcher->result());
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run(&WallpaperEngine::totalSizeOf, engine_.paths()));
}

void MainWindow::showImageInfo() {
  const int row = focusedRow();
  if (row < 0) return;
  const QString path = engine_.pathAt(row);
  const QFileInfo file(path);
  const qint64 bytes = file.exists() ? file.size() : 0;
  const QSize size = preview_->imageSize();
  // Concatenated, not arg()-ed: a file name may hold "%1".
  panels_[2]->setText(QLatin1Char(' ') + fileNamePart(path) + QStringLiteral(", ") +
                      QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height()) + QStringLiteral(", ") +
                      formatFixed(static_cast<double>(bytes) / 1024.0, 1) + QStringLiteral(" KB"));
}

void MainWindow::setSelectedAsWallpaper() {
  if (!hasSelection()) return;
  FrozenUpdatesScope frozen(this);
  present(session_.apply(focusedRow()));
}

}  // namespace scenerist
