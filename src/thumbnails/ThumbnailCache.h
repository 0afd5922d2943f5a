// The freedesktop.org thumbnail cache, shared with the file managers: where a file's thumbnail
// lives, whether it is still fresh, and writing one so that other programs can use it.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

namespace scenerist {

// What the cache knows of a file: its URI and, from the file system, its modification time in
// whole seconds and its size in bytes.
struct ThumbnailSource {
  QString path;
  QString uri;
  int64_t mtime = 0;
  int64_t size = 0;
};

class ThumbnailCache {
 public:
  // The "normal" size: the longer side of a thumbnail in normal/.
  static constexpr int kNormalSize = 128;

  // root is the thumbnails folder ($XDG_CACHE_HOME/thumbnails); version names our fail
  // folder (fail/scenerist-<version>/) and goes into the Software key.
  ThumbnailCache(QString root, QString version);
  // The user's cache: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when unset.
  static ThumbnailCache forUser(const QString& version);

  const QString& root() const { return root_; }

  // The file:// URI of an absolute path, percent-encoded as the other users of the cache
  // spell it; and the entry's file name: the MD5 of the URI in lower-case hex, then ".png".
  static QString uriOf(const QString& path);
  static QString fileNameOf(const QString& uri);

  // The file as it is now; nothing when it does not exist or is not a regular file.
  static std::optional<ThumbnailSource> describe(const QString& path);

  QString normalEntry(const ThumbnailSource& source) const;
  QString failEntry(const ThumbnailSource& source) const;

  // Files inside the cache folder are never thumbnailed into it.
  bool holds(const QString& path) const;

  // The stored thumbnail when its Thumb::MTime (and Thumb::Size when present) match the
  // file; a null image when there is none or it is stale or unreadable.
  QImage lookup(const ThumbnailSource& source) const;
  // Whether our fail entry says the file, as it is now, could not be decoded.
  bool failed(const ThumbnailSource& source) const;

  // Writes the thumbnail (at most kNormalSize on either side, else refused) with its keys, each
  // an uncompressed tEXt chunk as GLib's check reads them: to a temporary file beside the
  // entry, then renamed over it; folders 0700, the file 0600.
  // False when it could not be written; the cache is then left as it was.
  bool store(const ThumbnailSource& source, const QImage& thumbnail) const;
  // Records that the file could not be decoded, so it is not tried again until it changes.
  bool storeFailure(const ThumbnailSource& source) const;

 private:
  bool write(const QString& folder, const ThumbnailSource& source, const QImage& image) const;
  static bool fresh(const QImage& entry, const ThumbnailSource& source);

  QString root_;
  QString software_;
  QString failFolder_;
};

}  // namespace scenerist
