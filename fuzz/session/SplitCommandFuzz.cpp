// Fuzzes the splitter of the command after each change: the user types that line. It never
// crashes, and the words it finds come back unchanged when quoted again either way a shell
// would quote them.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "session/ChangeHook.h"

namespace {

QString singleQuoted(const QStringList& words) {
  QStringList quoted;
  for (QString word : words) quoted << u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
  return quoted.join(u' ');
}

QString doubleQuoted(const QStringList& words) {
  QStringList quoted;
  for (const QString& word : words) {
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
      if (c == u'"' || c == u'\\' || c == u'$' || c == u'`') out += u'\\';
      out += c;
    }
    quoted << out + u'"';
  }
  return quoted.join(QStringLiteral(" \t"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto words = scenerist::splitCommandLine(line);
  if (!words) return 0;
  if (scenerist::splitCommandLine(singleQuoted(*words)) != words) __builtin_trap();
  if (scenerist::splitCommandLine(doubleQuoted(*words)) != words) __builtin_trap();
  return 0;
}
