// The X11 root window backend under a real Xvfb: pixels, properties, lifetime, clearing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QString>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Servers.h"
#include "desktop/BackendRegistry.h"
#include "desktop/Placement.h"
#include "desktop/X11Root.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

using enum WallpaperStyle;

// Neither side is a multiple of the 20x14 picture used below (96 = 4 x 20 + 16, 64 = 4 x 14 + 8),
// so tiling has to cut tiles at the right and bottom edges.
constexpr int kScreenW = 96, kScreenH = 64;
// Blue sits in bits 16 to 23, green in bits 8 to 15 and red in the low byte, so this is blue 0x33,
// green 0x66, red 0x99. ClearingShowsTheBackgroundColour pins that order.
constexpr uint32_t kColor = 0x00336699;

class X11RootTest : public testing::Test {
 protected:
  // One server serves the whole suite, so a test that changes more than the root picture, such as
  // the monitor layout, has to undo it.
  static void SetUpTestSuite() { server_ = new test::Xvfb(test::startXvfb(kScreenW, kScreenH)); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The fixture looks at the root through a connection of its own, so the checks see what the
  // server holds for other clients and not what a backend remembers.
  void SetUp() override {
    int screen = 0;
    // xcb_connect returns an object even when it fails, so failure shows in
    // xcb_connection_has_error and not as a null pointer.
    conn_ = xcb_connect(server_->display.c_str(), &screen);
    ASSERT_FALSE(xcb_connection_has_error(conn_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    env_.insert("DISPLAY", QString::fromStdString(server_->display));
    dir_ = QString::fromStdString(scenerist::test::makeTempDir());
  }
  // Closes whichever connection conn_ holds at the end; LargePicturesLandWholeAndInPlace swaps in
  // another one.
  void TearDown() override { xcb_disconnect(conn_); }

  QByteArray displayConnection() const { return QByteArray::fromStdString(server_->display); }

  // A picture with a different value in every pixel, so any misplacement shows.
  QString writePattern(uint32_t w, uint32_t h, uint8_t alpha = 255) {
    imaging::Bitmap b(w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = b.row(y) + x * 4;
        // The casts keep the low byte. Up to 256 pixels a side, green gives back y and red then
        // gives back x, so no two pixels match. At (3, 2) the bytes are 17, 6, 1.
        p[0] = static_cast<uint8_t>(x * 5 + y);
        p[1] = static_cast<uint8_t>(y * 3);
        p[2] = static_cast<uint8_t>(x ^ y);
        p[3] = alpha;
      }
    // Size and alpha are part of the name, as in "pattern 20x14 255.bmp", so different patterns of
    // one test do not overwrite each other.
    const QString path = dir_ + QStringLiteral("/pattern %1x%2 %3.bmp").arg(w).arg(h).arg(alpha);
    imaging::writeBmp32(b, path.toStdString());
    return path;
  }

  // The root's pixels as B, G, R, A rows with A forced to 255.
  imaging::Bitmap rootPixels(uint16_t w = kScreenW, uint16_t h = kScreenH) {
    imaging::Bitmap out(w, h);
    // The plane mask ~0u asks for all planes. The rectangle must lie within the screen, or the
    // server answers with an error and the reply is null. XCB replies come from malloc, hence
    // std::free.
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(conn_,
                            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, w, h, ~0u),
                            nullptr),
        &std::free);
    if (!reply) return out;
    const uint8_t* data = xcb_get_image_data(reply.get());
    for (uint32_t y = 0; y < h; ++y) {
      // Takes rows as w * 4 bytes with no padding between them: at width 96, row 2 starts at byte
      // 768.
      std::memcpy(out.row(y), data + size_t{y} * w * 4, size_t{w} * 4);
      // The fourth byte carries no colour on the root. It gets a fixed value because
      // EveryMonitorShowsThePicture compares whole rows, all four bytes of a pixel.
      for (uint32_t x = 0; x < w; ++x) out.row(y)[x * 4 + 3] = 255;
    }
    return out;
  }

  // Returns the pixmap id stored in a root property, or 0 when the atom or property is missing or
  // is not a single PIXMAP value. Two missing properties therefore compare equal, so a caller
  // comparing them needs a check against 0 as well.
  uint32_t pixmapProperty(const char* name) {
    // The 1 means "only if it exists": asking for a name must not create its atom on the server.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 1, static_cast<uint16_t>(strlen(name)), name), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return 0;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
        xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, root_, atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr),
        &std::free);
    // The request asks for one 32-bit unit. A missing property, or one of another type, comes back
    // with no value bytes.
    if (!prop || xcb_get_property_value_length(prop.get()) != 4) return 0;
    uint32_t id;
    std::memcpy(&id, xcb_get_property_value(prop.get()), 4);
    return id;
  }

  // Asks for the geometry of the id, which the server answers with an error when no such drawable
  // exists. The reply itself is not needed and is freed at once.
  bool pixmapExists(uint32_t id) {
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, id), &error));
    const bool exists = error == nullptr;
    std::free(error);
    return exists;
  }

  // Compares blue, green and red and skips alpha. The loops follow the size of a, so b must be at
  // least as large; callers pass the root's pixels first.
  static ::testing::AssertionResult samePixels(const imaging::Bitmap& a, const imaging::Bitmap& b) {
    for (uint32_t y = 0; y < a.height(); ++y)
      for (uint32_t x = 0; x < a.width(); ++x)
        if (std::memcmp(a.row(y) + x * 4, b.row(y) + x * 4, 3) != 0)
          return ::testing::AssertionFailure() << "first difference at " << x << "," << y;
    return ::testing::AssertionSuccess();
  }

  static test::Xvfb* server_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  // Starts empty, so DISPLAY is the one variable the backends of these tests are given, whatever
  // the environment of the test process holds.
  QProcessEnvironment env_;
  QString dir_;
};

