// The monitor strip above the preview: shown with several monitors, drawn to scale, the mode
// chosen and stored, a monitor chosen by a click.
#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include "GuiFixture.h"
#include "gui/MonitorStrip.h"

namespace scenerist::test {
namespace {

using MonitorStripTest = GuiFixture;

TEST_F(MonitorStripTest, ShownWithSeveralMonitorsWhereAClickChoosesOne) {
  addItems({makeImage("a.png", 8, 6), makeImage("b.png", 8, 6)});
  MainWindow& form = mainWindow();
  form.resize(900, 600);
  auto* strip = child<MonitorStrip>(form, "monitorStrip");
  std::vector<desktop::MonitorInfo> monitors = {{"DP-1", {}, 0, 0, 1920, 1080, true}};
  session_->setMonitorSource([&monitors] { return monitors; });
  strip->refresh();
  EXPECT_FALSE(strip->isVisibleTo(&form));  // one monitor: nothing to choose

  monitors.push_back({"HDMI-1", {}, 1920, 0, 1080, 1920, false});
  strip->refresh();
  QCoreApplication::processEvents();
  ASSERT_TRUE(strip->isVisibleTo(&form));
  const QRect wide = strip->monitorArea(0), tall = strip->monitorArea(1);
  EXPECT_GT(wide.width(), wide.height());
  EXPECT_GT(tall.height(), tall.width());
  EXPECT_NEAR(double(tall.height()) / wide.height(), 1920.0 / 1080, 0.1);
  EXPECT_LE(wide.right(), tall.left());

  // Clicks choose nothing until each monitor has its own picture.
  QTest::mouseClick(strip->canvas(), Qt::LeftButton, {}, tall.center());
  EXPECT_EQ(session_->targetMonitor(), "");
  auto* mode = child<QComboBox>(form, "monitorModeBox");
  mode->setCurrentIndex(mode->findText("A Picture per Monitor"));
  emit mode->activated(mode->currentIndex());
  EXPECT_EQ(session_->monitorMode(), MonitorMode::PerMonitor);
  QTest::mouseClick(strip->canvas(), Qt::LeftButton, {}, tall.center());
  EXPECT_EQ(session_->targetMonitor(), "HDMI-1");
  auto* all = child<QToolButton>(form, "allMonitorsButton");
  EXPECT_FALSE(all->isChecked());
  QTest::mouseClick(strip->canvas(), Qt::LeftButton, {}, tall.center());  // again: all
  EXPECT_EQ(session_->targetMonitor(), "");
  EXPECT_TRUE(all->isChecked());

  // The mode is stored: a new window shows it.
  MainWindow& again = mainWindow();
  EXPECT_EQ(child<QComboBox>(again, "monitorModeBox")->currentText(), "A Picture per Monitor");
}

}  // namespace
}  // namespace scenerist::test
