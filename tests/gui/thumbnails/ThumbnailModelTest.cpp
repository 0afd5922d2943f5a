// The sheet's model when its pictures outgrow the memory they may hold: dropped pictures come
// back from the shared cache when a row is shown, and the report still reads every one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "gui/ThumbnailModel.h"
#include "support/TestEnv.h"

namespace scenerist::test {
namespace {

TEST(ThumbnailModelTest, DroppedPictureIsAskedForAgainWhenShown) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "scenerist-thumbnail-model-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives for the whole process
  }
  const QString dir = QString::fromStdString(makeTempDir("model"));
  QStringList paths;
  for (int i = 0; i < 5; ++i) {
    paths << dir + QString("/p%1.png").arg(i);
    QImage picture(180, 120, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(i * 60, 255, 255));
    ASSERT_TRUE(picture.save(paths.last(), "PNG"));
  }
  ThumbnailModel model(ThumbnailCache(dir + "/thumbnails", "test"));
  // Room for about one 90 x 60 picture.
  model.setPictureMemory(30 * 1024);
  QSignalSpy finished(&model, &ThumbnailModel::finished);
  model.load(paths);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
  ASSERT_EQ(model.rowCount(), 5);

  const QModelIndex first = model.index(0);
  EXPECT_TRUE(model.data(first, Qt::DecorationRole).isNull());
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QList<QVariant>& call : changed)
          if (call.at(0).toModelIndex() == first) return true;
        return false;
      },
      60000));
  const QImage shown = model.data(first, Qt::DecorationRole).value<QImage>();
  ASSERT_EQ(shown.size(), QSize(90, 60));
  EXPECT_EQ(shown.pixel(45, 30), QColor::fromHsv(0, 255, 255).rgb());

  const QList<SheetItem> sheet = model.sheet();
  ASSERT_EQ(sheet.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet[i].path, paths[i]);
    EXPECT_EQ(sheet[i].caption, QString("p%1.png").arg(i));
    ASSERT_EQ(sheet[i].picture.size(), QSize(90, 60));
    EXPECT_EQ(sheet[i].picture.pixel(45, 30), QColor::fromHsv(i * 60, 255, 255).rgb());
  }
}

}  // namespace
}  // namespace scenerist::test
