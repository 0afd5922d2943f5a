// Opening, checking, creating and recovering the SQLite file behind the registry store.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "system/RegistryDb_p.h"

namespace scenerist {

namespace {

// "SCNR": tells our file from another program's SQLite database.
constexpr int64_t kApplicationId = 0x53434E52;
constexpr int64_t kLayoutVersion = 1;
// Long enough to ride out another instance's save of a 100,000-item list (well under 1 s).
constexpr int kBusyTimeoutMs = 5000;

int64_t pragmaInt(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  int64_t v = 0;
  if (*rc == SQLITE_OK) {
    *rc = sqlite3_step(s);
    if (*rc == SQLITE_ROW) {
      v = sqlite3_column_int64(s, 0);
      *rc = SQLITE_OK;
    } else if (*rc == SQLITE_DONE) {
      *rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(s);
  return v;
}

uint32_t bigEndian(const QByteArray& b, int at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Checked before SQLite sees the file, for two reasons: on closing a file it cannot read,
// SQLite may remove a journal that belongs to it; and a truncated file keeps a valid first
// page, so only the page count in the header shows the loss, without reading every page
// (a full check of a 100,000-item store would cost a fifth of the start-up time).
bool headerLooksSound(const QString& path, qint64 size) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || size < 100) return false;
  const QByteArray h = f.read(100);
  if (h.size() != 100 || !h.startsWith(QByteArray("SQLite format 3", 16))) return false;
  const uint32_t pageSizeField = (uint32_t(uint8_t(h[16])) << 8) | uint8_t(h[17]);
  const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
  const uint32_t pages = bigEndian(h, 28);
  // The count is valid only when written by the same change as the counter (offset 92).
  if (bigEndian(h, 24) != bigEndian(h, 92) || pages == 0) return true;
  // An interrupted checkpoint may leave the file short while the WAL still holds the pages.
  const QFileInfo wal(path + QStringLiteral("-wal"));
  if (wal.exists() && wal.size() > 32) return true;
  return size >= pageSize * pages;
}

}  // namespace

RegistryStore::Impl::~Impl() {
  if (begun && db) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  close();
}

void RegistryStore::Impl::close() noexcept {
  for (auto& [sql, s] : statements) sqlite3_finalize(s);
  statements.clear();
  if (db) sqlite3_close_v2(db);
  db = nullptr;
}

RegistryStore::Impl::OpenResult RegistryStore::Impl::open(bool create) {
  const QFileInfo info(filePath);
  const bool exists = info.exists();
  if (!exists && !create) return OpenResult::Missing;
  if (exists && info.size() > 0 && !headerLooksSound(filePath, info.size())) {
    return OpenResult::Damaged;
  }
  if (!exists && !QDir().mkpath(info.absolutePath())) return OpenResult::Failed;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  const QByteArray path = QFile::encodeName(filePath);
  if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK) {
    close();
    return exists ? OpenResult::Damaged : OpenResult::Failed;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // WAL with NORMAL never loses atomicity, even on power loss; FULL is set only around
  // durable transactions (see forWrite), since a sync costs about 5 ms here. A 16 MiB page
  // cache (allocated as used) holds a 100,000-item list: its save costs a fifth less.
  sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384",
               nullptr, nullptr, nullptr);
  syncFull = false;
  const OpenResult r = check();
  if (r != OpenResult::Ok && r != OpenResult::Empty) close();
  return r;
}

RegistryStore::Impl::OpenResult RegistryStore::Impl::check() {
  int rc = SQLITE_OK;
  const int64_t tables = pragmaInt(db, "SELECT count(*) FROM sqlite_master", &rc);
  if (rc != SQLITE_OK) return OpenResult::Damaged;
  const int64_t version = pragmaInt(db, "PRAGMA user_version", &rc);
  if (rc != SQLITE_OK) return OpenResult::Damaged;
  const int64_t appId = pragmaInt(db, "PRAGMA application_id", &rc);
  if (rc != SQLITE_OK) return OpenResult::Damaged;
  if (version == 0) return tables == 0 ? OpenResult::Empty : OpenResult::Damaged;
  if (appId != kApplicationId) return OpenResult::Damaged;
  if (version > kLayoutVersion) return OpenResult::TooNew;
  return OpenResult::Ok;
}

void RegistryStore::Impl::createSchema() {
  // WAL: readers never wait for a writer, and a killed writer leaves the last commit intact.
  // The switch needs the file to itself; when another process creates the store at the same
  // moment SQLite answers busy at once instead of calling the busy handler, so wait here.
  QElapsedTimer waited;
  waited.start();
  while ((sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) & 0xFF) ==
             SQLITE_BUSY &&
         waited.elapsed() < kBusyTimeoutMs) {
    QThread::msleep(5);
  }
  exec("PRAGMA journal_mode=WAL");
  exec("BEGIN IMMEDIATE");
  int rc = SQLITE_OK;
  // Another process may have created the layout while we waited for the lock.
  if (pragmaInt(db, "PRAGMA user_version", &rc) == 0 && rc == SQLITE_OK) {
    const int err = sqlite3_exec(db,
                                 "CREATE TABLE keys("
                                 " id INTEGER PRIMARY KEY,"
                                 " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                                 " name TEXT NOT NULL,"
                                 " folded TEXT NOT NULL,"
                                 " ord INTEGER NOT NULL,"
                                 " UNIQUE(parent, folded));"
                                 "INSERT INTO keys VALUES(1, NULL, '', '', 0);"
                                 "CREATE TABLE vals("
                                 " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                                 " seq INTEGER NOT NULL,"
                                 " name TEXT NOT NULL,"
                                 " folded TEXT NOT NULL,"
                                 " type INTEGER NOT NULL,"
                                 " data,"
                                 " PRIMARY KEY(key, seq),"
                                 " UNIQUE(key, folded)) WITHOUT ROWID;"
                                 "PRAGMA application_id=1396919890;"
                                 "PRAGMA user_version=1;",
                                 nullptr, nullptr, nullptr);
    if (err != SQLITE_OK) {
      const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw RegistryError(QStringLiteral("Cannot create the registry store \"%1\": %2")
                              .arg(filePath, msg)
                              .toStdString());
    }
  }
  exec("COMMIT");
}

