// Registry Editor 5.00 text files: parsing, writing, and moving them in and out of a store.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "system/Registry.h"

namespace scenerist::regfile {

// One value line. `remove` is the `"Name"=-` form; the empty name is the default value (`@`).
struct RegValue {
  QString name;
  RegType type = RegType::String;
  QString text;         // String, ExpandString
  uint32_t number = 0;  // DWord
  QByteArray bytes;     // Binary
  bool remove = false;

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// One `[HKEY_CURRENT_USER\...]` section, its path without the hive; `remove` is `[-...]`.
struct RegSection {
  QString key;
  bool remove = false;
  QList<RegValue> values;

  friend bool operator==(const RegSection&, const RegSection&) = default;
};

struct ParseResult {
  QList<RegSection> sections;
  int errorLine = 0;  // 1-based; 0 when the whole file was read
  QString error;      // "line 12: ..." when refused

  bool ok() const { return error.isEmpty(); }
};

// Reads UTF-8 (with or without a byte-order mark) or UTF-16LE with its mark, "\n" or
// "\r\n" line ends. Any malformed line refuses the whole file.
ParseResult parse(const QByteArray& data);

enum class Encoding { Utf8, Utf16 };
// Utf8 with "\n" for reading and diffing on Linux; Utf16 (mark and "\r\n") as Windows writes.
QByteArray write(const QList<RegSection>& sections, Encoding encoding = Encoding::Utf8);

// The key (a path from the root, an optional "HKEY_CURRENT_USER\" in front) and every key
// below it, parents before children, keys and values in their stored order. An empty key
// gives the whole store. Raises RegistryError when the key does not exist.
QList<RegSection> readTree(RegistryStore& store, const QString& key);

// Writes the sections into the store in one transaction: all of them or, on a failure
// (RegistryError), none.
void apply(RegistryStore& store, const QList<RegSection>& sections);

}  // namespace scenerist::regfile
