// The window's desktop seam over the session's desktop, the autostart entry and the sound.
#pragma once

#include <QString>

#include "desktop/DesktopSession.h"

namespace scenerist::desktop {

class EngineDesktop;

class SessionDesktop : public DesktopSession {
 public:
  // program: the full path the autostart entry starts.
  SessionDesktop(EngineDesktop& desktop, QString program);

  bool setIconsHidden(bool hidden) override;
  std::optional<uint32_t> backgroundColor() override;
  void setBackgroundColor(uint32_t color) override;
  bool startsWithSession() override;
  bool setStartsWithSession(bool on) override;
  void playChangeSound(const QString& file) override;
  void setWallpaperByDesktopProgram(bool on) override;
  QString shownBy() override;
  QString takeChangeFailure() override;
  QString replacedBy(const QString& ourFolder) override;
  QString lockScreenUnavailable() override;
  void setLockScreenFollows(bool follows) override;
  QString takeLockScreenFailure() override;

 private:
  EngineDesktop& desktop_;
  QString program_;
  bool byProgram_ = false;
};

}  // namespace scenerist::desktop
