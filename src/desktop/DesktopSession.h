// What the windows ask of the session's desktop besides the wallpaper: its icons, its
// background colour, the program's start with the session, and the change sound.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace scenerist::desktop {

class DesktopSession {
 public:
  virtual ~DesktopSession() = default;

  // Hides or shows the desktop's icons; showing puts back what the desktop had before hiding.
  // False when the desktop has no icon switch or did not take the change.
  virtual bool setIconsHidden(bool hidden) = 0;
  // The colour the desktop is set to show by its own settings (0x00BBGGRR), when it can be read.
  virtual std::optional<uint32_t> backgroundColor() = 0;
  // The user's colour pick: kept where the program keeps its colour, and sent to the desktop.
  virtual void setBackgroundColor(uint32_t color) = 0;
  // Whether the program starts with the session, and switching that on or off.
  virtual bool startsWithSession() = 0;
  virtual bool setStartsWithSession(bool on) = 0;
  // Plays the change sound without waiting for it; an empty name plays the default sound.
  virtual void playChangeSound(const QString& file) = 0;
  // On a Wayland compositor without settings of its own: its wallpaper program rather than
  // our own surface shows the wallpaper from the next change on.
  virtual void setWallpaperByDesktopProgram(bool on) { (void)on; }
  // On Wayland, which way the wallpaper is shown ("our surface on sway", "GNOME", ...); empty
  // elsewhere, where there is one way only.
  virtual QString shownBy() { return {}; }

  // What the desktop made of the last change of the wallpaper: empty when it took it and reads
  // back what it was given (or cannot be read back), else the text the user reads. Taking it
  // clears it.
  virtual QString takeChangeFailure() { return {}; }
  // What another program put on the desktop in place of our wallpaper: empty when the desktop
  // shows ours (a file in ourFolder, our root pixmap) or cannot tell.
  virtual QString replacedBy(const QString& ourFolder) {
    (void)ourFolder;
    return {};
  }

  // Why the lock screen cannot be given the wallpaper; empty when it can.
  virtual QString lockScreenUnavailable() {
    return QStringLiteral("This desktop's lock screen cannot be given a picture.");
  }
  // Whether each change the desktop takes also goes to the lock screen.
  virtual void setLockScreenFollows(bool follows) { (void)follows; }
  // What went wrong with the lock screen at the last change; empty when nothing did. Taking it
  // clears it.
  virtual QString takeLockScreenFailure() { return {}; }
};

}  // namespace scenerist::desktop
