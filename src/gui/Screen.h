// The screen the wallpaper covers, as the window's controls need it.
#pragma once

#include <QSize>

namespace scenerist {

// The primary screen's size in physical pixels (what the desktop's wallpaper covers).
QSize screenSizePixels();

}  // namespace scenerist
