// The desktop's opener as a test wants it: PATH holds only a stand-in xdg-open that notes its
// arguments and ends with the code given, or no opener at all. The browser variables Qt also
// reads are unset. Everything is restored at the end of the scope.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

namespace scenerist::test {

class OpenerPath {
 public:
  OpenerPath(const QString& folder, std::optional<int> exitCode) : folder_(folder) {
    QDir().mkpath(folder);
    if (exitCode) {
      QFile script(folder + QStringLiteral("/xdg-open"));
      script.open(QIODevice::WriteOnly);
      script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1/opened'\nexit %2\n")
                       .arg(folder)
                       .arg(*exitCode)
                       .toUtf8());
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (Saved& s : saved_) {
      s.had = qEnvironmentVariableIsSet(s.name);
      s.value = qgetenv(s.name);
      qunsetenv(s.name);
    }
    qputenv("PATH", QFile::encodeName(folder));
  }
  ~OpenerPath() {
    for (const Saved& s : saved_) {
      if (s.had) {
        qputenv(s.name, s.value);
      } else {
        qunsetenv(s.name);
      }
    }
  }
  OpenerPath(const OpenerPath&) = delete;
  OpenerPath& operator=(const OpenerPath&) = delete;

  // Each run's arguments, one line a run.
  QStringList opened() const {
    QFile file(folder_ + QStringLiteral("/opened"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

 private:
  struct Saved {
    const char* name;
    bool had = false;
    QByteArray value;
  };
  QString folder_;
  Saved saved_[3] = {{"PATH"}, {"BROWSER"}, {"DEFAULT_BROWSER"}};
};

}  // namespace scenerist::test
