// Registry Editor 5.00 text files: parsing, writing, and moving them in and out of a store.
#include "system/RegFile.h"

#include <QStringDecoder>
#include <QStringList>

namespace scenerist::regfile {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");
// Regedit breaks hex data before column 80, going on after a backslash and two blanks.
constexpr qsizetype kHexLineWidth = 76;

// Thrown by the parsing helpers without a line number. parse() catches it and adds the number, as
// only parse() keeps the current line index.
struct LineError {
  QString text;
};

// Puts a backslash before each backslash and quote, so C:\Temp is written as "C:\\Temp".
// parseQuoted undoes exactly these two escapes and refuses others, so the two must change
// together.
QString quote(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  out += u'"';
  for (const QChar c : s) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  out += u'"';
  return out;
}

// A quoted string written as text must come back from one line unchanged.
bool needsHex(const QString& s) {
  // A line break inside quotes would cut the value line in two, because parse() splits the file at
  // line ends before it looks at quotes. Such text is written as hex(1) instead.
  for (const QChar c : s) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  }
  return false;
}

// Low byte first, whatever the byte order of the machine: "A" gives 41 00 00 00, the last two
// being the terminator that fromUtf16 takes off again.
QByteArray utf16Bytes(const QString& s) {
  QByteArray out;
  out.reserve((s.size() + 1) * 2);
  for (const QChar c : s) {
    out += static_cast<char>(c.unicode() & 0xff);
    out += static_cast<char>(c.unicode() >> 8);
  }
  out += '\0';
  out += '\0';  // the terminating NUL, as the registry stores it
  return out;
}

// Appends the bytes as two-digit hex with commas. lineStart is the index in out where the current
// line begins, so the name and type prefix count towards the width of the first line.
void appendHex(QString& out, qsizetype lineStart, const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    out += QStringLiteral("%1").arg(static_cast<uint8_t>(bytes[i]), 2, 16, QLatin1Char('0'));
    if (i + 1 < bytes.size()) {
      out += u',';
      // Tested only after a comma, so a break never falls inside a byte or after the last one. A
      // full continuation line has two blanks and 25 bytes of three characters, 77 in all, which
      // is over 76 and gets its backslash as the 78th.
      if (out.size() - lineStart > kHexLineWidth) {
        out += QStringLiteral("\\\n  ");
        // The new line starts at its two blanks, which count towards its width.
        lineStart = out.size() - 2;
      }
    }
  }
}

QString valueLine(const RegValue& v) {
  QString out = v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
  out += u'=';
  const qsizetype lineStart = 0;
  // A removal has no data, so it is settled before the type is looked at; v.type may still hold
  // its default.
  if (v.remove) return out + u'-';
  switch (v.type) {
    // Plain text is the only form written in quotes. An expandable string is always written as
    // hex(2), since a quoted value is read back as RegType::String.
    case RegType::String:
      if (!needsHex(v.text)) return out + quote(v.text);
      out += QStringLiteral("hex(1):");
      appendHex(out, lineStart, utf16Bytes(v.text));
      return out;
    case RegType::ExpandString:
      out += QStringLiteral("hex(2):");
      appendHex(out, lineStart, utf16Bytes(v.text));
      return out;
    case RegType::DWord:
      // Eight digits with leading zeros: 255 becomes dword:000000ff.
      return out + QStringLiteral("dword:%1").arg(v.number, 8, 16, QLatin1Char('0'));
    case RegType::Binary:
      out += QStringLiteral("hex:");
      appendHex(out, lineStart, v.bytes);
      return out;
  }
  return out;
}

// Reads a quoted string at `pos` (on the opening quote); leaves `pos` after the closing one.
QString parseQuoted(const QString& line, qsizetype& pos) {
  QString out;
  ++pos;
  while (pos < line.size()) {
    const QChar c = line[pos++];
    if (c == u'"') return out;
    if (c == u'\\') {
      // A backslash at the very end of the line has nothing to escape, so it ends in the missing
      // quote error below.
      if (pos >= line.size()) break;
      const QChar e = line[pos++];
      if (e != u'\\' && e != u'"') {
        throw LineError{QStringLiteral("unknown escape \"\\%1\" in a quoted string").arg(e)};
      }
      out += e;
    } else {
      out += c;
    }
  }
  throw LineError{QStringLiteral("missing closing quote")};
}

