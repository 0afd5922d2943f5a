// The wallpaper engine: the current list with its placements, its storage, and the module globals.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "engine/WallpaperTypes.h"

namespace scenerist {

class TRegistry;

// One list item: a full path as it was added, and its own placement data.
struct TWallpaperItem {
  QString Path;
  TWallpaperEntry Entry;
};

// The one engine. Everything runs on the user-interface thread; the engine has no locks and
// callers keep it from being re-entered. Indexes are 0-based and must lie within the list.
class TWallpaper {
 public:
  // Finds the data folder, builds the extension list and loads the stored state from
  // RegistryStore::Default(). Missing or malformed stored data leaves an empty list.
  TWallpaper();
  // Saves the state first. A destructor cannot let a store error out, so a failing save here is
  // dropped; the module shut-down uses SaveAndClose() so that the error reaches its caller.
  virtual ~TWallpaper();
  TWallpaper(const TWallpaper&) = delete;
  TWallpaper& operator=(const TWallpaper&) = delete;

  // Path of the wallpaper last applied by the program; empty when cleared or never applied.
  QString CurrentWallpaper;
  // The value CurrentWallpaper had before the last apply or clear.
  QString PreviousWallpaper;
  // Name of the named list now held; empty means the unnamed list.
  QString CurrentListName;

  // $XDG_DATA_HOME/Scenerist/, always ending in '/': where the rendered wallpaper is written.
  const QString& WindowsDir() const { return windowsDir_; }
  // Accepted extensions, upper case with a leading dot (".JPG"), sorted; fixed after construction.
  const QStringList& Extensions() const { return extensions_; }

  // Empties the list; the three strings stay, nothing is written to the store.
  void ClearList();
  // Reads the three strings and the list named by the stored list name. Reports and raises
  // nothing: a store that cannot be opened changes nothing, a malformed item empties the list.
  void Load();
  // Writes the three strings and the current list in one store transaction: after a crash the
  // store holds either the whole old or the whole new state. Store errors (RegistryError) reach
  // the caller.
  void Save();
  // Save(), after which the destructor does not save again. The module shut-down's path.
  void SaveAndClose();

  // jpg, .jpg and .JPG are all accepted; the empty string is not.
  bool IsSupportedExtension(const QString& extension) const;
  // Appends one item; no checks (callers test IsSupportedExtension and Contains first).
  void Add(const QString& path, TWallpaperStyle style, uint32_t originX, uint32_t originY);
  // Path comparison everywhere: whole strings, without regard to letter case; first match wins.
  bool Contains(const QString& path) const;
  void SetPlacement(int index, TWallpaperStyle style, uint32_t originX, uint32_t originY);
  // Index of the first item whose path is CurrentWallpaper; 0 when none (also for an empty list).
  int CurrentIndex() const;
  // Sum of the sizes in bytes of the items' files; a missing file adds 0.
  int64_t TotalSize() const;
  // Reorders the items by keys (one per item, in list order), compared without regard to
  // letter case in the user's locale. Descending is the exact reverse of ascending; items with
  // equal keys keep their list order when ascending. Every item keeps its placement data.
  void SortBy(const QStringList& keys, bool ascending);

  // Renders and applies the item at index to the desktop.
  void SetWallpaper(int index, bool quiet);
  // Applies a uniformly chosen item after a random wait of 0 to 99 ms; nothing on an empty list.
  // The same item may come twice in a row.
  void SetRandomWallpaper(bool quiet);
  // Removes the wallpaper from the desktop.
  void ClearWallpaper();
  // Writes the desktop settings for file, tells the desktop, plays the change sound.
  void WriteDesktopSettings(const QString& file, TWallpaperStyle style, uint32_t originX,
                            uint32_t originY, bool quiet);

  // List access.
  int Count() const { return static_cast<int>(wallpapers_.size()); }
  const QString& PathAt(int index) const { return wallpapers_[index].Path; }
  const TWallpaperEntry& EntryAt(int index) const { return wallpapers_[index].Entry; }
  const std::vector<TWallpaperItem>& Items() const { return wallpapers_; }
  // Keeps the item's placement data (renaming a file).
  void ReplacePath(int index, const QString& path);
  void RemoveAt(int index);
  // Swaps two items, placement data included.
  void Exchange(int index1, int index2);
  // The first item whose path matches; -1 when none.
  int IndexOf(const QString& path) const;

 private:
  void SaveSteps(TRegistry& reg);

  QString windowsDir_;
  std::vector<TWallpaperItem> wallpapers_;
  QStringList extensions_;
  bool saveOnDestroy_ = true;
};

// The engine's stored value text of one item: the path in double quotes (a quote inside
// doubled), then style, origin X and origin Y as decimals, separated by commas.
QString FormatItemValue(const TWallpaperItem& item);
// Parses a stored value text. False when it is malformed (fewer than four fields, or a number
// field that is not a decimal integer in range); an empty or blank text gives true with
// *isEmpty set, and is skipped by Load.
bool ParseItemValue(const QString& text, TWallpaperItem* item, bool* isEmpty);

// The module's random draw: a uniform index from 0 to count - 1 (count > 0). The generator is
// seeded once at module start-up; tests seed it themselves.
int RandomIndex(int count);
void SeedRandomGenerator(uint64_t seed);

// Module globals of the engine.
// The one engine: set at module start-up, cleared at shut-down.
extern TWallpaper* Wallpaper;
// The desktop's icon view, or 0 when none was found.
extern uintptr_t DesktopListView;
// Folder of the program's executable, with a trailing '/'.
extern QString ProgramFolder;

// Module start-up: creates the engine (which loads the stored state), seeds the random
// generator, sets ProgramFolder.
void WallpaperObjInitialize();
// Module shut-down: saves the state (store errors reach the caller), destroys the engine and
// clears Wallpaper and ProgramFolder. Does nothing when start-up did not run.
void WallpaperObjFinalize();

}  // namespace scenerist
