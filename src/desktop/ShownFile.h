// Files handed to desktops: fresh names for those that cache by name, composed screens.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "desktop/DesktopBackend.h"
#include "desktop/Placement.h"
#include "imaging/Bitmap.h"

namespace scenerist::desktop {

// A new name for the same pixels in the folder "Shown" beside file ("<name> <n>.<ext>", n one
// above the highest there), made as a hard link or else a copy. Only the newest two stay: the
// desktop may still be reading the one before. Empty on failure.
QString freshShownName(const QString& file);

// Writes a composed picture under a fresh name as freshShownName does; empty on failure.
QString writeShownPicture(const imaging::Bitmap& picture, const QString& nearFile);

// What a desktop gets: a path and one of its modes (never Compose).
struct PreparedPicture {
  QString path;
  DesktopMode mode = DesktopMode::Center;
};

// The desktop's own colour, when it can be read (DesktopBackend::ownColor).
using OwnColorReader = std::function<std::optional<uint32_t>()>;

// Maps the request onto the desktop: the mode of its placement, or for Position and
// PositionTile (and for a mode the desktop lacks) a screen picture composed by us and shown
// Center. freshName gives
// desktops that cache by file name a new name on every change. A picture composed without a
// colour in the request takes the one ownColor reads (asked only then), else black. Nothing
// when the image cannot be read or the screen's size is unknown where a picture must be
// composed.
std::optional<PreparedPicture> prepareForDesktop(const WallpaperRequest& request, bool freshName,
                                                 bool hasFit = true, bool hasCenter = true,
                                                 const OwnColorReader& ownColor = {});

}  // namespace scenerist::desktop