QByteArray parseHex(const QString& text) {
  QByteArray out;
  const QString s = text.trimmed();
  // No bytes at all is a valid empty value. It must be caught here, as splitting an empty string
  // gives one empty part, which the loop would refuse.
  if (s.isEmpty()) return out;
  for (const QString& part : s.split(u',')) {
    const QString b = part.trimmed();
    bool ok = false;
    const uint v = b.toUInt(&ok, 16);
    // Exactly two characters are asked for, so "a", "041" and the empty part left by a trailing
    // comma are all refused.
    if (b.size() != 2 || !ok) throw LineError{QStringLiteral("bad hex byte \"%1\"").arg(b)};
    out += static_cast<char>(v);
  }
  return out;
}

QString fromUtf16(const QByteArray& bytes) {
  if (bytes.size() % 2 != 0) throw LineError{QStringLiteral("odd number of bytes in a text value")};
  QString out;
  out.reserve(bytes.size() / 2);
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
    // Each byte goes through uint8_t first: where char is signed, a low byte of 0x80 or more would
    // otherwise spread its sign over the high byte.
    out += QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  // The stored terminator (and regedit's occasional padding) is not part of the text.
  while (!out.isEmpty() && out.back() == QChar(0)) out.chop(1);
  return out;
}

// Reads what follows the "=" once continuation lines are joined. The returned name is left empty;
// parseValueLines fills that in.
RegValue parseData(const QString& data) {
  RegValue v;
  if (data == u'-') {
    v.remove = true;
    return v;
  }
  if (data.startsWith(u'"')) {
    qsizetype pos = 0;
    v.text = parseQuoted(data, pos);
    // Blanks after the closing quote are accepted, anything else is not, a trailing comment
    // included.
    if (!data.mid(pos).trimmed().isEmpty()) throw LineError{QStringLiteral("text after the value")};
    return v;
  }
  const qsizetype colon = data.indexOf(u':');
  if (colon < 0) throw LineError{QStringLiteral("value is neither quoted text nor typed data")};
  const QString type = data.left(colon).trimmed().toLower();
  const QString rest = data.mid(colon + 1);
  if (type == QLatin1String("dword")) {
    const QString digits = rest.trimmed();
    bool ok = false;
    v.number = digits.toUInt(&ok, 16);
    // toUInt takes a leading plus sign, so that is refused separately; the limit of eight digits
    // is the width of a 32-bit number.
    if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(u'+')) {
      throw LineError{QStringLiteral("bad dword \"%1\"").arg(digits)};
    }
    v.type = RegType::DWord;
  } else if (type == QLatin1String("hex")) {
    v.type = RegType::Binary;
    v.bytes = parseHex(rest);
  } else if (type == QLatin1String("hex(1)")) {
    v.type = RegType::String;
    v.text = fromUtf16(parseHex(rest));
  } else if (type == QLatin1String("hex(2)")) {
    v.type = RegType::ExpandString;
    v.text = fromUtf16(parseHex(rest));
  } else if (type == QLatin1String("hex(4)")) {
    const QByteArray b = parseHex(rest);
    if (b.size() != 4) throw LineError{QStringLiteral("a hex(4) number needs 4 bytes")};
    v.type = RegType::DWord;
    // Lowest byte first: 78,56,34,12 gives 0x12345678. The top byte is widened to uint32_t before
    // its shift, because as a promoted int it could run into the sign bit.
    v.number = static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8) |
               (static_cast<uint8_t>(b[2]) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24);
  } else if (type == QLatin1String("hex(3)")) {
    v.type = RegType::Binary;
    v.bytes = parseHex(rest);
  } else {
    throw LineError{QStringLiteral("unsupported value type \"%1\"").arg(data.left(colon))};
  }
  return v;
}

// Without a UTF-16LE mark the bytes are taken as UTF-8. The marks are cut off here, so that the
// first line can equal kHeader.
QString decode(const QByteArray& data) {
  if (data.startsWith("\xff\xfe")) {
    QStringDecoder dec(QStringDecoder::Utf16LE);
    return dec.decode(data.mid(2));
  }
  QStringDecoder dec(QStringDecoder::Utf8);
  return dec.decode(data.startsWith("\xef\xbb\xbf") ? data.mid(3) : data);
}

// Gives the path below the hive, which is empty for the hive itself. The hive name is matched in
// any case and only as a whole component, so \hkey_current_user\Colors gives Colors. A path
// without the hive passes through unchanged.
QString storePath(const QString& key) {
  QString k = key;
  while (k.startsWith(u'\\')) k.remove(0, 1);
  if (k.compare(kHive, Qt::CaseInsensitive) == 0) return {};
  if (k.startsWith(kHive + u'\\', Qt::CaseInsensitive)) return k.mid(kHive.size() + 1);
  return k;
}

