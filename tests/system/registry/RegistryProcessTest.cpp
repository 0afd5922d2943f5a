// The store under kills, two processes at once, and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

using Strings = QList<QPair<QString, QString>>;

QString newStorePath() {
  return QString::fromStdString(test::makeTempDir("proc")) + QStringLiteral("/registry.db");
}

// Runs fn in a child process; the child reports a RegistryError on stderr and exits 1.
pid_t spawn(const std::function<void()>& fn, int signalFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int rc = 0;
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %d: %s\n", getpid(), e.what());
    rc = 1;
  }
  if (signalFd >= 0) close(signalFd);
  _exit(rc);
}

int wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kListLength = 2500;  // the sanitizers slow a save about fivefold
#else
constexpr int kListLength = 10000;
#endif

// One saved state of a list: its length and texts differ from every other version's.
Strings version(int v) {
  Strings out;
  const int count = kListLength + v * 3;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    out.append({QStringLiteral("File%1").arg(i, 7, 10, QLatin1Char('0')),
                QStringLiteral("\"/home/u/Pictures/v%1/image %2.jpg\",0,0,0").arg(v).arg(i)});
  }
  return out;
}

// Saves as the engine does: the old list goes, the new one is written, all in one transaction.
void save(RegistryStore& store, int v, int readyFd = -1) {
  const Strings items = version(v);
  RegistryStore::Transaction tx(store);
  RegistryKey reg(store);
  reg.openKey("Software\\Scenerist", true);
  if (readyFd >= 0) {
    const char c = 'r';
    if (write(readyFd, &c, 1) != 1) _exit(3);
  }
  reg.eraseSection("List");
  reg.writeInteger("Version", v);
  reg.openKey("Software\\Scenerist\\List", true);
  for (const auto& [name, text] : items) reg.writeString(name, text);
  tx.commit();
}

// The version a fresh open finds, or -1 when the content is none of the two allowed.
int storedVersion(const QString& path, int oldV, int newV) {
  RegistryStore store(path);
  RegistryKey reg(store);
  if (!reg.openKeyReadOnly("Software\\Scenerist")) return -1;
  const int v = reg.readInteger("Version");
  if (v != oldV && v != newV) return -1;
  return reg.readSectionStrings("List") == version(v) ? v : -1;
}

