// Choosing the wallpaper by next, random, previous and clear, and the start-up, cycle and
// auto-close timers, on a window over a desktop and a sound that record what they are asked.
#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <functional>
#include <limits>

#include "GuiFixture.h"
#include "ModalDialogs.h"
#include "TriggerAction.h"
#include "engine/SoundPlayer.h"
#include "gui/ImagePreview.h"
#include "gui/TrayIcon.h"
#include "gui/WallpaperListView.h"

namespace scenerist::test {
namespace {

// Drives wallpaper selection from the outside, through window actions, direct session calls and
// hand-emitted timer signals, then checks what reached the engine, the recorder, the list, the
// preview and the tray. The fixture swaps in an engine whose desktop and sound are one recording
// object, so no test touches a real desktop or plays anything. A typical test fills the list, sets
// the engine's current wallpaper, stores the settings and only then asks for the window, because
// the session's timers and behaviour are expected to follow the settings stored by that point. The
// engine's current and previous wallpaper are shared state that carries over between windows
// within a test.
class RecordingDesktop : public WallpaperDesktop, public SoundPlayer {
 public:
  // Counts the call and drops its arguments; which file was chosen is read from the engine's
  // currentWallpaper instead.
  void setWallpaper(const QString&, WallpaperStyle, uint32_t, uint32_t) override { ++applied; }
  void clearWallpaper() override { ++cleared; }
  // Keeps file names in order, so a test can tell one sound from two, and the right file from a
  // wrong one.
  void play(const QString& file) override { sounds << file; }

  int applied = 0;
  int cleared = 0;
  QStringList sounds;
};

// Counts the close requests a window gets.
class CloseCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false below lets the event go on to the window, so counting does not change how
    // the close is handled.
    if (event->type() == QEvent::Close) ++closes;
    return false;
  }
  int closes = 0;
};

// Base for the tests here: GuiFixture supplies the store, the window and the recorded messages,
// and this class adds an engine that reports to recorder_.
class SelectionTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // Replaces the fixture's engine before the test body makes any window. The recorder is passed
    // twice, once as the desktop and once as the sound player, since it implements both
    // interfaces.
    engine_ = std::make_unique<WallpaperEngine>(
        *store_, WallpaperEnvironment{
                     &recorder_, &recorder_, applyOptionsFrom(settings_, primaryScreenSize), {}});
  }

  // n small images in the list, in order.
  QStringList makeList(int n) {
    QStringList paths;
    // The number in the name is the item's row: paths[2] is w2.png in row 2. Tests rely on this
    // when they compare rows, file names and the 16x12 size.
    for (int i = 0; i < n; ++i) paths << makeImage(QStringLiteral("w%1.png").arg(i), 16, 12);
    addItems(paths);
    return paths;
  }

  // Emits the timer's timeout by name, so the connected handler runs at once without waiting out
  // the interval. The timer itself is not touched: a single-shot timer fired this way stays active
  // unless a handler stops it.
  static void fire(QTimer* timer) {
    // A failed ASSERT leaves only this helper, not the calling test, but it does prevent the call
    // on a null timer.
    ASSERT_NE(timer, nullptr);
    QMetaObject::invokeMethod(timer, "timeout");
  }

  // The engine holds plain pointers to this object, so it has to stay alive for as long as the
  // engine may apply, clear or play.
  RecordingDesktop recorder_;
};

// Next and RandomByUser go through the window's actions and are expected to play the sound when
// they apply an item. Automatic and Tick call the session directly and are expected to stay
// silent.
enum class Command { Next, Automatic, Tick, RandomByUser };

// The settings every case starts from: a cycle of 5 minutes and a sound to play.
Settings cycling() {
  Settings s;
  s.cycle = true;
  s.cycleMins = 5;
  // With a sound configured, an empty record proves that a change was quiet on purpose, not that
  // there was nothing to play.
  s.playWave = true;
  s.waveFile = QStringLiteral("chime.wav");
  return s;
}

// Both markers are negative, so a test for >= 0 is enough to tell a real row from them. kNone also
// serves as the expected result when nothing may be applied.
constexpr int kNone = -1;
constexpr int kElsewhere = -2;  // a current wallpaper that is not in the list

