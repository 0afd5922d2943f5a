// Registry keys and values over the store's tables: paths, typed values, order, moves.
#include "system/Registry.h"

#include <QDir>
#include <QStandardPaths>
#include <functional>

#include "system/RegistryDb_p.h"

namespace scenerist {

namespace {

// Empty parts are dropped, so "\Control Panel\\Colors\" gives two names. An empty path, or one of
// backslashes only, gives an empty list, which the lookups below take as the starting key itself.
QStringList components(const QString& path) {
  return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The form in which names are compared and looked up, which makes them independent of case. The
// spelling as first written is stored beside it and is what the listings return.
QString folded(const QString& name) { return name.toCaseFolded(); }

QString stripped(const QString& path) { return components(path).join(QLatin1Char('\\')); }

constexpr const char* kFindKey = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
// ord counts over the whole table, not per parent. The next number is thus above that of every
// sibling, and a new key is listed last.
constexpr const char* kAddKey =
    "INSERT INTO keys(parent, name, folded, ord) "
    "VALUES(?1, ?2, ?3, (SELECT max(ord) + 1 FROM keys))";
// Changes only the key's own row. Its id stays, so the rows that refer to that id as parent or key
// remain attached; the fresh ord puts it last under its new parent.
constexpr const char* kMoveKey =
    "UPDATE keys SET parent = ?2, name = ?3, folded = ?4, "
    "ord = (SELECT max(ord) + 1 FROM keys) WHERE id = ?1";
constexpr const char* kDeleteKey = "DELETE FROM keys WHERE id = ?1";
constexpr const char* kKeyNames = "SELECT name FROM keys WHERE parent = ?1 ORDER BY ord";
// A new value goes after the key's last one; an overwrite keeps its seq, name and place.
constexpr const char* kPutValue =
    "INSERT INTO vals(key, seq, name, folded, type, data) "
    "VALUES(?1, (SELECT ifnull(max(seq), 0) + 1 FROM vals WHERE key = ?1), ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kGetValue = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
constexpr const char* kDeleteValue = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
constexpr const char* kValueNames = "SELECT name FROM vals WHERE key = ?1 ORDER BY seq";
// The numbers are compared with what putValue stores, the numeric value of RegType, so this list
// must be kept in step with that enum.
constexpr const char* kStrings =
    "SELECT name, data FROM vals WHERE key = ?1 AND type IN (1, 2) ORDER BY seq";

// Goes down one level per component, each found id being the parent for the next. An empty list
// gives base back, and the first missing name ends the search with nothing.
std::optional<int64_t> findKey(RegistryStore::Impl& d, int64_t base, const QStringList& comps) {
  int64_t id = base;
  for (const QString& c : comps) {
    Query q(d, kFindKey);
    q.bind(1, id).bind(2, folded(c));
    if (!q.step()) return std::nullopt;
    id = q.integer(0);
  }
  return id;
}

// The caller holds the write connection.
int64_t makeKey(RegistryStore::Impl& d, int64_t base, const QStringList& comps) {
  int64_t id = base;
  for (const QString& c : comps) {
    Query q(d, kFindKey);
    q.bind(1, id).bind(2, folded(c));
    if (q.step()) {
      id = q.integer(0);
      continue;
    }
    Query add(d, kAddKey);
    add.bind(1, id).bind(2, c).bind(3, folded(c)).run();
    // Must be read before anything else is inserted on this connection, as SQLite keeps only the
    // last row id.
    id = sqlite3_last_insert_rowid(d.db);
  }
  return id;
}

// Works for a query with the key id as its only parameter and a name as its first column, such as
// kKeyNames and kValueNames.
QStringList names(RegistryStore::Impl& d, const char* sql, int64_t key) {
  QStringList out;
  Query q(d, sql);
  q.bind(1, key);
  while (q.step()) out << q.text(0);
  return out;
}

// Only the member that fits the type is filled in; the others keep their empty values, so check
// type before reading one.
struct Value {
  RegType type;
  QString text;
  int32_t number = 0;
  QByteArray bytes;
};

// The type column decides how the data column is read. An empty result means that the value does
// not exist, while a stored empty string comes back as a Value with empty text.
std::optional<Value> getValue(RegistryStore::Impl& d, int64_t key, const QString& name) {
  Query q(d, kGetValue);
  q.bind(1, key).bind(2, folded(name));
  if (!q.step()) return std::nullopt;
  Value v{static_cast<RegType>(q.integer(0)), {}, 0, {}};
  switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
      v.text = q.text(1);
      break;
    case RegType::DWord:
      v.number = static_cast<int32_t>(q.integer(1));
      break;
    case RegType::Binary:
      v.bytes = q.blob(1);
      break;
  }
  return v;
}

// bindData must bind parameter 5, the data. It is a callback because text, number and bytes need
// different bind calls, while the other four parameters are the same for all types.
void putValue(RegistryStore::Impl& d, int64_t key, const QString& name, RegType type,
              const std::function<void(Query&)>& bindData) {
  Query q(d, kPutValue);
  q.bind(1, key).bind(2, name).bind(3, folded(name)).bind(4, static_cast<int64_t>(type));
  bindData(q);
  q.run();
}

[[noreturn]] void raise(const QString& text) { throw RegistryError(text.toStdString()); }

// The store's own scope around one operation: atomic, but not synced on its own.
class Scope {
 public:
  explicit Scope(RegistryStore::Impl& d) : d_(d) { d_.beginScope(false); }
  // Runs on every way out. Unless commit() got to its end, done_ is still false and the scope is
  // ended as not done.
  ~Scope() { d_.endScope(done_, false); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  void commit() {
    d_.commitScope();
    // Set after commitScope has returned, so a commit that throws still counts as not done.
    done_ = true;
  }

 private:
  RegistryStore::Impl& d_;
  bool done_ = false;
};

}  // namespace

// ---- RegistryStore ----

RegistryStore::RegistryStore(QString filePath)
    : impl_(std::make_unique<Impl>(std::move(filePath))) {}
// Defaulted here and not in the header, because the unique_ptr can destroy Impl only where its
// definition is known.
RegistryStore::~RegistryStore() = default;

// With XDG_CONFIG_HOME set to /data/cfg this gives /data/cfg/Scenerist/registry.db; without it,
// the file is looked for under .config in the home directory.
QString RegistryStore::defaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value is invalid and must be ignored.
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Scenerist/registry.db");
}

const QString& RegistryStore::filePath() const { return impl_->filePath; }

RegistryStore::Impl& RegistryStore::impl() { return *impl_; }

// The caller's scope around several operations. Each write opens a Scope of its own inside it, and
// this one passes true where Scope passes false, at its start and at its end.
RegistryStore::Transaction::Transaction(RegistryStore& store) : store_(store) {
  store_.impl().beginScope(true);
}

RegistryStore::Transaction::~Transaction() { store_.impl().endScope(done_, true); }

void RegistryStore::Transaction::commit() {
  // A second commit does nothing, so the store's scope is not committed twice.
  if (done_) return;
  store_.impl().commitScope();
  done_ = true;
}

// ---- RegistryKey ----

struct RegistryKey::Handle {
  explicit Handle(RegistryStore& s) : store(s) {}
  RegistryStore& store;
  // Empty when no key is open. Reads and writes then go to the root through base(), so an
  // operation without an open key is not an error.
  std::optional<int64_t> key;
  QString path;
  bool readOnly = false;

