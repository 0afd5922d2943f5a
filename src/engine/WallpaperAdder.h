// Appends files and folder trees to the engine's list: the extension test, the duplicate test
// and the new entry's placement, shared by the add dialog and the drop.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringView>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/WallpaperTypes.h"

namespace scenerist {

class WallpaperEngine;

// Whether a candidate's name passes the extension test: the name trimmed at both ends, its
// extension from the last '.' after the last '/', which the engine must accept. The file's
// content is not read.
bool hasAcceptedExtension(const WallpaperEngine& engine, const QString& path);

// The order a file manager lists names in: runs of digits compare by their value (img2 before
// img10), letters without regard to case. Names that differ only there are ordered by fewer
// leading zeros, then by case, so that no two different names tie.
int naturalCompare(QStringView a, QStringView b);

// One add: remembers the list's paths so that each duplicate test is a hash look-up instead of
// a walk over the whole list, with the engine's rule (whole strings, letter case ignored).
class WallpaperAdder {
 public:
  // entry: the placement every new item gets.
  WallpaperAdder(WallpaperEngine& engine, const WallpaperPlacement& entry);

  // Extension test, duplicate test, then append. True when the file was added.
  bool addFile(const QString& path);
  // The folder's items in natural order of their names, hidden ones included; with
  // subfolders, depth first, a sub-folder searched where its name comes. A folder that cannot
  // be listed adds nothing. A link back into a folder on the current path is not followed again.
  void addFolder(const QString& folder, bool subfolders = true);

  int added() const { return added_; }

 private:
  struct Hash {
    size_t operator()(const QString& path) const noexcept;
  };
  struct Same {
    bool operator()(const QString& a, const QString& b) const noexcept;
  };
  using FolderId = std::pair<dev_t, ino_t>;

  bool isDuplicate(const QString& path);
  void append(const QString& path);
  void searchFolder(const QString& folder, bool subfolders);

  WallpaperEngine& engine_;
  WallpaperPlacement entry_;
  // The list's paths, filled at the first duplicate test.
  std::unordered_set<QString, Hash, Same> paths_;
  bool pathsFilled_ = false;
  // Folders on the current search path.
  std::vector<FolderId> ancestors_;
  int added_ = 0;
};

}  // namespace scenerist
