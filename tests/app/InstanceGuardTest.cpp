// The single-instance guard on its own: a later start reaches the running instance, which comes
// forward or answers its request, and runs as the first once the running one has let go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <future>
#include <optional>
#include <utility>

#include "app/InstanceGuard.h"

namespace scenerist::test {
namespace {

// What a later start on a thread of its own saw: whether it ran as the first, and the answer
// it was given otherwise.
struct LaterStart {
  bool first = false;
  InstanceGuard::Reply reply{-1, {}};
};

class InstanceGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-instance-guard-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // lives for the whole process
    }
  }

  // The running instance answers from this thread's event loop, so the later one asks from
  // another thread while this one spins.
  static LaterStart startLater(const QString& name, std::optional<QString> request) {
    auto answer = std::async(std::launch::async, [name, request = std::move(request)] {
      InstanceGuard later(name);
      LaterStart seen;
      seen.first = request ? later.start(*request, &seen.reply) : later.start();
      return seen;
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        60000));
    return answer.get();
  }
};

TEST_F(InstanceGuardTest, LaterStartBringsTheRunningOneForward) {
  InstanceGuard running(QStringLiteral("scenerist-guard-forward"));
  ASSERT_TRUE(running.start());
  QSignalSpy forward(&running, &InstanceGuard::activateRequested);
  EXPECT_FALSE(startLater(QStringLiteral("scenerist-guard-forward"), std::nullopt).first);
  EXPECT_EQ(forward.count(), 1);
}

TEST_F(InstanceGuardTest, RequestsAreAnsweredByTheHandlerAndRefusedWithoutOne) {
  const QString name = QStringLiteral("scenerist-guard-requests");
  InstanceGuard running(name);
  ASSERT_TRUE(running.start());
  QSignalSpy forward(&running, &InstanceGuard::activateRequested);

  const LaterStart refused = startLater(name, QStringLiteral("next"));
  EXPECT_FALSE(refused.first);
  EXPECT_EQ(refused.reply.status, 2);
  EXPECT_EQ(refused.reply.text, "Unknown request \"next\".");

  running.setRequestHandler([](const QString& request, InstanceGuard::Replier reply) {
    reply({0, QStringLiteral("did ") + request});
  });
  const LaterStart answered = startLater(name, QStringLiteral("next"));
  EXPECT_FALSE(answered.first);
  EXPECT_EQ(answered.reply.status, 0);
  EXPECT_EQ(answered.reply.text, "did next");
  EXPECT_EQ(forward.count(), 0);  // a request is not a call to come forward
}

TEST_F(InstanceGuardTest, AfterReleaseALaterStartRunsAsTheFirst) {
  const QString name = QStringLiteral("scenerist-guard-release");
  InstanceGuard running(name);
  ASSERT_TRUE(running.start());
  running.release();
  EXPECT_TRUE(startLater(name, std::nullopt).first);
  EXPECT_TRUE(startLater(name, QStringLiteral("next")).first);
}

TEST_F(InstanceGuardTest, NameHoldsTheUserAndTheProgramsFileName) {
  const QString name = InstanceGuard::serverName(QStringLiteral("scenerist"));
  EXPECT_TRUE(name.endsWith(QStringLiteral("/scenerist-%1-scenerist").arg(getuid())))
      << name.toStdString();
  EXPECT_TRUE(QDir(QFileInfo(name).path()).exists()) << name.toStdString();
}

}  // namespace
}  // namespace scenerist::test
