// The start-up entry: $XDG_CONFIG_HOME/autostart/scenerist.desktop starting this program.
#include "desktop/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include "desktop/DesktopEntry.h"

namespace scenerist::desktop {
namespace {

// Lines of the [Desktop Entry] group as key and raw value.
QList<QPair<QString, QString>> readEntry(const QString& path) {
  QList<QPair<QString, QString>> entries;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return entries;
  bool inGroup = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header switches this off, so an Exec line in an action's group is not
      // taken for the main one.
      inGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // An eq of 0 would be an empty key, and -1 a line without '='.
    if (!inGroup || eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
    entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
  }
  return entries;
}

// The first match wins. A missing file and a missing key both give an empty string, so callers
// cannot tell them apart.
QString entryValue(const QString& path, const QString& key) {
  for (const auto& [k, v] : readEntry(path))
    if (k == key) return decodeEntryValue(v);
  return {};
}

}  // namespace

QString autostartPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/scenerist.desktop");
}

// An entry with Hidden=true counts as absent although its file is there; one without a Hidden key
// counts as present.
bool autostartExists() {
  const QString path = autostartPath();
  return QFileInfo::exists(path) &&
         entryValue(path, QStringLiteral("Hidden"))
                 .compare(QLatin1String("true"), Qt::CaseInsensitive) != 0;
}

// Rebuilds the main group of kInstalledDesktopEntry with Exec pointing at program. QSaveFile
// replaces the old entry only in commit(), so a return before that leaves the old one as it was.
bool writeAutostart(const QString& program) {
  const QString path = autostartPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QTextStream out(&file);
  out << "[Desktop Entry]\n";
  bool inGroup = false;
  for (const QString& line : QString::fromUtf8(kInstalledDesktopEntry).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
    if (!inGroup || !line.contains(QLatin1Char('=')) || line.startsWith(QLatin1Char('#'))) continue;
    // The actions run the program found on the PATH; the session starts this very file.
    if (key == QLatin1String("Actions")) continue;
    if (key == QLatin1String("Exec")) {
      // Two layers, undone in reverse by readAutostartProgram(): quoting for the command line,
      // then escaping for the file. /opt/a$b becomes "/opt/a\$b" with its quotes, then
      // "/opt/a\\$b" in the file.
      out << "Exec=" << encodeEntryValue(quoteExecArgument(program)) << "\n";
    } else {
      out << line << "\n";
    }
  }
  out << "X-GNOME-Autostart-enabled=true\n"
      // Living in the tray, the program is started once the tray is there, where a session can.
      << "X-LXQt-Need-Tray=true\n";
  // The stream has its own buffer, which must reach the file before commit() puts it in place.
  out.flush();
  return file.commit();
}

// With no entry there is nothing to do, and that counts as success.
bool removeAutostart() {
  const QString path = autostartPath();
  return !QFileInfo::exists(path) || QFile::remove(path);
}

// Does not look at Hidden, so it can name a program even where autostartExists() is false.
QString readAutostartProgram() {
  const QStringList args = splitExec(entryValue(autostartPath(), QStringLiteral("Exec")));
  return args.isEmpty() ? QString() : args.first();
}

// Every character that gets a backslash is also in kReserved, so escapes appear only inside
// quotes. A percent sign is doubled but needs no quotes: 50% becomes 50%%. An empty argument
// becomes a pair of quotes, so it is not lost when split.
QString quoteExecArgument(const QString& argument) {
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  QString escaped;
  bool needsQuotes = argument.isEmpty();
  for (const QChar c : argument) {
    if (kReserved.contains(c)) needsQuotes = true;
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      escaped += QLatin1Char('\\');
    escaped += c;
    // A field code would be expanded by the launcher.
    if (c == QLatin1Char('%')) escaped += QLatin1Char('%');
  }
  return needsQuotes ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
}

// Keeps the value on one line, since readEntry() takes the file line by line.
QString encodeEntryValue(const QString& value) {
  QString out;
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '\\':
        out += QLatin1String("\\\\");
        break;
      case '\n':
        out += QLatin1String("\\n");
        break;
      case '\t':
        out += QLatin1String("\\t");
        break;
      case '\r':
        out += QLatin1String("\\r");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString decodeEntryValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept.
    if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const QChar next = value[++i];
    switch (next.unicode()) {
      case 's':
        out += QLatin1Char(' ');
        break;
      case 'n':
        out += QLatin1Char('\n');
        break;
      case 't':
        out += QLatin1Char('\t');
        break;
      case 'r':
        out += QLatin1Char('\r');
        break;
      // Covers the doubled backslash, which yields one; any other unknown escape just loses its
      // backslash.
      default:
        out += next;
    }
  }
  return out;
}

// Splits at blanks outside quotes. any records that an argument has begun, even an empty quoted
// one, so "" yields an empty argument while a run of spaces yields none. Quotes may open within a
// word: a"b c"d gives the single argument ab cd.
QStringList splitExec(const QString& exec) {
  QStringList args;
  QString current;
  bool inQuotes = false, any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (inQuotes) {
      if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == QLatin1Char('"')) {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == QLatin1Char('"')) {
      inQuotes = any = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (any) args.append(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  // The last argument has no blank after it to end it; an unclosed quote also ends here.
  if (any) args.append(current);
  // Undoes the doubling of quoteExecArgument(); a single field code such as %U stays as it is.
  for (QString& arg : args) arg.replace(QLatin1String("%%"), QLatin1String("%"));
  return args;
}

}  // namespace scenerist::desktop
