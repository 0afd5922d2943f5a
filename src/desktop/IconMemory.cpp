// The desktop's own icon setting from before we hid the icons, kept across runs.
#include "desktop/IconMemory.h"

#include <QSettings>
#include <QStandardPaths>

namespace scenerist::desktop {
namespace {

QString storePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Scenerist/desktop-icons.ini");
}

// Switch names hold dots and slashes, which QSettings reads as groups.
QString keyFor(QString name) { return name.replace(QLatin1Char('/'), QLatin1Char('|')); }

}  // namespace

void rememberIconValue(const QString& switchName, const QString& value) {
  QSettings store(storePath(), QSettings::IniFormat);
  store.setValue(keyFor(switchName), value);
}

std::optional<QString> recallIconValue(const QString& switchName) {
  QSettings store(storePath(), QSettings::IniFormat);
  const QVariant value = store.value(keyFor(switchName));
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void forgetIconValue(const QString& switchName) {
  QSettings store(storePath(), QSettings::IniFormat);
  store.remove(keyFor(switchName));
}

}  // namespace scenerist::desktop
