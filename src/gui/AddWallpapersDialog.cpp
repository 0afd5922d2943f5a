// The add dialog and its preview pane.
#include "gui/AddWallpapersDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

#include "imaging/ImageReader.h"

namespace scenerist {

namespace {

// Provides the two file dialogs, one for picking images and one for picking a folder, and the pane
// that previews the highlighted image. Moving through the file list passes a path to showFile,
// which queues makePicture on a one-thread pool; the watcher then brings the result back to
// finished on the GUI thread, where the labels are filled. Replacing the watcher's future is what
// detaches an outdated decode. The run functions show their dialog modally unless a runner is
// stored in the matching slot, in which case that runner alone decides the answer.
constexpr int kPreviewSide = 180;

// A static inside the function is built on first use, so it does not depend on initialization
// order between source files. An empty runner means the real dialog is shown.
AddDialogRunner& runnerSlot() {
  static AddDialogRunner runner;
  return runner;
}

AddFolderDialogRunner& folderRunnerSlot() {
  static AddFolderDialogRunner runner;
  return runner;
}

// Runs on the preview's thread: a reduced decode, shrunk to the pane.
PicturePreview::Result makePicture(const QString& path, QSize box) {
  PicturePreview::Result result;
  try {
    const std::string file = QFile::encodeName(path).toStdString();
    // The decode below may come back reduced, so the size for the label is read separately.
    const imaging::ImageSize full = imaging::readImageSize(file);
    imaging::DecodeOptions options;
    options.minWidth = static_cast<uint32_t>(box.width());
    options.minHeight = static_cast<uint32_t>(box.height());
    const imaging::Bitmap bitmap = imaging::readImage(file, options);
    // Borrowed pixels: the copy or the scaled image below owns its own.
    const QImage borrowed(bitmap.data(), static_cast<int>(bitmap.width()),
                          static_cast<int>(bitmap.height()),
                          static_cast<qsizetype>(bitmap.stride()), QImage::Format_ARGB32);
    result.fullSize = QSize(static_cast<int>(full.width), static_cast<int>(full.height));
    // An image that fits the box and was not reduced keeps its own pixels instead of being
    // enlarged: 100 x 60 stays 100 x 60. Otherwise the target is worked out from the full size, so
    // 6000 x 4000 in a 180 x 180 box becomes 180 x 120. That target already has the right
    // proportions, which is why the scaling itself ignores them.
    const bool fits = result.fullSize.width() <= box.width() &&
                      result.fullSize.height() <= box.height() &&
                      borrowed.size() == result.fullSize;
    result.picture = fits ? borrowed.copy()
                          : borrowed.scaled(result.fullSize.scaled(box, Qt::KeepAspectRatio),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception&) {
    // Not a picture the reader can show: the pane stays empty.
    result = {};
  }
  return result;
}

}  // namespace

PicturePreview::PicturePreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picturePreview"));
  // With one thread, requests behind the running decode stay queued, where showFile can still
  // remove them.
  pool_.setMaxThreadCount(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 0, 0);
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("picturePreviewSize"));
  size_->setAlignment(Qt::AlignCenter);
  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("picturePreviewImage"));
  image_->setAlignment(Qt::AlignCenter);
  image_->setFixedSize(kPreviewSide, kPreviewSide);
  layout->addWidget(size_);
  layout->addWidget(image_);
  layout->addStretch(1);
  connect(&watcher_, &QFutureWatcher<Result>::finished, this, &PicturePreview::finished);
}

PicturePreview::~PicturePreview() {
  // A decode still running finishes before the pane goes; its result is dropped.
  pool_.clear();
  pool_.waitForDone();
}

void PicturePreview::showFile(const QString& path) {
  // Cleared before decoding starts, so the previous picture never stands beside the newly
  // highlighted file.
  image_->clear();
  size_->clear();
  pool_.clear();  // requests not started yet are of no use now
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile()) {
    file_.clear();
    // The empty future detaches a decode that is still running; without it, that result would
    // appear although no file is highlighted.
    watcher_.setFuture(QFuture<Result>());
    return;
  }
  file_ = path;
  // Measured in device pixels: at a pixel ratio of 2 the 180-unit label asks for 360 x 360.
  // finished sets the same ratio on the pixmap.
  const QSize box = image_->contentsRect().size() * devicePixelRatioF();
  watcher_.setFuture(QtConcurrent::run(&pool_, makePicture, path, box));
}

QImage PicturePreview::picture() const {
  return image_->pixmap().isNull() ? QImage() : image_->pixmap().toImage();
}

