// The screen-saver test against a real Xvfb, a private session bus with a stand-in service,
// and a configured program started by the test.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Child.h"
#include "support/TestEnv.h"
#include "system/Registry.h"
#include "system/ScreenSaver.h"
#include "system/ScreenSaver_p.h"

namespace scenerist {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Each test starts with no display, no bus and an empty store of its own. Answers may take
// longer than a tick allows on a loaded machine or under sanitizers: the tests that expect
// an answer wait for it.
class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screensaver::setReplyTimeoutMs(5000);
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(test::makeTempDir("saver") + "/registry.db"));
  }
  void TearDown() override {
    screensaver::setReplyTimeoutMs(screensaver::kReplyTimeoutMs);
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void configure(const QString& program) {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey("Control Panel\\Desktop", true));
    reg.writeString("SCRNSAVE.EXE", program);
  }

  std::unique_ptr<RegistryStore> store_;
};

// A stand-in screen-saver service; ready once it owns its name.
std::unique_ptr<test::Child> startService(const char* service, const char* path, const char* mode) {
  auto child = std::make_unique<test::Child>(
      std::vector<std::string>{FAKE_SCREENSAVER, service, path, mode});
  const auto line = child->readLine(seconds(20));
  EXPECT_EQ(line.value_or(""), "ready") << service;
  return child;
}

TEST_F(ScreenSaverTest, NothingPresentAnswersFalse) {
  EXPECT_FALSE(isScreenSaverRunning(*store_));
  // A display and a bus that are named but not there count as absent.
  setenv("DISPLAY", ":1999", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/scenerist-bus", 1);
  EXPECT_FALSE(screensaver::x11ScreenSaverActive(":1999", 25).has_value());
  EXPECT_FALSE(isScreenSaverRunning(*store_));
}

TEST_F(ScreenSaverTest, ConfiguredProgramAmongTheProcesses) {
  // A program file named as a Windows screen saver, started under that name.
  const fs::path program = fs::path(test::makeTempDir("scr")) / "Logon.scr";
  fs::copy_file("/bin/sleep", program);
  configure("C:\\WINDOWS\\SYSTEM32\\logon.scr");
  EXPECT_EQ(screensaver::configuredScreenSaver(*store_), "logon.scr");
  EXPECT_FALSE(isScreenSaverRunning(*store_));
  {
    test::Child saver({program.string(), "30"});
    ASSERT_TRUE(saver.started());
    EXPECT_TRUE(isScreenSaverRunning(*store_));
    configure("/usr/lib/other/logon.scr.bak");
    EXPECT_FALSE(isScreenSaverRunning(*store_));
    configure("");
    EXPECT_FALSE(isScreenSaverRunning(*store_));
    configure("logon.SCR");
    EXPECT_TRUE(isScreenSaverRunning(*store_));
  }
  EXPECT_FALSE(isScreenSaverRunning(*store_));
}

TEST_F(ScreenSaverTest, XServerScreenSaverState) {
  test::XServer x;
  if (x.displayConnection().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", x.displayConnection().c_str(), 1);
  EXPECT_FALSE(isScreenSaverRunning(*store_));
  ASSERT_TRUE(test::runProgram({"xset", "-display", x.displayConnection(), "s", "activate"}));
  EXPECT_TRUE(isScreenSaverRunning(*store_));
  ASSERT_TRUE(test::runProgram({"xset", "-display", x.displayConnection(), "s", "reset"}));
  EXPECT_FALSE(isScreenSaverRunning(*store_));
  ASSERT_TRUE(test::runProgram({"xset", "-display", x.displayConnection(), "s", "activate"}));
  EXPECT_TRUE(isScreenSaverRunning(*store_));
}

TEST_F(ScreenSaverTest, SessionBusServices) {
  test::SessionBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  EXPECT_FALSE(isScreenSaverRunning(*store_));
  struct {
    const char* service;
    const char* path;
    const char* mode;
    bool expected;
  } const cases[] = {
      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "true", true},
      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "false", false},
      {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "true", true},
      {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "false", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.service << " " << c.mode);
    auto service = startService(c.service, c.path, c.mode);
    EXPECT_EQ(isScreenSaverRunning(*store_), c.expected);
  }
  EXPECT_FALSE(isScreenSaverRunning(*store_));  // every service gone again
}

TEST_F(ScreenSaverTest, ServiceThatNeverAnswersIsNotWaitedFor) {
  test::SessionBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  auto hung = startService("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "hang");
  auto gnome = startService("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "true");
  screensaver::setReplyTimeoutMs(500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(isScreenSaverRunning(*store_));  // the other service still counts
  // Far below the bus's own default wait of 25 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(3));
}

TEST_F(ScreenSaverTest, DisplayAndBusTogether) {
  test::XServer x;
  test::SessionBus bus;
  if (x.displayConnection().empty() || bus.address().empty())
    GTEST_SKIP() << "Xvfb or dbus missing";
  setenv("DISPLAY", x.displayConnection().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  EXPECT_FALSE(isScreenSaverRunning(*store_));
  {
    auto service =
        startService("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "true");
    EXPECT_TRUE(isScreenSaverRunning(*store_));
  }
  ASSERT_TRUE(test::runProgram({"xset", "-display", x.displayConnection(), "s", "activate"}));
  EXPECT_TRUE(isScreenSaverRunning(*store_));
}

}  // namespace
}  // namespace scenerist