// One row of the table: the state before the command, the command, and the outcome. tweak edits
// the cycling() settings before they are stored, so a row names only what differs from them.
struct EdgeCase {
  const char* name;
  int items;
  int current;  // the current wallpaper's item, kNone or kElsewhere
  Command command;
  std::function<void(Settings&)> tweak;
  bool screenSaverRunning;
  bool busy;
  int applied;  // the item made current, or kNone
  bool loud;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EdgeCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

const auto kAsIs = [](Settings&) {};
// Expected to hold back ticks only; the start-up row uses it with a running screen saver and still
// expects a change.
const auto kSuppress = [](Settings& s) { s.suppressDuringScreenSaver = true; };
const auto kRandom = [](Settings& s) { s.selectRandom = true; };

// In-order choice wraps: with 3 items, row 2 leads to 0 and row 1 to 2. A current wallpaper that
// is missing from the list, or not set, leads to row 1, as if row 0 were current. Rows that choose
// at random use a single item, so the result is fixed at 0. Busy stops random choice, whether by
// tick or by user, but not in-order choice.
const EdgeCase kEdgeCases[] = {
    {"empty list, select next", 0, kNone, Command::Next, kAsIs, false, false, kNone, false},
    {"empty list, start-up", 0, kNone, Command::Automatic, kAsIs, false, false, kNone, false},
    {"empty list, tick", 0, kNone, Command::Tick, kAsIs, false, false, kNone, false},
    {"one item, select next", 1, 0, Command::Next, kAsIs, false, false, 0, true},
    {"one item, start-up", 1, 0, Command::Automatic, kAsIs, false, false, 0, false},
    {"current not in list, start-up", 3, kElsewhere, Command::Automatic, kAsIs, false, false, 1,
     false},
    {"current not in list, select next", 3, kElsewhere, Command::Next, kAsIs, false, false, 1,
     true},
    {"nothing current yet, tick", 3, kNone, Command::Tick, kAsIs, false, false, 1, false},
    {"last item, select next", 3, 2, Command::Next, kAsIs, false, false, 0, true},
    {"last item, tick", 3, 2, Command::Tick, kAsIs, false, false, 0, false},
    {"middle item, tick", 3, 1, Command::Tick, kAsIs, false, false, 2, false},
    {"cycle off, tick", 3, 0, Command::Tick, [](Settings& s) { s.cycle = false; }, false, false,
     kNone, false},
    {"0 h 0 min, tick", 3, 0, Command::Tick, [](Settings& s) { s.cycleMins = 0; }, false, false,
     kNone, false},
    {"screen saver running, held", 3, 0, Command::Tick, kSuppress, true, false, kNone, false},
    {"screen saver running, not held", 3, 0, Command::Tick, kAsIs, true, false, 1, false},
    {"screen saver not running", 3, 0, Command::Tick, kSuppress, false, false, 1, false},
    {"start-up change ignores the screen saver", 3, 0, Command::Automatic, kSuppress, true, false,
     1, false},
    {"busy, random tick skipped", 1, kNone, Command::Tick, kRandom, false, true, kNone, false},
    {"busy, in-order tick goes on", 3, 0, Command::Tick, kAsIs, false, true, 1, false},
    {"busy, select next goes on", 3, 0, Command::Next, kAsIs, false, true, 1, true},
    {"random tick", 1, kNone, Command::Tick, kRandom, false, false, 0, false},
    {"random by user", 1, kNone, Command::RandomByUser, kAsIs, false, false, 0, true},
    {"busy, random by user", 1, kNone, Command::RandomByUser, kAsIs, false, true, kNone, false},
};

// Adds only the parameter interface, because SelectionTest already derives from GoogleTest's Test
// through its fixture; TestWithParam would bring in a second Test base.
class SelectionEdgeTest : public SelectionTest, public testing::WithParamInterface<EdgeCase> {};

// Runs one table row: prepare the engine and settings, open a hidden window, give the command,
// then compare engine, recorder and window.
TEST_P(SelectionEdgeTest, AppliesTheRightItemQuietlyOrLoudly) {
  const EdgeCase& c = GetParam();
  const QStringList paths = makeList(c.items);
  if (c.current >= 0) engine_->currentWallpaper = paths[c.current];
  if (c.current == kElsewhere) engine_->currentWallpaper = dir_ + QStringLiteral("/other.png");
  // Read after the set-up above, so it holds for every kind of start: it is the expected current
  // wallpaper if nothing is applied, and the expected previous one if something is.
  const QString before = engine_->currentWallpaper;
  Settings config = cycling();
  c.tweak(config);
  // Stored before the window is made, so that its session starts with the tweaked settings.
  storeConfig(config);
  MainWindow& form = mainWindow(false);
  int screenSaverAsked = 0;
  form.session().setScreenSaverTest([&] {
    // Counting the questions, not just answering them, lets the test also check when the screen
    // saver is consulted at all.
    ++screenSaverAsked;
    return c.screenSaverRunning;
  });
  // Set after the window exists and just before the command, so the command meets a session that
  // is already busy.
  form.session().setBusy(c.busy);

  switch (c.command) {
    case Command::Next:
      triggerAction(form, "actionNextWallpaper");
      break;
    case Command::Automatic:
      form.session().automaticChange();
      break;
    case Command::Tick:
      form.session().cycleTick();
      break;
    case Command::RandomByUser:
      triggerAction(form, "actionRandomWallpaper");
      break;
  }

  if (c.applied == kNone) {
    EXPECT_EQ(recorder_.applied, 0);
    EXPECT_EQ(engine_->currentWallpaper, before);
  } else {
    // Exactly one call: a command that applied the same item twice would fail here even though the
    // engine's state looked right.
    EXPECT_EQ(recorder_.applied, 1);
    EXPECT_EQ(engine_->currentWallpaper, paths[c.applied]);
    EXPECT_EQ(engine_->previousWallpaper, before);
  }
  // Comparing whole lists means a loud case must play the chime once, and a quiet one not at all.
  EXPECT_EQ(recorder_.sounds, c.loud ? QStringList{QStringLiteral("chime.wav")} : QStringList());
  // The screen saver may be asked about only on a tick, with suppression on and a cycle time set.
  // The "held" row expects a question; the start-up row has the same suppression but expects none,
  // because its command is Automatic.
  EXPECT_EQ(screenSaverAsked > 0,
            c.command == Command::Tick && config.suppressDuringScreenSaver && config.cycleMins);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'|').toStdString();
  // Guards against a command that switches the window's repainting off and returns without
  // switching it on again, including when it applies nothing.
  EXPECT_TRUE(form.updatesEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionEdgeTest, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<EdgeCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them unique. "0 h 0 min, tick" becomes
                           // "0_h_0_min__tick", so two row names must not differ in punctuation
                           // alone.
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Stores each set of settings, opens a window on it and reads the timers' state without letting
// time pass.
TEST_F(SelectionTest, TimersAreArmedFromTheSettings) {
  constexpr int kIntMax = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    std::function<void(Settings&)> set;
    bool startUp, autoClose, cycle;
    // The expected cycle interval in milliseconds; 0 means it is not checked.
    int interval;
  };
  // Minutes become milliseconds by 60,000: 5 minutes give 300,000, and 1 h 30 min gives 90 x
  // 60,000 = 5,400,000. The interval is expected even while the cycle is off, but a cycle of no
  // length must not start the timer.
  const Case cases[] = {
      {"nothing on", [](Settings&) {}, false, false, false, 0},
      {"start-up and auto-close",
       [](Settings& s) {
         s.changeOnStartup = true;
         s.autoClose = true;
       },
       true, true, false, 0},
      {"cycle of 0 h 0 min", [](Settings& s) { s.cycle = true; }, false, false, false, 0},
      {"cycle times set, cycle off", [](Settings& s) { s.cycleMins = 5; }, false, false, false,
       300000},
      {"1 h 30 min",
       [](Settings& s) {
         s.cycle = true;
         s.cycleHours = 1;
         s.cycleMins = 30;
       },
       false, false, true, 5400000},
      // 1200 h is 4,320,000,000 ms: past 32 bits, it wraps.
      {"wrapping hours",
       [](Settings& s) {
         // 4,320,000,000 less 2^32 (4,294,967,296) leaves 25,032,704, which is the interval
         // expected below.
         s.cycle = true;
         s.cycleHours = 1200;
       },
       false, false, true, 25032704},
      {"beyond the timer's range",
       [](Settings& s) {
         // 1000 h is 3,600,000,000 ms. That still fits 32 unsigned bits, so it does not wrap, but
         // it exceeds the int a QTimer takes and is capped at the largest int.
         s.cycle = true;
         s.cycleHours = 1000;
       },
       false, false, true, kIntMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings config;
    c.set(config);
    storeConfig(config);
    MainWindow& form = mainWindow(false);
    EXPECT_EQ(form.session().findChild<QTimer*>("changeOnStartupTimer")->isActive(), c.startUp);
    EXPECT_EQ(form.session().findChild<QTimer*>("autoCloseTimer")->isActive(), c.autoClose);
    EXPECT_EQ(form.session().findChild<QTimer*>("cycleTimer")->isActive(), c.cycle);
    // The fixed delays and the single-shot flags are checked in every case, so they must be set up
    // even when the timer is not started.
    EXPECT_EQ(form.session().findChild<QTimer*>("changeOnStartupTimer")->interval(), 200);
    EXPECT_TRUE(form.session().findChild<QTimer*>("changeOnStartupTimer")->isSingleShot());
    EXPECT_EQ(form.session().findChild<QTimer*>("autoCloseTimer")->interval(), 30000);
    EXPECT_TRUE(form.session().findChild<QTimer*>("autoCloseTimer")->isSingleShot());
    if (c.interval) {
      EXPECT_EQ(form.session().findChild<QTimer*>("cycleTimer")->interval(), c.interval);
    }
    // The lookups above search at any depth; this one requires the session to be the timers'
    // direct parent.
    for (const char* name : {"changeOnStartupTimer", "autoCloseTimer", "cycleTimer"})
      EXPECT_NE(form.session().findChild<QTimer*>(QLatin1String(name), Qt::FindDirectChildrenOnly),
                nullptr)
          << name;
  }
}

// Follows a start with nobody at the window: the start-up change runs quietly, auto-close stays
// armed, and its timeout closes the window.
TEST_F(SelectionTest, UntouchedProgramClosesAfterTheStartUpChange) {
  const QStringList paths = makeList(3);
  Settings config = cycling();
  config.changeOnStartup = true;
  config.autoClose = true;
  storeConfig(config);
  MainWindow& form = mainWindow(false);
  CloseCounter counter;
  form.installEventFilter(&counter);

  fire(form.session().findChild<QTimer*>("changeOnStartupTimer"));
  // The signal was emitted by hand, so the timer is inactive only because its handler stopped it.
  EXPECT_FALSE(form.session().findChild<QTimer*>("changeOnStartupTimer")->isActive());
  // No current wallpaper was set, so the in-order choice lands on row 1, as in the table above.
  EXPECT_EQ(engine_->currentWallpaper, paths[1]);
  EXPECT_TRUE(recorder_.sounds.isEmpty());
  ASSERT_TRUE(form.session().findChild<QTimer*>("autoCloseTimer")->isActive());
  EXPECT_EQ(counter.closes, 0);

  fire(form.session().findChild<QTimer*>("autoCloseTimer"));
  EXPECT_FALSE(form.session().findChild<QTimer*>("autoCloseTimer")->isActive());
  // One request, not several: the close must not be repeated by another path.
  EXPECT_EQ(counter.closes, 1);
  form.removeEventFilter(&counter);
}

// Gives each command to a window with auto-close running and checks whether the timer survives.
// Commands from the user mostly stop it, while automatic changes, Select Previous and setting the
// selected item leave it running.
TEST_F(SelectionTest, OnlyTheListedCommandsStopTheAutoClose) {
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> run;
    bool stops;
  };
  const Case cases[] = {
      {"showing the window", [](MainWindow& f) { f.show(); }, true},
      {"Exit", [](MainWindow& f) { triggerAction(f, "actionExit"); }, true},
      {"random by user", [](MainWindow& f) { triggerAction(f, "actionRandomWallpaper"); }, true},
      {"select next", [](MainWindow& f) { triggerAction(f, "actionNextWallpaper"); }, true},
      {"options",
       [](MainWindow& f) {
         // Arranged before the trigger, because a modal dialog holds up the call that opens it
         // until it is closed.
         closeNextModal();
         triggerAction(f, "actionOptions");
       },
       true},
      {"about",
       [](MainWindow& f) {
         closeNextModal();
         triggerAction(f, "actionAbout");
       },
       true},
      {"clear answered No", [](MainWindow& f) { triggerAction(f, "actionClearWallpaper"); }, true},
      {"previous", [](MainWindow& f) { triggerAction(f, "actionPreviousWallpaper"); }, false},
      {"automatic random",
       [](MainWindow& f) {
         // Changes a copy of the live settings and hands it back, so that only this case's session
         // chooses at random.
         Settings random = f.session().settings();
         random.selectRandom = true;
         f.session().setSettings(random);
         f.session().automaticChange();
       },
       false},
      {"start-up change", [](MainWindow& f) { f.session().automaticChange(); }, false},
      {"cycle tick", [](MainWindow& f) { f.session().cycleTick(); }, false},
      {"set selected", [](MainWindow& f) { triggerAction(f, "actionSetWallpaper"); }, false},
  };
  // Makes the clear command ask and then do nothing, which shows that giving the command is enough
  // to stop the timer, whatever the answer.
  answer_ = MessageResult::No;
  const QStringList paths = makeList(2);
  Settings config = cycling();
  config.autoClose = true;
  storeConfig(config);
  // Registered to start with the session, so that the options keep the auto-close they save.
  desktop_.autostart = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases move these two, so they are reset each time. Both name items in the list,
    // which gives Select Previous something to go back to.
    engine_->currentWallpaper = paths[0];
    engine_->previousWallpaper = paths[1];
    MainWindow& form = mainWindow(false);
    // Without this check, a timer that never started would pass for one that the command stopped.
    ASSERT_TRUE(form.session().findChild<QTimer*>("autoCloseTimer")->isActive());
    c.run(form);
    EXPECT_EQ(form.session().findChild<QTimer*>("autoCloseTimer")->isActive(), !c.stops);
  }
  // The clear that was answered No asked and changed nothing.
  EXPECT_EQ(messages_, QStringList{QStringLiteral("Clear Desktop wallpaper?")});
  EXPECT_EQ(recorder_.cleared, 0);
}