// A key line: "[HKEY_CURRENT_USER\...]", or "[-HKEY_CURRENT_USER\...]" for a key to delete.
RegSection parseKeyLine(const QString& line) {
  if (!line.endsWith(u']')) throw LineError{QStringLiteral("missing \"]\" after the key name")};
  RegSection s;
  QString key = line.mid(1, line.size() - 2);
  if (key.startsWith(u'-')) {
    s.remove = true;
    key.remove(0, 1);
  }
  // Checked before storePath, which would let a key of another hive through as an ordinary path.
  if (key.compare(kHive, Qt::CaseInsensitive) != 0 &&
      !key.startsWith(kHive + u'\\', Qt::CaseInsensitive)) {
    throw LineError{QStringLiteral("only keys of HKEY_CURRENT_USER can be imported")};
  }
  s.key = storePath(key);
  // The path is split rather than tested for being empty, so that [-HKEY_CURRENT_USER\] with
  // nothing but backslashes after the hive is refused too.
  if (s.remove && s.key.split(u'\\', Qt::SkipEmptyParts).isEmpty()) {
    throw LineError{QStringLiteral("the whole of HKEY_CURRENT_USER cannot be deleted")};
  }
  return s;
}

// A value line, "name"=data or @=data, starting at lines[i]. Hex data goes on over the lines
// that end in a backslash: i is moved to the last line taken, but stays on the first when
// the value is wrong, as errors are told at the line the value starts on.
RegValue parseValueLines(const QStringList& lines, qsizetype& i) {
  const QString line = lines[i].trimmed();
  RegValue v;
  qsizetype pos = 0;
  if (line.startsWith(u'@')) {
    // The name stays empty, which stands for the default value.
    pos = 1;
  } else if (line.startsWith(u'"')) {
    v.name = parseQuoted(line, pos);
  } else {
    throw LineError{QStringLiteral("expected a key, a value or a comment")};
  }
  while (pos < line.size() && line[pos].isSpace()) ++pos;
  if (pos >= line.size() || line[pos] != u'=')
    throw LineError{QStringLiteral("missing \"=\" after the value name")};
  QString value = line.mid(pos + 1).trimmed();
  qsizetype last = i;
  // Only unquoted data can go on over several lines; in quoted text a final backslash belongs to
  // the text and is left to parseQuoted.
  while (!value.startsWith(u'"') && value.endsWith(u'\\')) {
    value.chop(1);
    if (++last >= lines.size() || lines[last].trimmed().isEmpty())
      throw LineError{QStringLiteral("hex data ends after a line continuation")};
    value += lines[last].trimmed();
  }
  const RegValue parsed = parseData(value);
  // Moved only now that parseData has succeeded: an error thrown above leaves i on the line where
  // the value starts, and parse() reports that one.
  i = last;
  v.type = parsed.type;
  v.text = parsed.text;
  v.number = parsed.number;
  v.bytes = parsed.bytes;
  v.remove = parsed.remove;
  return v;
}

}  // namespace

// Takes one trimmed line at a time: the header first, then key lines that open a section and value
// lines that go into the last one opened. Blank lines and lines starting with ";" are passed over,
// before the header as well.
ParseResult parse(const QByteArray& data) {
  ParseResult result;
  QStringList lines = decode(data).split(u'\n');
  for (QString& l : lines) {
    if (l.endsWith(u'\r')) l.chop(1);
  }
  bool header = false;
  RegSection* current = nullptr;
  qsizetype i = 0;
  try {
    for (; i < lines.size(); ++i) {
      const QString line = lines[i].trimmed();
      if (line.isEmpty() || line.startsWith(u';')) continue;
      if (!header) {
        if (line != kHeader)
          throw LineError{QStringLiteral("the file does not start with \"%1\"").arg(kHeader)};
        header = true;
        continue;
      }
      if (line.startsWith(u'[')) {
        result.sections.append(parseKeyLine(line));
        // Set again after every append, because growing the list may move its sections and leave
        // an older pointer dangling.
        current = &result.sections.last();
        continue;
      }
      if (!current) throw LineError{QStringLiteral("a value before the first key")};
      if (current->remove) throw LineError{QStringLiteral("a value in a deleted key")};
      // May move i over continuation lines; it then stands on the last one taken, and the loop's
      // own step goes past it.
      current->values.append(parseValueLines(lines, i));
    }
    if (!header) {
      i = 0;
      throw LineError{QStringLiteral("the file does not start with \"%1\"").arg(kHeader)};
    }
  } catch (const LineError& e) {
    // Sections read before the error are dropped, so a caller never gets half a file.
    result.sections.clear();
    result.errorLine = static_cast<int>(i + 1);
    // The message text is filled in last, so a percent sign quoted from the file is not taken for
    // a placeholder.
    result.error = QStringLiteral("line %1: %2").arg(result.errorLine).arg(e.text);
  }
  return result;
}

