// Applying a wallpaper to the desktop: placeholders until rendering and the desktop layer exist.
#include "engine/WallpaperObj.h"

namespace scenerist {

void TWallpaper::SetWallpaper(int /*index*/, bool /*quiet*/) {}

void TWallpaper::ClearWallpaper() {}

void TWallpaper::WriteDesktopSettings(const QString& /*file*/, TWallpaperStyle /*style*/,
                                      uint32_t /*originX*/, uint32_t /*originY*/,
                                      bool /*quiet*/) {}

}  // namespace scenerist
