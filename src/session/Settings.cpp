// Loading and saving the settings record under Software\Scenerist\Options, one loop each over
// the table of keys.
#include "session/Settings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <type_traits>

#include "system/Registry.h"

namespace scenerist {
namespace {

using S = Settings;
// The last column is the read slot. The slots have to be 0 to 21 with each used once, because
// loadConfig() uses them as indexes into an array of the table's size: a duplicate would leave a
// null pointer at the slot nobody took. SuppressDuringScreenSaver, for example, is written seventh
// but read ninth, from slot 8.
constexpr std::array<SettingKey, 22> kKeys{{
    {"ChangeOnStartup", &S::changeOnStartup, 0},
    {"AutoClose", &S::autoClose, 1},
    {"SelectRandom", &S::selectRandom, 2},
    {"Cycle", &S::cycle, 3},
    {"HideDesktopIcons", &S::hideDesktopIcons, 4},
    {"ShowPaths", &S::showPaths, 5},
    {"SuppressDuringScreenSaver", &S::suppressDuringScreenSaver, 8},
    {"CycleHours", &S::cycleHours, 6},
    {"CycleMins", &S::cycleMins, 7},
    {"DefaultTile", &S::defaultTile, 12},
    {"DefaultStyle", &S::defaultStyle, 9},
    {"DefaultXPos", &S::defaultXPos, 10},
    {"DefaultYPos", &S::defaultYPos, 11},
    {"PlayWave", &S::playWave, 13},
    {"WaveFile", &S::waveFile, 14},
    {"RemoveInvalidImages", &S::removeInvalidImages, 15},
    {"TrashInvalidImages", &S::trashInvalidImages, 16},
    {"StretchFilter", &S::stretchFilter, 17},
    // Read last: a store written before these had them loads every older value.
    {"AfterChangeCommand", &S::afterChangeCommand, 18},
    {"KeepInTray", &S::keepInTray, 19},
    {"WallpaperByDesktopProgram", &S::wallpaperByDesktopProgram, 20},
    {"LockScreenPicture", &S::lockScreenPicture, 21},
}};

// std::visit unpacks the member pointer, and the type of the field it points to picks the registry
// call at compile time. A missing or mistyped value throws out of here, which is what ends the
// loop in loadConfig().
void read(const SettingKey& key, Settings& config, RegistryKey& reg) {
  const QString name = QLatin1String(key.name);
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(config.*member)>;
        if constexpr (std::is_same_v<T, bool>) {
          config.*member = reg.readBool(name);
        } else if constexpr (std::is_same_v<T, QString>) {
          config.*member = reg.readString(name);
        } else if constexpr (std::is_same_v<T, WallpaperStyle>) {
          // Only the low byte counts: a stored 261 (0x105) becomes 5. The result may be no named
          // style; getDefaultStyle() turns such a value into Fit.
          config.*member = static_cast<WallpaperStyle>(reg.readInteger(name) & 0xFF);
        } else {
          // Numbers are cut to the field: 65537 in a 16-bit field becomes 1, 256 in an 8-bit field
          // becomes 0.
          config.*member = static_cast<T>(reg.readInteger(name));
        }
      },
      key.field);
}

// Mirrors read() type for type. The two have to change together, or a value would be stored in a
// form that its reader rejects, and the loading would stop there.
void write(const SettingKey& key, const Settings& config, RegistryKey& reg) {
  const QString name = QLatin1String(key.name);
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(config.*member)>;
        if constexpr (std::is_same_v<T, bool>) {
          reg.writeBool(name, config.*member);
        } else if constexpr (std::is_same_v<T, QString>) {
          reg.writeString(name, config.*member);
        } else if constexpr (std::is_same_v<T, WallpaperStyle>) {
          reg.writeInteger(name, static_cast<uint8_t>(config.*member));
        } else {
          reg.writeInteger(name, config.*member);
        }
      },
      key.field);
}

}  // namespace

std::span<const SettingKey> settingKeys() { return kKeys; }

void loadConfig(Settings& config, RegistryStore& store) {
  // The reset comes before the first return, so that a missing or unreadable key gives the
  // defaults and not what the record held before.
  config = Settings{};
  RegistryKey reg(store);
  try {
    if (!reg.openKeyReadOnly(kOptionsKey)) return;
  } catch (const std::exception&) {
    return;
  }
  // Sorts the table by slot: readOrder[6] is CycleHours, although the table's row 6 is
  // SuppressDuringScreenSaver.
  std::array<const SettingKey*, kKeys.size()> readOrder{};
  for (const SettingKey& key : kKeys) readOrder[key.readSlot] = &key;
  try {
    for (const SettingKey* key : readOrder) read(*key, config, reg);
  } catch (const std::exception&) {
  }
}

void saveConfig(const Settings& config, RegistryStore& store) {
  try {
    // One transaction so that a crash never leaves half a record; a failed write still
    // keeps the values written before it.
    RegistryStore::Transaction transaction(store);
    RegistryKey reg(store);
    if (!reg.openKey(kOptionsKey, true)) return;
    // This inner catch is what lets a failed write still reach the commit; left to the outer one,
    // the exception would skip it.
    try {
      for (const SettingKey& key : kKeys) write(key, config, reg);
    } catch (const std::exception&) {
    }
    transaction.commit();
  } catch (const std::exception&) {
  }
}

// Goes round saveConfig() so that the other fields of config stay out of the store.
void saveHideDesktopIcons(const Settings& config, RegistryStore& store) {
  try {
    RegistryKey reg(store);
    if (reg.openKey(kOptionsKey, true)) reg.writeBool("HideDesktopIcons", config.hideDesktopIcons);
  } catch (const std::exception&) {
  }
}

WallpaperStyle getDefaultStyle(const Settings& config) {
  // Only Position looks at defaultTile. A value without a case of its own, such as a stored number
  // that names no style, becomes Fit.
  switch (config.defaultStyle) {
    case WallpaperStyle::Tile:
      return WallpaperStyle::Tile;
    case WallpaperStyle::Center:
      return WallpaperStyle::Center;
    case WallpaperStyle::Position:
      return config.defaultTile ? WallpaperStyle::PositionTile : WallpaperStyle::Position;
    case WallpaperStyle::AutoFit:
      return WallpaperStyle::AutoFit;
    case WallpaperStyle::Fill:
      return WallpaperStyle::Fill;
    default:
      return WallpaperStyle::Fit;
  }
}

}  // namespace scenerist