test::Xvfb* X11RootTest::server_ = nullptr;

TEST_F(X11RootTest, EveryCodeAndSizeShowsTheComposedScreen) {
  auto backend = makeBackend(BackendKind::X11Root, env_);
  ASSERT_TRUE(backend->available());
  // Smaller than the screen, exactly its size, and larger by 34 columns and 26 rows.
  const struct { uint32_t w, h; } sizes[] = {{20, 14}, {kScreenW, kScreenH}, {130, 90}};
  for (const auto& size : sizes) {
    const QString file = writePattern(size.w, size.h);
    const imaging::Bitmap image = imaging::readImage(file.toStdString());
    for (WallpaperStyle style :
         {Tile, Center, Fit, Position, AutoFit, PositionTile, WallpaperStyle{7}}) {
      SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " code " << int(style));
      // The screen size is given here; the later tests pass 0 for both sides and still expect the
      // full root to be covered.
      const WallpaperRequest request{file, style, 11, 9, kColor, kScreenW, kScreenH, {}};
      ASSERT_TRUE(backend->showWallpaper(request));
      // The expected screen comes from composeScreen, so this checks that its result reaches the
      // root unchanged, not the placement rules themselves.
      EXPECT_TRUE(
          samePixels(rootPixels(), composeScreen(image, style, 11, 9, kColor, kScreenW, kScreenH)));
    }
  }
  // Without this check, two missing properties would both read 0 and pass the comparison below.
  EXPECT_NE(pixmapProperty("_XROOTPMAP_ID"), 0u);
  EXPECT_EQ(pixmapProperty("_XROOTPMAP_ID"), pixmapProperty("ESETROOT_PMAP_ID"));
}

