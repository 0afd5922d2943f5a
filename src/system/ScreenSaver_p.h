// The separate questions behind isScreenSaverRunning, open to the tests and the benchmark.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace scenerist {
class RegistryStore;
}

namespace scenerist::screensaver {

// How long one question to the X server or the bus may wait for its answer. A cycle tick
// must never hang on a display or bus that does not answer.
inline constexpr int kReplyTimeoutMs = 25;

// The bound isScreenSaverRunning uses: kReplyTimeoutMs, unless tests on a loaded machine
// (or under sanitizers) widen it so that a slow answer is not taken for none.
int ReplyTimeoutMs();
void setReplyTimeoutMs(int ms);

// The X server's MIT-SCREEN-SAVER state on the display's default screen: true when the
// saver is on (not merely blanking allowed). Empty when there is no display, no such
// extension, or no answer in time.
std::optional<bool> x11ScreenSaverActive(const QByteArray& display, int timeoutMs);

// The session bus of this process ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus
// when that socket exists); empty when there is none.
QString sessionBusAddress();

// GetActive of org.freedesktop.ScreenSaver and org.gnome.ScreenSaver on the bus, asked
// together. Empty when the bus cannot be reached; false when neither service answers true.
std::optional<bool> dBusScreenSaverActive(const QString& address, int timeoutMs);

// The file-name part of the configured screen-saver program (Control Panel\Desktop
// "SCRNSAVE.EXE"); empty when none is configured or the store cannot be read.
QString configuredScreenSaver(RegistryStore& store);

// Whether a running process bears this program name, compared without regard to case.
bool programRunning(const QString& name);

}  // namespace scenerist::screensaver
