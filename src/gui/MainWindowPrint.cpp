// The main window's print commands: the focused image's report and the thumbnails sheet.
#include <QAction>
#include <QFileInfo>
#include <memory>

#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/MainWindow.h"
#include "gui/ReportRun.h"
#include "gui/ScopeGuards.h"
#include "gui/ThumbnailsPage.h"
#include "imaging/ImageReader.h"
#include "printing/ImageReport.h"
#include "printing/ThumbnailsReport.h"

namespace scenerist {

namespace {

// The whole image at its own size: the printer gets every pixel, not the preview's reduction.
QImage readFullImage(const QString& path) {
  auto bitmap = std::make_unique<imaging::Bitmap>(imaging::readImage(path.toStdString()));
  imaging::Bitmap* raw = bitmap.get();
  QImage picture(
      raw->data(), static_cast<int>(raw->width()), static_cast<int>(raw->height()),
      static_cast<qsizetype>(raw->stride()), QImage::Format_ARGB32,
      [](void* p) { delete static_cast<imaging::Bitmap*>(p); }, raw);
  bitmap.release();
  return picture;
}

}  // namespace

void MainWindow::createPrintCommands() {
  connect(actionPrintImage_, &QAction::triggered, this,
          [this] { runCommand([this] { printImage(); }); });
  connect(thumbnailsPage_, &ThumbnailsPage::printRequested, this, [this] {
    runCommand([this] {
      if (!session_.isBusy()) printThumbnails(thumbnailsPage_->sheetEntries());
    });
  });
}

void MainWindow::printImage() {
  if (!hasSelection() || session_.isBusy()) return;
  // With no printer installed the setup dialog still offers the preview and the files.
  WallpaperSession::BusyScope busyScope(session_);
  ReportRun run(this, &store_);
  const QString path = engine_.pathAt(focusedRow());
  const QFileInfo file(path);
  QImage picture;
  // A large picture may still be decoding for the preview; only one that failed prints none.
  if (!preview_->empty() || preview_->loading()) {
    try {
      picture = readFullImage(path);
    } catch (const std::exception&) {
      // The texts still print; the page shows no picture.
    }
  }
  const QSize size = picture.isNull() ? preview_->imageSize() : picture.size();
  const printing::BitmapInfo info{
      path, QStringLiteral("%1x%2").arg(std::max(0, size.width())).arg(std::max(0, size.height())),
      printing::fileSizeText(file.exists() ? file.size() : 0)};
  run.run(
      [&](printing::ReportCanvas& canvas) { printing::layoutImageReport(canvas, info, picture); });
}

void MainWindow::printThumbnails(const std::vector<printing::ThumbnailEntry>& thumbnails) {
  if (session_.isBusy() || thumbnails.empty()) return;
  WallpaperSession::BusyScope busyScope(session_);
  ReportRun run(this, &store_);
  run.run([&](printing::ReportCanvas& canvas) {
    printing::layoutThumbnailsReport(canvas, thumbnails);
  });
}

}  // namespace scenerist