  RegistryStore::Impl& d() { return store.impl(); }
  int64_t base() const { return key.value_or(kRootKeyId); }
  QString where() const { return path.isEmpty() ? QStringLiteral("HKEY_CURRENT_USER") : path; }

  // Runs a write with the store's connection in a transaction of its own (nested in the
  // caller's, when there is one); failures name the operation.
  // `what` names the operation for an error message; it runs only on failure.
  template <typename W, typename F>
  auto write(const W& what, F&& fn) {
    // Tested outside the try block, so this message is not wrapped in a second "Cannot ...".
    if (readOnly)
      raise(QStringLiteral("Cannot %1: key \"%2\" is open read-only").arg(what(), where()));
    try {
      // The scope opens before forWrite and fn run, and closes while the exception unwinds, before
      // the handler below builds its message. Nothing fn wrote is kept unless the commit is
      // reached.
      Scope tx(d());
      d().forWrite();
      // A void result cannot be held in a variable over the commit, hence the two branches. In
      // both the commit comes before the return, so a caller gets a result only for work that was
      // committed.
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
      } else {
        auto result = fn();
        tx.commit();
        return result;
      }
    } catch (const RegistryError& e) {
      raise(QStringLiteral("Cannot %1: %2").arg(what(), QString::fromStdString(e.what())));
    }
  }

