// The command after each change, run for real: its environment, its limits and what a failing
// one tells.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include "session/ChangeHook.h"
#include "support/TestEnv.h"

namespace scenerist {
namespace {

// Runs real commands through a ChangeHook and follows its failed and finished signals. runToEnd
// starts one line, lets events run until the hook has finished and returns the failure texts told
// meanwhile. Commands leave their traces as files in dir_, which read brings back as text. Each
// test gets a new hook_, so neither a remembered failure nor a waiting change carries over. The
// kill limit of 300 ms keeps the endless case short, and commands meant to succeed have to end
// within it.
class ChangeHookTest : public testing::Test {
 protected:
  void SetUp() override {
    // QProcess and the waiting of the spies need an application object; argc and argv are static
    // because it goes on using them.
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-hook-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    dir_ = QString::fromStdString(test::makeTempDir("hook"));
    hook_.setKillAfterMs(300);
  }
  // Runs line once and waits for its end; the failures told meanwhile.
  QStringList runToEnd(const QString& line, const ChangeHook::Change& change = {}) {
    // The spies connect before run, so a signal sent during that call is not lost. The count is
    // checked before waiting for the same reason: wait notices only signals that come later.
    QSignalSpy failed(&hook_, &ChangeHook::failed);
    QSignalSpy finished(&hook_, &ChangeHook::finished);
    hook_.run(line, change);
    EXPECT_TRUE(finished.count() > 0 || finished.wait(10000)) << line.toStdString();
    QStringList told;
    for (const QList<QVariant>& args : failed) told << args.at(0).toString();
    return told;
  }
  QString read(const QString& name) {
    QFile file(dir_ + u'/' + name);
    // A file that was never written reads as empty text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QString dir_;
  ChangeHook hook_;
};

TEST_F(ChangeHookTest, TheChangeIsInTheEnvironmentAndNoShellRunsUnasked) {
  const ChangeHook::Change change{"/pictures/it's a \"sea\".png", "/data/Scenerist Wallpaper.bmp",
                                  "Holiday"};
  // sh takes the word after the script as $0, here the file to write. The values hold both kinds
  // of quotes and blanks, and arrive whole because they travel in the environment and not in the
  // line.
  EXPECT_TRUE(runToEnd(QStringLiteral("sh -c 'printf %s\\|%s\\|%s \"$SCENERIST_WALLPAPER\" "
                                      "\"$SCENERIST_RENDERED\" \"$SCENERIST_LIST\" > \"$0\"' '%1'")
                           .arg(dir_ + "/env"),
                       change)
                  .isEmpty());
  EXPECT_EQ(read("env"), change.wallpaper + u'|' + change.rendered + u'|' + change.list);
  // Split as a shell would, but nothing expanded or chained.
  EXPECT_TRUE(runToEnd(QStringLiteral("touch \"%1/a;b\" '%1/$HOME' %1/c\\ d").arg(dir_)).isEmpty());
  // The exact listing shows one file per word, with the semicolon and $HOME as plain characters,
  // and env left from the first command.
  EXPECT_EQ(QDir(dir_).entryList(QDir::Files, QDir::Name),
            (QStringList{"$HOME", "a;b", "c d", "env"}));
}

TEST(SplitCommandLineTest, WordsAsAShellSplitsThem) {
  struct Case {
    const char* line;
    std::optional<QStringList> words;
  };
  // Inside double quotes a backslash escapes only $, the backquote, the double quote and itself,
  // so \n stays two characters. Empty quotes make an empty word. An open quote or a final
  // backslash gives nullopt, which differs from the empty list of an empty line.
  const Case cases[] = {
      {"", QStringList{}},
      {"  a\tb\n c  ", QStringList{"a", "b", "c"}},
      {"'a b' \"c d\" e\\ f", QStringList{"a b", "c d", "e f"}},
      {"'' \"\"", QStringList{"", ""}},
      {"a'b'\"c\"d", QStringList{"abcd"}},
      {"'\\n $HOME \"'", QStringList{"\\n $HOME \""}},
      {"\"\\$ \\` \\\" \\\\ \\n\"", QStringList{"$ ` \" \\ \\n"}},
      {"a\\\nb", QStringList{"ab"}},
      {"a;b|c>d &", QStringList{"a;b|c>d", "&"}},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"\"a\\\"", std::nullopt},
      {"end\\", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitCommandLine(QString::fromUtf8(c.line)), c.words) << c.line;
}

TEST_F(ChangeHookTest, FaultsAreToldWithAClearText) {
  // QFile creates the file without execute permission, so it exists and still cannot be started.
  QFile plain(dir_ + "/not-executable");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("#!/bin/sh\nexit 0\n");
  plain.close();
  struct Case {
    QString line;
    QString told;  // empty for success
  };
  // All lines differ, because the hook does not tell the same failure twice in a row. The head
  // case would block on a full pipe and run into the time limit if its output were not drained.
  const Case cases[] = {
      {dir_ + "/missing-program", "could not be started: " + dir_ + "/missing-program"},
      {dir_ + "/not-executable", "could not be started: " + dir_ + "/not-executable"},
      {"sh -c 'exit 3'", "ended with status 3: sh"},
      {"sh -c 'kill -SEGV $$'", "crashed: sh"},
      {"sleep 30", "stopped after 0.3 s: sleep"},
      {"head -c 50000000 /dev/zero", ""},  // megabytes of output, dropped
      {"'no such program", "is incomplete"},
      {"'no such program'", "could not be started: no such program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    QElapsedTimer clock;
    clock.start();
    const QStringList told = runToEnd(c.line);
    if (c.told.isEmpty()) {
      EXPECT_TRUE(told.isEmpty()) << told.join(' ').toStdString();
    } else {
      ASSERT_EQ(told.size(), 1);
      EXPECT_TRUE(told[0].contains(c.told)) << told[0].toStdString();
    }
    // Far below the 30 seconds of the sleep, so the command was really stopped and not waited for.
    EXPECT_LT(clock.elapsed(), 5000);
  }
}

TEST_F(ChangeHookTest, AFailureIsToldOnceUntilASuccess) {
  // The second run is silent because the first was told. The success of true clears that memory,
  // so the same line is told again.
  const QString failing = "sh -c 'exit 1'";
  EXPECT_EQ(runToEnd(failing).size(), 1);
  EXPECT_EQ(runToEnd(failing).size(), 0);
  EXPECT_EQ(runToEnd("true").size(), 0);
  EXPECT_EQ(runToEnd(failing).size(), 1);
  // Another line is another failure.
  EXPECT_EQ(runToEnd("sh -c 'exit 2'").size(), 1);
}

TEST_F(ChangeHookTest, OneAtATimeAndOnlyTheNewestWaits) {
  const QString line =
      QStringLiteral("sh -c 'sleep 0.2; echo \"$SCENERIST_WALLPAPER\" >> \"$0\"' %1/log").arg(dir_);
  QSignalSpy finished(&hook_, &ChangeHook::finished);
  QElapsedTimer clock;
  clock.start();
  // Picture 1 starts at once; 2 waits, is replaced by 3 and then by 4. That makes two runs, and
  // the log holds 1 and 4.
  for (const char* picture : {"1", "2", "3", "4"}) hook_.run(line, {picture, {}, {}});
  // The command sleeps for 200 ms, so four calls within 150 ms cannot have waited for it.
  EXPECT_LT(clock.elapsed(), 150);  // never waits for the command
  EXPECT_TRUE(hook_.isRunning());
  // Each wait returns at the next signal, or false after 5 seconds, which ends the loop if a run
  // never finishes.
  while (finished.count() < 2 && finished.wait(5000)) {
  }
  EXPECT_EQ(finished.count(), 2);
  EXPECT_FALSE(hook_.isRunning());
  EXPECT_EQ(read("log"), "1\n4\n");
  // An empty line runs nothing.
  hook_.run("  ", {"5", {}, {}});
  EXPECT_FALSE(hook_.isRunning());
}

}  // namespace
}  // namespace scenerist
