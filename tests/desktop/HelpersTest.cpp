// LXQt, LXDE and Hyprland through stand-in helper programs; sway through a stand-in IPC socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/BackendCommands.h"
#include "desktop/BackendRegistry.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

using enum WallpaperStyle;

class HelpersTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = QString::fromStdString(scenerist::test::makeTempDir());
    file_ = dir_ + "/Scenerist Wallpaper.bmp";
    imaging::Bitmap b(6, 4);
    b.fillShape(1, 2, 3, 255);
    imaging::writeBmp32(b, file_.toStdString());
    QDir().mkpath(dir_ + "/bin");
    env_.insert("PATH", dir_ + "/bin");
    env_.insert("RECORD", dir_ + "/record");
  }

  // A helper that writes each argument on a line of its own, appending per call.
  void standIn(const QString& name, int exitCode = 0) {
    QFile script(dir_ + "/bin/" + name);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> "
                                "\"$RECORD\"\necho -- >> \"$RECORD\"\nexit %1\n")
                     .arg(exitCode)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QStringList recorded() {
    QFile record(dir_ + "/record");
    if (!record.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  QString dir_;
  QString file_;
  QProcessEnvironment env_;
};

TEST_F(HelpersTest, LxqtGetsAFreshNameAndItsMode) {
  auto lxqt = makeBackend(BackendKind::Lxqt, env_);
  EXPECT_FALSE(lxqt->available());
  standIn("pcmanfm-qt");
  ASSERT_TRUE(lxqt->available());
  ASSERT_TRUE(lxqt->showWallpaper({file_, Tile, 0, 0, 0, 16, 12, {}}));
  EXPECT_EQ(recorded(), (QStringList{"--set-wallpaper=" + dir_ + "/Shown/Scenerist Wallpaper 1.bmp",
                                     "--wallpaper-mode=tile", "--"}));
}

// Neither pcmanfm takes a colour: it is painted into a screen picture, also on a later change.
TEST_F(HelpersTest, PcmanfmShowsOurColourAroundTheImage) {
  standIn("pcmanfm");
  auto lxde = makeBackend(BackendKind::Lxde, env_);
  EXPECT_FALSE(lxde->setBackgroundColor(0x00FF0000));  // nothing shown yet to paint it into
  // The top row of the picture handed over, above the fitted image.
  const auto topRow = [&]() -> std::vector<int> {
    const QStringList args = recorded();
    if (args.size() < 3 || args[args.size() - 2] != "--wallpaper-mode=stretch") return {};
    const imaging::Bitmap shown = imaging::readImage(args[args.size() - 3].mid(16).toStdString());
    if (shown.width() != 16) return {};
    const uint8_t* p = shown.row(0);
    return {p[0], p[1], p[2]};
  };
  ASSERT_TRUE(lxde->showWallpaper({file_, AutoFit, 0, 0, 0x00FF0000, 16, 40, {}}));
  EXPECT_EQ(topRow(), std::vector<int>({255, 0, 0}));
  ASSERT_TRUE(lxde->setBackgroundColor(0x0000FF00));
  EXPECT_EQ(topRow(), std::vector<int>({0, 255, 0}));
  ASSERT_TRUE(lxde->clearWallpaper(0x000000FF));
  EXPECT_EQ(topRow(), std::vector<int>({0, 0, 255}));
  // No colour of ours: the desktop fits the picture itself and shows its own colour.
  ASSERT_TRUE(lxde->showWallpaper({file_, AutoFit, 0, 0, std::nullopt, 16, 40, {}}));
  EXPECT_EQ(recorded().mid(recorded().size() - 2), (QStringList{"--wallpaper-mode=fit", "--"}));
  ASSERT_TRUE(lxde->clearWallpaper(std::nullopt));
  EXPECT_EQ(recorded().mid(recorded().size() - 2), (QStringList{"--wallpaper-mode=color", "--"}));
}

// A colour picked after a clear fills the whole screen picture: the last picture stays gone.
TEST_F(HelpersTest, PcmanfmColourAfterAClearShowsAlone) {
  standIn("pcmanfm");
  // The middle pixel of the picture handed over, where the fitted image would lie.
  const auto middle = [&]() -> std::vector<int> {
    const QStringList args = recorded();
    if (args.size() < 3 || args[args.size() - 2] != "--wallpaper-mode=stretch") return {};
    const imaging::Bitmap shown = imaging::readImage(args[args.size() - 3].mid(16).toStdString());
    if (shown.width() != 16 || shown.height() != 40) return {};
    const uint8_t* p = shown.row(20) + 8 * 4;
    return {p[0], p[1], p[2]};
  };
  struct Case {
    const char* name;
    std::optional<uint32_t> clearColor;
  };
  const Case cases[] = {{"cleared to our colour", 0x000000FF},
                        {"cleared to the desktop's own", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lxde = makeBackend(BackendKind::Lxde, env_);
    ASSERT_TRUE(lxde->showWallpaper({file_, AutoFit, 0, 0, 0x00FF0000, 16, 40, {}}));
    ASSERT_TRUE(lxde->clearWallpaper(c.clearColor));
    ASSERT_TRUE(lxde->setBackgroundColor(0x0000FF00));
    EXPECT_EQ(middle(), std::vector<int>({0, 255, 0}));
    ASSERT_TRUE(lxde->setBackgroundColor(0x00FFFFFF));
    EXPECT_EQ(middle(), std::vector<int>({255, 255, 255}));
    // A later picture is framed by the colour again.
    ASSERT_TRUE(lxde->showWallpaper({file_, AutoFit, 0, 0, 0x00FFFFFF, 16, 40, {}}));
    EXPECT_EQ(middle(), std::vector<int>({1, 2, 3}));
  }
}

// A clear from the command line: nothing shown in that run to paint the colour into. A tile of
// the colour fills the screen instead; pcmanfm-qt, which keeps its picture in colour mode, gets
// a tile of its own colour.
TEST_F(HelpersTest, PcmanfmClearWithNothingShownPaintsATile) {
  QDir().mkpath(dir_ + "/config/pcmanfm-qt/lxqt");
  QFile conf(dir_ + "/config/pcmanfm-qt/lxqt/settings.conf");
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("[Desktop]\nBgColor=#4080c0\n");
  conf.close();
  env_.insert("XDG_CONFIG_HOME", dir_ + "/config");
  standIn("pcmanfm");
  standIn("pcmanfm-qt");
  const struct {
    BackendKind kind;
    std::optional<uint32_t> color;
    std::vector<int> tile;  // blue, green, red; empty: the desktop's colour mode
  } cases[] = {{BackendKind::Lxde, 0x00204060, {0x20, 0x40, 0x60}},
               {BackendKind::Lxde, std::nullopt, {}},
               {BackendKind::Lxqt, 0x00204060, {0x20, 0x40, 0x60}},
               {BackendKind::Lxqt, std::nullopt, {0xc0, 0x80, 0x40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind) * 2 + (c.color ? 1 : 0));
    QFile::remove(dir_ + "/record");
    ASSERT_TRUE(makeBackend(c.kind, env_)->clearWallpaper(c.color));
    const QStringList args = recorded();
    if (c.tile.empty()) {
      EXPECT_EQ(args, (QStringList{"--wallpaper-mode=color", "--"}));
      continue;
    }
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[1], "--wallpaper-mode=tile");
    const imaging::Bitmap shown = imaging::readImage(args[0].mid(16).toStdString());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::vector<int>(shown.row(0), shown.row(0) + 3), c.tile);
  }
}

