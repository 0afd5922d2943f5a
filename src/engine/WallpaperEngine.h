// The wallpaper engine: the current list with its placements, its storage and applying it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "engine/DesktopApply.h"
#include "engine/WallpaperTypes.h"

namespace scenerist {

class RegistryKey;
class RegistryStore;

// What applying one item came to. The texts are the ones the user reads.
struct ApplyResult {
  enum class Status {
    Done,
    Missing,       // the file is not there (or is a folder)
    LoadFailed,    // the file could not be read as a picture
    ResizeFailed,  // the picture could not be sized for the screen
  };
  Status status = Status::Done;
  QString message;
  // A load that failed on our limits or on memory, not on a damaged file: such a file stays in
  // the list whatever the invalid-image settings say.
  bool resourceError = false;
  bool ok() const { return status == Status::Done; }
};

// A monitor's area and the list item it is to show.
struct MonitorTarget {
  int x = 0;  // physical pixels in the monitor layout
  int y = 0;
  int width = 0;
  int height = 0;
  QString connector;
  int index = 0;
};

// One list item: a full path as it was added, and its own placement data.
struct WallpaperItem {
  QString path;
  WallpaperPlacement placement;
};

// Everything runs on the user-interface thread; the engine has no locks and callers keep it
// from being re-entered. Indexes are 0-based and must lie within the list.
class WallpaperEngine {
 public:
  // Finds the data folder, builds the extension list and loads the stored state from store.
  // Missing or malformed stored data leaves an empty list. The store outlives the engine.
  explicit WallpaperEngine(RegistryStore& store, WallpaperEnvironment environment = {});
  // Saves the state first. A destructor cannot let a store error out, so a failing save here is
  // dropped; the program's shut-down uses saveAndClose() so that the error reaches it.
  virtual ~WallpaperEngine();
  WallpaperEngine(const WallpaperEngine&) = delete;
  WallpaperEngine& operator=(const WallpaperEngine&) = delete;

  // Path of the wallpaper last applied by the program; empty when cleared or never applied.
  QString currentWallpaper;
  // The value currentWallpaper had before the last apply or clear.
  QString previousWallpaper;
  // Name of the named list now held; empty means the unnamed list.
  QString currentListName;

  // $XDG_DATA_HOME/Scenerist/, always ending in '/': where the rendered wallpaper is written.
  const QString& dataDir() const { return dataDir_; }
  // The rendered picture the desktop is given, in dataDir().
  QString renderedFile() const;
  // Accepted extensions, upper case with a leading dot (".JPG"), sorted; fixed after construction.
  const QStringList& extensions() const { return extensions_; }

  // Empties the list; the three strings stay, nothing is written to the store.
  void clearList();
  // Reads the three strings and the list named by the stored list name. Reports and raises
  // nothing: a store that cannot be opened changes nothing, a malformed item empties the list.
  void load();
  // Writes the three strings and the current list in one store transaction: after a crash the
  // store holds either the whole old or the whole new state. Store errors (RegistryError) reach
  // the caller.
  void save();
  // save(), after which the destructor does not save again. The program's shut-down path.
  void saveAndClose();
  // Writes currentListName alone, in the form save() writes it. A root key that cannot be
  // opened writes nothing; a failing write raises.
  void saveCurrentListName();

  // jpg, .jpg and .JPG are all accepted; the empty string is not.
  bool isSupportedExtension(const QString& extension) const;
  // Appends one item; no checks (callers test isSupportedExtension and contains first).
  void add(const QString& path, WallpaperStyle style, uint32_t originX, uint32_t originY);
  // Path comparison everywhere: whole strings, without regard to letter case; first match wins.
  bool contains(const QString& path) const;
  void setPlacement(int index, WallpaperStyle style, uint32_t originX, uint32_t originY);
  // Index of the first item whose path is currentWallpaper; 0 when none (also for an empty list).
  int currentIndex() const;
  // The item after the current one, the first after the last; with the current wallpaper not in
  // the list, the second item, as currentIndex() answers 0 then. 0 for an empty list.
  int nextIndex() const;
  // Sum of the sizes in bytes of the items' files; a missing file adds 0.
  int64_t totalSize() const;
  // The same over paths, safe on any thread.
  static int64_t totalSizeOf(const QStringList& paths);
  QStringList paths() const;
  // Reorders the items by keys (one per item, in list order), compared without regard to
  // letter case in the user's locale. Descending is the exact reverse of ascending; items with
  // equal keys keep their list order when ascending. Every item keeps its placement data.
  void sortBy(const QStringList& keys, bool ascending);