// Blocks the calling thread, then calls finished directly, because the watcher's signal would need
// the event loop. finished empties the watcher, so the result is not shown a second time.
void PicturePreview::waitForDecode() {
  QFuture<Result> future = watcher_.future();
  future.waitForFinished();
  finished();
}

void PicturePreview::finished() {
  const QFuture<Result> future = watcher_.future();
  // An empty or cancelled future has no result, and calling result() on it would be invalid.
  if (!future.isFinished() || future.resultCount() == 0) return;
  const Result result = future.result();
  watcher_.setFuture(QFuture<Result>());  // shown once
  // A failed decode arrives as a null picture; the labels stay cleared and shown is not emitted.
  if (result.picture.isNull()) return;
  QPixmap pixmap = QPixmap::fromImage(result.picture);
  // Without the ratio, a 360-pixel picture on a display with ratio 2 would count as 360 units wide
  // and overflow the 180-unit label.
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  image_->setPixmap(pixmap);
  size_->setText(
      QStringLiteral("%1 x %2").arg(result.fullSize.width()).arg(result.fullSize.height()));
  emit shown();
}

AddWallpapersDialog::AddWallpapersDialog(QWidget* parent, const QString& filter,
                                         const QString& folder)
    : QFileDialog(parent) {
  setObjectName(QStringLiteral("addWallpapersDialog"));
  // Ours, not the desktop's: the preview pane needs the widgets.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setWindowTitle(QStringLiteral("Add Wallpapers"));
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setSizeGripEnabled(true);
  setDirectory(folder);
  // Split exactly as dialogNameFilters does it, so index i means the same entry in both lists.
  const QStringList shown = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  setNameFilters(dialogNameFilters(filter));
  // The list shows the entries with "; " as the user reads them; the dialog filters by the
  // blank-separated copies, which it keeps apart from the shown texts.
  if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    for (int i = 0; i < types->count() && i < shown.size(); ++i) types->setItemText(i, shown[i]);
  }
  // Goes into a new column to the right of the dialog's own widgets, spanning the existing rows.
  preview_ = new PicturePreview(this);
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  connect(this, &QFileDialog::currentChanged, preview_, &PicturePreview::showFile);
}

AddFolderDialog::AddFolderDialog(QWidget* parent, const QString& folder, bool subfolders)
    : QFileDialog(parent) {
  setObjectName(QStringLiteral("addFolderDialog"));
  // Ours, not the desktop's: the check box needs the widgets.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setWindowTitle(QStringLiteral("Add Folder"));
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setSizeGripEnabled(true);
  setDirectory(folder);
  // runAddFolderDialog hands back only the folder; the caller reads this choice through
  // subfoldersBox().
  subfoldersBox_ = new QCheckBox(QStringLiteral("Include subfolders"), this);
  subfoldersBox_->setObjectName(QStringLiteral("subfoldersBox"));
  subfoldersBox_->setChecked(subfolders);
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(subfoldersBox_, grid->rowCount(), 0, 1, grid->columnCount());
}

QString picturesFolder() {
  // The reported location can be empty or name a folder that does not exist, so it is checked
  // before use.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

QStringList dialogNameFilters(const QString& filter) {
  QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  for (QString& entry : filters) {
    // The last parenthesis starts the patterns, so earlier ones in the description are left alone:
    // "Images (*.png; *.jpg)" becomes "Images (*.png *.jpg)". An entry without one passes
    // unchanged.
    const qsizetype open = entry.lastIndexOf(u'(');
    if (open < 0) continue;
    entry = entry.left(open) + entry.mid(open).replace(QStringLiteral("; "), QStringLiteral(" "));
  }
  return filters;
}

// Returns the previous runner so the caller can put it back; passing an empty one restores the
// modal dialog.
AddDialogRunner setAddDialogRunner(AddDialogRunner runner) {
  return std::exchange(runnerSlot(), std::move(runner));
}

bool runAddDialog(AddWallpapersDialog& dialog, QStringList* files) {
  if (runnerSlot()) return runnerSlot()(dialog, files);
  // On cancel, files is left untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  *files = dialog.selectedFiles();
  return true;
}

AddFolderDialogRunner setAddFolderDialogRunner(AddFolderDialogRunner runner) {
  return std::exchange(folderRunnerSlot(), std::move(runner));
}

bool runAddFolderDialog(AddFolderDialog& dialog, QString* folder) {
  if (folderRunnerSlot()) return folderRunnerSlot()(dialog, folder);
  // An empty selection counts as a cancel, which also keeps first() from being called on an empty
  // list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *folder = dialog.selectedFiles().first();
  return true;
}

}  // namespace scenerist
