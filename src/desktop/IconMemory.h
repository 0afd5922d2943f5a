// The desktop's own icon setting from before we hid the icons, kept across runs.
#pragma once

#include <QString>
#include <optional>

namespace scenerist::desktop {

// Kept in $XDG_CONFIG_HOME/Scenerist/desktop-icons.ini under the switch's name, because the
// icons stay hidden after the program ends and a later run must still be able to restore them.
void rememberIconValue(const QString& switchName, const QString& value);
std::optional<QString> recallIconValue(const QString& switchName);
void forgetIconValue(const QString& switchName);

}  // namespace scenerist::desktop
