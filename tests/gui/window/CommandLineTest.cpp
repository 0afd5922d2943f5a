// The commands of the command line: handed to a running program over its socket, or run once
// with none running; in the program, a command waits while a modal box is open or a command
// is busy.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <future>
#include <memory>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "app/InstanceGuard.h"
#include "gui/window/Xvfb.h"

namespace scenerist::test {
namespace {

const QString kCurrent = QStringLiteral("Software\\Scenerist\\CurrentWallpaper");

QString readStored(const QString& key) {
  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  return reg.openKeyReadOnly(key) ? reg.readString(QStringLiteral("Wallpaper")) : QString();
}

// Processes events until done answers true; false after 20 s.
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// A pixel of the root's picture (the pixmap _XROOTPMAP_ID names, so windows over it do not
// count), as 0xRRGGBB, by default the middle one; ~0 when there is none.
uint32_t rootPictureMiddle(const QString& display, int x = -1, int y = -1) {
  int number = 0;
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
      xcb_connect(display.toLocal8Bit().constData(), &number), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return ~0u;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
  const char name[] = "_XROOTPMAP_ID";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c.get(), xcb_intern_atom(c.get(), 1, sizeof name - 1, name), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return ~0u;
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(
          c.get(), xcb_get_property(c.get(), 0, screen->root, atom->atom, XCB_ATOM_PIXMAP, 0, 1),
          nullptr),
      &std::free);
  if (!property || xcb_get_property_value_length(property.get()) != 4) return ~0u;
  xcb_pixmap_t pixmap;
  std::memcpy(&pixmap, xcb_get_property_value(property.get()), 4);
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(
          c.get(),
          xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                        static_cast<int16_t>(x >= 0 ? x : screen->width_in_pixels / 2),
                        static_cast<int16_t>(y >= 0 ? y : screen->height_in_pixels / 2), 1, 1, ~0u),
          nullptr),
      &std::free);
  if (!image || xcb_get_image_data_length(image.get()) < 4) return ~0u;
  const uint8_t* p = xcb_get_image_data(image.get());
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

void spinFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  spinUntil([&] { return clock.elapsed() >= ms; });
}

class CommandQueueTest : public GuiFixture {
 protected:
  // A later start's request to the instance listening at name, answered on another thread.
  static std::future<InstanceGuard::Reply> send(const QString& name, const QString& request) {
    return std::async(std::launch::async, [name, request] {
      InstanceGuard caller(name);
      InstanceGuard::Reply reply{-1, {}};
      const bool first = caller.start(request, &reply);
      return first ? InstanceGuard::Reply{-2, {}} : reply;
    });
  }
  static bool ready(std::future<InstanceGuard::Reply>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // The window's command queue answers the requests that reach an instance listening at name.
  void listen(MainWindow& window, const QString& name) {
    queue_ = std::make_unique<CommandQueue>(window, *session_);
    guard_ = std::make_unique<InstanceGuard>(name);
    ASSERT_TRUE(guard_->start());
    guard_->setRequestHandler([this](const QString& request, InstanceGuard::Replier reply) {
      queue_->submit(request, std::move(reply));
    });
  }
  void TearDown() override {
    guard_.reset();
    queue_.reset();
    GuiFixture::TearDown();
  }

  std::unique_ptr<CommandQueue> queue_;
  std::unique_ptr<InstanceGuard> guard_;
};

// A command that comes while a box is open or a command is busy runs once the window is free.
TEST_F(CommandQueueTest, CommandWaitsForTheModalBoxAndTheBusyCommand) {
  const QStringList images = {makeImage("a.png", 8, 8), makeImage("b.png", 8, 8),
                              makeImage("c.png", 8, 8)};
  addItems(images, WallpaperStyle::Center);
  MainWindow& window = mainWindow();
  listen(window, QStringLiteral("scenerist-queue-test"));
  const auto send = [](const QString& request) {
    return CommandQueueTest::send(QStringLiteral("scenerist-queue-test"), request);
  };

  enum class Hold { ModalBox, Busy };
  const struct {
    Hold hold;
    QString wanted;  // the current wallpaper after the command
  } cases[] = {{Hold::ModalBox, images[1]}, {Hold::Busy, images[2]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold == Hold::ModalBox ? "modal box" : "busy");
    const QString before = engine_->currentWallpaper;
    std::future<InstanceGuard::Reply> answer;
    bool heldBack = false;
    const auto whileHeld = [&] {
      answer = send(QStringLiteral("next"));
      heldBack = spinUntil([&] { return queue_->waiting() == 1; });
      spinFor(400);  // several looks at the window
      heldBack = heldBack && queue_->waiting() == 1 && !ready(answer) &&
                 engine_->currentWallpaper == before;
    };
    if (c.hold == Hold::ModalBox) {
      QMessageBox box(QMessageBox::Information, "Information", "Held", QMessageBox::Ok, &window);
      QTimer::singleShot(0, &box, [&] {
        whileHeld();
        box.accept();
      });
      box.exec();
    } else {
      window.session().setBusy(true);
      whileHeld();
      window.session().setBusy(false);
    }
    EXPECT_TRUE(heldBack);
    ASSERT_TRUE(spinUntil([&] { return ready(answer); }));
    const InstanceGuard::Reply reply = answer.get();
    EXPECT_EQ(reply.status, 0) << reply.text.toStdString();
    EXPECT_EQ(engine_->currentWallpaper, c.wanted);
  }

  // A refused command answers its error and changes nothing.
  engine_->previousWallpaper = QStringLiteral("/nowhere/gone.png");
  auto refused = send(QStringLiteral("previous"));
  ASSERT_TRUE(spinUntil([&] { return ready(refused); }));
  const InstanceGuard::Reply reply = refused.get();
  EXPECT_EQ(reply.status, 1);
  EXPECT_EQ(reply.text, "Previous wallpaper not found in current list.");
  EXPECT_EQ(engine_->currentWallpaper, images[2]);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" / ").toStdString();
}