TEST_F(HelpersTest, LxdeFailureIsReported) {
  standIn("pcmanfm", 1);
  auto lxde = makeBackend(BackendKind::Lxde, env_);
  EXPECT_FALSE(lxde->showWallpaper({file_, Tile, 0, 0, 0, 16, 12, {}}));
  EXPECT_EQ(recorded(), (QStringList{"--set-wallpaper=" + dir_ + "/Shown/Scenerist Wallpaper 1.bmp",
                                     "--wallpaper-mode=tile", "--"}));
}

TEST_F(HelpersTest, HyprlandComposesWhatHyprpaperCannotCentre) {
  standIn("hyprctl");
  env_.insert("HYPRLAND_INSTANCE_SIGNATURE", "x");
  auto hypr = makeBackend(BackendKind::Hyprland, env_);
  ASSERT_TRUE(hypr->available());
  ASSERT_TRUE(hypr->showWallpaper({file_, Center, 0, 0, 0, 16, 12, {}}));
  const QString shown = dir_ + "/Shown/Scenerist Wallpaper 1.bmp";
  EXPECT_EQ(recorded(), (QStringList{"hyprpaper", "preload", shown, "--", "hyprpaper", "wallpaper",
                                     "," + shown, "--", "hyprpaper", "unload", "unused", "--"}));
}

