// Registry keys and values over the store's tables: paths, typed values, order, moves.
#include "system/Registry.h"

#include <QDir>
#include <QStandardPaths>
#include <functional>

#include "system/RegistryDb_p.h"

namespace scenerist {

namespace {

RegistryStore* g_installed = nullptr;

QStringList Components(const QString& path) {
  return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString Folded(const QString& name) { return name.toCaseFolded(); }

QString Stripped(const QString& path) { return Components(path).join(QLatin1Char('\\')); }

constexpr const char* kFindKey = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
constexpr const char* kAddKey =
    "INSERT INTO keys(parent, name, folded, ord) "
    "VALUES(?1, ?2, ?3, (SELECT max(ord) + 1 FROM keys))";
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
constexpr const char* kStrings =
    "SELECT name, data FROM vals WHERE key = ?1 AND type IN (1, 2) ORDER BY seq";

std::optional<int64_t> FindKey(RegistryStore::Impl& d, int64_t base, const QStringList& comps) {
  int64_t id = base;
  for (const QString& c : comps) {
    Query q(d, kFindKey);
    q.Bind(1, id).Bind(2, Folded(c));
    if (!q.Step()) return std::nullopt;
    id = q.Int(0);
  }
  return id;
}

// The caller holds the write connection.
int64_t MakeKey(RegistryStore::Impl& d, int64_t base, const QStringList& comps) {
  int64_t id = base;
  for (const QString& c : comps) {
    Query q(d, kFindKey);
    q.Bind(1, id).Bind(2, Folded(c));
    if (q.Step()) {
      id = q.Int(0);
      continue;
    }
    Query add(d, kAddKey);
    add.Bind(1, id).Bind(2, c).Bind(3, Folded(c)).Run();
    id = sqlite3_last_insert_rowid(d.db);
  }
  return id;
}

QStringList Names(RegistryStore::Impl& d, const char* sql, int64_t key) {
  QStringList out;
  Query q(d, sql);
  q.Bind(1, key);
  while (q.Step()) out << q.Text(0);
  return out;
}

struct Value {
  RegType type;
  QString text;
  int32_t number = 0;
  QByteArray bytes;
};

std::optional<Value> GetValue(RegistryStore::Impl& d, int64_t key, const QString& name) {
  Query q(d, kGetValue);
  q.Bind(1, key).Bind(2, Folded(name));
  if (!q.Step()) return std::nullopt;
  Value v{static_cast<RegType>(q.Int(0)), {}, 0, {}};
  switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
      v.text = q.Text(1);
      break;
    case RegType::DWord:
      v.number = static_cast<int32_t>(q.Int(1));
      break;
    case RegType::Binary:
      v.bytes = q.Blob(1);
      break;
  }
  return v;
}

void PutValue(RegistryStore::Impl& d, int64_t key, const QString& name, RegType type,
              const std::function<void(Query&)>& bindData) {
  Query q(d, kPutValue);
  q.Bind(1, key).Bind(2, name).Bind(3, Folded(name)).Bind(4, static_cast<int64_t>(type));
  bindData(q);
  q.Run();
}

[[noreturn]] void Raise(const QString& text) { throw RegistryError(text.toStdString()); }

// The store's own scope around one operation: atomic, but not synced on its own.
class Scope {
 public:
  explicit Scope(RegistryStore::Impl& d) : d_(d) { d_.BeginScope(false); }
  ~Scope() { d_.EndScope(done_, false); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  void Commit() {
    d_.CommitScope();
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
RegistryStore::~RegistryStore() = default;

QString RegistryStore::DefaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value is invalid and must be ignored.
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Scenerist/registry.db");
}

RegistryStore& RegistryStore::Default() {
  if (g_installed) return *g_installed;
  static RegistryStore store(DefaultPath());
  return store;
}

void RegistryStore::SetDefault(RegistryStore* store) { g_installed = store; }

const QString& RegistryStore::FilePath() const { return impl_->filePath; }

RegistryStore::Impl& RegistryStore::impl() { return *impl_; }

RegistryStore::Transaction::Transaction(RegistryStore& store) : store_(store) {
  store_.impl().BeginScope(true);
}

RegistryStore::Transaction::~Transaction() { store_.impl().EndScope(done_, true); }

void RegistryStore::Transaction::Commit() {
  if (done_) return;
  store_.impl().CommitScope();
  done_ = true;
}

// ---- TRegistry ----

struct TRegistry::Handle {
  explicit Handle(RegistryStore& s) : store(s) {}
  RegistryStore& store;
  std::optional<int64_t> key;
  QString path;
  bool readOnly = false;

  RegistryStore::Impl& d() { return store.impl(); }
  int64_t Base() const { return key.value_or(kRootKeyId); }
  QString Where() const { return path.isEmpty() ? QStringLiteral("HKEY_CURRENT_USER") : path; }

  // Runs a write with the store's connection in a transaction of its own (nested in the
  // caller's, when there is one); failures name the operation.
  // `what` names the operation for an error message; it runs only on failure.
  template <typename W, typename F>
  auto Write(const W& what, F&& fn) {
    if (readOnly)
      Raise(QStringLiteral("Cannot %1: key \"%2\" is open read-only").arg(what(), Where()));
    try {
      Scope tx(d());
      d().ForWrite();
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.Commit();
      } else {
        auto result = fn();
        tx.Commit();
        return result;
      }
    } catch (const RegistryError& e) {
      Raise(QStringLiteral("Cannot %1: %2").arg(what(), QString::fromStdString(e.what())));
    }
  }

  std::optional<Value> Get(const QString& name) {
    if (!d().ForRead()) return std::nullopt;
    return GetValue(d(), Base(), name);
  }

  void Put(const QString& name, RegType type, const std::function<void(Query&)>& bindData) {
    Write([&] { return QStringLiteral("write value \"%1\" in key \"%2\"").arg(name, Where()); },
          [&] { PutValue(d(), Base(), name, type, bindData); });
  }
};

TRegistry::TRegistry(RegistryStore& store) : h_(std::make_unique<Handle>(store)) {}
TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  const QStringList comps = Components(key);
  std::optional<int64_t> id;
  if (canCreate) {
    const bool wasReadOnly = h_->readOnly;
    h_->readOnly = false;
    try {
      id = h_->Write([&] { return QStringLiteral("create key \"%1\"").arg(Stripped(key)); },
                     [&] { return MakeKey(h_->d(), kRootKeyId, comps); });
    } catch (...) {
      h_->readOnly = wasReadOnly;
      throw;
    }
  } else {
    if (!h_->d().ForRead()) return false;
    id = FindKey(h_->d(), kRootKeyId, comps);
    if (!id) return false;
  }
  h_->key = id;
  h_->path = Stripped(key);
  h_->readOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  if (!h_->d().ForRead()) return false;
  const std::optional<int64_t> id = FindKey(h_->d(), kRootKeyId, Components(key));
  if (!id) return false;
  h_->key = id;
  h_->path = Stripped(key);
  h_->readOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  h_->key.reset();
  h_->path.clear();
  h_->readOnly = false;
}

bool TRegistry::HasOpenKey() const { return h_->key.has_value(); }

QString TRegistry::CurrentPath() const { return h_->path; }

QString TRegistry::ReadString(const QString& name) {
  const std::optional<Value> v = h_->Get(name);
  if (!v) return {};
  if (v->type != RegType::String && v->type != RegType::ExpandString) {
    Raise(QStringLiteral("Value \"%1\" in key \"%2\" is not a string").arg(name, h_->Where()));
  }
  return v->text;
}

int32_t TRegistry::ReadInteger(const QString& name) {
  const std::optional<Value> v = h_->Get(name);
  if (!v) Raise(QStringLiteral("Value \"%1\" in key \"%2\" is missing").arg(name, h_->Where()));
  if (v->type != RegType::DWord) {
    Raise(QStringLiteral("Value \"%1\" in key \"%2\" is not a number").arg(name, h_->Where()));
  }
  return v->number;
}

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

QByteArray TRegistry::ReadBinaryData(const QString& name) {
  const std::optional<Value> v = h_->Get(name);
  if (!v) Raise(QStringLiteral("Value \"%1\" in key \"%2\" is missing").arg(name, h_->Where()));
  if (v->type != RegType::Binary) {
    Raise(QStringLiteral("Value \"%1\" in key \"%2\" is not binary data").arg(name, h_->Where()));
  }
  return v->bytes;
}

std::optional<RegType> TRegistry::GetDataType(const QString& name) {
  const std::optional<Value> v = h_->Get(name);
  if (!v) return std::nullopt;
  return v->type;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  h_->Put(name, RegType::String, [&](Query& q) { q.Bind(5, value); });
}

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
  h_->Put(name, RegType::ExpandString, [&](Query& q) { q.Bind(5, value); });
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
  h_->Put(name, RegType::DWord, [&](Query& q) { q.Bind(5, static_cast<int64_t>(value)); });
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
  h_->Put(name, RegType::Binary, [&](Query& q) { q.BindBlob(5, value); });
}

bool TRegistry::ValueExists(const QString& name) { return h_->Get(name).has_value(); }

bool TRegistry::DeleteValue(const QString& name) {
  if (!h_->Get(name)) return false;
  return h_->Write(
      [&] { return QStringLiteral("delete value \"%1\" in key \"%2\"").arg(name, h_->Where()); },
      [&] {
        Query q(h_->d(), kDeleteValue);
        q.Bind(1, h_->Base()).Bind(2, Folded(name)).Run();
        return sqlite3_changes(h_->d().db) > 0;
      });
}

QStringList TRegistry::GetValueNames() {
  if (!h_->d().ForRead()) return {};
  return Names(h_->d(), kValueNames, h_->Base());
}

QStringList TRegistry::GetKeyNames() {
  if (!h_->d().ForRead()) return {};
  return Names(h_->d(), kKeyNames, h_->Base());
}

bool TRegistry::KeyExists(const QString& key) {
  if (!h_->d().ForRead()) return false;
  return FindKey(h_->d(), h_->Base(), Components(key)).has_value();
}

bool TRegistry::CreateKey(const QString& key) {
  h_->Write(
      [&] {
        return QStringLiteral("create key \"%1\" below \"%2\"").arg(Stripped(key), h_->Where());
      },
      [&] { MakeKey(h_->d(), h_->Base(), Components(key)); });
  return true;
}

bool TRegistry::DeleteKey(const QString& key) {
  const QStringList comps = Components(key);
  // Never the open key itself (or the root) through an empty name.
  if (comps.isEmpty() || !KeyExists(key)) return false;
  return h_->Write(
      [&] {
        return QStringLiteral("delete key \"%1\" below \"%2\"").arg(Stripped(key), h_->Where());
      },
      [&] {
        const std::optional<int64_t> id = FindKey(h_->d(), h_->Base(), comps);
        if (!id) return false;
        Query q(h_->d(), kDeleteKey);
        q.Bind(1, *id).Run();
        return true;
      });
}

void TRegistry::MoveKey(const QString& oldKey, const QString& newKey) {
  const QStringList from = Components(oldKey);
  const QStringList to = Components(newKey);
  if (from.isEmpty() || to.isEmpty() || !KeyExists(oldKey) || KeyExists(newKey)) return;
  bool inside = to.size() > from.size();
  for (qsizetype i = 0; inside && i < from.size(); ++i) inside = Folded(from[i]) == Folded(to[i]);
  if (inside) {
    Raise(QStringLiteral("Cannot move key \"%1\" into its own subkey \"%2\"")
              .arg(Stripped(oldKey), Stripped(newKey)));
  }
  // Moving the row carries every value and subkey with it, in one statement: the same end
  // state as copying everything and deleting the old key, without a window between the two.
  h_->Write(
      [&] {
        return QStringLiteral("move key \"%1\" to \"%2\"").arg(Stripped(oldKey), Stripped(newKey));
      },
      [&] {
        const std::optional<int64_t> id = FindKey(h_->d(), h_->Base(), from);
        if (!id || FindKey(h_->d(), h_->Base(), to)) return;
        const int64_t parent = MakeKey(h_->d(), h_->Base(), to.mid(0, to.size() - 1));
        Query q(h_->d(), kMoveKey);
        q.Bind(1, *id).Bind(2, parent).Bind(3, to.last()).Bind(4, Folded(to.last())).Run();
      });
}

QString TRegistry::ReadSectionString(const QString& section, const QString& ident,
                                     const QString& def) {
  if (!h_->d().ForRead()) return def;
  const std::optional<int64_t> key = FindKey(h_->d(), h_->Base(), Components(section));
  if (!key) return def;
  const std::optional<Value> v = GetValue(h_->d(), *key, ident);
  if (!v || (v->type != RegType::String && v->type != RegType::ExpandString)) return def;
  return v->text;
}

void TRegistry::WriteSectionString(const QString& section, const QString& ident,
                                   const QString& value) {
  const QString where = section.isEmpty() ? h_->Where() : h_->Where() + u'\\' + Stripped(section);
  h_->Write([&] { return QStringLiteral("write value \"%1\" in key \"%2\"").arg(ident, where); },
            [&] {
              const int64_t key = MakeKey(h_->d(), h_->Base(), Components(section));
              PutValue(h_->d(), key, ident, RegType::String, [&](Query& q) { q.Bind(5, value); });
            });
}

QStringList TRegistry::ReadSection(const QString& section) {
  if (!h_->d().ForRead()) return {};
  const std::optional<int64_t> key = FindKey(h_->d(), h_->Base(), Components(section));
  if (!key) return {};
  return Names(h_->d(), kValueNames, *key);
}

QStringList TRegistry::ReadSections() { return GetKeyNames(); }

void TRegistry::EraseSection(const QString& section) { DeleteKey(section); }

QList<QPair<QString, QString>> TRegistry::ReadSectionStrings(const QString& section) {
  QList<QPair<QString, QString>> out;
  ForEachSectionString(section, [&](QString&& name, QString&& text) {
    out.append({std::move(name), std::move(text)});
  });
  return out;
}

void TRegistry::ForEachSectionString(
    const QString& section, const std::function<void(QString&& name, QString&& text)>& fn) {
  if (!h_->d().ForRead()) return;
  const std::optional<int64_t> key = FindKey(h_->d(), h_->Base(), Components(section));
  if (!key) return;
  Query q(h_->d(), kStrings);
  q.Bind(1, *key);
  while (q.Step()) fn(q.Text(0), q.Text(1));
}

}  // namespace scenerist