// --status is answered while a box is open; any other command gives up after the wait with the
// busy text, and the box stays.
TEST_F(CommandQueueTest, StatusAnswersAtOnceAndOthersGiveUpWhileABoxStaysOpen) {
  const QStringList images = {makeImage("a.png", 8, 8), makeImage("b.png", 8, 8)};
  addItems(images, WallpaperStyle::Center);
  engine_->currentWallpaper = images[0];
  MainWindow& window = mainWindow();
  listen(window, QStringLiteral("scenerist-queue-wait-test"));
  const auto send = [](const QString& request) {
    return CommandQueueTest::send(QStringLiteral("scenerist-queue-wait-test"), request);
  };
  InstanceGuard::Reply status{-1, {}}, next{-1, {}};
  bool boxOpenAtStatus = false, boxOpenAtNext = false;
  QMessageBox box(QMessageBox::Information, "Information", "Held", QMessageBox::Ok, &window);
  QTimer::singleShot(0, &box, [&] {
    auto waitingNext = send(QStringLiteral("next"));
    auto asked = send(QStringLiteral("status"));
    if (spinUntil([&] { return ready(asked); })) status = asked.get();
    boxOpenAtStatus = box.isVisible();
    QElapsedTimer clock;
    clock.start();
    while (!ready(waitingNext) && clock.elapsed() < CommandQueue::kMaxWaitMs + 10000) spinFor(50);
    if (ready(waitingNext)) next = waitingNext.get();
    boxOpenAtNext = box.isVisible();
    box.accept();
  });
  box.exec();
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.text, "List: \nCurrent: " + images[0] + "\nPrevious: \n");
  EXPECT_TRUE(boxOpenAtStatus);
  EXPECT_EQ(next.status, 1);
  EXPECT_EQ(next.text, "Scenerist is busy: close its open dialog and try again.");
  EXPECT_TRUE(boxOpenAtNext);
  EXPECT_EQ(engine_->currentWallpaper, images[0]);
  EXPECT_EQ(queue_->waiting(), 0);
}

// The real program under Xvfb, with and without a running instance.
class CommandLineProgramTest : public testing::Test {
 protected:
  struct Result {
    int status = -1;
    QString out;
    QString err;
  };
  struct Step {
    QStringList args;
    int status;
    QString out;  // all of stdout
    QString err;  // a part of stderr
  };

