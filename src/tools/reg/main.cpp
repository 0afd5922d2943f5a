// scenerist-reg: exports the registry store (or one key) to a .reg file and imports one.
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "system/RegFile.h"
#include "system/Registry.h"

namespace {

using namespace scenerist;

// main prints this to stdout with status 0 when help is asked for, and to stderr with status 2
// when the words left after the options form no command.
constexpr const char* kUsage =
    "usage: scenerist-reg [--store PATH] export FILE.reg [KEY] [--utf16]\n"
    "       scenerist-reg [--store PATH] import FILE.reg\n"
    "\n"
    "Exports the registry store, or KEY and everything below it, as a Windows Registry\n"
    "Editor 5.00 file (UTF-8; --utf16 writes UTF-16 with CRLF as Windows does), or imports\n"
    "such a file in one transaction: a file with any bad line is refused as a whole.\n"
    "The store defaults to $XDG_CONFIG_HOME/Scenerist/registry.db.\n";

// Prints and also gives the exit status, so callers can return it directly. Status 1 means the
// work failed, against 2 in main for a command line it cannot use.
int fail(const QString& text) {
  std::fprintf(stderr, "scenerist-reg: %s\n", qPrintable(text));
  return 1;
}

int exportKey(RegistryStore& store, const QString& file, const QString& key, bool utf16) {
  QList<regfile::RegSection> sections;
  // The store is read before the output file is opened, so a registry error leaves an existing
  // file untouched.
  try {
    sections = regfile::readTree(store, key);
  } catch (const RegistryError& e) {
    return fail(QString::fromStdString(e.what()));
  }
  QFile out(file);
  const QByteArray bytes =
      regfile::write(sections, utf16 ? regfile::Encoding::Utf16 : regfile::Encoding::Utf8);
  // A short write counts as a failure, and flush() pushes out QFile's buffer here, where an error
  // such as a full disk can still be reported.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
      !out.flush()) {
    return fail(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
  }
  return 0;
}

int import(RegistryStore& store, const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    return fail(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
  }
  // The whole file is parsed before the store is touched, so an error on its last line still
  // imports nothing.
  const regfile::ParseResult parsed = regfile::parse(in.readAll());
  if (!parsed.ok()) return fail(QStringLiteral("%1: %2; nothing imported").arg(file, parsed.error));
  try {
    regfile::apply(store, parsed.sections);
  } catch (const RegistryError& e) {
    // This message holds only as long as apply() changes all or nothing.
    return fail(
        QStringLiteral("%1: %2; nothing imported").arg(file, QString::fromStdString(e.what())));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QString storePath = RegistryStore::defaultPath();
  bool utf16 = false;
  QStringList rest;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--store") && i + 1 < args.size()) {
      storePath = args[++i];
    } else if (a.startsWith(QLatin1String("--store="))) {
      // 8 is the length of "--store=", so "--store=/a.db" leaves "/a.db".
      storePath = a.mid(8);
    } else if (a == QLatin1String("--utf16")) {
      utf16 = true;
    } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      rest << a;
    }
  }
  // Opened only after all arguments are read, so --store may stand before or after the command.
  RegistryStore store(storePath);
  if (rest.size() >= 2 && rest.size() <= 3 && rest[0] == QLatin1String("export")) {
    // Without KEY, value(2) is a null string rather than an out-of-range access, and the whole
    // store is exported.
    return exportKey(store, rest[1], rest.value(2), utf16);
  }
  if (rest.size() == 2 && rest[0] == QLatin1String("import")) return import(store, rest[1]);
  std::fputs(kUsage, stderr);
  return 2;
}
