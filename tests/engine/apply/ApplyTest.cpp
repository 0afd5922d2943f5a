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
#include "engine/SoundPlayer.h"
#include "engine/WallpaperEngine.h"
#include "imaging/BmpWriter.h"
#include "imaging/resample/BmpFile.h"

namespace scenerist {
namespace {

using imaging::Bitmap;

// Applies wallpapers with a real engine, real image files and a real store, while the desktop and
// the sound are replaced by recorders. A test usually makes a BMP, adds it to the list, calls
// apply with its index, and then compares the written bitmap, the stored desktop values and the
// recorded calls. The engine fetches its options through a callback, so a test changes options_
// between applies without building a new engine. Messages and busy changes gather in the fixture
// until a test clears them.
struct DesktopCall {
  QString file;  // empty for a clear
  int style = -1;
  uint32_t originX = 0, originY = 0;
  bool operator==(const DesktopCall&) const = default;
};

// Keeps the calls in the order they arrive. A clear is stored as a default DesktopCall, whose
// style of -1 cannot be mistaken for one of the style codes used here.
class RecordingDesktop : public WallpaperDesktop {
 public:
  void setWallpaper(const QString& file, WallpaperStyle style, uint32_t x, uint32_t y) override {
    calls.push_back({file, static_cast<int>(style), x, y});
  }
  // Whether the pixels handed over are those of the file, as it stands at the call.
  void setRenderedWallpaper(const QString& file, const Bitmap& pixels, WallpaperStyle style,
                            uint32_t x, uint32_t y) override {
    // The file is read back inside the call, because a later apply overwrites it. A true entry
    // also proves that the file was complete before the desktop was told.
    handedOver.push_back(test::samePixels(pixels, test::readBmpFile(file.toStdString())));
    // Passes on to the plain call, so calls holds one entry for each change whichever of the two
    // ways the engine takes.
    setWallpaper(file, style, x, y);
  }
  void clearWallpaper() override { calls.push_back({}); }
  std::vector<bool> handedOver;
  std::optional<uint32_t> ownColor() override { return own; }
  std::vector<DesktopCall> calls;
  std::optional<uint32_t> own;
};

// Records the file names instead of playing them. An empty name is kept as an entry, so a request
// for the default sound differs from no request.
class RecordingSound : public SoundPlayer {
 public:
  void play(const QString& file) override { played.push_back(file); }
  QStringList played;
};

const QString kDesktop = QStringLiteral("Control Panel\\Desktop");

class ApplyTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A data folder of its own, so each test starts without a wallpaper file.
    setenv("XDG_DATA_HOME", test::makeTempDir("data").c_str(), 1);
    images_ = test::makeTempDir("images");
    options_.screenWidth = 320;
    options_.screenHeight = 240;
    // The engine holds pointers to the two recorders, and its callbacks use this fixture, so it
    // must not outlive either. The options are copied anew each time the engine asks for them.
    engine_ = std::make_unique<WallpaperEngine>(
        *store_, WallpaperEnvironment{&desktop_, &sound_, [this] { return options_; },
                                      [this](bool busy) { busy_.push_back(busy); }});
    file_ = engine_->dataDir() + QStringLiteral("Scenerist Wallpaper.bmp");
  }
  void TearDown() override {
    // The engine goes first because its destructor saves into the store, which the base fixture's
    // TearDown may take away.
    engine_.reset();
    EngineFixture::TearDown();
  }

  // Applies the item, keeping the message of a failed apply as the user would read it.
  void apply(int index, bool quiet) {
    const ApplyResult result = engine_->setWallpaper(index, quiet);
    // Checked on every apply: a result is either good and without a message, or failed and with
    // one.
    EXPECT_EQ(result.ok(), result.message.isEmpty());
    if (!result.ok()) messages_ << result.message;
  }