// Traces the pair of current and previous: next makes it w1 and w0, Select Previous w0 and w1, and
// a second one w1 and w0 again.
TEST_F(SelectionTest, PreviousTwiceSwapsBackAndAMissingOneIsReported) {
  const QStringList paths = makeList(3);
  engine_->currentWallpaper = paths[0];
  MainWindow& form = mainWindow(false);
  triggerAction(form, "actionNextWallpaper");
  ASSERT_EQ(engine_->currentWallpaper, paths[1]);

  triggerAction(form, "actionPreviousWallpaper");
  EXPECT_EQ(engine_->currentWallpaper, paths[0]);
  triggerAction(form, "actionPreviousWallpaper");
  EXPECT_EQ(engine_->currentWallpaper, paths[1]);
  EXPECT_EQ(engine_->previousWallpaper, paths[0]);
  // The session must be free again after a change, or the following random, previous and clear
  // commands would be ignored.
  EXPECT_FALSE(form.session().isBusy());

  // Busy: nothing happens and nothing is said.
  form.session().setBusy(true);
  triggerAction(form, "actionPreviousWallpaper");
  EXPECT_EQ(engine_->currentWallpaper, paths[1]);
  form.session().setBusy(false);

  // A path that was never added to the list, so the lookup fails and the message is due.
  engine_->previousWallpaper = dir_ + QStringLiteral("/gone.png");
  // Taken just before the failing command, so the later comparison ignores the changes made above.
  const int applied = recorder_.applied;
  triggerAction(form, "actionPreviousWallpaper");
  EXPECT_EQ(messages_,
            QStringList{QStringLiteral("Previous wallpaper not found in current list.")});
  EXPECT_EQ(engine_->currentWallpaper, paths[1]);
  EXPECT_EQ(recorder_.applied, applied);
  EXPECT_FALSE(form.session().isBusy());
  EXPECT_TRUE(form.updatesEnabled());
}