void RegistryStore::Impl::putAside() {
  close();
  const QString stamp =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
  QString aside = filePath + QStringLiteral(".damaged-") + stamp;
  for (int n = 1; QFileInfo::exists(aside); ++n) {
    aside = filePath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
  }
  if (!QFile::rename(filePath, aside)) {
    throw RegistryError(
        QStringLiteral("The registry store \"%1\" is damaged and cannot be renamed to \"%2\"")
            .arg(filePath, aside)
            .toStdString());
  }
  // The journal files belong to the damaged file; keep them next to it, never delete them.
  for (const char* suffix : {"-wal", "-shm"}) {
    const QString extra = filePath + QLatin1String(suffix);
    if (QFileInfo::exists(extra)) QFile::rename(extra, aside + QLatin1String(suffix));
  }
  damaged = false;
}

void RegistryStore::Impl::dropIfCorrupt() {
  // Damage found by a query: once no transaction is open, go on as with a damaged file.
  if (corrupt && !begun) {
    close();
    damaged = true;
    corrupt = false;
  }
}

sqlite3* RegistryStore::Impl::forRead() {
  dropIfCorrupt();
  if (db) return db;
  if (damaged || tooNew) return nullptr;
  switch (open(false)) {
    case OpenResult::Ok:
      return db;
    case OpenResult::Empty:
      close();
      return nullptr;
    case OpenResult::Damaged:
      damaged = true;
      return nullptr;
    case OpenResult::TooNew:
      tooNew = true;
      return nullptr;
    case OpenResult::Missing:
    case OpenResult::Failed:
      return nullptr;
  }
  return nullptr;
}

