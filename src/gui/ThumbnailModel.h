// The thumbnails sheet's model: the images of the list in list order, each with its picture.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "thumbnails/Thumbnailer.h"

namespace scenerist {

// One thumbnail of the sheet as the printed report reads it.
struct SheetItem {
  QString path;     // the file's full path
  QString caption;  // its file-name part, as the sheet shows it
  // The thumbnail, at most the sheet's box size (90 x 80); null when none was made (the
  // loading was stopped first, or the file could not be decoded: then failed is set).
  QImage picture;
  bool failed = false;
};

class ThumbnailModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The box every picture is fitted into.
  static constexpr QSize kBox{90, 80};
  // A row's data: true for the current wallpaper's picture (bool).
  static constexpr int kCurrentRole = Qt::UserRole + 1;

  explicit ThumbnailModel(ThumbnailCache cache, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Makes the thumbnails of paths on the worker threads. A row is added for each path, in
  // the order given, once it and every path before it are answered; a path without a file is
  // skipped. progress() counts the paths answered; finished() ends the loading.
  void load(const QStringList& paths);
  bool loading() const { return loading_; }
  // Ends the loading: the rows added stay, the thumbnails not yet begun are not made.
  void stop();
  // Ends any loading, removes every row and forgets every picture held.
  void clear();

  QString pathAt(int row) const { return rows_[row].path; }
  // The current wallpaper, whose picture carries the mark; empty for none.
  void setCurrentPath(const QString& path);

  // The sheet in its order, for the printed report. Pictures no longer held in memory are
  // read back from the thumbnail cache on the caller's thread. Call on the model's thread.
  SheetItem sheetItem(int row) const;
  QList<SheetItem> sheet() const;

  // Memory held for pictures, in bytes; pictures past it are dropped, least recently shown
  // first, and asked for again (from the disk cache) when shown.
  static constexpr qsizetype kPictureMemory = 48 * 1024 * 1024;
  void setPictureMemory(qsizetype bytes);

  Thumbnailer& thumbnailer() { return thumbnailer_; }

 signals:
  void progress(int answered);
  void finished();

 private:
  struct Row {
    QString path;
    QString caption;
    bool failed = false;
  };
  void answered(const QString& path, const Thumbnail& thumbnail);
  void keep(const QString& path, const QImage& picture) const;
  void publish();
  bool unpublished_ = false;
  void endLoading();

  Thumbnailer thumbnailer_;
  std::vector<Row> rows_;
  // Rows of each path (a list may hold one file twice).
  QHash<QString, QList<int>> rowsOf_;
  mutable QCache<QString, QImage> pictures_;
  QString current_;

  bool loading_ = false;
  QStringList order_;
  int next_ = 0;
  // Answers that came before those of earlier paths.
  QHash<QString, Thumbnail> early_;
  QSet<QString> awaited_;
};

}  // namespace scenerist