  void SetUp() override {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    if (!qApp) {
      static int argc = 1;
      static char name[] = "scenerist-command-line-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    display_ = startXvfb(xvfb_, QStringLiteral("640x480x24"));
    ASSERT_FALSE(display_.isEmpty());
    for (const char* suffix : {"", "-wal", "-shm"})
      QFile::remove(RegistryStore::defaultPath() + QLatin1String(suffix));
    // Three real pictures in the unnamed list, the first one current.
    const QString dir = QString::fromStdString(makeTempDir("pictures"));
    RegistryStore store(RegistryStore::defaultPath());
    WallpaperEngine engine(store);
    const struct {
      const char* name;
      QRgb color;
    } pictures[] = {{"a.png", kColors[0]}, {"b.png", kColors[1]}, {"c.png", kColors[2]}};
    for (const auto& picture : pictures) {
      images_ << dir + u'/' + QLatin1String(picture.name);
      QImage image(16, 16, QImage::Format_RGB32);
      image.fill(picture.color);
      ASSERT_TRUE(image.save(images_.back()));
      engine.add(images_.back(), WallpaperStyle::Fit, 0, 0);
    }
    engine.currentWallpaper = images_[0];
    engine.saveAndClose();
  }

  void TearDown() override {
    if (instance_.state() != QProcess::NotRunning) {
      instance_.kill();
      instance_.waitForFinished(5000);
    }
    stopXvfb(xvfb_);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
  }

  // withDisplay false: a caller with no window system at all.
  Result run(const QStringList& args, bool withDisplay = true) {
    QProcess p;
    QProcessEnvironment env = environment();
    if (!withDisplay) {
      env.remove("DISPLAY");
      env.remove("WAYLAND_DISPLAY");
      env.remove("QT_QPA_PLATFORM");
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SCENERIST_PROGRAM), args);
    if (!p.waitForFinished(30000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  void runSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.args.join(' ').toStdString());
      const Result r = run(step.args);
      EXPECT_EQ(r.status, step.status) << r.err.toStdString();
      EXPECT_EQ(r.out, step.out);
      EXPECT_TRUE(r.err.contains(step.err)) << r.err.toStdString();
    }
  }

  QString status(const QString& current, const QString& previous) {
    return QStringLiteral("List: \nCurrent: %1\nPrevious: %2\n").arg(current, previous);
  }

  // The pictures' colours, as the root shows them.
  static constexpr QRgb kColors[] = {0xC01020, 0x20C010, 0x1020C0};

  QProcess xvfb_;
  QProcess instance_;
  QString display_;
  QStringList images_;
};

TEST_F(CommandLineProgramTest, CommandsReachTheRunningInstance) {
  instance_.setProcessEnvironment(environment());
  instance_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  instance_.start(QStringLiteral(SCENERIST_PROGRAM), {});
  ASSERT_TRUE(instance_.waitForStarted(5000));
  const QString socket = InstanceGuard::serverName(QStringLiteral("scenerist"));
  ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket); }));

  runSteps({
      {{"--status"}, 0, status(images_[0], {}), {}},
      {{"--next"}, 0, {}, {}},
      {{"--status"}, 0, status(images_[1], images_[0]), {}},
      {{"--clear"}, 0, {}, {}},
      {{"--previous"}, 0, {}, {}},
      {{"--status"}, 0, status(images_[1], {}), {}},
      // With nothing before, going back is refused by the instance.
      {{"--previous"}, 1, {}, "scenerist: Previous wallpaper not found in current list.\n"},
      {{"--show"}, 0, {}, {}},
  });
  // The root shows the picture the instance changed to last.
  EXPECT_EQ(rootPictureMiddle(display_), kColors[1] & 0xFFFFFF);
  // Asking the instance needs no window system.
  const Result noDisplay = run({"--status"}, false);
  EXPECT_EQ(noDisplay.status, 0) << noDisplay.err.toStdString();
  EXPECT_EQ(noDisplay.out, status(images_[1], {}));
  EXPECT_EQ(instance_.state(), QProcess::Running);
  // --quit returns once the instance saved and ended.
  EXPECT_EQ(run({"--quit"}).status, 0);
  // Its end takes the leak check of a sanitized build, near 2 s on a busy machine.
  EXPECT_TRUE(instance_.waitForFinished(5000));
  EXPECT_EQ(instance_.exitCode(), 0);
  EXPECT_EQ(readStored(kCurrent), images_[1]);
}

// A change that fails exits 1 with its message, with or without an instance, and the instance
// opens no box for it: the same command is answered again at once.
TEST_F(CommandLineProgramTest, FailedChangeExitsOneWithTheMessage) {
  ASSERT_TRUE(QFile::remove(images_[1]));
  const QString missing = "scenerist: Wallpaper does not exist: " + images_[1] + "\n";
  runSteps({{{"--next"}, 1, {}, missing}, {{"--status"}, 0, status(images_[0], {}), {}}});

  instance_.setProcessEnvironment(environment());
  instance_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  instance_.start(QStringLiteral(SCENERIST_PROGRAM), {});
  ASSERT_TRUE(instance_.waitForStarted(5000));
  const QString socket = InstanceGuard::serverName(QStringLiteral("scenerist"));
  ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket); }));
  for (int i = 0; i < 2; ++i) {
    QElapsedTimer clock;
    clock.start();
    runSteps({{{"--next"}, 1, {}, missing}});
    // A box held by the instance would have kept the second one waiting for the busy answer.
    EXPECT_LT(clock.elapsed(), CommandQueue::kMaxWaitMs);
  }
  EXPECT_EQ(run({"--quit"}).status, 0);
  EXPECT_TRUE(instance_.waitForFinished(5000));
}

