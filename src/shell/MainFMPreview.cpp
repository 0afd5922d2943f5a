// The main window's preview, status bar and the command that sets the wallpaper.
#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <exception>

#include "engine/WallpaperObj.h"
#include "imaging/ImageError.h"
#include "shell/ConfigRec.h"
#include "shell/Image32.h"
#include "shell/ListBoxPics.h"
#include "shell/MainFM.h"
#include "shell/Scopes.h"
#include "system/Toolz.h"

namespace scenerist {

namespace {

// The window's drawing frozen for a scope.
class TUpdatesLock {
 public:
  // The destructor switches drawing on without looking at the earlier state, so an inner lock on
  // the same window would end an outer one early.
  explicit TUpdatesLock(QWidget* window) : window_(window) { window_->setUpdatesEnabled(false); }
  ~TUpdatesLock() { window_->setUpdatesEnabled(true); }
  TUpdatesLock(const TUpdatesLock&) = delete;
  TUpdatesLock& operator=(const TUpdatesLock&) = delete;

 private:
  QWidget* window_;
};

}  // namespace

QString TMainForm::StatusText(int panel) const {
  return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

// Previews the focused row, which need not be a selected one. TBusyScope clears Busy rather than
// restoring it, so a caller that had set Busy, such as DropFileTargetDrop through SelectLastRow,
// finds it false afterwards.
void TMainForm::ListBoxPicsClick() {
  if (ListBoxPics->model()->rowCount() == 0) return;
  TWaitCursor wait;
  const int row = ItemIndex();
  const QString path = Wallpaper->PathAt(row);
  TBusyScope busy(Busy);
  PageControl->setCurrentIndex(0);
  Image32->Clear();
  try {
    Image32->LoadFromFile(path);
  } catch (const std::exception& e) {
    ShowMessageBox(QStringLiteral("Could not load image: ") + QString::fromUtf8(e.what()) +
                       QLatin1Char('.'),
                   mkInformation);
    // A file our limits or the memory could not take is not a damaged one: it stays.
    if (Config.RemoveInvalidImages && !imaging::IsResourceError(e)) {
      // The path was copied before loading, so it does not depend on the entry that is removed
      // next. The engine's item goes before the row, as RemoveRow expects.
      if (Config.TrashInvalidImages) SendToRecycleBin(path);
      Wallpaper->RemoveAt(row);
      RemoveRow(row);
      Image32->Clear();
      // FillListBox moves the focus to row 0 with selecting_ set, so OnListSelectionChanged queues
      // no preview and the image stays empty.
      FillListBox();
      UpdateStatusBar();
      ToolButtonSave->setEnabled(true);
    }
    // Ends here for a kept file too, since ShowImageInfo and ShowPlacement are meant for a picture
    // that loaded.
    return;
  }
  ShowImageInfo();
  ShowPlacement(Wallpaper->EntryAt(row));
}

void TMainForm::UpdateStatusBar() {
  const int count = Wallpaper->Count();
  panels_[0]->setText(count == 1 ? QStringLiteral(" 1 wallpaper")
                                 : QStringLiteral(" %1 wallpapers").arg(count));
  // The cast comes before the divisions to keep the fraction: 1572864 bytes give 1.50, not 1.
  const double megabytes = static_cast<double>(Wallpaper->TotalSize()) / 1024.0 / 1024.0;
  panels_[1]->setText(QLatin1Char(' ') + FormatFixed(megabytes, 2) +
                      QStringLiteral(" MB total"));
  const QSize screen = ScreenSizePixels();
  panels_[3]->setText(QStringLiteral(" Screen Res: %1x%2, Color Depth: %3")
                          .arg(screen.width())
                          .arg(screen.height())
                          .arg(ColorDepthText()));
}

// Run this after the image is loaded: the dimensions come from Image32, while the byte count comes
// from the disk. A missing file counts as 0 bytes, and 1536 bytes show as 1.5 KB.
void TMainForm::ShowImageInfo() {
  const int row = ItemIndex();
  if (row < 0) return;
  const QString path = Wallpaper->PathAt(row);
  const QFileInfo file(path);
  const qint64 bytes = file.exists() ? file.size() : 0;
  const QSize size = Image32->ImageSize();
  // Concatenated, not arg()-ed: a file name may hold "%1".
  panels_[2]->setText(QLatin1Char(' ') + FileNamePart(path) + QStringLiteral(", ") +
                      QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height()) + QStringLiteral(", ") +
                      FormatFixed(static_cast<double>(bytes) / 1024.0, 1) +
                      QStringLiteral(" KB"));
}

// A selection is required, but the row used is the focused one. If SetWallpaper throws, both
// guards still undo their change.
void TMainForm::ButtonChangeWallpaperClick() {
  if (!HasSelection() || Busy) return;
  TBusyScope busy(Busy);
  TUpdatesLock frozen(this);
  Wallpaper->SetWallpaper(ItemIndex(), false);
  UpdateTrayCaptions();
}

}  // namespace scenerist
