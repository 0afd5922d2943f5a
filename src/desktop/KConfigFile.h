// Values in files of the KDE configuration format (kscreenlockerrc and the like), for sessions
// without kwriteconfig: one key set in place, every other line kept as it was.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace scenerist::desktop {

// A key in nested groups: {"Greeter", "Wallpaper"} is written [Greeter][Wallpaper].
struct KConfigKey {
  QStringList groups;
  QString key;
};

// The text of a value as the format keeps it: a backslash, line breaks, tabs and blanks at
// either end escaped, other control characters as \xNN.
QString kconfigEscapeValue(const QString& value);
// A group's or a key's name: also [ ] (and = in a key) as \xNN.
QString kconfigEscapeName(const QString& name, bool key);
// The value as written, escapes undone.
QString kconfigUnescape(const QString& text);

// Sets each key to its value in the file (made when missing, with its folders), in the key's
// group (added at the end when missing), keeping every other line. Fails, changing nothing,
// when the file, a group or a key is marked immutable ([$i]) or cannot be written; *why then
// says which.
bool writeKConfigValues(const QString& path, const QList<std::pair<KConfigKey, QString>>& values,
                        QString* why = nullptr);
// The key's value; nothing when the file, the group or the key is missing.
std::optional<QString> readKConfigValue(const QString& path, const KConfigKey& key);

}  // namespace scenerist::desktop
