// The program's settings record, its global instance and its storage in the registry store.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/WallpaperTypes.h"

namespace scenerist {

class RegistryStore;

// Each field name is also the name of the registry value that stores it. No range is
// checked anywhere: whatever number is stored is used.
struct TConfigRec {
  bool ChangeOnStartup = false;
  bool AutoClose = false;
  bool SelectRandom = false;
  bool Cycle = false;
  bool HideDesktopIcons = false;
  bool ShowPaths = false;
  bool SuppressDuringScreenSaver = false;
  bool DefaultTile = false;
  bool PlayWave = false;
  bool RemoveInvalidImages = false;
  bool TrashInvalidImages = false;
  uint16_t CycleHours = 0;
  uint16_t CycleMins = 0;
  TWallpaperStyle DefaultStyle = wpsStretch;
  uint8_t StretchFilter = 0;  // 0 Lanczos, 1 Mitchell, 2 Nearest, 3 Spline; others act as 0
  int32_t DefaultXPos = 0;
  int32_t DefaultYPos = 0;
  QString WaveFile;

  bool operator==(const TConfigRec&) const = default;
};

// The one settings record of the program, at its defaults until LoadConfig runs.
extern TConfigRec Config;

// The key holding one value per field.
inline constexpr const char* kOptionsKey = "Software\\Scenerist\\Options";

// Resets the record to its defaults, then reads the stored values; the first missing or
// mistyped value ends the reading, leaving it and every later one at its default.
void LoadConfig(TConfigRec& config, RegistryStore& store);
void LoadConfig();  // Config from the default store

// Writes all eighteen values; the first failed write ends the saving silently.
void SaveConfig(const TConfigRec& config, RegistryStore& store);
void SaveConfig();

// Writes the one value HideDesktopIcons (the tray toggle); a failure is ignored.
void SaveHideDesktopIcons(const TConfigRec& config, RegistryStore& store);
void SaveHideDesktopIcons();

// The placement code a newly added list item gets from DefaultStyle and DefaultTile.
TWallpaperStyle GetDefaultStyle(const TConfigRec& config);
TWallpaperStyle GetDefaultStyle();

}  // namespace scenerist
