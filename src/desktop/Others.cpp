// Desktops reached over D-Bus, IPC sockets or their own helper programs.
#include "desktop/Backends_p.h"

namespace scenerist::desktop {

std::unique_ptr<DesktopBackend> MakeOtherBackend(BackendKind, const QProcessEnvironment&) {
  return nullptr;
}

}  // namespace scenerist::desktop
