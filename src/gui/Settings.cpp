// Loading and saving the settings record under Software\Scenerist\Options.
#include "gui/Settings.h"

#include <exception>

#include "system/Registry.h"

namespace scenerist {

// Resetting first gives the early returns a meaning: a key that is not there and a key that cannot
// be opened both leave plain defaults. No exception leaves this function, so the caller cannot
// tell a first start from a failed read.
void loadConfig(Settings& config, RegistryStore& store) {
  config = Settings{};
  RegistryKey reg(store);
  try {
    if (!reg.openKeyReadOnly(kOptionsKey)) return;
  } catch (const std::exception&) {
    return;
  }
  // The values are read in this order, not in field order; the first failure ends the block,
  // so a missing value also hides every value after it.
  try {
    // Each value goes straight into the record, so those read before a failure stay in force.
    config.changeOnStartup = reg.readBool("ChangeOnStartup");
    config.autoClose = reg.readBool("AutoClose");
    config.selectRandom = reg.readBool("SelectRandom");
    config.cycle = reg.readBool("Cycle");
    config.hideDesktopIcons = reg.readBool("HideDesktopIcons");
    config.showPaths = reg.readBool("ShowPaths");
    // The cast keeps the low 16 bits: a stored 65537 becomes 1 and -1 becomes 65535.
    config.cycleHours = static_cast<uint16_t>(reg.readInteger("CycleHours"));
    config.cycleMins = static_cast<uint16_t>(reg.readInteger("CycleMins"));
    config.suppressDuringScreenSaver = reg.readBool("SuppressDuringScreenSaver");
    // The mask keeps the low byte, so a stored 258 is taken as 2. The result may match no named
    // style; getDefaultStyle() then falls back to Fit.
    config.defaultStyle = static_cast<WallpaperStyle>(reg.readInteger("DefaultStyle") & 0xFF);
    config.defaultXPos = reg.readInteger("DefaultXPos");
    config.defaultYPos = reg.readInteger("DefaultYPos");
    config.defaultTile = reg.readBool("DefaultTile");
    config.playWave = reg.readBool("PlayWave");
    config.waveFile = reg.readString("WaveFile");
    config.removeInvalidImages = reg.readBool("RemoveInvalidImages");
    config.trashInvalidImages = reg.readBool("TrashInvalidImages");
    config.stretchFilter = static_cast<uint8_t>(reg.readInteger("StretchFilter") & 0xFF);
  } catch (const std::exception&) {
  }
}

// The inner try surrounds the writes alone, so after a failed write control still reaches the
// commit. If the key does not open, the function returns without committing.
void saveConfig(const Settings& config, RegistryStore& store) {
  try {
    // One transaction so that a crash never leaves half a record; a failed write still
    // keeps the values written before it.
    RegistryStore::Transaction transaction(store);
    RegistryKey reg(store);
    if (!reg.openKey(kOptionsKey, true)) return;
    try {
      // This order differs from the reading order in loadConfig(). If writing CycleHours fails on
      // an empty store, SuppressDuringScreenSaver is already stored, yet a later load stops at
      // CycleHours and leaves it false.
      reg.writeBool("ChangeOnStartup", config.changeOnStartup);
      reg.writeBool("AutoClose", config.autoClose);
      reg.writeBool("SelectRandom", config.selectRandom);
      reg.writeBool("Cycle", config.cycle);
      reg.writeBool("HideDesktopIcons", config.hideDesktopIcons);
      reg.writeBool("ShowPaths", config.showPaths);
      reg.writeBool("SuppressDuringScreenSaver", config.suppressDuringScreenSaver);
      reg.writeInteger("CycleHours", config.cycleHours);
      reg.writeInteger("CycleMins", config.cycleMins);
      reg.writeBool("DefaultTile", config.defaultTile);
      reg.writeInteger("DefaultStyle", static_cast<uint8_t>(config.defaultStyle));
      reg.writeInteger("DefaultXPos", config.defaultXPos);
      reg.writeInteger("DefaultYPos", config.defaultYPos);
      reg.writeBool("PlayWave", config.playWave);
      reg.writeString("WaveFile", config.waveFile);
      reg.writeBool("RemoveInvalidImages", config.removeInvalidImages);
      reg.writeBool("TrashInvalidImages", config.trashInvalidImages);
      reg.writeInteger("StretchFilter", config.stretchFilter);
    } catch (const std::exception&) {
    }
    transaction.commit();
  } catch (const std::exception&) {
  }
}

// The other fields of config are not written, so changes in them that were not saved stay out of
// the store.
void saveHideDesktopIcons(const Settings& config, RegistryStore& store) {
  try {
    RegistryKey reg(store);
    if (reg.openKey(kOptionsKey, true)) reg.writeBool("HideDesktopIcons", config.hideDesktopIcons);
  } catch (const std::exception&) {
  }
}

WallpaperStyle getDefaultStyle(const Settings& config) {
  switch (config.defaultStyle) {
    case WallpaperStyle::Tile:
      return WallpaperStyle::Tile;
    case WallpaperStyle::Center:
      return WallpaperStyle::Center;
    case WallpaperStyle::Position:
      // Position is split here by the separate tile flag; the other styles ignore that flag.
      return config.defaultTile ? WallpaperStyle::PositionTile : WallpaperStyle::Position;
    case WallpaperStyle::AutoFit:
      return WallpaperStyle::AutoFit;
    // Catches Fit itself, numbers without a case above, and a stored PositionTile, which is
    // reached through Position plus defaultTile instead.
    default:
      return WallpaperStyle::Fit;
  }
}

}  // namespace scenerist