  // Renders and applies the item at index to the desktop. Reports instead of showing anything;
  // a wallpaper file that cannot be written raises (RenderError).
  ApplyResult setWallpaper(int index, bool quiet);
  // Renders each target's item for its area and gives the desktop all of them in one change.
  // The first target counts as the current wallpaper (the stored desktop values name its
  // file); the others are written beside it. Reports as setWallpaper does, for the first item
  // that failed, and then changes nothing on the desktop.
  ApplyResult setMonitorWallpapers(const std::vector<MonitorTarget>& targets, bool quiet);
  // The rendered picture of the target at position (0 is renderedFile()).
  QString renderedFile(int position) const;
  // A uniformly chosen index after a random wait of 0 to 99 ms; -1 on an empty list. The same
  // item may come twice in a row.
  int pickRandomIndex() const;
  // setWallpaper(pickRandomIndex()); Done without a change on an empty list.
  ApplyResult setRandomWallpaper(bool quiet);
  // Removes the wallpaper from the desktop.
  void clearWallpaper();
  // Writes the desktop settings for file, tells the desktop, plays the change sound. pixels:
  // the file's picture when the caller still holds it.
  void writeDesktopSettings(const QString& file, WallpaperStyle style, uint32_t originX,
                            uint32_t originY, bool quiet, const imaging::Bitmap* pixels = nullptr);
  void writeDesktopSettings(const QString& file, WallpaperStyle style, uint32_t originX,
                            uint32_t originY, bool quiet, const imaging::Bitmap* pixels,
                            const ApplyOptions& options);

  // List access.
  int count() const { return static_cast<int>(wallpapers_.size()); }
  const QString& pathAt(int index) const { return wallpapers_[index].path; }
  const WallpaperPlacement& entryAt(int index) const { return wallpapers_[index].placement; }
  const std::vector<WallpaperItem>& items() const { return wallpapers_; }
  // Keeps the item's placement data (renaming a file).
  void replacePath(int index, const QString& path);
  void removeAt(int index);
  // Removes every item whose flag is set (one flag per item), in one pass: the rest keep
  // their order and placement data.
  void removeFlagged(const std::vector<bool>& flags);
  // Swaps two items, placement data included.
  void exchange(int index1, int index2);
  // The first item whose path matches; -1 when none.
  int indexOf(const QString& path) const;

 private:
  void saveSteps(RegistryKey& reg);
  ApplyOptions applyOptions() const;
  uint32_t backgroundRgb() const;

  RegistryStore& store_;
  WallpaperEnvironment environment_;
  QString dataDir_;
  std::vector<WallpaperItem> wallpapers_;
  QStringList extensions_;
  bool saveOnDestroy_ = true;
};

// $XDG_DATA_HOME/Scenerist/ as dataDir() gives it, made when missing.
QString wallpaperDataFolder();

// The three strings as the store holds them, read without the list and without writing back
// (what a look at the state from outside the running program needs). Empty when missing.
struct StoredWallpaperState {
  QString currentWallpaper;
  QString previousWallpaper;
  QString currentListName;
};
StoredWallpaperState readStoredWallpaperState(RegistryStore& store);
// Whether the store holds a list at all, even an empty one: false until the first save.
bool hasStoredList(RegistryStore& store);

// The engine's stored value text of one item: the path in double quotes (a quote inside
// doubled), then style, origin X and origin Y as decimals, separated by commas.
QString formatItemValue(const WallpaperItem& item);
// Parses a stored value text. False when it is malformed (fewer than four fields, or a number
// field that is not a decimal integer in range); an empty or blank text gives true with
// *isEmpty set, and is skipped by load().
bool parseItemValue(const QString& text, WallpaperItem* item, bool* isEmpty);

// The engine's random draw: a uniform index from 0 to count - 1 (count > 0). The program seeds
// the generator once at start-up; tests seed it themselves.
int randomIndex(int count);
void seedRandomGenerator(uint64_t seed);
// Seeds from the system's entropy source and the clock.
void seedRandomGenerator();

}  // namespace scenerist