  // A BMP image of the given size in the images folder; answers its path.
  QString imageFile(uint32_t w, uint32_t h, const std::string& name = "") {
    // Without a name the size becomes the name, such as 700x500.bmp. Asking for the same size
    // again overwrites that file with the same pattern.
    const std::string path =
        images_ + "/" +
        (name.empty() ? std::to_string(w) + "x" + std::to_string(h) + ".bmp" : name);
    imaging::writeBmp32(test::pattern(w, h), path);
    return QString::fromStdString(path);
  }
  int addItem(const QString& path, WallpaperStyle style, uint32_t x = 0, uint32_t y = 0) {
    // A new item goes to the end of the list, so its index is the count less one, even when the
    // same path was added before.
    engine_->add(path, style, x, y);
    return engine_->count() - 1;
  }
  // Takes a bare number so that tables can also use codes without a named style, such as 9.
  int addItem(const QString& path, int style, uint32_t x = 0, uint32_t y = 0) {
    return addItem(path, WallpaperStyle(style), x, y);
  }
  Bitmap rendered() { return test::readBmpFile(file_.toStdString()); }
  // The order of the names is fixed, and the expected lists in the tests follow it: file, tile,
  // style, origin x, origin y.
  QStringList DesktopValues() {
    QStringList v;
    for (const char* name :
         {"Wallpaper", "TileWallpaper", "WallpaperStyle", "WallpaperOriginX", "WallpaperOriginY"})
      v << readString(kDesktop, QString::fromLatin1(name));
    return v;
  }

  std::string images_;
  RecordingDesktop desktop_;
  RecordingSound sound_;
  ApplyOptions options_;
  std::vector<bool> busy_;
  QStringList messages_;
  std::unique_ptr<WallpaperEngine> engine_;
  QString file_;
};

// Every case asks for the origin 17, 4000000000, but only codes 3 and 5 keep it; the others must
// store and pass on zeros. The large number lies above the signed range and must come out as
// unsigned text. For code 4 the smaller ratio decides: 100x60 on 320x240 allows 3.2 and 4, so the
// result is 320x192. Code 9 gives the same stored values as code 1.
TEST_F(ApplyTest, EachCodeWritesFileValuesAndTellsDesktop) {
  const struct {
    int style;
    uint32_t iw, ih;  // on a 320 x 240 screen
    uint32_t w, h;
    // False where the picture is resized. Code 2 and code 4 with an image of exactly the screen's
    // size must leave the pixels untouched.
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
    desktop_.handedOver.clear();
    const QString image = imageFile(c.iw, c.ih);
    apply(addItem(image, c.style, 17, 4000000000u), false);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    const Bitmap out = rendered();
    EXPECT_EQ(out.width(), c.w);
    EXPECT_EQ(out.height(), c.h);
    EXPECT_EQ(test::samePixels(out, test::pattern(c.iw, c.ih)), c.samePixels);
    EXPECT_EQ(DesktopValues(), QStringList({file_, c.tile, c.wpStyle, c.x, c.y}));
    const uint32_t x = QString(c.x).toUInt(), y = QString(c.y).toUInt();
    EXPECT_EQ(desktop_.calls, (std::vector<DesktopCall>{{file_, c.style, x, y}}));
    // Exactly one entry, and true: the pixels were handed over once and matched the written file.
    EXPECT_EQ(desktop_.handedOver, std::vector<bool>{true});
    EXPECT_EQ(engine_->currentWallpaper, image);
  }
  // After ten applies there are still just these five names, in the order of their first writing.
  EXPECT_EQ(valueNames(kDesktop), QStringList({"Wallpaper", "TileWallpaper", "WallpaperStyle",
                                               "WallpaperOriginX", "WallpaperOriginY"}));
}

TEST_F(ApplyTest, AutoFitSizesFromTheExamples) {
  // Width and height ratios are compared and the smaller one is used. For 800x600 on 1280x1024
  // they are 1.6 and about 1.71, giving 1280x960. For 1600x1200 on 1024x768 both are 0.64, and the
  // picture fills the screen.
  const struct {
    uint32_t iw, ih, sw, sh, w, h;
  } cases[] = {{800, 600, 1280, 1024, 1280, 960}, {1600, 1200, 1024, 768, 1024, 768}};
  for (const auto& c : cases) {
    options_.screenWidth = int(c.sw);
    options_.screenHeight = int(c.sh);
    apply(addItem(imageFile(c.iw, c.ih), WallpaperStyle::AutoFit), true);
    const Bitmap out = rendered();
    EXPECT_EQ(out.width(), c.w);
    EXPECT_EQ(out.height(), c.h);
  }
}

