// The desktop's own icon setting from before we hid the icons, kept across runs.
#include "desktop/IconMemory.h"

#include <QSettings>
#include <QStandardPaths>

namespace scenerist::desktop {
namespace {

QString StorePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Scenerist/desktop-icons.ini");
}

// Switch names hold dots and slashes, which QSettings reads as groups.
QString KeyFor(QString name) { return name.replace(QLatin1Char('/'), QLatin1Char('|')); }

}  // namespace

void RememberIconValue(const QString& switchName, const QString& value) {
  QSettings store(StorePath(), QSettings::IniFormat);
  store.setValue(KeyFor(switchName), value);
}

std::optional<QString> RecallIconValue(const QString& switchName) {
  QSettings store(StorePath(), QSettings::IniFormat);
  const QVariant value = store.value(KeyFor(switchName));
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void ForgetIconValue(const QString& switchName) {
  QSettings store(StorePath(), QSettings::IniFormat);
  store.remove(KeyFor(switchName));
}

}  // namespace scenerist::desktop