TEST(RegistryProcessTest, KilledSaveLeavesOldOrNewState) {
  const QString path = newStorePath();
  {
    RegistryStore store(path);
    save(store, 0);
  }
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  auto run = [&](int v, std::chrono::microseconds delay, bool kill) {
    const pid_t pid = spawn(
        [&] {
          close(pipeFds[0]);
          RegistryStore store(path);
          save(store, v, pipeFds[1]);
        },
        pipeFds[1]);
    char c = 0;
    EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
    QElapsedTimer t;
    t.start();
    if (kill) {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
    }
    const int status = wait(pid);
    return std::pair{status, std::chrono::microseconds(t.nsecsElapsed() / 1000)};
  };
  // Whole saves first, to spread the kills over their length (the median of three, since
  // one save on a busy machine can take several times another's).
  std::vector<std::chrono::microseconds> lengths;
  for (int v = 1; v <= 3; ++v) {
    const auto [status, took] = run(v, {}, false);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(storedVersion(path, v - 1, v), v);
    lengths.push_back(took);
  }
  std::sort(lengths.begin(), lengths.end());
  const auto length = lengths[1];

  constexpr int kKills = 20;
  int current = 3, killedMidSave = 0, sawOld = 0, sawNew = 0;
  for (int k = 0; k < kKills; ++k) {
    SCOPED_TRACE(k);
    // Spread from the start to a little past the end, so some kills hit the commit itself.
    const auto delay = length * (k + 1) * 11 / (kKills * 10);
    const auto [status, took] = run(current + 1, delay, true);
    if (WIFSIGNALED(status)) ++killedMidSave;
    const int found = storedVersion(path, current, current + 1);
    ASSERT_NE(found, -1) << "after a kill at " << delay.count() << " us";
    (found == current ? sawOld : sawNew)++;
    current = found;
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
  // Timing decides where each kill lands; enough of them must hit a save in progress.
  EXPECT_GE(killedMidSave, kKills / 4);
  RecordProperty("killed_mid_save", killedMidSave);
  RecordProperty("old_state_after_kill", sawOld);
  RecordProperty("new_state_after_kill", sawNew);
}

TEST(RegistryProcessTest, TwoProcessesWriteAndReadAtOnce) {
  const QString path = newStorePath();
  constexpr int kRounds = 150;
  auto writer = [&](int n) {
    return spawn([&, n] {
      RegistryStore store(path);
      RegistryKey reg(store);
      for (int r = 0; r < kRounds; ++r) {
        {
          RegistryStore::Transaction tx(store);
          reg.openKey(QStringLiteral("Software\\Scenerist\\P%1").arg(n), true);
          for (int i = 0; i < 5; ++i) reg.writeString(QStringLiteral("V%1").arg(r * 5 + i), "x");
          tx.commit();
        }
        reg.openKey("Software\\Scenerist\\Shared", true);  // a write outside any transaction
        reg.writeInteger(QStringLiteral("C%1-%2").arg(n).arg(r), r);
        RegistryKey other(store);
        if (other.openKeyReadOnly(QStringLiteral("Software\\Scenerist\\P%1").arg(1 - n))) {
          if (other.readSectionStrings("").size() % 5 != 0) throw RegistryError("torn transaction");
        }
      }
    });
  };
  const pid_t pids[2] = {writer(0), writer(1)};
  int status[2] = {-1, -1};
  // This process reads meanwhile: it must never see half a transaction or an error.
  while (status[0] == -1 || status[1] == -1) {
    for (int n = 0; n < 2; ++n) {
      if (status[n] == -1 && waitpid(pids[n], &status[n], WNOHANG) == 0) status[n] = -1;
    }
    RegistryStore store(path);
    RegistryKey reg(store);
    if (reg.openKeyReadOnly("Software\\Scenerist\\P0")) {
      ASSERT_EQ(reg.getValueNames().size() % 5, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const int st : status) EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  RegistryStore store(path);
  RegistryKey reg(store);
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(reg.openKeyReadOnly(QStringLiteral("Software\\Scenerist\\P%1").arg(n)));
    EXPECT_EQ(reg.getValueNames().size(), kRounds * 5);
  }
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist\\Shared"));
  EXPECT_EQ(reg.getValueNames().size(), 2 * kRounds);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray randomBytes(qsizetype n) {
  QByteArray out(n, '\0');
  for (char& c : out) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return out;
}

QByteArray truncatedStore() {
  const QString path = newStorePath();
  {
    RegistryStore store(path);
    RegistryStore::Transaction tx(store);
    RegistryKey reg(store);
    reg.openKey("Software\\Scenerist\\List", true);
    for (int i = 0; i < 5000; ++i) reg.writeString(QString::number(i), QString(40, u'x'));
    tx.commit();
  }
  const QByteArray whole = readAll(path);
  return whole.left(whole.size() / 2);
}

QByteArray foreignDatabase() {
  const QString path = newStorePath();
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine')", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
  return readAll(path);
}

TEST(RegistryProcessTest, DamagedStoreIsPutAsideAndStartsEmpty) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QByteArray wal;
  };
  const Case cases[] = {
      {"random bytes", randomBytes(8192), randomBytes(1000)},
      {"text", "this is not a database\n", {}},
      {"truncated database", truncatedStore(), {}},
      {"another program's database", foreignDatabase(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = newStorePath();
    writeAll(path, c.bytes);
    if (!c.wal.isEmpty()) writeAll(path + "-wal", c.wal);
    RegistryStore store(path);
    RegistryKey reg(store);
    // Readers go on as with a missing store, and leave the file as it is.
    EXPECT_FALSE(reg.openKeyReadOnly("Software\\Scenerist"));
    EXPECT_EQ(reg.readSectionString("Software", "x", "def"), "def");
    EXPECT_EQ(readAll(path), c.bytes);
    // The first write puts it aside, unchanged, and starts a new store.
    ASSERT_TRUE(reg.openKey("Software\\Scenerist", true));
    reg.writeString("After", "a");
    const QDir dir = QFileInfo(path).dir();
    const QStringList aside = dir.entryList({"registry.db.damaged-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), c.wal.isEmpty() ? 1 : 2) << aside.join(", ").toStdString();
    EXPECT_EQ(readAll(dir.filePath(aside[0])), c.bytes);
    if (!c.wal.isEmpty()) {
      EXPECT_EQ(aside[1], aside[0] + "-wal");
      EXPECT_EQ(readAll(dir.filePath(aside[1])), c.wal);
    }
    RegistryStore fresh(path);
    RegistryKey again(fresh);
    ASSERT_TRUE(again.openKeyReadOnly("SOFTWARE\\Scenerist"));
    EXPECT_EQ(again.getValueNames(), QStringList{"After"});
  }
}

TEST(RegistryProcessTest, ZeroLengthFileIsAnEmptyStore) {
  const QString path = newStorePath();
  writeAll(path, {});
  RegistryStore store(path);
  RegistryKey reg(store);
  EXPECT_FALSE(reg.openKeyReadOnly("Software"));
  ASSERT_TRUE(reg.openKey("Software", true));
  reg.writeInteger("N", 1);
  EXPECT_EQ(QFileInfo(path).dir().entryList({"*.damaged-*"}, QDir::Files), QStringList());
  RegistryStore fresh(path);
  RegistryKey again(fresh);
  ASSERT_TRUE(again.openKeyReadOnly("Software"));
  EXPECT_EQ(again.readInteger("N"), 1);
}

}  // namespace
}  // namespace scenerist