  std::optional<Value> get(const QString& name) {
    // A store that cannot be read counts as one without the value: readString then gives empty
    // text, while readInteger and readBinaryData raise.
    if (!d().forRead()) return std::nullopt;
    return getValue(d(), base(), name);
  }

  void put(const QString& name, RegType type, const std::function<void(Query&)>& bindData) {
    write([&] { return QStringLiteral("write value \"%1\" in key \"%2\"").arg(name, where()); },
          [&] { putValue(d(), base(), name, type, bindData); });
  }
};

RegistryKey::RegistryKey(RegistryStore& store) : h_(std::make_unique<Handle>(store)) {}
RegistryKey::~RegistryKey() = default;

// The path is taken from the root, whatever key is open. On failure, by false or by an exception,
// the key opened before stays open; an empty path opens the root.
bool RegistryKey::openKey(const QString& key, bool canCreate) {
  const QStringList comps = components(key);
  std::optional<int64_t> id;
  if (canCreate) {
    const bool wasReadOnly = h_->readOnly;
    // Handle::write refuses to work on a read-only handle, and the flag belongs to the key opened
    // before, not to the one being created. It is put back if the creation fails.
    h_->readOnly = false;
    try {
      id = h_->write([&] { return QStringLiteral("create key \"%1\"").arg(stripped(key)); },
                     [&] { return makeKey(h_->d(), kRootKeyId, comps); });
    } catch (...) {
      h_->readOnly = wasReadOnly;
      throw;
    }
  } else {
    if (!h_->d().forRead()) return false;
    id = findKey(h_->d(), kRootKeyId, comps);
    if (!id) return false;
  }
  h_->key = id;
  h_->path = stripped(key);
  h_->readOnly = false;
  return true;
}

// Finds the key as openKey does without creating, but later writes through this object raise until
// another key is opened or closeKey is called.
bool RegistryKey::openKeyReadOnly(const QString& key) {
  if (!h_->d().forRead()) return false;
  const std::optional<int64_t> id = findKey(h_->d(), kRootKeyId, components(key));
  if (!id) return false;
  h_->key = id;
  h_->path = stripped(key);
  h_->readOnly = true;
  return true;
}

// Later operations then address the root and may write again, as the read-only flag goes with the
// key.
void RegistryKey::closeKey() {
  h_->key.reset();
  h_->path.clear();
  h_->readOnly = false;
}

bool RegistryKey::hasOpenKey() const { return h_->key.has_value(); }

QString RegistryKey::currentPath() const { return h_->path; }

QString RegistryKey::readString(const QString& name) {
  const std::optional<Value> v = h_->get(name);
  // A missing value is empty text here, whereas the number and binary readers raise for it; a
  // value of another type raises in all of them.
  if (!v) return {};
  if (v->type != RegType::String && v->type != RegType::ExpandString) {
    raise(QStringLiteral("Value \"%1\" in key \"%2\" is not a string").arg(name, h_->where()));
  }
  return v->text;
}

int32_t RegistryKey::readInteger(const QString& name) {
  const std::optional<Value> v = h_->get(name);
  // raise never returns, so v is known to hold a value from here on.
  if (!v) raise(QStringLiteral("Value \"%1\" in key \"%2\" is missing").arg(name, h_->where()));
  if (v->type != RegType::DWord) {
    raise(QStringLiteral("Value \"%1\" in key \"%2\" is not a number").arg(name, h_->where()));
  }
  return v->number;
}

bool RegistryKey::readBool(const QString& name) { return readInteger(name) != 0; }

