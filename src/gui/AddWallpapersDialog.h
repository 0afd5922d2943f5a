// The add dialog: an open-file dialog for images with a preview pane of ours.
#pragma once

#include <QFileDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

namespace scenerist {

// The picture shown beside the file list: the file's image shrunk to fit the pane, and its
// full size. Decoding runs on a thread of its own; a newer request drops an older one.
class PicturePreview : public QWidget {
  Q_OBJECT

 public:
  explicit PicturePreview(QWidget* parent = nullptr);
  ~PicturePreview() override;

  // Shows path's image (empty, a folder or an unreadable file: nothing).
  void showFile(const QString& path);
  // The file whose picture is shown or being made; empty when nothing is.
  const QString& file() const { return file_; }
  // The picture shown; null when none is (also while decoding).
  QImage picture() const;
  // Settles once the pending decode ends (tests).
  void waitForDecode();

  struct Result {
    QImage picture;  // already shrunk to fit
    QSize fullSize;
  };

 signals:
  void shown();

 private:
  void finished();

  QLabel* image_ = nullptr;
  QLabel* size_ = nullptr;
  QString file_;
  QThreadPool pool_;
  QFutureWatcher<Result> watcher_;
};

// "Add Wallpapers": several existing files, resizable, starting in folder, with the filter
// text as the user reads it ("*.a; *.b"); the dialog itself is given the patterns as Qt's
// file dialog reads them (separated by blanks).
class AddWallpapersDialog : public QFileDialog {
  Q_OBJECT

 public:
  AddWallpapersDialog(QWidget* parent, const QString& filter, const QString& folder);

  PicturePreview* preview() const { return preview_; }

 private:
  PicturePreview* preview_ = nullptr;
};

// "Add Folder": one existing folder, starting in folder, and whether its subfolders are
// searched too.
class AddFolderDialog : public QFileDialog {
  Q_OBJECT

 public:
  AddFolderDialog(QWidget* parent, const QString& folder, bool subfolders);

  QCheckBox* subfoldersBox() const { return subfoldersBox_; }

 private:
  QCheckBox* subfoldersBox_ = nullptr;
};

// The add dialog's first folder: the user's Pictures folder, else the home folder.
QString picturesFolder();

// The filter as Qt's file dialog reads it: in each entry's parentheses, "; " becomes " ".
QStringList dialogNameFilters(const QString& filter);

// Shows the dialog and returns true with the chosen files in the dialog's order when the user
// confirms. Tests put a runner of their own in place to answer without a modal loop.
using AddDialogRunner = std::function<bool(AddWallpapersDialog& dialog, QStringList* files)>;
AddDialogRunner setAddDialogRunner(AddDialogRunner runner);
bool runAddDialog(AddWallpapersDialog& dialog, QStringList* files);

// The same for the folder dialog: true with the chosen folder when the user confirms.
using AddFolderDialogRunner = std::function<bool(AddFolderDialog& dialog, QString* folder)>;
AddFolderDialogRunner setAddFolderDialogRunner(AddFolderDialogRunner runner);
bool runAddFolderDialog(AddFolderDialog& dialog, QString* folder);

}  // namespace scenerist
