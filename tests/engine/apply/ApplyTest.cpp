// Applying and clearing a wallpaper: the rendered file, the desktop values, the calls to the
// desktop and the sound, the messages, and the current and previous paths.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/DesktopApply.h"
#include "engine/EngineFixture.h"
#include "engine/SoundOutput.h"
#include "engine/WallpaperObj.h"
#include "imaging/BmpWriter.h"
#include "imaging/resample/BmpFile.h"
#include "system/Toolz.h"

namespace scenerist {
namespace {

using imaging::Bitmap;

struct DesktopCall {
  QString file;  // empty for a clear
  int style = -1;
  uint32_t originX = 0, originY = 0;
  bool operator==(const DesktopCall&) const = default;
};

class RecordingDesktop : public TWallpaperDesktop {
 public:
  void SetWallpaper(const QString& file, TWallpaperStyle style, uint32_t x, uint32_t y) override {
    calls.push_back({file, style, x, y});
  }
  void ClearWallpaper() override { calls.push_back({}); }
  std::optional<uint32_t> OwnColor() override { return own; }
  std::vector<DesktopCall> calls;
  std::optional<uint32_t> own;
};

class RecordingSound : public TChangeSound {
 public:
  void Play(const QString& file) override { played.push_back(file); }
  QStringList played;
};

const QString kDesktop = QStringLiteral("Control Panel\\Desktop");

class ApplyTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A data folder of its own, so each test starts without a wallpaper file.
    setenv("XDG_DATA_HOME", test::MakeTempDir("data").c_str(), 1);
    images_ = test::MakeTempDir("images");
    SetWallpaperDesktop(&desktop_);
    SetChangeSound(&sound_);
    SetApplyOptionsSource([this] { return options_; });
    SetBusyCursorHook([this](bool busy) { busy_.push_back(busy); });
    SetMessagePresenter([this](const QString& text, TMessageKind) {
      messages_ << text;
      return mrOk;
    });
    options_.ScreenWidth = 320;
    options_.ScreenHeight = 240;
    engine_ = std::make_unique<TWallpaper>();
    file_ = engine_->WindowsDir() + QStringLiteral("Scenerist Wallpaper.bmp");
  }
  void TearDown() override {
    engine_.reset();
    SetWallpaperDesktop(nullptr);
    SetChangeSound(nullptr);
    SetApplyOptionsSource({});
    SetBusyCursorHook({});
    SetMessagePresenter({});
    EngineFixture::TearDown();
  }

  // A BMP image of the given size in the images folder; answers its path.
  QString Image(uint32_t w, uint32_t h, const std::string& name = "") {
    const std::string path =
        images_ + "/" +
        (name.empty() ? std::to_string(w) + "x" + std::to_string(h) + ".bmp" : name);
    imaging::WriteBmp32(test::Pattern(w, h), path);
    return QString::fromStdString(path);
  }
  int AddItem(const QString& path, int style, uint32_t x = 0, uint32_t y = 0) {
    engine_->Add(path, TWallpaperStyle(style), x, y);
    return engine_->Count() - 1;
  }
  Bitmap Rendered() { return test::ReadBmpFile(file_.toStdString()); }
  QStringList DesktopValues() {
    QStringList v;
    for (const char* name :
         {"Wallpaper", "TileWallpaper", "WallpaperStyle", "WallpaperOriginX", "WallpaperOriginY"})
      v << ReadString(kDesktop, QString::fromLatin1(name));
    return v;
  }

  std::string images_;
  RecordingDesktop desktop_;
  RecordingSound sound_;
  TApplyOptions options_;
  std::vector<bool> busy_;
  QStringList messages_;
  std::unique_ptr<TWallpaper> engine_;
  QString file_;
};

