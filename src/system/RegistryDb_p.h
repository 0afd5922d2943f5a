// The SQLite side of the registry store: one connection, cached statements, schema, recovery.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <unordered_map>

#include "system/Registry.h"

namespace scenerist {

// Row id of the root key (HKEY_CURRENT_USER); every store holds it from creation on.
inline constexpr int64_t kRootKeyId = 1;

struct RegistryStore::Impl {
  explicit Impl(QString path) : filePath(std::move(path)) {}
  ~Impl();

  // The connection for reading: nullptr when the file is missing, damaged or of a newer
  // layout. Never creates the file.
  sqlite3* forRead();
  // The connection for writing, creating the file or putting a damaged one aside first,
  // and opening the pending transaction. Raises RegistryError.
  sqlite3* forWrite();

  // A statement prepared once per connection; reset by Query when done.
  sqlite3_stmt* prepare(const char* sql);
  [[noreturn]] void fail(const QString& what) const;
  void exec(const char* sql);

  // A durable scope (a caller's Transaction) syncs its commit to disk; the store's own
  // scopes around single writes leave that to the next durable commit or checkpoint.
  void beginScope(bool durable);
  void commitScope();
  void endScope(bool committed, bool durable) noexcept;

  QString filePath;
  sqlite3* db = nullptr;
  bool damaged = false;   // seen by a read; the next write puts the file aside
  bool corrupt = false;   // a query met damage; see dropIfCorrupt
  bool tooNew = false;    // written by a newer layout: read nothing, write nothing
  int depth = 0;          // nested Transaction scopes
  bool begun = false;     // BEGIN IMMEDIATE issued for the current scopes
  bool doomed = false;    // an inner scope rolled back; the outer cannot commit
  int durableScopes = 0;  // open scopes that asked for a synced commit
  bool syncFull = false;  // the connection's current synchronous level
  std::unordered_map<const char*, sqlite3_stmt*> statements;

 private:
  enum class OpenResult { Ok, Empty, Missing, Damaged, TooNew, Failed };
  OpenResult open(bool create);
  OpenResult check();
  void createSchema();
  void close() noexcept;
  void dropIfCorrupt();
  void putAside();
};

// One use of a cached statement; resets it on destruction so it can be used again.
class Query {
 public:
  Query(RegistryStore::Impl& impl, const char* sql) : impl_(impl), s_(impl.prepare(sql)) {}
  ~Query() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int i, int64_t v);
  Query& bind(int i, const QString& v);
  Query& bindBlob(int i, const QByteArray& v);
  // True for a row, false when done; raises RegistryError on failure.
  bool step();
  void run() {
    while (step()) {
    }
  }

  int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  int type(int col) const { return sqlite3_column_type(s_, col); }
  QString text(int col) const;
  QByteArray blob(int col) const;

 private:
  RegistryStore::Impl& impl_;
  sqlite3_stmt* s_;
};

}  // namespace scenerist