QByteArray write(const QList<RegSection>& sections, Encoding encoding) {
  QString out = kHeader + QStringLiteral("\n\n");
  for (const RegSection& s : sections) {
    out += u'[';
    if (s.remove) out += u'-';
    out += s.key.isEmpty() ? kHive : kHive + u'\\' + s.key;
    out += QStringLiteral("]\n");
    for (const RegValue& v : s.values) out += valueLine(v) + u'\n';
    out += u'\n';
  }
  if (encoding == Encoding::Utf8) return out.toUtf8();
  // Done on the finished text, so the breaks inside wrapped hex data become "\r\n" as well.
  out.replace(u'\n', QStringLiteral("\r\n"));
  QByteArray bytes("\xff\xfe", 2);
  for (const QChar c : out) {
    bytes += static_cast<char>(c.unicode() & 0xff);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

namespace {

// Adds the key at path, then its subkeys depth first. The path is a full one at every level,
// because openKeyReadOnly starts at the root. A path that does not open adds nothing and raises no
// error.
void collect(RegistryStore& store, const QString& path, bool withSelf, QList<RegSection>& out) {
  RegistryKey reg(store);
  if (!reg.openKeyReadOnly(path)) return;
  if (withSelf) {
    RegSection s;
    s.key = path;
    for (const QString& name : reg.getValueNames()) {
      RegValue v;
      v.name = name;
      v.type = reg.getDataType(name).value_or(RegType::String);
      switch (v.type) {
        case RegType::String:
        case RegType::ExpandString:
          v.text = reg.readString(name);
          break;
        case RegType::DWord:
          // The signed number is kept as its 32-bit pattern: -1 becomes 0xffffffff and is written
          // as dword:ffffffff. apply() casts it back.
          v.number = static_cast<uint32_t>(reg.readInteger(name));
          break;
        case RegType::Binary:
          v.bytes = reg.readBinaryData(name);
          break;
      }
      s.values.append(v);
    }
    out.append(s);
  }
  const QStringList children = reg.getKeyNames();
  reg.closeKey();
  for (const QString& child : children) {
    collect(store, path.isEmpty() ? child : path + u'\\' + child, true, out);
  }
}

}  // namespace

QList<RegSection> readTree(RegistryStore& store, const QString& key) {
  // Drops leading, trailing and doubled backslashes. The top section keeps the caller's spelling
  // of the key, while the keys below it use their stored names.
  const QString path = storePath(key).split(u'\\', Qt::SkipEmptyParts).join(u'\\');
  QList<RegSection> out;
  if (path.isEmpty()) {
    // The hive itself only when something is stored right in it.
    RegistryKey reg(store);
    // With no key open, reg reads from the root.
    const bool rootValues = !reg.getValueNames().isEmpty();
    collect(store, path, rootValues, out);
    return out;
  }
  RegistryKey reg(store);
  if (!reg.keyExists(path)) {
    throw RegistryError(QStringLiteral("Key \"%1\" does not exist").arg(path).toStdString());
  }
  collect(store, path, true, out);
  return out;
}

// Merges into what is stored: values and keys that no section names stay as they are. Sections are
// applied in order, so a key can be deleted by one and built afresh by a later one.
void apply(RegistryStore& store, const QList<RegSection>& sections) {
  RegistryStore::Transaction tx(store);
  RegistryKey reg(store);
  for (const RegSection& s : sections) {
    // Back to the root before each section: deleteKey takes its path from the open key, and a
    // section with an empty key writes its values right into the root.
    reg.closeKey();
    if (s.remove) {
      // Deleting a key or value that is not there returns false and is no failure, so the same
      // file can be applied twice.
      reg.deleteKey(s.key);
      continue;
    }
    // Creates the missing keys along the path, so a section without values still leaves an empty
    // key behind.
    if (!s.key.isEmpty()) reg.openKey(s.key, true);
    for (const RegValue& v : s.values) {
      if (v.remove) {
        reg.deleteValue(v.name);
        continue;
      }
      switch (v.type) {
        case RegType::String:
          reg.writeString(v.name, v.text);
          break;
        case RegType::ExpandString:
          reg.writeExpandString(v.name, v.text);
          break;
        case RegType::DWord:
          reg.writeInteger(v.name, static_cast<int32_t>(v.number));
          break;
        case RegType::Binary:
          reg.writeBinaryData(v.name, v.bytes);
          break;
      }
    }
  }
  // When an exception leaves the loop, this is skipped and the destructor of tx ends the scope as
  // not done.
  tx.commit();
}

}  // namespace scenerist::regfile