TEST_F(CommandLineProgramTest, CommandsRunOnceWithNoInstance) {
  const QString wallpaperFile =
      QString::fromStdString(testHome()) + "/.local/share/Scenerist/Scenerist Wallpaper.bmp";
  runSteps({
      {{"--previous"}, 1, {}, "scenerist: Previous wallpaper not found in current list.\n"},
      {{"--quit"}, 1, {}, "scenerist: Scenerist is not running.\n"},
      {{"--next"}, 0, {}, {}},
      {{"--status"}, 0, status(images_[1], images_[0]), {}},
      {{"--previous"}, 0, {}, {}},
      {{"--status"}, 0, status(images_[0], images_[1]), {}},
  });
  // The change was applied: the rendered picture was written and shown on the root, and the
  // state saved; reading it back needs no window system.
  EXPECT_TRUE(QFile::exists(wallpaperFile));
  EXPECT_EQ(rootPictureMiddle(display_), kColors[0] & 0xFFFFFF);
  const Result noDisplay = run({"--status"}, false);
  EXPECT_EQ(noDisplay.status, 0) << noDisplay.err.toStdString();
  EXPECT_EQ(noDisplay.out, status(images_[0], images_[1]));
  EXPECT_EQ(readStored(kCurrent), images_[0]);
  EXPECT_FALSE(QFile::exists(InstanceGuard::serverName(QStringLiteral("scenerist"))));

  // Another program's picture on the root: --status says so until our next change.
  if (QStandardPaths::findExecutable("feh").isEmpty()) GTEST_SKIP() << "feh is not installed";
  QProcess feh;
  feh.setProcessEnvironment(environment());
  feh.start("feh", {"--no-fehbg", "--bg-center", images_[2]});
  ASSERT_TRUE(feh.waitForFinished(10000));
  const Result replaced = run({"--status"});
  EXPECT_TRUE(replaced.out.startsWith(status(images_[0], images_[1]) +
                                      "Replaced by another program: another program's picture "
                                      "on the root window (pixmap 0x"))
      << replaced.out.toStdString();
  runSteps({{{"--next"}, 0, {}, {}}, {{"--status"}, 0, status(images_[1], images_[0]), {}}});
}

// With a picture per monitor a command can name one monitor; --status lists what each shows.
TEST_F(CommandLineProgramTest, OneMonitorByNameAndEachMonitorInTheStatus) {
  for (const char* monitor :
       {"*LEFT 320/80x480/120+0+0 screen", "RIGHT 320/80x480/120+320+0 none"}) {
    QProcess xrandr;
    xrandr.setProcessEnvironment(environment());
    xrandr.start("xrandr", QStringList{"--setmonitor"} + QString(monitor).split(' '));
    ASSERT_TRUE(xrandr.waitForFinished(10000));
  }
  auto monitors = [this](int left, int right) {
    return QStringLiteral("Monitor LEFT: %1\nMonitor RIGHT: %2\n")
        .arg(images_[left], images_[right]);
  };
  runSteps({
      {{"--monitor", "LEFT"}, 2, {}, "--monitor goes with --next, --random or --previous."},
      {{"--next", "--monitor", "LEFT"}, 1, {}, "choose \"A Picture per Monitor\""},
  });
  {
    RegistryStore store(RegistryStore::defaultPath());
    RegistryKey reg(store);
    ASSERT_TRUE(reg.openKey("Software\\Scenerist\\Monitors", true));
    reg.writeInteger("Mode", 1);
  }
  runSteps({
      {{"--next", "--monitor", "MIDDLE"},
       2,
       {},
       "No monitor named \"MIDDLE\" is connected. Connected: LEFT, RIGHT."},
      {{"--next"}, 0, {}, {}},  // on by two: the third and the first
      {{"--status"}, 0, status(images_[2], images_[0]) + monitors(2, 0), {}},
  });
  instance_.setProcessEnvironment(environment());
  instance_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  instance_.start(QStringLiteral(SCENERIST_PROGRAM), {});
  ASSERT_TRUE(instance_.waitForStarted(5000));
  const QString socket = InstanceGuard::serverName(QStringLiteral("scenerist"));
  ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket); }));
  runSteps({
      {{"--next", "--monitor", "RIGHT"}, 0, {}, {}},
      {{"--status"}, 0, status(images_[2], images_[0]) + monitors(2, 1), {}},
  });
  EXPECT_EQ(rootPictureMiddle(display_, 160, 240), kColors[2] & 0xFFFFFF);
  EXPECT_EQ(rootPictureMiddle(display_, 480, 240), kColors[1] & 0xFFFFFF);
  EXPECT_EQ(run({"--quit"}).status, 0);
  EXPECT_TRUE(instance_.waitForFinished(5000));
}

}  // namespace
}  // namespace scenerist::test
