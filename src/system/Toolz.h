// Small routines over the operating system that the whole program shares (module Toolz).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace scenerist {

class RegistryStore;

// --- Message boxes: the only way the program talks to the user. ---

enum class MessageKind { Information, Confirmation };
// The button that closed a box.
enum class MessageResult { Ok, Yes, No };

enum class MessageIcon { Information, Question };
enum class MessageButtons { Ok, YesNo };
struct MessageBoxStyle {
  QString caption;  // "Information" or "Confirmation"
  MessageIcon icon;
  MessageButtons buttons;
};
// Caption, icon and buttons of a kind.
MessageBoxStyle messageBoxStyleFor(MessageKind kind);

// Shows one modal box and answers the button pressed; the windows install one that shows a
// QMessageBox, tests install a recorder.
using MessagePresenter = std::function<MessageResult(const QString& text, MessageKind kind)>;
// Installs the presenter and answers the one it replaces (empty function: none installed).
MessagePresenter setMessagePresenter(MessagePresenter presenter);

// Shows text in the box of the kind. An information box always answers Ok; a question
// answers Yes only when Yes was pressed (closing the box counts as No). Without a
// presenter the text goes to stderr and the answer is Ok, or No for a question.
MessageResult showMessageBox(const QString& text, MessageKind kind);

// --- Files ---

// Moves the file to the user's freedesktop.org trash (or its volume's trash), where a file
// manager can restore it. False when nothing exists at path or the move fails; shows nothing.
bool moveToTrash(const QString& path);

// --- Display ---

// "MonoChrome", "16-Bit", "24-Bit", "32-Bit", "64-Bit", or empty for any other depth.
QString colorDepthText(int bitsPerPixel);
// The same for the primary screen; empty without a GUI application or screen.
QString colorDepthText();

// A stored value that is not what it must be, such as a colour that is not three integers.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The desktop colour stored under Control Panel\Colors "Background" ("R G B") as
// 0x00BBGGRR, each part keeping its low 8 bits; 0 when the key or value is missing or
// empty. Raises ConvertError when the text does not hold three integers.
uint32_t desktopBackgroundColor();
// The same, but nothing when no colour is stored: the desktop's own colour is then left alone.
std::optional<uint32_t> storedDesktopBackgroundColor();
std::optional<uint32_t> storedDesktopBackgroundColor(RegistryStore& store);

// --- Processes and the screen saver ---

// Fills list (when given) with the program names of the running processes, in upper case,
// sorted. Processes that cannot be read are skipped.
void getProcessList(QStringList* list);

// True when the display's screen saver is active (X11 MIT-SCREEN-SAVER, or the session's
// org.freedesktop.ScreenSaver / org.gnome.ScreenSaver over D-Bus), or when the screen-saver
// program configured under Control Panel\Desktop "SCRNSAVE.EXE" is among the running
// processes. Each question to the X server or the bus waits a bounded time; without a
// display, a bus and a configured program it answers false at once.
bool isScreenSaverRunning();

}  // namespace scenerist
