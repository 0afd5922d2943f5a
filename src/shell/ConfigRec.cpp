// Loading and saving the settings record under Software\Scenerist\Options.
#include "shell/ConfigRec.h"

#include <exception>

#include "system/Registry.h"

namespace scenerist {

// Keeps the program's settings in one global record and moves them to and from the registry store.
// Loading starts from a fresh default record and fills it value by value, while saving writes the
// fields inside a single transaction. The versions without parameters apply the same work to
// Config and the default store. Registry errors derived from std::exception end the work quietly,
// so callers get no sign of a failed load or save.
TConfigRec Config;

void LoadConfig(TConfigRec& config, RegistryStore& store) {
  // The reset comes before the key is opened, so a missing key leaves defaults rather than
  // whatever the record held before.
  config = TConfigRec{};
  TRegistry reg(store);
  try {
    if (!reg.OpenKeyReadOnly(kOptionsKey)) return;
  } catch (const std::exception&) {
    return;
  }
  // The values are read in this order, not in field order; the first failure ends the block,
  // so a missing value also hides every value after it.
  try {
    config.ChangeOnStartup = reg.ReadBool("ChangeOnStartup");
    config.AutoClose = reg.ReadBool("AutoClose");
    config.SelectRandom = reg.ReadBool("SelectRandom");
    config.Cycle = reg.ReadBool("Cycle");
    config.HideDesktopIcons = reg.ReadBool("HideDesktopIcons");
    config.ShowPaths = reg.ReadBool("ShowPaths");
    // The cast keeps the low 16 bits: a stored 65537 becomes 1, and -1 becomes 65535.
    config.CycleHours = static_cast<uint16_t>(reg.ReadInteger("CycleHours"));
    config.CycleMins = static_cast<uint16_t>(reg.ReadInteger("CycleMins"));
    config.SuppressDuringScreenSaver = reg.ReadBool("SuppressDuringScreenSaver");
    // Only the low byte counts, so 258 is read as 2. A number that matches no style is kept in the
    // record, and GetDefaultStyle turns it into wpsStretch.
    config.DefaultStyle = static_cast<TWallpaperStyle>(reg.ReadInteger("DefaultStyle") & 0xFF);
    config.DefaultXPos = reg.ReadInteger("DefaultXPos");
    config.DefaultYPos = reg.ReadInteger("DefaultYPos");
    config.DefaultTile = reg.ReadBool("DefaultTile");
    config.PlayWave = reg.ReadBool("PlayWave");
    config.WaveFile = reg.ReadString("WaveFile");
    config.RemoveInvalidImages = reg.ReadBool("RemoveInvalidImages");
    config.TrashInvalidImages = reg.ReadBool("TrashInvalidImages");
    config.StretchFilter = static_cast<uint8_t>(reg.ReadInteger("StretchFilter") & 0xFF);
  } catch (const std::exception&) {
  }
}

void LoadConfig() { LoadConfig(Config, RegistryStore::Default()); }

void SaveConfig(const TConfigRec& config, RegistryStore& store) {
  try {
    // One transaction so that a crash never leaves half a record; a failed write still
    // keeps the values written before it.
    RegistryStore::Transaction transaction(store);
    TRegistry reg(store);
    if (!reg.OpenKey(kOptionsKey, true)) return;
    // This inner block catches a failed write, so control still reaches Commit with the values
    // written so far. Without it the outer handler would skip the commit.
    try {
      reg.WriteBool("ChangeOnStartup", config.ChangeOnStartup);
      reg.WriteBool("AutoClose", config.AutoClose);
      reg.WriteBool("SelectRandom", config.SelectRandom);
      reg.WriteBool("Cycle", config.Cycle);
      reg.WriteBool("HideDesktopIcons", config.HideDesktopIcons);
      reg.WriteBool("ShowPaths", config.ShowPaths);
      reg.WriteBool("SuppressDuringScreenSaver", config.SuppressDuringScreenSaver);
      reg.WriteInteger("CycleHours", config.CycleHours);
      reg.WriteInteger("CycleMins", config.CycleMins);
      reg.WriteBool("DefaultTile", config.DefaultTile);
      reg.WriteInteger("DefaultStyle", config.DefaultStyle);
      reg.WriteInteger("DefaultXPos", config.DefaultXPos);
      reg.WriteInteger("DefaultYPos", config.DefaultYPos);
      reg.WriteBool("PlayWave", config.PlayWave);
      reg.WriteString("WaveFile", config.WaveFile);
      reg.WriteBool("RemoveInvalidImages", config.RemoveInvalidImages);
      reg.WriteBool("TrashInvalidImages", config.TrashInvalidImages);
      reg.WriteInteger("StretchFilter", config.StretchFilter);
    } catch (const std::exception&) {
    }
    transaction.Commit();
  } catch (const std::exception&) {
  }
}

void SaveConfig() { SaveConfig(Config, RegistryStore::Default()); }

void SaveHideDesktopIcons(const TConfigRec& config, RegistryStore& store) {
  try {
    TRegistry reg(store);
    // Writes one value instead of calling SaveConfig, so other changes held in the record are not
    // stored along with it.
    if (reg.OpenKey(kOptionsKey, true)) reg.WriteBool("HideDesktopIcons", config.HideDesktopIcons);
  } catch (const std::exception&) {
  }
}

void SaveHideDesktopIcons() { SaveHideDesktopIcons(Config, RegistryStore::Default()); }

TWallpaperStyle GetDefaultStyle(const TConfigRec& config) {
  switch (config.DefaultStyle) {
    case wpsTile:
      return wpsTile;
    case wpsCenter:
      return wpsCenter;
    case wpsPosition:
      // Tiling is stored apart from the style: wpsPosition with DefaultTile set gives
      // wpsPositionTile, and the other styles ignore the flag.
      return config.DefaultTile ? wpsPositionTile : wpsPosition;
    case wpsStretchRatio:
      return wpsStretchRatio;
    default:
      // Takes wpsStretch itself and every value without a case above, including numbers read from
      // the store that name no style.
      return wpsStretch;
  }
}

TWallpaperStyle GetDefaultStyle() { return GetDefaultStyle(Config); }

}  // namespace scenerist