TEST_F(ApplyTest, EachCodeWritesFileValuesAndTellsDesktop) {
  const struct {
    int style;
    uint32_t iw, ih;  // on a 320 x 240 screen
    uint32_t w, h;
    bool samePixels;
    const char *tile, *wpStyle, *x, *y;
  } cases[] = {
      {0, 700, 500, 700, 500, true, "1", "0", "0", "0"},
      {1, 700, 500, 700, 500, true, "0", "0", "0", "0"},
      {2, 100, 60, 320, 240, false, "0", "2", "0", "0"},
      {2, 320, 240, 320, 240, true, "0", "2", "0", "0"},
      {3, 700, 500, 700, 500, true, "0", "0", "17", "4000000000"},
      {4, 100, 60, 320, 192, false, "0", "0", "0", "0"},
      {4, 640, 400, 320, 200, false, "0", "0", "0", "0"},
      {4, 320, 240, 320, 240, true, "0", "0", "0", "0"},
      {5, 30, 20, 30, 20, true, "1", "0", "17", "4000000000"},
      {9, 50, 40, 50, 40, true, "0", "0", "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.style << " " << c.iw << "x" << c.ih);
    desktop_.calls.clear();
    const QString image = Image(c.iw, c.ih);
    engine_->SetWallpaper(AddItem(image, c.style, 17, 4000000000u), false);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    const Bitmap out = Rendered();
    EXPECT_EQ(out.width(), c.w);
    EXPECT_EQ(out.height(), c.h);
    EXPECT_EQ(test::SamePixels(out, test::Pattern(c.iw, c.ih)), c.samePixels);
    EXPECT_EQ(DesktopValues(), QStringList({file_, c.tile, c.wpStyle, c.x, c.y}));
    const uint32_t x = QString(c.x).toUInt(), y = QString(c.y).toUInt();
    EXPECT_EQ(desktop_.calls, (std::vector<DesktopCall>{{file_, c.style, x, y}}));
    EXPECT_EQ(engine_->CurrentWallpaper, image);
  }
  EXPECT_EQ(ValueNames(kDesktop), QStringList({"Wallpaper", "TileWallpaper", "WallpaperStyle",
                                               "WallpaperOriginX", "WallpaperOriginY"}));
}

TEST_F(ApplyTest, AutoFitSizesFromTheExamples) {
  const struct {
    uint32_t iw, ih, sw, sh, w, h;
  } cases[] = {{800, 600, 1280, 1024, 1280, 960}, {1600, 1200, 1024, 768, 1024, 768}};
  for (const auto& c : cases) {
    options_.ScreenWidth = int(c.sw);
    options_.ScreenHeight = int(c.sh);
    engine_->SetWallpaper(AddItem(Image(c.iw, c.ih), wpsStretchRatio), true);
    const Bitmap out = Rendered();
    EXPECT_EQ(out.width(), c.w);
    EXPECT_EQ(out.height(), c.h);
  }
}

TEST_F(ApplyTest, FilterSevenResamplesWithLanczos) {
  const int item = AddItem(Image(90, 70), wpsStretch);
  options_.StretchFilter = 7;
  engine_->SetWallpaper(item, true);
  const Bitmap seven = Rendered();
  options_.StretchFilter = 0;
  engine_->SetWallpaper(item, true);
  EXPECT_TRUE(test::SamePixels(seven, Rendered()));
  options_.StretchFilter = 3;
  engine_->SetWallpaper(item, true);
  EXPECT_FALSE(test::SamePixels(seven, Rendered()));
}

TEST_F(ApplyTest, MissingFileChangesNothing) {
  engine_->CurrentWallpaper = "/cur.jpg";
  engine_->PreviousWallpaper = "/prev.jpg";
  const QString missing = QString::fromStdString(images_) + "/gone.jpg";
  engine_->SetWallpaper(AddItem(missing, wpsCenter), false);
  EXPECT_EQ(messages_, QStringList("Wallpaper does not exist: " + missing));
  EXPECT_EQ(engine_->CurrentWallpaper, "/cur.jpg");
  EXPECT_EQ(engine_->PreviousWallpaper, "/prev.jpg");
  EXPECT_TRUE(desktop_.calls.empty());
  EXPECT_TRUE(busy_.empty());
  EXPECT_FALSE(KeyExists(kDesktop));
  EXPECT_FALSE(QFile::exists(file_));
}

TEST_F(ApplyTest, UnreadableFileShowsLoadMessageButPathsMoveOn) {
  const QString bad = QString::fromStdString(images_) + "/bad.jpg";
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
  }
  engine_->CurrentWallpaper = "/cur.jpg";
  for (const QString& path : {bad, QString()}) {  // an empty path is not "missing"
    messages_.clear();
    engine_->SetWallpaper(AddItem(path, wpsCenter), false);
    ASSERT_EQ(messages_.size(), 1);
    const QString prefix = "Could not load image \"" + path + "\" \r\n";
    EXPECT_TRUE(messages_[0].startsWith(prefix)) << messages_[0].toStdString();
    EXPECT_GT(messages_[0].size(), prefix.size() + 1);
    EXPECT_TRUE(messages_[0].endsWith('.'));
    EXPECT_EQ(engine_->CurrentWallpaper, path);
  }
  EXPECT_EQ(engine_->PreviousWallpaper, bad);
  EXPECT_TRUE(desktop_.calls.empty());
  EXPECT_FALSE(KeyExists(kDesktop));
  EXPECT_EQ(busy_, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ApplyTest, ResizeAndWriteFailures) {
  // No screen size: Fit to Screen cannot make a picture.
  options_.ScreenWidth = options_.ScreenHeight = 0;
  const QString image = Image(40, 30);
  engine_->SetWallpaper(AddItem(image, wpsStretch), false);
  EXPECT_EQ(messages_, QStringList("Could not resize image.  Try selecting a different "
                                   "wallpaper style or filtering method."));
  EXPECT_EQ(engine_->CurrentWallpaper, image);
  EXPECT_TRUE(desktop_.calls.empty());

  // A folder in the file's place: the resampled write fails with the resize message, the
  // own-size write with an error for the calling command.
  options_.ScreenWidth = 320;
  options_.ScreenHeight = 240;
  ASSERT_TRUE(QDir().mkpath(file_));
  messages_.clear();
  engine_->SetWallpaper(AddItem(image, wpsStretch), false);
  EXPECT_EQ(messages_.size(), 1);
  messages_.clear();
  EXPECT_THROW(engine_->SetWallpaper(AddItem(image, wpsTile), false), std::exception);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(desktop_.calls.empty());
  EXPECT_FALSE(KeyExists(kDesktop));
  EXPECT_EQ(busy_.size() % 2, 0u);
  EXPECT_FALSE(busy_.back());
}

TEST_F(ApplyTest, SoundOnlyForLoudChangesWithTheSettingOn) {
  const int item = AddItem(Image(20, 10), wpsCenter);
  options_.PlayWave = true;
  options_.WaveFile = " \t/sounds/ding.wav\r\n";
  engine_->SetWallpaper(item, true);
  EXPECT_TRUE(sound_.played.isEmpty());
  engine_->SetWallpaper(item, false);
  options_.WaveFile.clear();
  engine_->SetWallpaper(item, false);  // empty: the system's default sound
  options_.PlayWave = false;
  engine_->SetWallpaper(item, false);
  EXPECT_EQ(sound_.played, QStringList({"/sounds/ding.wav", ""}));
}

// The stored colour; without one the desktop's own, black when it cannot be read.
TEST_F(ApplyTest, TransparencyShowsTheDesktopColour) {
  const QString png = QString::fromStdString(test::DataDir()) +
                      "/imaging/fixtures/resample/alpha-24x16.png";  // right third transparent
  const int item = AddItem(png, wpsCenter);
  const struct {
    const char* stored;  // nullptr: nothing stored
    std::optional<uint32_t> own;
    int red, green, blue;
  } cases[] = {
      {"16 32 48", 0x00030201, 16, 32, 48},
      {nullptr, 0x00030201, 1, 2, 3},
      {"not a colour", 0x00030201, 1, 2, 3},
      {nullptr, std::nullopt, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "nothing stored");
    TRegistry().DeleteKey("Control Panel\\Colors");
    if (c.stored) WriteStrings("Control Panel\\Colors", {{"Background", c.stored}});
    desktop_.own = c.own;
    engine_->SetWallpaper(item, false);
    const Bitmap out = Rendered();
    ASSERT_EQ(out.width(), 24u);
    const uint8_t* px = out.row(3) + 20 * 4;
    EXPECT_EQ(px[0], c.blue);
    EXPECT_EQ(px[1], c.green);
    EXPECT_EQ(px[2], c.red);
  }
}

TEST_F(ApplyTest, ClearingTwiceEmptiesBothPaths) {
  engine_->SetWallpaper(AddItem(Image(20, 10), wpsPosition, 5, 6), false);
  desktop_.calls.clear();
  engine_->ClearWallpaper();
  EXPECT_TRUE(engine_->CurrentWallpaper.isEmpty());
  EXPECT_FALSE(engine_->PreviousWallpaper.isEmpty());
  engine_->ClearWallpaper();
  EXPECT_TRUE(engine_->CurrentWallpaper.isEmpty());
  EXPECT_TRUE(engine_->PreviousWallpaper.isEmpty());
  EXPECT_EQ(DesktopValues(), QStringList({"", "0", "0", "0", "0"}));
  EXPECT_EQ(desktop_.calls, (std::vector<DesktopCall>{{}, {}}));
  EXPECT_TRUE(QFile::exists(file_));  // the file stays
  EXPECT_TRUE(sound_.played.isEmpty());
}

TEST_F(ApplyTest, RandomChangeOnOneItemAppliesIt) {
  engine_->SetRandomWallpaper(true);  // empty list: nothing
  EXPECT_TRUE(desktop_.calls.empty());
  const QString image = Image(12, 8);
  AddItem(image, wpsTile);
  engine_->SetRandomWallpaper(true);
  EXPECT_EQ(engine_->CurrentWallpaper, image);
  EXPECT_EQ(desktop_.calls.size(), 1u);
}

}  // namespace
}  // namespace scenerist