QByteArray RegistryKey::readBinaryData(const QString& name) {
  const std::optional<Value> v = h_->get(name);
  if (!v) raise(QStringLiteral("Value \"%1\" in key \"%2\" is missing").arg(name, h_->where()));
  if (v->type != RegType::Binary) {
    raise(QStringLiteral("Value \"%1\" in key \"%2\" is not binary data").arg(name, h_->where()));
  }
  return v->bytes;
}

std::optional<RegType> RegistryKey::getDataType(const QString& name) {
  const std::optional<Value> v = h_->get(name);
  if (!v) return std::nullopt;
  return v->type;
}

void RegistryKey::writeString(const QString& name, const QString& value) {
  h_->put(name, RegType::String, [&](Query& q) { q.bind(5, value); });
}

void RegistryKey::writeExpandString(const QString& name, const QString& value) {
  h_->put(name, RegType::ExpandString, [&](Query& q) { q.bind(5, value); });
}

void RegistryKey::writeInteger(const QString& name, int32_t value) {
  // Stored with its sign in a 64-bit column value; getValue narrows it back to 32 bits, so -1 is
  // read as -1.
  h_->put(name, RegType::DWord, [&](Query& q) { q.bind(5, static_cast<int64_t>(value)); });
}

void RegistryKey::writeBool(const QString& name, bool value) { writeInteger(name, value ? 1 : 0); }

void RegistryKey::writeBinaryData(const QString& name, const QByteArray& value) {
  h_->put(name, RegType::Binary, [&](Query& q) { q.bindBlob(5, value); });
}

bool RegistryKey::valueExists(const QString& name) { return h_->get(name).has_value(); }

bool RegistryKey::deleteValue(const QString& name) {
  // Looked up before any write starts: a missing value gives false even under a read-only key,
  // where the write itself would raise.
  if (!h_->get(name)) return false;
  return h_->write(
      [&] { return QStringLiteral("delete value \"%1\" in key \"%2\"").arg(name, h_->where()); },
      [&] {
        Query q(h_->d(), kDeleteValue);
        q.bind(1, h_->base()).bind(2, folded(name)).run();
        // The value may have gone since the lookup above, so the answer comes from the number of
        // rows really deleted.
        return sqlite3_changes(h_->d().db) > 0;
      });
}

QStringList RegistryKey::getValueNames() {
  if (!h_->d().forRead()) return {};
  return names(h_->d(), kValueNames, h_->base());
}

QStringList RegistryKey::getKeyNames() {
  if (!h_->d().forRead()) return {};
  return names(h_->d(), kKeyNames, h_->base());
}

// The path is relative to the open key, unlike that of openKey. An empty path means the open key
// itself and gives true.
bool RegistryKey::keyExists(const QString& key) {
  if (!h_->d().forRead()) return false;
  return findKey(h_->d(), h_->base(), components(key)).has_value();
}

// Relative to the open key, which stays the open one. A key that exists already is fine; the
// result is true in every case, as failures are raised.
bool RegistryKey::createKey(const QString& key) {
  h_->write(
      [&] {
        return QStringLiteral("create key \"%1\" below \"%2\"").arg(stripped(key), h_->where());
      },
      [&] { makeKey(h_->d(), h_->base(), components(key)); });
  return true;
}

bool RegistryKey::deleteKey(const QString& key) {
  const QStringList comps = components(key);
  // Never the open key itself (or the root) through an empty name.
  if (comps.isEmpty() || !keyExists(key)) return false;
  return h_->write(
      [&] {
        return QStringLiteral("delete key \"%1\" below \"%2\"").arg(stripped(key), h_->where());
      },
      [&] {
        // Looked up again inside the transaction, since the key may have been deleted after the
        // check above.
        const std::optional<int64_t> id = findKey(h_->d(), h_->base(), comps);
        if (!id) return false;
        Query q(h_->d(), kDeleteKey);
        q.bind(1, *id).run();
        return true;
      });
}

