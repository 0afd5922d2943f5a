// Texts and argument lists handed to desktops, built apart from the calls so they can be tested.
#pragma once

#include <QString>
#include <QStringList>

#include "desktop/Placement.h"

namespace scenerist::desktop {

// A JavaScript string literal holding text exactly, whatever quotes, backslashes, line breaks
// or other control characters it has.
QString jsStringLiteral(const QString& text);

// The Plasma shell script that makes every desktop show url (a file:// URL) with fillMode and
// color ("#rrggbb") through the image wallpaper plugin. An empty color leaves the desktop's.
QString plasmaImageScript(const QString& url, int fillMode, const QString& color);
// Every desktop shows color alone, through the plain colour plugin; its own colour when empty.
QString plasmaColorScript(const QString& color);
// Only the colour around the image.
QString plasmaImageColorScript(const QString& color);
// Prints the colour around the image of the first desktop.
QString plasmaReadColorScript();
// Prints a line per desktop: its wallpaper plugin, a tab, and the image plugin's Image.
QString plasmaReadImagesScript();
// Plasma's FillMode: Stretch 0, Fit 1 (preserve aspect), Tile 3, Center 6 (pad).
int plasmaFillMode(DesktopMode mode);

// One argument for sway's command language: double-quoted, with \ and " escaped.
QString swayQuote(const QString& text);
// A file for "output bg": sway expands variables in it and then hands it to wordexp, so every
// ASCII sign is escaped. Empty for a name sway cannot carry (a line break, a control sign).
QString swayFileArgument(const QString& file);
// output * bg "<file>" <mode> "<#rrggbb>", without the colour when it is empty; empty when
// the file cannot be named to sway.
// output: one output by name, or "*" for all.
QString swayBackgroundCommand(const QString& file, DesktopMode mode, const QString& color,
                              const QString& output = QStringLiteral("*"));
QString swayColorCommand(const QString& color);

// pcmanfm-qt (LXQt) and pcmanfm (LXDE) arguments.
QStringList pcmanfmQtArguments(const QString& file, DesktopMode mode);
QStringList pcmanfmArguments(const QString& file, DesktopMode mode);

}  // namespace scenerist::desktop
