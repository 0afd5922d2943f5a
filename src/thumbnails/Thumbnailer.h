// Thumbnails made on worker threads: a small facade over a QThreadPool whose workers run one
// synchronous generate() per request, urgent requests first, requests in flight de-duplicated.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <utility>
#include <vector>

#include "thumbnails/ThumbnailCache.h"

namespace scenerist {

struct Thumbnail {
  enum class Status {
    Made,     // picture holds the thumbnail
    Missing,  // no such file: the sheet skips it
    Failed,   // the file is there but could not be decoded
  };
  Status status = Status::Missing;
  // Fits the box it was asked for, never enlarged; premultiplied for drawing.
  QImage picture;
};

// size shrunk to fit box, keeping its shape with each side rounded to the nearest pixel; never
// enlarged.
QSize fittedSize(QSize size, QSize box);

class Thumbnailer : public QObject {
  Q_OBJECT

 public:
  // box: the size every picture is fitted into; threads: workers at most, 0 for one per core.
  Thumbnailer(ThumbnailCache cache, QSize box, int threads = 0, QObject* parent = nullptr);
  // Drops the queue and waits for the pictures being made.
  ~Thumbnailer() override;

  const ThumbnailCache& cache() const { return cache_; }
  QSize box() const { return box_; }

  // Asks for path's thumbnail; ready() answers on this object's thread. A path already asked
  // for is not asked again; an urgent request goes before every other waiting one.
  void request(const QString& path, bool urgent = false);
  // Forgets the waiting requests; those being made still answer.
  void cancelWaiting();
  // Requests asked for and not yet answered.
  int outstanding() const;

  // The whole work of one request, on the caller's thread: a fresh entry of the shared cache
  // is used as it is; otherwise the file is decoded at a reduced size through the image
  // reader, stored in the cache (or, when it cannot be decoded, recorded under fail/), and
  // fitted into box.
  static Thumbnail generate(const ThumbnailCache& cache, const QString& path, QSize box);

 signals:
  // Answers come in batches, each ended by batchDone, so that the receiver can take many
  // at once.
  void ready(const QString& path, const scenerist::Thumbnail& thumbnail);
  void batchDone();

 private:
  enum class Stage { Waiting, Urgent, Running };
  void work();
  void deliver();

  const ThumbnailCache cache_;
  const QSize box_;
  QThreadPool pool_;
  mutable QMutex mutex_;
  // Both queues may hold paths that have moved on (asked again as urgent, or forgotten):
  // a worker takes a path only while its stage still matches the queue.
  std::deque<QString> urgent_;
  std::deque<QString> waiting_;
  QHash<QString, Stage> stages_;
  // Made and not yet delivered.
  std::vector<std::pair<QString, Thumbnail>> done_;
  int workers_ = 0;
  bool closing_ = false;
};

}  // namespace scenerist

Q_DECLARE_METATYPE(scenerist::Thumbnail)
