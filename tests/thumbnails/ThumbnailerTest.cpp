// The thumbnail workers: every format of the reader, one answer per path however often it is
// asked for, shown rows before the rest, and forgetting what waits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <set>

#include "imaging/FormatTable.h"
#include "support/TestEnv.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/Thumbnailer.h"

namespace scenerist::test {
namespace {

const QString kVersion = QStringLiteral(SCENERIST_VERSION);

class ThumbnailerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-thumbnailer-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // lives for the whole process
    }
    dir_ = QString::fromStdString(makeTempDir("thumbs"));
  }

  ThumbnailCache cache() const { return ThumbnailCache(dir_ + "/thumbnails", kVersion); }

  // Large enough that a worker is still decoding while the test queues the next requests.
  QString photo(const QString& name, QColor colour) {
    const QString path = dir_ + u'/' + name;
    QImage picture(2400, 1600, QImage::Format_RGB32);
    picture.fill(colour);
    for (int y = 0; y < picture.height(); y += 7)
      for (int x = 0; x < picture.width(); x += 5)
        picture.setPixel(x, y, qRgb(x & 255, y & 255, 9));
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
  }

  // Answers in the order they came, until n came.
  static QStringList answers(Thumbnailer& thumbnailer, int n, QSignalSpy& spy) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= n; }, 60000));
    QStringList paths;
    for (const QList<QVariant>& call : spy) paths << call.at(0).toString();
    EXPECT_EQ(thumbnailer.outstanding(), 0);
    return paths;
  }

  QString dir_;
};

// Each format the reader registers, through a committed sample of it; the metafiles too.
TEST_F(ThumbnailerTest, EveryFormatOfTheReaderHasThumbnails) {
  std::map<std::string, QString> samples;  // extension -> first sample found
  QDirIterator it(QString::fromStdString(dataDir()) + "/imaging/fixtures", QDir::Files,
                  QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << it.next();
  files.sort();
  for (const QString& file : files)
    samples.emplace(QFileInfo(file).suffix().toLower().toStdString(), file);

  std::set<std::string> covered;
  QStringList without;
  for (const imaging::ImageFormat& format : imaging::formats()) {
    QString sample;
    for (const std::string& extension : format.extensions) {
      if (auto found = samples.find(extension); found != samples.end()) {
        sample = found->second;
        break;
      }
    }
    if (sample.isEmpty()) {
      without << QString::fromStdString(format.description);
      continue;
    }
    SCOPED_TRACE(sample.toStdString());
    const Thumbnail thumbnail = Thumbnailer::generate(cache(), sample, QSize(90, 80));
    ASSERT_EQ(thumbnail.status, Thumbnail::Status::Made);
    EXPECT_FALSE(thumbnail.picture.isNull());
    EXPECT_LE(thumbnail.picture.width(), 90);
    EXPECT_LE(thumbnail.picture.height(), 80);
    // Stored for the next time, under its own name.
    const auto source = ThumbnailCache::describe(sample);
    EXPECT_TRUE(QFileInfo::exists(cache().normalEntry(*source)));
    for (const std::string& extension : format.extensions) covered.insert(extension);
  }
  for (const char* metafile : {"wmf", "emf"}) EXPECT_TRUE(covered.count(metafile)) << metafile;
  if (!without.isEmpty())
    std::printf("formats without a committed sample: %s\n", qPrintable(without.join(", ")));
}

TEST_F(ThumbnailerTest, PathAskedForAgainIsAnsweredOnce) {
  const QString a = photo("a.png", Qt::red);
  const QString b = photo("b.png", Qt::green);
  Thumbnailer thumbnailer(cache(), QSize(90, 80));
  QSignalSpy spy(&thumbnailer, &Thumbnailer::ready);
  for (const QString& path : {a, b, a, a, b}) thumbnailer.request(path);
  thumbnailer.request(a, true);
  thumbnailer.request(b, true);
  QStringList got = answers(thumbnailer, 2, spy);
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
  got.sort();
  EXPECT_EQ(got, (QStringList{a, b}));
  for (const QList<QVariant>& call : spy) {
    const auto thumbnail = call.at(1).value<Thumbnail>();
    EXPECT_EQ(thumbnail.status, Thumbnail::Status::Made);
    EXPECT_EQ(thumbnail.picture.size(), QSize(90, 60));
  }
  // Answered once and asked again: made again (from the cache this time).
  thumbnailer.request(a);
  EXPECT_EQ(answers(thumbnailer, 3, spy).last(), a);
}

TEST_F(ThumbnailerTest, UrgentRequestGoesBeforeTheWaitingOnes) {
  QStringList paths;
  for (int i = 0; i < 6; ++i) paths << photo(QString("p%1.png").arg(i), Qt::blue);
  Thumbnailer thumbnailer(cache(), QSize(90, 80), 1);
  QSignalSpy spy(&thumbnailer, &Thumbnailer::ready);
  for (const QString& path : paths) thumbnailer.request(path);
  thumbnailer.request(paths[5], true);
  const QStringList got = answers(thumbnailer, 6, spy);
  ASSERT_EQ(got.size(), 6);
  // The one worker had started on the first (perhaps the second) before the urgent request.
  const auto urgent = got.indexOf(paths[5]);
  EXPECT_LE(urgent, 2);
  EXPECT_LT(urgent, got.indexOf(paths[3]));
  EXPECT_LT(urgent, got.indexOf(paths[4]));
}

TEST_F(ThumbnailerTest, ForgottenRequestsAreNotMade) {
  QStringList paths;
  for (int i = 0; i < 6; ++i) paths << photo(QString("f%1.png").arg(i), Qt::gray);
  Thumbnailer thumbnailer(cache(), QSize(90, 80), 1);
  QSignalSpy spy(&thumbnailer, &Thumbnailer::ready);
  for (const QString& path : paths) thumbnailer.request(path);
  thumbnailer.cancelWaiting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailer.outstanding() == 0; }, 60000));
  QCoreApplication::processEvents();
  // Only what a worker had begun is answered and stored.
  EXPECT_LE(spy.count(), 2);
  const QStringList stored = QDir(dir_ + "/thumbnails/normal").entryList(QDir::Files);
  EXPECT_EQ(stored.size(), spy.count());
}

}  // namespace
}  // namespace scenerist::test