TEST_F(X11RootTest, PictureOutlivesTheSettingProcessAndTheOldOneIsFreed) {
  const QString file = writePattern(20, 14);
  const imaging::Bitmap image = imaging::readImage(file.toStdString());
  // Sets the picture from a process that is gone by the time the root is read. A child ended by a
  // signal counts as a failure, like a non-zero status.
  const auto setInChild = [&](WallpaperStyle style) {
    const pid_t pid = fork();
    // _exit leaves without the exit handlers and destructors the child copied from the test
    // process, whose open connection it shares.
    if (pid == 0) _exit(setRootPicture(displayConnection(), image, style, 3, 4, kColor) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(setInChild(PositionTile));
  const uint32_t first = pixmapProperty("_XROOTPMAP_ID");
  // By default an X server frees a client's pixmaps when its connection closes, so the setter has
  // to arrange for this one to stay.
  EXPECT_TRUE(pixmapExists(first));
  EXPECT_TRUE(samePixels(rootPixels(),
                         composeScreen(image, PositionTile, 3, 4, kColor, kScreenW, kScreenH)));

  ASSERT_TRUE(setInChild(Position));
  const uint32_t second = pixmapProperty("_XROOTPMAP_ID");
  // The ids must differ for the next two checks to speak of two separate pixmaps.
  EXPECT_NE(second, first);
  EXPECT_TRUE(pixmapExists(second));
  EXPECT_FALSE(pixmapExists(first));
  EXPECT_TRUE(
      samePixels(rootPixels(), composeScreen(image, Position, 3, 4, kColor, kScreenW, kScreenH)));
}

TEST_F(X11RootTest, ClearingShowsTheBackgroundColour) {
  auto backend = makeBackend(BackendKind::X11Root, env_);
  ASSERT_TRUE(backend->showWallpaper({writePattern(20, 14), Tile, 0, 0, kColor, 0, 0, {}}));
  // Expected bytes: 0xFF blue, 0x80 green, 0x00 red. Three different values reveal swapped
  // channels.
  ASSERT_TRUE(backend->clearWallpaper(0x00FF8000));
  const imaging::Bitmap root = rootPixels();
  // The steps sample 10 rows by 20 columns and reach the last row (63) and the last column (95).
  for (uint32_t y = 0; y < kScreenH; y += 7)
    for (uint32_t x = 0; x < kScreenW; x += 5) {
      const uint8_t* p = root.row(y) + x * 4;
      ASSERT_EQ(p[0], 0xFF) << x << "," << y;  // blue
      ASSERT_EQ(p[1], 0x80);
      ASSERT_EQ(p[2], 0x00);
    }
}

TEST_F(X11RootTest, NewColourRedrawsAroundTheLastPicture) {
  auto backend = makeBackend(BackendKind::X11Root, env_);
  const QString file = writePattern(20, 14);
  ASSERT_TRUE(backend->showWallpaper({file, Center, 0, 0, kColor, 0, 0, {}}));
  // No picture is passed here: the backend must remember the last one and its style, because the
  // root holds picture and colour as one pixmap.
  ASSERT_TRUE(backend->setBackgroundColor(0x0000FF00));
  EXPECT_TRUE(samePixels(rootPixels(), composeScreen(imaging::readImage(file.toStdString()), Center,
                                                     0, 0, 0x0000FF00, kScreenW, kScreenH)));
}

// A colour picked after a clear reaches the root at once, alone; after a later picture it
// frames that picture again.
TEST_F(X11RootTest, NewColourAfterAClearShowsAlone) {
  enum Step { Show, Clear, Pick };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // True when a Show follows the last Clear, so that the next colour frames a picture again.
    bool pictureShown;
  };
  const Case cases[] = {
      {"picture, clear, pick", {Show, Clear, Pick}, false},
      {"clear only, pick", {Clear, Pick}, false},
      {"picture, clear, pick twice", {Show, Clear, Pick, Pick}, false},
      {"picture, clear, picture, pick", {Show, Clear, Show, Pick}, true},
  };
  const QString file = writePattern(20, 14);
  const imaging::Bitmap image = imaging::readImage(file.toStdString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backend per case starts with no picture of its own, while the root still shows the
    // result of the case before.
    auto backend = makeBackend(BackendKind::X11Root, env_);
    // Each pick adds a fixed step, giving 0x00305070 and then 0x005080B0, so a redraw that kept an
    // earlier colour would show.
    uint32_t picked = 0x00102030;
    for (const Step step : c.steps) {
      switch (step) {
        case Show:
          ASSERT_TRUE(backend->showWallpaper({file, Center, 0, 0, kColor, 0, 0, {}}));
          break;
        case Clear:
          ASSERT_TRUE(backend->clearWallpaper(std::nullopt));  // black: no colour stored yet
          break;
        case Pick:
          picked += 0x00203040;
          ASSERT_TRUE(backend->setBackgroundColor(picked));
          break;
      }
    }
    // An empty bitmap makes composeScreen return the plain colour, which is what a pick after a
    // clear must show.
    const imaging::Bitmap none;
    const imaging::Bitmap expected =
        composeScreen(c.pictureShown ? image : none, Center, 0, 0, picked, kScreenW, kScreenH);
    EXPECT_TRUE(samePixels(rootPixels(), expected));
  }
}

// The root keeps no colour that could be read: without ours, black frames the picture.
TEST_F(X11RootTest, WithoutAColourTheFrameIsBlack) {
  auto backend = makeBackend(BackendKind::X11Root, env_);
  EXPECT_EQ(backend->ownColor(), std::nullopt);
  const QString file = writePattern(20, 14);
  ASSERT_TRUE(backend->showWallpaper({file, Position, 30, 5, kColor, 0, 0, {}}));
  // The first call framed the picture in kColor, so this one must actively draw black and not
  // carry the earlier colour over.
  ASSERT_TRUE(backend->showWallpaper({file, Position, 30, 5, std::nullopt, 0, 0, {}}));
  EXPECT_TRUE(samePixels(rootPixels(), composeScreen(imaging::readImage(file.toStdString()),
                                                     Position, 30, 5, 0, kScreenW, kScreenH)));
}

// One backend keeps its connection: each change frees its picture before; another setter
// ending our client (the customary hand-over) costs only a reconnection and leaves nothing
// behind; the last picture outlives the backend.
TEST_F(X11RootTest, KeptConnectionFreesItsPicturesAndSurvivesAnotherSetter) {
  auto backend = makeBackend(BackendKind::X11Root, env_);
  const QString file = writePattern(20, 14);
  const imaging::Bitmap image = imaging::readImage(file.toStdString());
  ASSERT_TRUE(backend->showWallpaper({file, Center, 0, 0, kColor, 0, 0, {}}));
  const uint32_t first = pixmapProperty("_XROOTPMAP_ID");
  ASSERT_TRUE(backend->showWallpaper({file, PositionTile, 3, 4, kColor, 0, 0, {}}));
  const uint32_t second = pixmapProperty("_XROOTPMAP_ID");
  EXPECT_NE(second, first);
  // The backend's connection is still open here, so the old pixmap is gone because it was freed,
  // not because its client ended.
  EXPECT_FALSE(pixmapExists(first));
  EXPECT_TRUE(pixmapExists(second));

  const pid_t pid = fork();
  // The child leaves by _exit so that no destructor runs on its copy of the backend, which shares
  // the parent's connection.
  if (pid == 0) _exit(setRootPicture(displayConnection(), image, Position, 1, 2, kColor) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const uint32_t theirs = pixmapProperty("_XROOTPMAP_ID");

  // The first change meets the ended connection and has to reconnect; the second runs on the new
  // one.
  for (WallpaperStyle style : {Tile, AutoFit}) {
    SCOPED_TRACE(int(style));
    ASSERT_TRUE(backend->showWallpaper({file, style, 0, 0, kColor, 0, 0, {}}));
    EXPECT_TRUE(
        samePixels(rootPixels(), composeScreen(image, style, 0, 0, kColor, kScreenW, kScreenH)));
  }
  // Neither the picture of the ended connection nor the other setter's is left behind.
  EXPECT_FALSE(pixmapExists(second));
  EXPECT_FALSE(pixmapExists(theirs));
  // Read before the backend goes, so the checks after reset compare against the pixmap it left on
  // show.
  const uint32_t last = pixmapProperty("_XROOTPMAP_ID");
  backend.reset();
  EXPECT_TRUE(pixmapExists(last));
  EXPECT_EQ(pixmapProperty("ESETROOT_PMAP_ID"), last);
}

// What reads back after a change: our pixmap, another program's put there between our change
// and the read-back, or another process of ours (not a replacement, but not this change's).
TEST_F(X11RootTest, ReadBackTellsOurPictureFromAnotherProgramsOne) {
  const QString file = writePattern(20, 14);
  const std::string ppm = dir_.toStdString() + "/other.ppm";
  FILE* out = std::fopen(ppm.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("P6\n2 2\n255\n", out);
  // Four pixels of three bytes: red, green, blue, white. The length is given because the data
  // holds zero bytes, at which fputs would stop.
  std::fwrite("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 1, 12, out);
  std::fclose(out);
  const QString folder = dir_ + u'/';
  enum class Between { Nobody, AnotherProgram, AnotherProcessOfOurs };
  const struct {
    Between between;
    // kept means checkLastChange returns an empty string; replaced means replacedBy returns a
    // non-empty one. Another process of ours gives false for both.
    bool kept;
    bool replaced;
  } cases[] = {
      {Between::Nobody, true, false},
      {Between::AnotherProgram, false, true},
      {Between::AnotherProcessOfOurs, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.between));
    auto backend = makeBackend(BackendKind::X11Root, env_);
    ASSERT_TRUE(backend->showWallpaper({file, Center, 0, 0, kColor, 0, 0, {}}));
    if (c.between == Between::AnotherProgram) {
      // Skipping returns from the whole test, so the case after this one does not run either.
      if (access("/usr/bin/feh", X_OK) != 0) GTEST_SKIP() << "feh is not installed";
      // DISPLAY is passed through env because the fixture sets it in env_ and not in the test
      // process itself. --no-fehbg stops feh from writing its restore script to the home folder.
      test::runAndRead({"/usr/bin/env", "DISPLAY=" + server_->display, "/usr/bin/feh", "--no-fehbg",
                        "--bg-center", ppm});
      // Makes sure feh really took over the root property; otherwise the case would test nothing.
      ASSERT_NE(pixmapProperty("_XROOTPMAP_ID"), pixmapProperty("_SCENERIST_PMAP_ID"));
    } else if (c.between == Between::AnotherProcessOfOurs) {
      const pid_t pid = fork();
      if (pid == 0)
        _exit(setRootPicture(displayConnection(), imaging::Bitmap(), Center, 0, 0, 0) ? 0 : 1);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QString failure = backend->checkLastChange();
    EXPECT_EQ(failure.isEmpty(), c.kept) << failure.toStdString();
    if (!c.kept) EXPECT_TRUE(failure.contains("_XROOTPMAP_ID")) << failure.toStdString();
    // A later process of ours, with a connection of its own, tells the same.
    auto later = makeBackend(BackendKind::X11Root, env_);
    // This backend made no change itself, so it has to judge from what the root holds and not from
    // memory.
    EXPECT_EQ(!later->replacedBy(folder).isEmpty(), c.replaced);
    EXPECT_EQ(!backend->replacedBy(folder).isEmpty(), c.replaced);
  }
  // Our next change makes it ours again.
  auto backend = makeBackend(BackendKind::X11Root, env_);
  // The loop's last case left another process's picture on the root, so this starts from a root
  // that is not this backend's.
  ASSERT_TRUE(backend->clearWallpaper(kColor));
  EXPECT_EQ(backend->checkLastChange(), QString());
  EXPECT_EQ(backend->replacedBy(folder), QString());
}

// A screen large enough that the picture goes out in several requests, on a server without
// shared memory: a picture at the root's size shown as it is goes out from its own rows (its
// alpha is not shown), any other is composed first; both must land whole and in place.
TEST_F(X11RootTest, LargePicturesLandWholeAndInPlace) {
  // 700 x 500 x 4 is 1,400,000 bytes, far above the 262,140 bytes that a core X request can hold.
  constexpr uint16_t kW = 700, kH = 500;
  const test::Xvfb large = test::startXvfb(kW, kH, {"-extension", "MIT-SHM"});
  // The helpers read through conn_ and root_, so both must move to the new server, and DISPLAY
  // must change before the backend is made.
  xcb_disconnect(conn_);
  int screen = 0;
  conn_ = xcb_connect(large.display.c_str(), &screen);
  ASSERT_FALSE(xcb_connection_has_error(conn_));
  root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  env_.insert("DISPLAY", QString::fromStdString(large.display));
  auto backend = makeBackend(BackendKind::X11Root, env_);
  struct Case {
    uint32_t w, h;
    uint8_t alpha;
    WallpaperStyle style;
    uint32_t originX, originY;
  };
  // The first six cases show a picture of the root's size unmoved, even PositionTile at (700, 0),
  // where a shift by one full width lands on the same tiles. The others are shifted or differ in
  // size; 700x499 misses by a single row.
  const Case cases[] = {
      {kW, kH, 0, Tile, 0, 0},
      {kW, kH, 128, Center, 0, 0},
      {kW, kH, 255, Fit, 0, 0},
      {kW, kH, 255, Position, 0, 0},
      {kW, kH, 255, AutoFit, 0, 0},
      {kW, kH, 255, PositionTile, kW, 0},
      {kW, kH, 255, Position, 11, 9},
      {kW, kH, 255, PositionTile, 11, 9},
      {kW, kH - 1, 255, Center, 0, 0},
      {130, 90, 255, Center, 11, 9},
      {130, 90, 255, PositionTile, 11, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " alpha " << int{c.alpha} << " code "
                                    << int(c.style) << " at " << c.originX << "," << c.originY);
    const QString file = writePattern(c.w, c.h, c.alpha);
    const imaging::Bitmap image = imaging::readImage(file.toStdString());
    ASSERT_TRUE(backend->showWallpaper({file, c.style, c.originX, c.originY, kColor, 0, 0, {}}));
    EXPECT_TRUE(samePixels(rootPixels(kW, kH),
                           composeScreen(image, c.style, c.originX, c.originY, kColor, kW, kH)));
  }
}

// Two monitors of different widths: each shows the picture as it would alone.
TEST_F(X11RootTest, EveryMonitorShowsThePicture) {
  const std::string display = server_->display;
  // A 40 pixel wide monitor at x 0 and a 56 pixel wide one at x 40 fill the 96 columns; the
  // numbers after the slashes are millimetres.
  test::runAndRead(
      {"xrandr", "-display", display, "--setmonitor", "LEFT", "40/10x64/16+0+0", "screen"});
  test::runAndRead(
      {"xrandr", "-display", display, "--setmonitor", "RIGHT", "56/14x64/16+40+0", "none"});
  const std::string monitors = test::runAndRead({"xrandr", "-display", display, "--listmonitors"});
  // Confirms the split before anything is drawn; with a single monitor the comparisons below would
  // mean nothing.
  ASSERT_NE(monitors.find("Monitors: 2"), std::string::npos) << monitors;

  const QString file = writePattern(20, 14);
  const imaging::Bitmap image = imaging::readImage(file.toStdString());
  for (WallpaperStyle style : {Center, Position}) {
    SCOPED_TRACE(int(style));
    ASSERT_TRUE(setRootPicture(displayConnection(), image, style, 30, 5, kColor));
    const imaging::Bitmap root = rootPixels();
    // Each half is composed at its own width. With Position at (30, 5) the 20 pixel wide picture
    // is cut after 10 columns on the left, and on the right it covers screen columns 70 to 89.
    const imaging::Bitmap left = composeScreen(image, style, 30, 5, kColor, 40, kScreenH);
    const imaging::Bitmap right = composeScreen(image, style, 30, 5, kColor, 56, kScreenH);
    for (uint32_t y = 0; y < kScreenH; ++y) {
      ASSERT_EQ(std::memcmp(root.row(y), left.row(y), 40 * 4), 0) << "left, row " << y;
      // The right monitor's part of a row starts 160 bytes in, after 40 pixels of four bytes.
      ASSERT_EQ(std::memcmp(root.row(y) + 40 * 4, right.row(y), 56 * 4), 0) << "right, row " << y;
    }
  }
  // The server is shared by the suite, so later tests need the undivided screen back.
  test::runAndRead({"xrandr", "-display", display, "--delmonitor", "RIGHT"});
  test::runAndRead({"xrandr", "-display", display, "--delmonitor", "LEFT"});
}

// A plain TEST, since the case is about having no server and needs nothing from the fixture.
TEST(X11RootUnreachableTest, NoServerMeansNotAvailable) {
  QProcessEnvironment env;
  env.insert("DISPLAY", ":4093");
  auto backend = makeBackend(BackendKind::X11Root, env);
  EXPECT_FALSE(backend->available());
  // A display that cannot be reached must give a plain false from the direct call too.
  EXPECT_FALSE(setRootPicture(":4093", imaging::Bitmap(), Center, 0, 0, 0));
}

}  // namespace
}  // namespace scenerist::desktop
