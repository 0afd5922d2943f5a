// The change sound through a real PulseAudio server with a null sink.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "Servers.h"
#include "desktop/ChangeSound.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

// A 16-bit mono WAV of a 440 Hz tone, long enough to be seen playing.
void writeTone(const QString& path, double seconds) {
  const uint32_t rate = 22050, samples = static_cast<uint32_t>(rate * seconds);
  QByteArray data;
  const auto u32 = [&](uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { data.append(reinterpret_cast<const char*>(&v), 2); };
  data.append("RIFF");
  u32(36 + samples * 2);
  data.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  data.append("data");
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// The playing streams' properties as pactl lists them, polled for up to 3 s.
std::string sinkInputsWith(const std::string& needle) {
  std::string out;
  for (int i = 0; i < 30; ++i) {
    out = test::runAndRead({"pactl", "list", "sink-inputs"});
    if (out.find(needle) != std::string::npos) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return out;
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) GTEST_SKIP() << "no PulseAudio";
    startServer();
  }
  void startServer() {
    const QString socket = QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR")) + "/pulse/native";
    QFile::remove(socket);  // a stopped server's, which would pass for the new one's
    server_ = test::ChildProcess::start(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "-L", "module-native-protocol-unix", "-L",
         "module-null-sink sink_name=test_sink", "-L", "module-always-sink"});
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(QFile::exists(socket)) << "PulseAudio did not start";
  }
  test::ChildProcess server_;
};

TEST_F(SoundTest, FilePlaysOnTheServerUnderItsName) {
  const QString wav = QString::fromStdString(scenerist::test::makeTempDir()) + "/change tone.wav";
  writeTone(wav, 3.0);
  const auto start = std::chrono::steady_clock::now();
  playChangeSound(wav);
  // Asynchronous: the call is back long before the 3 s tone ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const std::string inputs = sinkInputsWith(wav.toStdString());
  EXPECT_NE(inputs.find("media.filename = \"" + wav.toStdString() + "\""), std::string::npos)
      << inputs;
}

// The connection made for the first change is dead once the server restarts; the next change
// must still be heard.
TEST_F(SoundTest, PlaysAgainAfterTheSoundServerRestarts) {
  const QString wav = QString::fromStdString(scenerist::test::makeTempDir()) + "/tone.wav";
  writeTone(wav, 3.0);
  playChangeSound(wav);
  ASSERT_NE(sinkInputsWith(wav.toStdString()).find(wav.toStdString()), std::string::npos);
  server_.stop();
  startServer();
  playChangeSound(wav);
  const std::string inputs = sinkInputsWith(wav.toStdString());
  EXPECT_NE(inputs.find("media.filename = \"" + wav.toStdString() + "\""), std::string::npos)
      << inputs;
}

// The theme's event sound stands in for a file that cannot be played; the theme here is one of
// our own under XDG_DATA_HOME, with a tone long enough to be seen playing.
TEST_F(SoundTest, UnplayableFileFallsBackToTheThemeSound) {
  const QString theme =
      QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/sounds/freedesktop";
  ASSERT_TRUE(QDir().mkpath(theme + "/stereo"));
  QFile index(theme + "/index.theme");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Sound Theme]\nName=Test\nDirectories=stereo\n\n[stereo]\nOutputProfile=stereo\n");
  index.close();
  const QString bell = theme + "/stereo/bell.wav";
  writeTone(bell, 3.0);

  const QString broken = QString::fromStdString(scenerist::test::makeTempDir()) + "/broken.wav";
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("RIFF but nothing a player could use");
  file.close();
  playChangeSound(broken);
  const std::string inputs = sinkInputsWith(bell.toStdString());
  EXPECT_NE(inputs.find("media.filename = \"" + bell.toStdString() + "\""), std::string::npos)
      << inputs;
}

}  // namespace
}  // namespace scenerist::desktop