sqlite3* RegistryStore::Impl::forWrite() {
  if (doomed) {
    throw RegistryError(QStringLiteral("The registry transaction on \"%1\" was rolled back")
                            .arg(filePath)
                            .toStdString());
  }
  dropIfCorrupt();
  if (!db) {
    if (tooNew) {
      throw RegistryError(QStringLiteral("The registry store \"%1\" was written by a newer version")
                              .arg(filePath)
                              .toStdString());
    }
    if (damaged) putAside();
    OpenResult r = open(true);
    if (r == OpenResult::Damaged) {
      putAside();
      r = open(true);
    }
    if (r == OpenResult::TooNew) {
      tooNew = true;
      throw RegistryError(QStringLiteral("The registry store \"%1\" was written by a newer version")
                              .arg(filePath)
                              .toStdString());
    }
    if (r != OpenResult::Ok && r != OpenResult::Empty) {
      throw RegistryError(
          QStringLiteral("Cannot open the registry store \"%1\"").arg(filePath).toStdString());
    }
    if (r == OpenResult::Empty) {
      try {
        createSchema();
      } catch (...) {
        close();
        throw;
      }
    }
  }
  if (depth > 0 && !begun) {
    const bool full = durableScopes > 0;
    if (full != syncFull) {
      exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
      syncFull = full;
    }
    exec("BEGIN IMMEDIATE");
    begun = true;
  }
  return db;
}

sqlite3_stmt* RegistryStore::Impl::prepare(const char* sql) {
  auto it = statements.find(sql);
  if (it != statements.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    fail(QStringLiteral("Cannot prepare a registry query"));
  }
  statements.emplace(sql, s);
  return s;
}

void RegistryStore::Impl::fail(const QString& what) const {
  QString msg = what;
  if (db) msg += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db));
  msg += QStringLiteral(" (\"%1\")").arg(filePath);
  throw RegistryError(msg.toStdString());
}

void RegistryStore::Impl::exec(const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(QStringLiteral("Cannot run \"%1\" on the registry store").arg(QLatin1String(sql)));
  }
}

void RegistryStore::Impl::beginScope(bool durable) {
  ++depth;
  if (durable) ++durableScopes;
}

void RegistryStore::Impl::commitScope() {
  if (doomed) {
    throw RegistryError(QStringLiteral("The registry transaction on \"%1\" was rolled back")
                            .arg(filePath)
                            .toStdString());
  }
  if (depth != 1 || !begun) return;
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    begun = false;
    throw RegistryError(QStringLiteral("Cannot save to the registry store \"%1\": %2")
                            .arg(filePath, msg)
                            .toStdString());
  }
  begun = false;
}

void RegistryStore::Impl::endScope(bool committed, bool durable) noexcept {
  if (durable) --durableScopes;
  if (!committed && begun) {
    if (db) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    begun = false;
    if (depth > 1) doomed = true;
  }
  if (--depth == 0) doomed = false;
}

Query& Query::bind(int i, int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}

Query& Query::bind(int i, const QString& v) {
  const QByteArray utf8 = v.toUtf8();
  sqlite3_bind_text(s_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  return *this;
}

Query& Query::bindBlob(int i, const QByteArray& v) {
  if (v.isEmpty()) {
    sqlite3_bind_zeroblob(s_, i, 0);
  } else {
    sqlite3_bind_blob(s_, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

bool Query::step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) impl_.corrupt = true;
  // Some failures end the transaction inside SQLite; nothing more may be written in it.
  if (impl_.begun && sqlite3_get_autocommit(impl_.db)) {
    impl_.begun = false;
    impl_.doomed = impl_.depth > 0;
  }
  impl_.fail(QStringLiteral("Registry store failure"));
}

QString Query::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  return QString::fromUtf8(p, sqlite3_column_bytes(s_, col));
}

QByteArray Query::blob(int col) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, col));
  return QByteArray(p, sqlite3_column_bytes(s_, col));
}

}  // namespace scenerist
