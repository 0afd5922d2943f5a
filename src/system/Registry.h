// The per-user registry store: keys, typed values and their order, kept in one SQLite file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace scenerist {

// A write, a key creation or a typed read that cannot be done. The text says what and where.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Value types, numbered as the Windows registry numbers them (export files use those names).
enum class RegType : int { String = 1, ExpandString = 2, Binary = 3, DWord = 4 };

// One store file. The program opens the one at defaultPath() and hands it on; tests open their own.
// The file is opened lazily: reads of a missing file find nothing and create nothing;
// the first write creates it. A file that is not a usable database is renamed aside
// ("registry.db.damaged-<timestamp>") and the store starts empty.
class RegistryStore {
 public:
  explicit RegistryStore(QString filePath);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // $XDG_CONFIG_HOME/Scenerist/registry.db (default ~/.config/Scenerist/registry.db).
  static QString defaultPath();

  const QString& filePath() const;

  // All writes between construction and commit() land together or not at all: a crash or
  // kill at any moment leaves either the old or the new state. Nests: only the outermost
  // scope commits. Destruction without commit() rolls back.
  class Transaction {
   public:
    explicit Transaction(RegistryStore& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    RegistryStore& store_;
    bool done_ = false;
  };

  struct Impl;
  Impl& impl();

 private:
  std::unique_ptr<Impl> impl_;
};

// A handle with at most one open key, rooted at HKEY_CURRENT_USER. Key paths are
// backslash-separated from the root; a leading backslash changes nothing. Key and value
// names compare without regard to letter case (Unicode case folding).
class RegistryKey {
 public:
  explicit RegistryKey(RegistryStore& store);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // True when open. With canCreate, missing keys are created (a failure raises
  // RegistryError); without it, false when missing.
  bool openKey(const QString& key, bool canCreate);
  // Opens for reading only; never creates a key or the store file.
  bool openKeyReadOnly(const QString& key);
  void closeKey();
  bool hasOpenKey() const;
  // The open key's path as given to openKey, without a leading backslash.
  QString currentPath() const;

  // Values of the open key.
  // Empty when missing; an expandable string is taken as stored; another type raises.
  QString readString(const QString& name);
  // Raise RegistryError when missing or not a number. Any non-zero number reads as true.
  int32_t readInteger(const QString& name);
  bool readBool(const QString& name);
  // Raises when missing or not binary.
  QByteArray readBinaryData(const QString& name);
  std::optional<RegType> getDataType(const QString& name);

  // Create or replace; a replaced value keeps its place in the enumeration order.
  void writeString(const QString& name, const QString& value);
  void writeExpandString(const QString& name, const QString& value);
  void writeInteger(const QString& name, int32_t value);
  void writeBool(const QString& name, bool value);  // 0 or 1
  void writeBinaryData(const QString& name, const QByteArray& value);

  bool valueExists(const QString& name);
  bool deleteValue(const QString& name);
  // Value names of the open key in creation order.
  QStringList getValueNames();
  // Subkey names of the open key (in creation order; callers sort).
  QStringList getKeyNames();

  // Subkeys relative to the open key (or to the root when none is open).
  bool keyExists(const QString& key);
  bool createKey(const QString& key);
  // Removes the subkey with everything below it; false when it did not exist.
  bool deleteKey(const QString& key);
  // Only when old exists and new does not: copies all values and subkeys to new, then
  // deletes old. Otherwise does nothing. Raises when new lies inside old.
  void moveKey(const QString& oldKey, const QString& newKey);

  // Sections: a section is a subkey of the open key (the empty section is the key itself),
  // an ident is a value name in it. readSectionString gives def also for a non-string value.
  QString readSectionString(const QString& section, const QString& ident, const QString& def);
  void writeSectionString(const QString& section, const QString& ident, const QString& value);
  // The section's value names in creation order; empty when the subkey is missing.
  QStringList readSection(const QString& section);
  // The open key's subkey names.
  QStringList readSections();
  void eraseSection(const QString& section);

  // Every string value of a section as (name, text) in creation order, in one read; values
  // of other types are left out. Empty when the subkey is missing. Loading a long list
  // through this costs one query instead of one per item.
  QList<QPair<QString, QString>> readSectionStrings(const QString& section);
  // The same rows handed over one at a time, so a long list is never held twice.
  void forEachSectionString(const QString& section,
                            const std::function<void(QString&& name, QString&& text)>& fn);

 private:
  struct Handle;
  std::unique_ptr<Handle> h_;
};

}  // namespace scenerist
