// The program's settings record, its table of stored keys and its storage in the registry store.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <variant>

#include "engine/WallpaperTypes.h"

namespace scenerist {

class RegistryStore;

// The defaults are the members' initialisers. No range is checked when loading: a stored
// number is cut to its field's width and used as it is.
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
  // Closing the window leaves the program running behind its tray icon, where there is one.
  bool keepInTray = false;
  // On a Wayland compositor without settings of its own, the wallpaper goes through its
  // wallpaper program (swaybg, hyprpaper) rather than our own surface.
  bool wallpaperByDesktopProgram = false;
  uint16_t cycleHours = 0;
  uint16_t cycleMins = 0;
  WallpaperStyle defaultStyle = WallpaperStyle::Fit;
  uint8_t stretchFilter = 0;  // 0 Lanczos, 1 Mitchell, 2 Nearest, 3 Spline; others act as 0
  int32_t defaultXPos = 0;
  int32_t defaultYPos = 0;
  QString waveFile;
  // Run after each change the desktop took: a program and its arguments, split as a shell
  // would but run without one. Empty for none.
  QString afterChangeCommand;
  // Each change the desktop took also goes to the lock screen, where the desktop has one we
  // can set.
  bool lockScreenPicture = false;

  // The cycle's period in milliseconds; 0 when none is set. Two 16-bit fields in 32 bits:
  // large values wrap.
  uint32_t cyclePeriodMs() const {
    return uint32_t(cycleHours) * 3600000u + uint32_t(cycleMins) * 60000u;
  }
  // Whether the cycle changes anything at all.
  bool cycles() const { return cycle && cycleHours + cycleMins != 0; }

  bool operator==(const Settings&) const = default;
};

// One stored value: its name in the Options key, the field that holds it, and its place in the
// reading order. The table is in writing order; reading goes in readSlot order because the
// first missing value ends the reading, so the two orders are both part of the stored format.
struct SettingKey {
  using Field = std::variant<bool Settings::*, uint8_t Settings::*, uint16_t Settings::*,
                             int32_t Settings::*, WallpaperStyle Settings::*, QString Settings::*>;
  const char* name;
  Field field;
  int readSlot;
};
std::span<const SettingKey> settingKeys();

// The key holding one value per field.
inline constexpr const char* kOptionsKey = "Software\\Scenerist\\Options";

// Resets the record to its defaults, then reads the stored values; the first missing or
// mistyped value ends the reading, leaving it and every later one at its default.
void loadConfig(Settings& config, RegistryStore& store);

// Writes every value in one transaction; the first failed write ends the saving silently.
void saveConfig(const Settings& config, RegistryStore& store);

// Writes the one value hideDesktopIcons (the tray toggle); a failure is ignored.
void saveHideDesktopIcons(const Settings& config, RegistryStore& store);

// The placement code a newly added list item gets from defaultStyle and defaultTile.
WallpaperStyle getDefaultStyle(const Settings& config);

}  // namespace scenerist
