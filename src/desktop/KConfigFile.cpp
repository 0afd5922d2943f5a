// Values in files of the KDE configuration format: one key set in place.
#include "desktop/KConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace scenerist::desktop {
namespace {

// Reads and writes single keys of KDE configuration files by working on the file as a list of
// lines. Both the reader and the writer look up the escaped group header with findGroup, then go
// through the lines up to the next header, comparing escaped names from keyOf. The writer changes
// only its list in memory and saves it once at the end, so a refusal on the way leaves the file as
// it was.
QString hexEscape(char16_t c) {
  return QStringLiteral("\\x%1").arg(static_cast<unsigned>(c), 2, 16, QLatin1Char('0'));
}

// Blanks are escaped only outside [first, last), the part between the outer blanks: " a b "
// becomes "\sa b\s". For a text of blanks alone first reaches the end, so each one is escaped.
QString escape(const QString& text, bool name, bool key) {
  QString out;
  qsizetype first = 0, last = text.size();
  while (first < last && text[first] == u' ') ++first;
  while (last > first && text[last - 1] == u' ') --last;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u' ' && (i < first || i >= last)) {
      out += QStringLiteral("\\s");
    } else if (c == u'\\') {
      out += QStringLiteral("\\\\");
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (c == u'\t') {
      out += QStringLiteral("\\t");
    } else if (c == u'\r') {
      out += QStringLiteral("\\r");
    } else if (c < 0x20 || c == 0x7F || (name && (c == u'[' || c == u']')) || (key && c == u'=')) {
      out += hexEscape(c);
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QString groupHeader(const QStringList& groups) {
  QString header;
  for (const QString& g : groups) header += u'[' + kconfigEscapeName(g, false) + u']';
  return header;
}

bool isHeader(const QString& line) { return line.trimmed().startsWith(u'['); }

// Where the group's header is; -1 when missing. *locked: it is marked immutable.
qsizetype findGroup(const QStringList& lines, const QString& header, bool* locked) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (!line.startsWith(header)) continue;
    // What follows the header decides: for [A] the line [A][B] leaves "[B]" and is another group,
    // while [A][$i] is this group, locked.
    const QString rest = line.mid(header.size());
    if (rest.isEmpty() || rest == QLatin1String("[$i]")) {
      *locked = !rest.isEmpty();
      return i;
    }
  }
  return -1;
}

// The name of a key line, markers and locale included ("Image[$e]"); empty for any other line.
QString keyOf(const QString& line) {
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u'[')) return {};
  const qsizetype eq = trimmed.indexOf(u'=');
  return eq < 0 ? QString() : trimmed.left(eq).trimmed();
}

QStringList readLines(const QString& path, bool* ok) {
  QFile file(path);
  *ok = true;
  // A missing file is no error: it reads as no lines, and the writer then creates it.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    *ok = false;
    return {};
  }
  QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  // The final line break leaves an empty piece after the split. It goes, because the writer adds a
  // line break after the last line again.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

QString kconfigEscapeValue(const QString& value) { return escape(value, false, false); }

QString kconfigEscapeName(const QString& name, bool key) { return escape(name, true, key); }

QString kconfigUnescape(const QString& text) {
  // Works on UTF-8 bytes, because \xNN stands for one byte and several in a row may form one
  // character; decoding waits until the end.
  const QByteArray in = text.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c != '\\' || i + 1 >= in.size()) {
      out += c;
      continue;
    }
    const char next = in[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        bool ok = false;
        const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
        // i is at the x here, so both digits must lie at i + 1 and i + 2. Otherwise "\x" is kept
        // as text and the characters after it are read as usual.
        if (ok && i + 2 < in.size()) {
          out += static_cast<char>(byte);
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      }
      default:
        out += '\\';
        out += next;
    }
  }
  return QString::fromUtf8(out);
}

bool writeKConfigValues(const QString& path, const QList<std::pair<KConfigKey, QString>>& values,
                        QString* why) {
  const auto fail = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  bool ok = false;
  QStringList lines = readLines(path, &ok);
  if (!ok) return fail(QStringLiteral("%1 cannot be read").arg(path));
  // A [$i] before the first group locks the whole file.
  for (const QString& line : lines) {
    // [$i] itself starts with a bracket and counts as a header, so it is excepted here; otherwise
    // the loop would stop before noticing the lock.
    if (isHeader(line) && line.trimmed() != QLatin1String("[$i]")) break;
    if (line.trimmed() == QLatin1String("[$i]"))
      return fail(QStringLiteral("%1 is locked").arg(path));
  }
  for (const auto& [where, value] : values) {
    const QString header = groupHeader(where.groups);
    const QString name = kconfigEscapeName(where.key, true);
    const QString entry = name + u'=' + kconfigEscapeValue(value);
    bool locked = false;
    const qsizetype group = findGroup(lines, header, &locked);
    if (locked) return fail(QStringLiteral("the group %1 of %2 is locked").arg(header, path));
    if (group < 0) {
      // A blank line sets the new group off from the text before it, unless there is one already
      // or the file is empty.
      if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
      lines << header << entry;
      continue;
    }
    // lastKey starts at the header, so in a group without keys the entry goes right below it.
    qsizetype end = group + 1, found = -1, lastKey = group;
    for (; end < lines.size() && !isHeader(lines[end]); ++end) {
      const QString key = keyOf(lines[end]);
      if (key.isEmpty()) continue;
      lastKey = end;
      // Later duplicates overwrite found, since the reader lets the last one count.
      if (key == name) found = end;
      // Markers follow the name: [$i] locks it, [$e] asks for expansion we would not escape.
      if (key.startsWith(name + u'[') && key.contains(u'$')) {
        if (key.contains(QLatin1String("$i")))
          return fail(QStringLiteral("the key %1 of %2 is locked").arg(where.key, path));
        // The marked line is emptied rather than removed, which keeps the indexes valid. It
        // becomes the place of the entry if no plain line was found.
        lines[end].clear();
        found = found < 0 ? end : found;
      }
    }
    if (found >= 0) {
      lines[found] = entry;
    } else {
      // Right after the last key, so that blank lines and comments before the next header stay
      // where they are.
      lines.insert(lastKey + 1, entry);
    }
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile writes to a temporary file and replaces the real one in commit(), which also reports
  // a failed write.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return fail(QStringLiteral("%1 cannot be written").arg(path));
  file.write((lines.join(u'\n') + u'\n').toUtf8());
  if (!file.commit()) return fail(QStringLiteral("%1 cannot be written").arg(path));
  return true;
}

std::optional<QString> readKConfigValue(const QString& path, const KConfigKey& key) {
  bool ok = false;
  const QStringList lines = readLines(path, &ok);
  bool locked = false;
  const qsizetype group = findGroup(lines, groupHeader(key.groups), &locked);
  if (group < 0) return std::nullopt;
  const QString name = kconfigEscapeName(key.key, true);
  std::optional<QString> value;
  for (qsizetype i = group + 1; i < lines.size() && !isHeader(lines[i]); ++i) {
    const QString found = keyOf(lines[i]);
    if (found != name && !(found.startsWith(name + u'[') && found.contains(u'$'))) continue;
    // Trimmed before unescaping, so blanks written as \s at either end survive. The first = is the
    // separator, as one inside a name is escaped.
    const QString text = lines[i].mid(lines[i].indexOf(u'=') + 1).trimmed();
    value = kconfigUnescape(text);  // the last one counts, as in the format's own reader
  }
  return value;
}

}  // namespace scenerist::desktop