TEST_F(ApplyTest, FilterSevenResamplesWithLanczos) {
  const int item = addItem(imageFile(90, 70), WallpaperStyle::Fit);
  options_.stretchFilter = 7;
  apply(item, true);
  const Bitmap seven = rendered();
  options_.stretchFilter = 0;
  apply(item, true);
  EXPECT_TRUE(test::samePixels(seven, rendered()));
  // Filter 3 must differ from 7. Without this check the equality of 7 and 0 would also hold if the
  // filter setting had no effect at all.
  options_.stretchFilter = 3;
  apply(item, true);
  EXPECT_FALSE(test::samePixels(seven, rendered()));
}

// A missing file ends the apply before anything starts: no busy signal, no desktop key, no bitmap,
// and both paths as they were. Compare the unreadable file in the next test, where the paths do
// move on.
TEST_F(ApplyTest, MissingFileChangesNothing) {
  engine_->currentWallpaper = "/cur.jpg";
  engine_->previousWallpaper = "/prev.jpg";
  const QString missing = QString::fromStdString(images_) + "/gone.jpg";
  apply(addItem(missing, WallpaperStyle::Center), false);
  EXPECT_EQ(messages_, QStringList("Wallpaper does not exist: " + missing));
  EXPECT_EQ(engine_->currentWallpaper, "/cur.jpg");
  EXPECT_EQ(engine_->previousWallpaper, "/prev.jpg");
  EXPECT_TRUE(desktop_.calls.empty());
  EXPECT_TRUE(busy_.empty());
  EXPECT_FALSE(keyExists(kDesktop));
  EXPECT_FALSE(QFile::exists(file_));
}

TEST_F(ApplyTest, UnreadableFileShowsLoadMessageButPathsMoveOn) {
  const QString bad = QString::fromStdString(images_) + "/bad.jpg";
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
  }
  engine_->currentWallpaper = "/cur.jpg";
  for (const QString& path : {bad, QString()}) {  // an empty path is not "missing"
    messages_.clear();
    apply(addItem(path, WallpaperStyle::Center), false);
    ASSERT_EQ(messages_.size(), 1);
    const QString prefix = "Could not load image \"" + path + "\" \r\n";
    EXPECT_TRUE(messages_[0].startsWith(prefix)) << messages_[0].toStdString();
    // The message must be longer than the prefix and the closing full stop together, so some
    // reason has to stand between them.
    EXPECT_GT(messages_[0].size(), prefix.size() + 1);
    EXPECT_TRUE(messages_[0].endsWith('.'));
    EXPECT_EQ(engine_->currentWallpaper, path);
  }
  // The first round moves /cur.jpg to previous and makes the bad file current; the second moves
  // the bad file to previous and makes the empty path current.
  EXPECT_EQ(engine_->previousWallpaper, bad);
  EXPECT_TRUE(desktop_.calls.empty());
  EXPECT_FALSE(keyExists(kDesktop));
  // Each failed attempt switches busy on and off again, so a load error cannot leave the program
  // looking busy.
  EXPECT_EQ(busy_, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ApplyTest, ResizeAndWriteFailures) {
  // No screen size: Fit to Screen cannot make a picture.
  options_.screenWidth = options_.screenHeight = 0;
  const QString image = imageFile(40, 30);
  apply(addItem(image, WallpaperStyle::Fit), false);
  EXPECT_EQ(messages_, QStringList("Could not resize image.  Try selecting a different "
                                   "wallpaper style or filtering method."));
  EXPECT_EQ(engine_->currentWallpaper, image);
  EXPECT_TRUE(desktop_.calls.empty());

  // A folder in the file's place: the resampled write fails with the resize message, the
  // own-size write with an error for the calling command.
  options_.screenWidth = 320;
  options_.screenHeight = 240;
  // Creates a folder under the bitmap's own name, so that opening the file for writing must fail.
  ASSERT_TRUE(QDir().mkpath(file_));
  messages_.clear();
  apply(addItem(image, WallpaperStyle::Fit), false);
  EXPECT_EQ(messages_.size(), 1);
  messages_.clear();
  // The exception leaves setWallpaper before apply can store a message, which is why the messages
  // are still empty afterwards.
  EXPECT_THROW(apply(addItem(image, WallpaperStyle::Tile), false), std::exception);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(desktop_.calls.empty());
  EXPECT_FALSE(keyExists(kDesktop));
  // An even number of changes with false as the last one shows that busy was also switched off
  // when the exception passed through.
  EXPECT_EQ(busy_.size() % 2, 0u);
  EXPECT_FALSE(busy_.back());
}

