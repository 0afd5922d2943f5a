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
#include "system/ScreenSaver_p.h"
#include "system/Toolz.h"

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
    screensaver::SetReplyTimeoutMs(5000);
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(test::MakeTempDir("saver") + "/registry.db"));
    RegistryStore::SetDefault(store_.get());
  }
  void TearDown() override {
    screensaver::SetReplyTimeoutMs(screensaver::kReplyTimeoutMs);
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    RegistryStore::SetDefault(nullptr);
  }

  void Configure(const QString& program) {
    TRegistry reg(*store_);
    ASSERT_TRUE(reg.OpenKey("Control Panel\\Desktop", true));
    reg.WriteString("SCRNSAVE.EXE", program);
  }

  std::unique_ptr<RegistryStore> store_;
};

// A stand-in screen-saver service; ready once it owns its name.
std::unique_ptr<test::Child> StartService(const char* service, const char* path, const char* mode) {
  auto child = std::make_unique<test::Child>(
      std::vector<std::string>{FAKE_SCREENSAVER, service, path, mode});
  const auto line = child->ReadLine(seconds(20));
  EXPECT_EQ(line.value_or(""), "ready") << service;
  return child;
}

TEST_F(ScreenSaverTest, NothingPresentAnswersFalse) {
  EXPECT_FALSE(IsScreenSaverRunning());
  // A display and a bus that are named but not there count as absent.
  setenv("DISPLAY", ":1999", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/scenerist-bus", 1);
  EXPECT_FALSE(screensaver::X11ScreenSaverActive(":1999", 25).has_value());
  EXPECT_FALSE(IsScreenSaverRunning());
}

TEST_F(ScreenSaverTest, ConfiguredProgramAmongTheProcesses) {
  // A program file named as a Windows screen saver, started under that name.
  const fs::path program = fs::path(test::MakeTempDir("scr")) / "Logon.scr";
  fs::copy_file("/bin/sleep", program);
  Configure("C:\\WINDOWS\\SYSTEM32\\logon.scr");
  EXPECT_EQ(screensaver::ConfiguredScreenSaver(), "logon.scr");
  EXPECT_FALSE(IsScreenSaverRunning());
  {
    test::Child saver({program.string(), "30"});
    ASSERT_TRUE(saver.Started());
    EXPECT_TRUE(IsScreenSaverRunning());
    Configure("/usr/lib/other/logon.scr.bak");
    EXPECT_FALSE(IsScreenSaverRunning());
    Configure("");
    EXPECT_FALSE(IsScreenSaverRunning());
    Configure("logon.SCR");
    EXPECT_TRUE(IsScreenSaverRunning());
  }
  EXPECT_FALSE(IsScreenSaverRunning());
}

TEST_F(ScreenSaverTest, XServerScreenSaverState) {
  test::XServer x;
  if (x.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", x.Display().c_str(), 1);
  EXPECT_FALSE(IsScreenSaverRunning());
  ASSERT_TRUE(test::RunProgram({"xset", "-display", x.Display(), "s", "activate"}));
  EXPECT_TRUE(IsScreenSaverRunning());
  ASSERT_TRUE(test::RunProgram({"xset", "-display", x.Display(), "s", "reset"}));
  EXPECT_FALSE(IsScreenSaverRunning());
  ASSERT_TRUE(test::RunProgram({"xset", "-display", x.Display(), "s", "activate"}));
  EXPECT_TRUE(IsScreenSaverRunning());
}

TEST_F(ScreenSaverTest, SessionBusServices) {
  test::SessionBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  EXPECT_FALSE(IsScreenSaverRunning());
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
    auto service = StartService(c.service, c.path, c.mode);
    EXPECT_EQ(IsScreenSaverRunning(), c.expected);
  }
  EXPECT_FALSE(IsScreenSaverRunning());  // every service gone again
}

TEST_F(ScreenSaverTest, ServiceThatNeverAnswersIsNotWaitedFor) {
  test::SessionBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  auto hung = StartService("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "hang");
  auto gnome = StartService("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "true");
  screensaver::SetReplyTimeoutMs(500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(IsScreenSaverRunning());  // the other service still counts
  // Far below the bus's own default wait of 25 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(3));
}

TEST_F(ScreenSaverTest, DisplayAndBusTogether) {
  test::XServer x;
  test::SessionBus bus;
  if (x.Display().empty() || bus.Address().empty()) GTEST_SKIP() << "Xvfb or dbus missing";
  setenv("DISPLAY", x.Display().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  EXPECT_FALSE(IsScreenSaverRunning());
  {
    auto service =
        StartService("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "true");
    EXPECT_TRUE(IsScreenSaverRunning());
  }
  ASSERT_TRUE(test::RunProgram({"xset", "-display", x.Display(), "s", "activate"}));
  EXPECT_TRUE(IsScreenSaverRunning());
}

}  // namespace
}  // namespace scenerist