// Leaves the fixture's answer alone, and the clear goes through. The busy half comes first, while
// there is still a wallpaper to clear.
TEST_F(SelectionTest, ClearAnsweredYesClearsTheDesktopAndBusyAsksNothing) {
  const QStringList paths = makeList(2);
  engine_->currentWallpaper = paths[1];
  MainWindow& form = mainWindow(false);

  form.session().setBusy(true);
  triggerAction(form, "actionClearWallpaper");
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_EQ(recorder_.cleared, 0);
  form.session().setBusy(false);

  triggerAction(form, "actionClearWallpaper");
  EXPECT_EQ(messages_, QStringList{QStringLiteral("Clear Desktop wallpaper?")});
  EXPECT_EQ(recorder_.cleared, 1);
  EXPECT_TRUE(engine_->currentWallpaper.isEmpty());
  // Clearing moves the old wallpaper to previous, so Select Previous can bring it back.
  EXPECT_EQ(engine_->previousWallpaper, paths[1]);
  EXPECT_FALSE(form.session().isBusy());
}

// The engine carries over between the two passes: the visible window goes from w0 to w1, the
// hidden one from w1 to w2. Focus and selection must follow in both; only the visible one updates
// its image text.
TEST_F(SelectionTest, AVisibleWindowFollowsTheNewWallpaperAHiddenOneDoesNotPreview) {
  const QStringList paths = makeList(3);
  engine_->currentWallpaper = paths[0];
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "visible" : "hidden");
    MainWindow& form = mainWindow(visible);
    const QString shownBefore = form.statusText(2);
    triggerAction(form, "actionNextWallpaper");
    const int current = engine_->currentIndex();
    EXPECT_EQ(form.focusedRow(), current);
    // Exactly one selected row, so the new choice replaces the old selection and does not extend
    // it.
    EXPECT_EQ(
        child<WallpaperListView>(form, "wallpaperList")->selectionModel()->selectedRows().size(),
        1);
    if (visible) {
      EXPECT_TRUE(form.statusText(2).startsWith(QStringLiteral(" w%1.png, 16x12").arg(current)))
          << form.statusText(2).toStdString();
    } else {
      // Compared with the text from before the command, because a hidden window need not start
      // with an empty pane.
      EXPECT_EQ(form.statusText(2), shownBefore);
    }
    EXPECT_TRUE(form.updatesEnabled());
  }
}

