// The shared thumbnail cache against the freedesktop.org rules: names, keys, modes, stale
// entries, entries of other programs and the fail folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include "support/TestEnv.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/Thumbnailer.h"

namespace scenerist::test {
namespace {

const QString kVersion = QStringLiteral(SCENERIST_VERSION);
const QSize kBox(90, 80);

class ThumbnailCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = QString::fromStdString(makeTempDir("cache"));
    root_ = dir_ + "/cache/thumbnails";
  }

  ThumbnailCache cache() const { return ThumbnailCache(root_, kVersion); }

  QString image(const QString& name, QSize size, QColor colour, const char* format = "PNG") {
    const QString path = dir_ + u'/' + name;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    EXPECT_TRUE(picture.save(path, format)) << name.toStdString();
    return path;
  }
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir_ + u'/' + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }
  static void setMTime(const QString& path, time_t when) {
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
  }
  static int mode(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return static_cast<int>(st.st_mode & 07777);
  }
  static QImage entry(const QString& path) {
    QImageReader reader(path, "png");
    return reader.read();
  }
  static QColor centre(const QImage& picture) {
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
  }
  Thumbnail generate(const QString& path) const {
    return Thumbnailer::generate(cache(), path, kBox);
  }

  QString dir_;
  QString root_;
};

// The text chunks of a PNG file, sorted: "type keyword" ("tEXt Thumb::URI", "zTXt ...").
QStringList textChunks(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray png = file.readAll();
  QStringList found;
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const auto length = qFromBigEndian<quint32>(png.constData() + at);
    const QByteArray type = png.mid(at + 4, 4);
    if (type.endsWith("Xt")) {
      found << QString::fromLatin1(type + ' ' + png.mid(at + 8, length).split('\0').first());
    }
    at += 12 + qsizetype(length);
  }
  found.sort();
  return found;
}

// What GLib's own tool says of path's thumbnail in the cache whose XDG_CACHE_HOME is cacheHome:
// the attributes "thumbnail::path" and "thumbnail::is-valid", as it prints them.
QString gioThumbnailInfo(const QString& home, const QString& cacheHome, const QString& path) {
  QProcess gio;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_CACHE_HOME", cacheHome);
  // Local files only: no GVfs daemon and no session bus is asked.
  environment.insert("GIO_USE_VFS", "local");
  gio.setProcessEnvironment(environment);
  gio.start("gio", {"info", "--attributes=thumbnail::path,thumbnail::is-valid", path});
  if (!gio.waitForFinished(30000) || gio.exitCode() != 0) {
    return "gio failed: " + gio.errorString() + u' ' +
           QString::fromLocal8Bit(gio.readAllStandardError());
  }
  return QString::fromUtf8(gio.readAllStandardOutput());
}

