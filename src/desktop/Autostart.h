// The start-up entry: $XDG_CONFIG_HOME/autostart/scenerist.desktop starting this program.
#pragma once

#include <QString>
#include <QStringList>

namespace scenerist::desktop {

QString autostartPath();
// True when the entry is there and not switched off with Hidden=true.
bool autostartExists();
// Writes the installed desktop entry's main group with Exec running program (a full path) with
// no arguments, without its actions, and with the start-up keys.
bool writeAutostart(const QString& program);
// True when no entry is left.
bool removeAutostart();
// The program the entry starts (the first Exec argument, unquoted); empty when none.
QString readAutostartProgram();

// One Exec argument as the desktop entry format wants it: double quotes around anything with
// a reserved character, \ " ` $ escaped inside them, % doubled. Then the whole value is written
// with the format's string escapes (\\ \n \t \r), as encodeEntryValue does.
QString quoteExecArgument(const QString& argument);
QString encodeEntryValue(const QString& value);
QString decodeEntryValue(const QString& value);
// Splits an Exec value (already decoded) back into its arguments; %% becomes %.
QStringList splitExec(const QString& exec);

}  // namespace scenerist::desktop
