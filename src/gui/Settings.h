// The program's settings record and its storage in the registry store.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/WallpaperTypes.h"

namespace scenerist {

class RegistryStore;

// Each field name is also the name of the registry value that stores it. No range is
// checked anywhere: whatever number is stored is used.
struct Settings {
  bool changeOnStartup = false;
  bool autoClose = false;
  bool selectRandom = false;
  bool cycle = false;
  bool hideDesktopIcons = false;
  bool showPaths = false;
  bool suppressDuringScreenSaver = false;
  bool defaultTile = false;
  bool playWave = false;
  bool removeInvalidImages = false;
  bool trashInvalidImages = false;
  uint16_t cycleHours = 0;
  uint16_t cycleMins = 0;
  WallpaperStyle defaultStyle = WallpaperStyle::Fit;
  uint8_t stretchFilter = 0;  // 0 Lanczos, 1 Mitchell, 2 Nearest, 3 Spline; others act as 0
  int32_t defaultXPos = 0;
  int32_t defaultYPos = 0;
  QString waveFile;

  bool operator==(const Settings&) const = default;
};

// The key holding one value per field.
inline constexpr const char* kOptionsKey = "Software\\Scenerist\\Options";

// Resets the record to its defaults, then reads the stored values; the first missing or
// mistyped value ends the reading, leaving it and every later one at its default.
void loadConfig(Settings& config, RegistryStore& store);

// Writes all eighteen values; the first failed write ends the saving silently.
void saveConfig(const Settings& config, RegistryStore& store);

// Writes the one value hideDesktopIcons (the tray toggle); a failure is ignored.
void saveHideDesktopIcons(const Settings& config, RegistryStore& store);

// The placement code a newly added list item gets from defaultStyle and defaultTile.
WallpaperStyle getDefaultStyle(const Settings& config);

}  // namespace scenerist