TEST_F(ThumbnailCacheTest, UrisAndEntryNamesAreSpelledAsTheOtherUsersSpellThem) {
  struct Case {
    const char* path;
    const char* uri;
  } const cases[] = {
      // The example of the freedesktop.org rules, with its MD5 below.
      {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
      {"/tmp/a b#c%d[e]{f}\xc3\xa9!$&'()*+,;=:@~x.png",
       "file:///tmp/a%20b%23c%25d%5Be%5D%7Bf%7D%C3%A9!$&'()*+,%3B=:@~x.png"},
      {"/tmp/./dir/../x.jpg", "file:///tmp/x.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbnailCache::uriOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.uri)) << c.path;
  EXPECT_EQ(ThumbnailCache::fileNameOf("file:///home/jens/photos/me.png"),
            "c6ee772d9e49320e97ec29a7eb5b1697.png");
  const ThumbnailSource source{"/x.png", "file:///home/jens/photos/me.png", 1, 2};
  EXPECT_EQ(cache().normalEntry(source), root_ + "/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(cache().failEntry(source),
            root_ + "/fail/scenerist-" + kVersion + "/c6ee772d9e49320e97ec29a7eb5b1697.png");
}

// GLib's check of an entry (and so every GLib-based file manager and file chooser) reads only
// uncompressed tEXt chunks: an entry whose URI is in zTXt is made again by them, not shared.
TEST_F(ThumbnailCacheTest, GLibTakesTheEntriesAsValidThumbnailsOfTheirFiles) {
  ASSERT_FALSE(QStandardPaths::findExecutable("gio").isEmpty())
      << "gio is not installed (libglib2.0-bin)";
  const QString longFolder =
      "a folder with a rather long name, as photo archives sorted by year and place have/"
      "2019 summer holidays in the mountains, the lakes and the old towns on the way/"
      "day seven: the walk from the hut over the pass down to the valley in the rain";
  ASSERT_TRUE(QDir(dir_).mkpath(longFolder));
  struct Case {
    const char* name;
    const char* format;
  } const cases[] = {
      {"plain.png", "PNG"},             // nothing escaped
      {"with a space.png", "PNG"},      // %20
      {"Straße im Schnee.png", "PNG"},  // two bytes of UTF-8, each escaped
      {"日本の冬.jpg", "JPEG"},         // three bytes each
      {"x;y@z+(1)#%[a].jpg", "JPEG"},   // reserved characters, some escaped, some not
      {"!$&'=,~_-.png", "PNG"},         // kept as they are
  };
  const QStringList kPlainKeys{"tEXt Software", "tEXt Thumb::MTime", "tEXt Thumb::Size",
                               "tEXt Thumb::URI"};
  QStringList paths;
  for (const Case& c : cases)
    paths << image(QString::fromUtf8(c.name), {300, 200}, QColor(90, 30, 160), c.format);
  paths << image(longFolder + "/and a long file name at the end of it all, sunset.png", {300, 200},
                 Qt::darkYellow);

  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_EQ(generate(path).status, Thumbnail::Status::Made);
    const auto source = ThumbnailCache::describe(path);
    ASSERT_TRUE(source);
    const QString stored = cache().normalEntry(*source);
    ASSERT_TRUE(QFile::exists(stored));

    // Every key plain: not compressed, not international.
    EXPECT_EQ(textChunks(stored), kPlainKeys);

    // GLib finds the entry under the same name (the same URI) and takes it as valid.
    const QString info = gioThumbnailInfo(dir_, dir_ + "/cache", path);
    EXPECT_TRUE(info.contains("thumbnail::path: " + stored + u'\n')) << info.toStdString();
    EXPECT_TRUE(info.contains("thumbnail::is-valid: TRUE\n")) << info.toStdString();

    // And no longer once the file has changed.
    setMTime(path, source->mtime + 10);
    const QString stale = gioThumbnailInfo(dir_, dir_ + "/cache", path);
    EXPECT_TRUE(stale.contains("thumbnail::is-valid: FALSE\n")) << stale.toStdString();
  }

  // The fail entry's keys are plain too.
  const QString broken = file("not a picture, Straße.png", "garbage");
  ASSERT_EQ(generate(broken).status, Thumbnail::Status::Failed);
  EXPECT_EQ(textChunks(cache().failEntry(*ThumbnailCache::describe(broken))), kPlainKeys);
}

TEST_F(ThumbnailCacheTest, MadeThumbnailIsStoredWithItsKeysAndPrivateModes) {
  const QString path = image("wide photo.jpg", {400, 300}, QColor(20, 200, 40), "JPEG");
  setMTime(path, 1700000000);
  const Thumbnail made = generate(path);
  ASSERT_EQ(made.status, Thumbnail::Status::Made);
  EXPECT_EQ(made.picture.size(), QSize(90, 68));

  const auto source = ThumbnailCache::describe(path);
  ASSERT_TRUE(source);
  const QString stored = cache().normalEntry(*source);
  const QImage written = entry(stored);
  ASSERT_FALSE(written.isNull()) << stored.toStdString();
  EXPECT_EQ(written.size(), QSize(128, 96));
  EXPECT_EQ(written.text("Thumb::URI"), ThumbnailCache::uriOf(path));
  EXPECT_EQ(written.text("Thumb::MTime"), "1700000000");
  EXPECT_EQ(written.text("Thumb::Size"), QString::number(QFileInfo(path).size()));
  EXPECT_EQ(written.text("Software"), "Scenerist " + kVersion);
  EXPECT_EQ(mode(stored), 0600);
  EXPECT_EQ(mode(root_), 0700);
  EXPECT_EQ(mode(root_ + "/normal"), 0700);
  // Nothing but the entry: the temporary file was renamed, not copied.
  EXPECT_EQ(QDir(root_ + "/normal").entryList(QDir::Files | QDir::Hidden),
            QStringList{QFileInfo(stored).fileName()});

  // A small image is stored at its own size, not enlarged.
  const QString small = image("small.png", {40, 30}, Qt::blue);
  ASSERT_EQ(generate(small).status, Thumbnail::Status::Made);
  EXPECT_EQ(entry(cache().normalEntry(*ThumbnailCache::describe(small))).size(), QSize(40, 30));
}

TEST_F(ThumbnailCacheTest, StaleEntryIsMadeAgain) {
  struct Case {
    const char* name;
    bool sameTime;  // changed in size only, the time put back
  } const cases[] = {{"newer file", false}, {"same time, other size", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = image(QString::fromUtf8(c.name) + ".png", {60, 40}, Qt::red);
    setMTime(path, 1600000000);
    ASSERT_EQ(centre(generate(path).picture), QColor(Qt::red));

    const qint64 before = QFileInfo(path).size();
    image(QString::fromUtf8(c.name) + ".png", c.sameTime ? QSize(61, 40) : QSize(60, 40), Qt::blue);
    if (c.sameTime) {
      ASSERT_NE(QFileInfo(path).size(), before);
    }
    setMTime(path, c.sameTime ? 1600000000 : 1600000100);
    const Thumbnail again = generate(path);
    ASSERT_EQ(again.status, Thumbnail::Status::Made);
    EXPECT_EQ(centre(again.picture), QColor(Qt::blue));
    const QImage written = entry(cache().normalEntry(*ThumbnailCache::describe(path)));
    EXPECT_EQ(centre(written), QColor(Qt::blue));
    EXPECT_EQ(written.text("Thumb::MTime"), c.sameTime ? "1600000000" : "1600000100");
    EXPECT_EQ(written.text("Thumb::Size"), QString::number(QFileInfo(path).size()));
  }
}

// The entry of another program, made here with ImageMagick, is used as it is: the file behind
// it is not even an image, so a decode would fail.
TEST_F(ThumbnailCacheTest, EntryOfAnotherProgramIsUsedWithoutDecoding) {
  const QString path = file("holiday.jpg", QByteArray(5000, 'x'));
  setMTime(path, 1650000000);
  const auto source = ThumbnailCache::describe(path);
  ASSERT_TRUE(source);
  ASSERT_TRUE(QDir().mkpath(root_ + "/normal"));
  struct Case {
    const char* name;
    QStringList keys;
    bool used;
  } const cases[] = {
      {"time and size", {"Thumb::MTime=1650000000", "Thumb::Size=5000"}, true},
      {"time only", {"Thumb::MTime=1650000000"}, true},
      {"other time", {"Thumb::MTime=1650000001", "Thumb::Size=5000"}, false},
      {"other size", {"Thumb::MTime=1650000000", "Thumb::Size=4999"}, false},
      {"no time", {"Thumb::Size=5000"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList arguments{"-size", "128x80", "xc:#00ff00", "-set", "Thumb::URI", source->uri};
    for (const QString& key : c.keys) {
      arguments << "-set" << key.section('=', 0, 0) << key.section('=', 1);
    }
    arguments << "png:" + cache().normalEntry(*source);
    QProcess convert;
    convert.start("/usr/bin/convert", arguments);
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    ASSERT_EQ(entry(cache().normalEntry(*source)).text("Thumb::URI"), source->uri);

    QFile::remove(cache().failEntry(*source));
    const Thumbnail thumbnail = generate(path);
    if (c.used) {
      ASSERT_EQ(thumbnail.status, Thumbnail::Status::Made);
      EXPECT_EQ(thumbnail.picture.size(), QSize(90, 56));
      EXPECT_EQ(centre(thumbnail.picture), QColor(0, 255, 0));
      EXPECT_FALSE(QFile::exists(cache().failEntry(*source)));
    } else {
      EXPECT_EQ(thumbnail.status, Thumbnail::Status::Failed);
    }
  }
}

TEST_F(ThumbnailCacheTest, FileThatCannotBeDecodedIsNotTriedAgainUntilItChanges) {
  const QString good = image("good.png", {50, 50}, Qt::yellow);
  QByteArray valid;
  {
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    valid = in.readAll();
  }
  const QString path = file("broken.png", QByteArray(valid.size() + 100, '\x07'));
  setMTime(path, 1500000000);
  ASSERT_EQ(generate(path).status, Thumbnail::Status::Failed);
  const auto source = ThumbnailCache::describe(path);
  const QImage mark = entry(cache().failEntry(*source));
  ASSERT_FALSE(mark.isNull());
  EXPECT_EQ(mark.text("Thumb::URI"), source->uri);
  EXPECT_EQ(mark.text("Thumb::MTime"), "1500000000");
  EXPECT_EQ(mode(cache().failEntry(*source)), 0600);
  EXPECT_EQ(mode(root_ + "/fail"), 0700);
  EXPECT_EQ(mode(root_ + "/fail/scenerist-" + kVersion), 0700);
  EXPECT_FALSE(QFile::exists(cache().normalEntry(*source)));

  // Now decodable (a PNG with bytes after its end), but of the same size and time: the fail
  // entry still speaks for it.
  file("broken.png", valid + QByteArray(100, '\0'));
  setMTime(path, 1500000000);
  EXPECT_EQ(generate(path).status, Thumbnail::Status::Failed);
  // Changed: tried again.
  setMTime(path, 1500000050);
  const Thumbnail made = generate(path);
  ASSERT_EQ(made.status, Thumbnail::Status::Made);
  EXPECT_EQ(centre(made.picture), QColor(Qt::yellow));
}

TEST_F(ThumbnailCacheTest, FilesInsideTheCacheAndMissingFilesAreNotStored) {
  const QString inside = root_ + "/normal/picture.png";
  ASSERT_TRUE(QDir().mkpath(root_ + "/normal"));
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::cyan);
  ASSERT_TRUE(picture.save(inside, "PNG"));
  const QString broken = root_ + "/broken.jpg";
  {
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a jpeg");
  }
  EXPECT_EQ(generate(inside).status, Thumbnail::Status::Made);
  EXPECT_EQ(generate(broken).status, Thumbnail::Status::Failed);
  EXPECT_EQ(generate(dir_ + "/gone.png").status, Thumbnail::Status::Missing);
  EXPECT_EQ(QDir(root_ + "/normal").entryList(QDir::Files | QDir::Hidden),
            QStringList{"picture.png"});
  EXPECT_FALSE(QFileInfo::exists(root_ + "/fail"));
}

TEST_F(ThumbnailCacheTest, CacheThatCannotBeWrittenStillGivesThePicture) {
  // The thumbnails folder is a file: nothing can be stored below it.
  ASSERT_TRUE(QDir().mkpath(dir_ + "/cache"));
  {
    QFile blocker(root_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const QString path = image("photo.png", {200, 100}, Qt::magenta);
  const Thumbnail made = generate(path);
  ASSERT_EQ(made.status, Thumbnail::Status::Made);
  EXPECT_EQ(made.picture.size(), QSize(90, 45));
}

}  // namespace
}  // namespace scenerist::test