// Accepts one connection, answers one RUN_COMMAND with reply, keeps the command.
class FakeSway {
 public:
  FakeSway(const QString& path, QByteArray reply) : path_(path.toStdString()) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 1);
    thread_ = std::thread([this, reply] {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char header[14];
      if (recv(c, header, 14, MSG_WAITALL) == 14) {
        uint32_t length, type;
        std::memcpy(&length, header + 6, 4);
        std::memcpy(&type, header + 10, 4);
        std::string payload(length, '\0');
        recv(c, payload.data(), length, MSG_WAITALL);
        magic_ = std::string(header, 6);
        type_ = type;
        command_ = payload;
        const uint32_t answer[2] = {static_cast<uint32_t>(reply.size()), 0};
        std::string out = "i3-ipc";
        out.append(reinterpret_cast<const char*>(answer), 8);
        out.append(reply.constData(), static_cast<size_t>(reply.size()));
        send(c, out.data(), out.size(), MSG_NOSIGNAL);
      }
      close(c);
    });
  }
  ~FakeSway() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  void wait() { thread_.join(); }
  std::string magic_, command_;
  uint32_t type_ = 99;

 private:
  std::string path_;
  int fd_;
  std::thread thread_;
};

TEST_F(HelpersTest, SwayRunsOneBackgroundCommand) {
  const QString socketPath = dir_ + "/sway.sock";
  env_.insert("SWAYSOCK", socketPath);
  auto sway = makeBackend(BackendKind::Sway, env_);
  EXPECT_FALSE(sway->available());
  {
    FakeSway server(socketPath, R"([{"success":true}])");
    ASSERT_TRUE(sway->available());
    ASSERT_TRUE(sway->showWallpaper({file_, Fit, 0, 0, 0x00FF8000, 16, 12, {}}));
    server.wait();
    EXPECT_EQ(server.magic_, "i3-ipc");
    EXPECT_EQ(server.type_, 0u);
    EXPECT_EQ(QString::fromStdString(server.command_),
              swayBackgroundCommand(file_, DesktopMode::Stretch, "#0080ff"));
  }
  QFile::remove(socketPath);
  {
    // No colour of ours: the fallback colour is left to sway.
    FakeSway server(socketPath, R"([{"success":true}])");
    ASSERT_TRUE(sway->showWallpaper({file_, Center, 0, 0, std::nullopt, 16, 12, {}}));
    server.wait();
    EXPECT_EQ(QString::fromStdString(server.command_),
              "output * bg " + swayFileArgument(file_) + " center");
  }
  QFile::remove(socketPath);
  {
    FakeSway server(socketPath, R"([{"success":false,"error":"no"}])");
    EXPECT_FALSE(sway->clearWallpaper(0));
    server.wait();
    EXPECT_EQ(server.command_, "output * bg \"#000000\" solid_color");
  }
}

}  // namespace
}  // namespace scenerist::desktop
