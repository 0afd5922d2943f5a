// The lock screen's picture, where the session's desktop lets another program set one.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <memory>

#include "desktop/DesktopBackend.h"

namespace scenerist::desktop {

class LockScreen {
 public:
  virtual ~LockScreen() = default;
  // Why this session's lock screen cannot be given a picture; empty when it can.
  virtual QString unavailableReason() const = 0;
  // Shows the request's picture there, placed as on the desktop, and reads it back. Empty on
  // success, else what went wrong, as the user reads it.
  virtual QString show(const WallpaperRequest& request) = 0;
};

// The lock screen of the first desktop detectBackends() names for env that has one we can
// set: GNOME's and Budgie's screensaver keys, those of Cinnamon and MATE where their installed
// schemas have a picture, KDE Plasma's kscreenlockerrc (through kwriteconfig6 or kwriteconfig5
// when env's PATH has one, else written by us). Never null: elsewhere it says why not.
std::unique_ptr<LockScreen> sessionLockScreen(const QProcessEnvironment& env);

}  // namespace scenerist::desktop
