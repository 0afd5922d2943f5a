// The pictures of the program's commands and its own icon.
#pragma once

#include <QIcon>
#include <QString>

namespace scenerist {

// A theme icon, or our own drawing when the desktop's theme has none.
inline QIcon themeIcon(const QString& name) {
  return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/%1.svg").arg(name)));
}

// The program's own picture: the window's icon and the tray's.
inline QIcon programIcon() { return QIcon(QStringLiteral(":/icons/scenerist.svg")); }

}  // namespace scenerist
