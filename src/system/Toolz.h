// Small routines over the operating system that the whole program shares (module Toolz).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace scenerist {

// --- Message boxes: the only way the program talks to the user. ---

// Message kinds; any other number shows as mkInformation.
enum TMessageKind : int { mkInformation = 0, mkConfirmation = 1 };
// The button that closed a box, numbered as the Windows IDOK, IDYES and IDNO.
enum TMessageResult : int { mrOk = 1, mrYes = 6, mrNo = 7 };

enum class TMessageIcon { Information, Question };
enum class TMessageButtons { Ok, YesNo };
struct TMessageBoxStyle {
  QString Caption;  // "Information" or "Confirmation"
  TMessageIcon Icon;
  TMessageButtons Buttons;
};
// Caption, icon and buttons of a kind (any unknown kind looks like mkInformation).
TMessageBoxStyle MessageBoxStyleFor(int kind);

// Shows one modal box and answers the button pressed. It is given the kind already reduced
// to mkInformation or mkConfirmation; the windows install one that shows a QMessageBox,
// tests install a recorder.
using TMessagePresenter = std::function<TMessageResult(const QString& text, TMessageKind kind)>;
// Installs the presenter and answers the one it replaces (empty function: none installed).
TMessagePresenter SetMessagePresenter(TMessagePresenter presenter);

// Shows text in the box of the kind. An information box always answers mrOk; a question
// answers mrYes only when Yes was pressed (closing the box counts as No). Without a
// presenter the text goes to stderr and the answer is mrOk, or mrNo for a question.
TMessageResult ShowMessageBox(const QString& text, int kind);

// --- Files ---

// Moves the file to the user's freedesktop.org trash (or its volume's trash), where a file
// manager can restore it. False when nothing exists at path or the move fails; shows nothing.
bool SendToRecycleBin(const QString& path);

// --- Display ---

// "MonoChrome", "16-Bit", "24-Bit", "32-Bit", "64-Bit", or empty for any other depth.
QString ColorDepthText(int bitsPerPixel);
// The same for the primary screen; empty without a GUI application or screen.
QString ColorDepthText();

// A stored value that is not what it must be, such as a colour that is not three integers.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The desktop colour stored under Control Panel\Colors "Background" ("R G B") as
// 0x00BBGGRR, each part keeping its low 8 bits; 0 when the key or value is missing or
// empty. Raises ConvertError when the text does not hold three integers.
uint32_t DesktopBackgroundColor();
// The same, but nothing when no colour is stored: the desktop's own colour is then left alone.
std::optional<uint32_t> StoredDesktopBackgroundColor();

// --- Processes and the screen saver ---

// Fills list (when given) with the program names of the running processes, in upper case,
// sorted. Processes that cannot be read are skipped.
void GetProcessList(QStringList* list);

// True when the display's screen saver is active (X11 MIT-SCREEN-SAVER, or the session's
// org.freedesktop.ScreenSaver / org.gnome.ScreenSaver over D-Bus), or when the screen-saver
// program configured under Control Panel\Desktop "SCRNSAVE.EXE" is among the running
// processes. Each question to the X server or the bus waits a bounded time; without a
// display, a bus and a configured program it answers false at once.
bool IsScreenSaverRunning();

}  // namespace scenerist