TEST_F(SelectionTest, AShownWindowsPreviewAndStatusBarFollowEveryChangeOfTheWallpaper) {
  // Sizes apart, so the preview's picture tells which file it holds.
  QStringList paths;
  // Widths are 10 to 13, so row 2 is the only picture of 12x8.
  for (int i = 0; i < 4; ++i) paths << makeImage(QStringLiteral("s%1.png").arg(i), 10 + i, 8);
  addItems(paths);
  engine_->currentWallpaper = paths[0];
  Settings config = cycling();
  storeConfig(config);
  MainWindow& form = mainWindow();
  auto* view = child<WallpaperListView>(form, "wallpaperList");
  const struct {
    const char* name;
    std::function<void()> change;
  } routes[] = {
      {"cycle", [&] { form.session().cycleTick(); }},
      {"start-up change", [&] { form.session().automaticChange(); }},
      {"shell next", [&] { form.session().next(); }},
      {"tray next", [&] { triggerAction(form, "actionNextWallpaper"); }},
      {"previous", [&] { form.session().previous(); }},
      {"random", [&] { form.session().random(); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    // The user looks at another row first, by mouse.
    const int other = (engine_->currentIndex() + 2) % 4;
    // The row clicked is two past the current one, modulo 4: from row 0 it is row 2. In-order
    // choice goes to row 1 and Select Previous here to row 3, so neither finds the focus already
    // in place.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(other, 0)).center());
    QCoreApplication::processEvents();
    // Confirms that the preview really left the current wallpaper, or the check after the change
    // could pass with nothing having moved.
    ASSERT_EQ(child<ImagePreview>(form, "preview")->imageSize(), QSize(10 + other, 8));
    route.change();
    QCoreApplication::processEvents();
    const int current = engine_->currentIndex();
    EXPECT_EQ(form.focusedRow(), current);
    EXPECT_EQ(child<ImagePreview>(form, "preview")->imageSize(), QSize(10 + current, 8));
    EXPECT_TRUE(form.statusText(2).startsWith(
        QStringLiteral(" s%1.png, %2x8, ").arg(current).arg(10 + current)))
        << form.statusText(2).toStdString();
  }
}

// Where the tray's Select Previous goes back to, the list's bold row and the tray's hint
// follow: each names the current wallpaper.
TEST_F(SelectionTest, TheMarkAndTheTrayHintFollowTheCurrentWallpaper) {
  const QStringList paths = makeList(3);
  engine_->currentWallpaper = paths[0];
  MainWindow& form = mainWindow();
  TrayIcon& tray = *child<TrayIcon>(form, "trayIcon");
  QAbstractItemModel* rows = child<WallpaperListView>(form, "wallpaperList")->model();
  // Collects all bold rows from the model's font role, so a mark left behind on an old row shows
  // up as a second entry.
  auto bold = [&] {
    QList<int> marked;
    for (int row = 0; row < rows->rowCount(); ++row)
      if (rows->index(row, 0).data(Qt::FontRole).value<QFont>().bold()) marked << row;
    return marked;
  };
  // Connected before the first change. Each signal's range is spread into single rows, so it does
  // not matter whether the model reports rows together or apart.
  QList<int> repainted;
  QObject::connect(rows, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& first, const QModelIndex& last) {
                     for (int row = first.row(); row <= last.row(); ++row) repainted << row;
                   });
  EXPECT_EQ(bold(), QList<int>{0});
  EXPECT_EQ(tray.icon->toolTip(), "Scenerist\nw0.png");

  tray.nextItem->trigger();
  EXPECT_EQ(bold(), QList<int>{1});
  // Both rows must be announced: a view that repaints only the new one would go on showing the old
  // row in bold.
  EXPECT_TRUE(repainted.contains(0) && repainted.contains(1));
  EXPECT_EQ(tray.icon->toolTip(), "Scenerist\nw1.png");

  ASSERT_TRUE(tray.selectPreviousItem->isEnabled());
  tray.selectPreviousItem->trigger();
  EXPECT_EQ(engine_->currentWallpaper, paths[0]);
  EXPECT_EQ(bold(), QList<int>{0});
  EXPECT_EQ(tray.icon->toolTip(), "Scenerist\nw0.png");

  triggerAction(form, "actionClearWallpaper");
  EXPECT_TRUE(bold().isEmpty());
  // With no current wallpaper the hint drops its second line altogether.
  EXPECT_EQ(tray.icon->toolTip(), "Scenerist");
  EXPECT_TRUE(errors_.isEmpty());
}

// The commands on items wait for an item; those that choose a wallpaper say why they do
// nothing, in the status bar, without a box.
TEST_F(SelectionTest, OnAnEmptyListTheItemCommandsWaitAndChoosingSaysWhy) {
  // A previous wallpaper that an empty list cannot hold.
  engine_->previousWallpaper = dir_ + QStringLiteral("/before.png");
  MainWindow& form = mainWindow();
  const char* const itemCommands[] = {
      "actionRemoveFromList", "actionDeleteFromDisk", "actionRenameFile",
      "actionOpenFolder",     "actionMoveUp",         "actionMoveDown",
      "actionSortAscending",  "actionSortDescending", "actionClearList",
      "actionSetWallpaper",   "actionPrintImage"};
  // Returns names, not a count, so a failure shows which command was wrongly enabled.
  auto enabled = [&] {
    QStringList on;
    for (const char* name : itemCommands)
      if (child<QAction>(form, name)->isEnabled()) on << name;
    return on;
  };
  EXPECT_EQ(enabled(), QStringList{});
  for (const char* choose :
       {"actionNextWallpaper", "actionRandomWallpaper", "actionPreviousWallpaper"}) {
    SCOPED_TRACE(choose);
    // Clears the message from the previous round, so each command has to produce its own.
    form.statusBar()->clearMessage();
    triggerAction(form, choose);
    EXPECT_EQ(form.statusBar()->currentMessage(), "The wallpaper list is empty.");
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'|').toStdString();
  EXPECT_EQ(recorder_.applied, 0);

  form.addDroppedPaths({makeImage("dropped.png", 16, 12)});
  // One dropped image must enable all the listed commands, even the moves and sorts that have
  // nothing to reorder. The cast matches Qt's signed size type.
  EXPECT_EQ(enabled().size(), static_cast<qsizetype>(std::size(itemCommands)));
  triggerAction(form, "actionClearList");
  // The commands must be disabled again once the list is emptied, not just at the start.
  EXPECT_EQ(enabled(), QStringList{});
}

}  // namespace
}  // namespace scenerist::test
