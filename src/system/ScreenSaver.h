// Whether the screen saver runs.
#pragma once

namespace scenerist {

class RegistryStore;

// True when the display's screen saver is active (X11 MIT-SCREEN-SAVER, or the session's
// org.freedesktop.ScreenSaver / org.gnome.ScreenSaver over D-Bus), or when the screen-saver
// program configured under Control Panel\Desktop "SCRNSAVE.EXE" is among the running
// processes. Each question to the X server or the bus waits a bounded time; without a
// display, a bus and a configured program it answers false at once.
bool isScreenSaverRunning(RegistryStore& store);

}  // namespace scenerist