void RegistryKey::moveKey(const QString& oldKey, const QString& newKey) {
  const QStringList from = components(oldKey);
  const QStringList to = components(newKey);
  // A missing source or a target that exists leaves everything as it is, without an error. Names
  // are compared folded, so a new name that differs only in case counts as existing.
  if (from.isEmpty() || to.isEmpty() || !keyExists(oldKey) || keyExists(newKey)) return;
  bool inside = to.size() > from.size();
  // Compares whole components: "A\B" to "a\b\C" is inside and refused, as the key would become its
  // own ancestor, while "A" to "AB" is allowed.
  for (qsizetype i = 0; inside && i < from.size(); ++i) inside = folded(from[i]) == folded(to[i]);
  if (inside) {
    raise(QStringLiteral("Cannot move key \"%1\" into its own subkey \"%2\"")
              .arg(stripped(oldKey), stripped(newKey)));
  }
  // Moving the row carries every value and subkey with it, in one statement: the same end
  // state as copying everything and deleting the old key, without a window between the two.
  h_->write(
      [&] {
        return QStringLiteral("move key \"%1\" to \"%2\"").arg(stripped(oldKey), stripped(newKey));
      },
      [&] {
        const std::optional<int64_t> id = findKey(h_->d(), h_->base(), from);
        if (!id || findKey(h_->d(), h_->base(), to)) return;
        // Creates the missing keys above the target, all but its last name. For a target of one
        // name the list is empty and the parent is the open key.
        const int64_t parent = makeKey(h_->d(), h_->base(), to.mid(0, to.size() - 1));
        Query q(h_->d(), kMoveKey);
        q.bind(1, *id).bind(2, parent).bind(3, to.last()).bind(4, folded(to.last())).run();
      });
}

// Never raises for a missing key, a missing value or one that is not text: all of them give def. A
// stored empty string is returned as it is, not replaced by def.
QString RegistryKey::readSectionString(const QString& section, const QString& ident,
                                       const QString& def) {
  if (!h_->d().forRead()) return def;
  const std::optional<int64_t> key = findKey(h_->d(), h_->base(), components(section));
  if (!key) return def;
  const std::optional<Value> v = getValue(h_->d(), *key, ident);
  if (!v || (v->type != RegType::String && v->type != RegType::ExpandString)) return def;
  return v->text;
}

void RegistryKey::writeSectionString(const QString& section, const QString& ident,
                                     const QString& value) {
  const QString where = section.isEmpty() ? h_->where() : h_->where() + u'\\' + stripped(section);
  h_->write([&] { return QStringLiteral("write value \"%1\" in key \"%2\"").arg(ident, where); },
            [&] {
              // Creating the key and writing the value share one transaction, so a failed write
              // does not leave a new empty key. An existing value of another type becomes a string
              // and keeps its place.
              const int64_t key = makeKey(h_->d(), h_->base(), components(section));
              putValue(h_->d(), key, ident, RegType::String, [&](Query& q) { q.bind(5, value); });
            });
}

// Lists the names of all values, whatever their type, while readSectionStrings leaves out numbers
// and binary data.
QStringList RegistryKey::readSection(const QString& section) {
  if (!h_->d().forRead()) return {};
  const std::optional<int64_t> key = findKey(h_->d(), h_->base(), components(section));
  if (!key) return {};
  return names(h_->d(), kValueNames, *key);
}

QStringList RegistryKey::readSections() { return getKeyNames(); }

// An empty section name erases nothing, as deleteKey refuses it, and a missing section is no
// error.
void RegistryKey::eraseSection(const QString& section) { deleteKey(section); }

QList<QPair<QString, QString>> RegistryKey::readSectionStrings(const QString& section) {
  QList<QPair<QString, QString>> out;
  forEachSectionString(section, [&](QString&& name, QString&& text) {
    out.append({std::move(name), std::move(text)});
  });
  return out;
}

// Hands over one row at a time, so no list of the whole section is built. The query is still open
// while fn runs, so fn should not change the values of this section.
void RegistryKey::forEachSectionString(
    const QString& section, const std::function<void(QString&& name, QString&& text)>& fn) {
  if (!h_->d().forRead()) return;
  const std::optional<int64_t> key = findKey(h_->d(), h_->base(), components(section));
  if (!key) return;
  Query q(h_->d(), kStrings);
  q.bind(1, *key);
  while (q.step()) fn(q.text(0), q.text(1));
}

}  // namespace scenerist