// Four applies give two sounds: the quiet one and the one with the setting off stay silent. The
// blanks and line ends round the file name are trimmed before it reaches the player.
TEST_F(ApplyTest, SoundOnlyForLoudChangesWithTheSettingOn) {
  const int item = addItem(imageFile(20, 10), WallpaperStyle::Center);
  options_.playWave = true;
  options_.waveFile = " \t/sounds/ding.wav\r\n";
  apply(item, true);
  EXPECT_TRUE(sound_.played.isEmpty());
  apply(item, false);
  options_.waveFile.clear();
  apply(item, false);  // empty: the system's default sound
  options_.playWave = false;
  apply(item, false);
  EXPECT_EQ(sound_.played, QStringList({"/sounds/ding.wav", ""}));
}

// The stored colour; without one the desktop's own, black when it cannot be read.
TEST_F(ApplyTest, TransparencyShowsTheDesktopColour) {
  const QString png = QString::fromStdString(test::dataDir()) +
                      "/imaging/fixtures/resample/alpha-24x16.png";  // right third transparent
  const int item = addItem(png, WallpaperStyle::Center);
  const struct {
    const char* stored;  // nullptr: nothing stored
    // The desktop's own colour holds red in its lowest byte, so 0x00030201 means red 1, green 2
    // and blue 3. Text that is not a colour counts as nothing stored.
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
    // Removes the colour stored by the case before; otherwise the cases with nothing stored would
    // still find it.
    RegistryKey(*store_).deleteKey("Control Panel\\Colors");
    if (c.stored) writeStrings("Control Panel\\Colors", {{"Background", c.stored}});
    desktop_.own = c.own;
    apply(item, false);
    const Bitmap out = rendered();
    ASSERT_EQ(out.width(), 24u);
    // Column 20 of 24 lies in the transparent right third, columns 16 to 23, so the pixel shows
    // the pure background. Each pixel takes four bytes, in the order blue, green, red.
    const uint8_t* px = out.row(3) + 20 * 4;
    EXPECT_EQ(px[0], c.blue);
    EXPECT_EQ(px[1], c.green);
    EXPECT_EQ(px[2], c.red);
  }
}

// Clearing moves the current path to previous, as an apply does. The first clear therefore leaves
// the old image as previous, and the second moves the empty path there too.
TEST_F(ApplyTest, ClearingTwiceEmptiesBothPaths) {
  apply(addItem(imageFile(20, 10), WallpaperStyle::Position, 5, 6), false);
  desktop_.calls.clear();
  engine_->clearWallpaper();
  EXPECT_TRUE(engine_->currentWallpaper.isEmpty());
  EXPECT_FALSE(engine_->previousWallpaper.isEmpty());
  engine_->clearWallpaper();
  EXPECT_TRUE(engine_->currentWallpaper.isEmpty());
  EXPECT_TRUE(engine_->previousWallpaper.isEmpty());
  EXPECT_EQ(DesktopValues(), QStringList({"", "0", "0", "0", "0"}));
  // Each clear reaches the desktop, even the second one, when there is no current wallpaper left.
  EXPECT_EQ(desktop_.calls, (std::vector<DesktopCall>{{}, {}}));
  EXPECT_TRUE(QFile::exists(file_));  // the file stays
  EXPECT_TRUE(sound_.played.isEmpty());
}

// A list with one item makes the random choice certain, so the result can be checked exactly. The
// single recorded call at the end also confirms that the try on the empty list did nothing.
TEST_F(ApplyTest, RandomChangeOnOneItemAppliesIt) {
  engine_->setRandomWallpaper(true);  // empty list: nothing
  EXPECT_TRUE(desktop_.calls.empty());
  const QString image = imageFile(12, 8);
  addItem(image, WallpaperStyle::Tile);
  engine_->setRandomWallpaper(true);
  EXPECT_EQ(engine_->currentWallpaper, image);
  EXPECT_EQ(desktop_.calls.size(), 1u);
}

}  // namespace
}  // namespace scenerist
