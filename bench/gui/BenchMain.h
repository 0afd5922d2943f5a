// The main of the window benchmarks: a private HOME and XDG folders, the offscreen platform.
#pragma once

#include <QString>

#include "desktop/DesktopSession.h"

// The private folder the benchmarks keep their stores and files in.
const QString& benchDir();

// The window's desktop seam with no desktop behind it: the benchmarks time the window alone.
class NoDesktopSession : public scenerist::desktop::DesktopSession {
 public:
  bool setIconsHidden(bool) override { return false; }
  std::optional<uint32_t> backgroundColor() override { return std::nullopt; }
  void setBackgroundColor(uint32_t) override {}
  bool startsWithSession() override { return false; }
  bool setStartsWithSession(bool) override { return false; }
  void playChangeSound(const QString&) override {}
};
