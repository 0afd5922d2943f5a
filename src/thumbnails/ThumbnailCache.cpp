// The freedesktop.org thumbnail cache: names, keys, freshness and atomic writes.
#include "thumbnails/ThumbnailCache.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace scenerist {

namespace {

const char kUri[] = "Thumb::URI";
const char kMTime[] = "Thumb::MTime";
const char kSize[] = "Thumb::Size";
const char kSoftware[] = "Software";

// Creates each missing folder from the cache's root down with mode 0700; folders that exist
// keep their modes. Missing parents above the root are made as the base directory rules ask.
bool makeFolders(const QString& root, const QString& folder) {
  if (!QDir().mkpath(QFileInfo(root).path())) return false;
  QString path = root;
  const QStringList parts = QDir(root).relativeFilePath(folder).split(u'/', Qt::SkipEmptyParts);
  for (int i = -1; i < parts.size(); ++i) {
    if (i >= 0) path += u'/' + parts[i];
    const QByteArray local = QFile::encodeName(path);
    if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A key's value as a whole number; some writers give the time with a fraction.
std::optional<int64_t> numberIn(const QString& text) {
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (ok) return n;
  const double d = text.toDouble(&ok);
  if (ok) return static_cast<int64_t>(d);
  return std::nullopt;
}

bool keyMatches(const QString& stored, int64_t expected) {
  const auto n = numberIn(stored);
  return n && *n == expected;
}

// The CRC-32 of PNG chunks (ISO 3309, as zlib's), over the chunk's type and data.
uint32_t chunkCrc(const QByteArray& bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// One uncompressed tEXt chunk: keyword, a zero byte, the text, both in Latin-1.
QByteArray textChunk(const char* key, const QString& value) {
  QByteArray body = "tEXt";
  body += key;
  body += '\0';
  body += value.toLatin1();
  QByteArray chunk;
  appendBigEndian(chunk, static_cast<uint32_t>(body.size() - 4));
  chunk += body;
  appendBigEndian(chunk, chunkCrc(body));
  return chunk;
}

// The PNG of image with the keys as tEXt chunks right after the header, before the pixels.
// Qt's writer compresses a value longer than 40 characters into zTXt, and GLib's check of a
// thumbnail (so every GLib-based file manager and file chooser) reads only tEXt.
QByteArray pngWithKeys(const QImage& image,
                       const std::vector<std::pair<const char*, QString>>& keys) {
  // The pixels alone: keys the picture brought from its source are not the entry's.
  QImage bare(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
              image.format());
  if (!image.colorTable().isEmpty()) bare.setColorTable(image.colorTable());
  if (image.colorSpace().isValid()) bare.setColorSpace(image.colorSpace());
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bare)) return {};
  }
  // The signature (8 bytes), then IHDR: length, type, 13 bytes of data, CRC.
  constexpr qsizetype kAfterHeader = 8 + 4 + 4 + 13 + 4;
  if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR") return {};
  QByteArray chunks;
  for (const auto& [key, value] : keys) chunks += textChunk(key, value);
  png.insert(kAfterHeader, chunks);
  return png;
}

}  // namespace

ThumbnailCache::ThumbnailCache(QString root, QString version)
    : root_(QDir::cleanPath(std::move(root))),
      software_(QStringLiteral("Scenerist ") + version),
      failFolder_(QStringLiteral("fail/scenerist-") + version) {}

ThumbnailCache ThumbnailCache::forUser(const QString& version) {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  // The base directory rules ignore a relative path.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.cache";
  return ThumbnailCache(base + QStringLiteral("/thumbnails"), version);
}

QString ThumbnailCache::uriOf(const QString& path) {
  // Every byte of the file name escaped in upper-case hex except the unreserved characters and
  // "!$&'()*+,=:@/" (';' is escaped): GLib's spelling, which the file managers use.
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  QByteArray uri = "file://";
  uri.reserve(uri.size() + bytes.size() * 3);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                      std::strchr("-._~!$&'()*+,=:@/", u) != nullptr;
    if (keep && u != 0) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return QString::fromLatin1(uri);
}

QString ThumbnailCache::fileNameOf(const QString& uri) {
  return QString::fromLatin1(
             QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

std::optional<ThumbnailSource> ThumbnailCache::describe(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  ThumbnailSource source;
  source.path = path;
  source.uri = uriOf(path);
  source.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  source.size = static_cast<int64_t>(st.st_size);
  return source;
}

QString ThumbnailCache::normalEntry(const ThumbnailSource& source) const {
  return root_ + QStringLiteral("/normal/") + fileNameOf(source.uri);
}

QString ThumbnailCache::failEntry(const ThumbnailSource& source) const {
  return root_ + u'/' + failFolder_ + u'/' + fileNameOf(source.uri);
}

bool ThumbnailCache::holds(const QString& path) const {
  const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return file.startsWith(root_ + u'/');
}

bool ThumbnailCache::fresh(const QImage& entry, const ThumbnailSource& source) {
  const QString uri = entry.text(QLatin1String(kUri));
  if (!uri.isEmpty() && uri != source.uri) return false;
  if (!keyMatches(entry.text(QLatin1String(kMTime)), source.mtime)) return false;
  const QString size = entry.text(QLatin1String(kSize));
  return size.isEmpty() || keyMatches(size, source.size);
}

QImage ThumbnailCache::lookup(const ThumbnailSource& source) const {
  QImageReader reader(normalEntry(source), "png");
  // Keys written before the pixels are known from the header: a stale entry is not decoded.
  const QString mtime = reader.text(QLatin1String(kMTime));
  if (!mtime.isEmpty() && !keyMatches(mtime, source.mtime)) return {};
  QImage image = reader.read();
  if (image.isNull() || !fresh(image, source)) return {};
  return image;
}

bool ThumbnailCache::failed(const ThumbnailSource& source) const {
  QImageReader reader(failEntry(source), "png");
  const QImage image = reader.read();
  return !image.isNull() && fresh(image, source);
}

bool ThumbnailCache::store(const ThumbnailSource& source, const QImage& thumbnail) const {
  if (thumbnail.isNull()) return false;
  if (thumbnail.width() > kNormalSize || thumbnail.height() > kNormalSize) return false;
  return write(root_ + QStringLiteral("/normal"), source, thumbnail);
}

bool ThumbnailCache::storeFailure(const ThumbnailSource& source) const {
  // The entry's picture says nothing; only its keys count.
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  return write(root_ + u'/' + failFolder_, source, std::move(mark));
}

bool ThumbnailCache::write(const QString& folder, const ThumbnailSource& source,
                           const QImage& image) const {
  if (holds(source.path) || !makeFolders(root_, folder)) return false;
  // Every value is ASCII: the URI is escaped, the rest are numbers and our name.
  const QByteArray png = pngWithKeys(image, {{kUri, source.uri},
                                             {kMTime, QString::number(source.mtime)},
                                             {kSize, QString::number(source.size)},
                                             {kSoftware, software_}});
  if (png.isEmpty()) return false;
  const QString entry = folder + u'/' + fileNameOf(source.uri);
  // Created 0600; readers never see a half-written entry, only the old one or the new one.
  QTemporaryFile temporary(entry + QStringLiteral(".XXXXXX"));
  if (!temporary.open()) return false;
  temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (temporary.write(png) != png.size() || !temporary.flush()) return false;
  if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                  QFile::encodeName(entry).constData()) != 0)
    return false;
  temporary.setAutoRemove(false);
  return true;
}

}  // namespace scenerist
