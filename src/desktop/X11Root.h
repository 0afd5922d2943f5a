// Drawing the wallpaper into the X11 root window, for sessions without a desktop of their own.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "imaging/Bitmap.h"

namespace scenerist::desktop {

// Composes the screen at the root's size, makes it the root's background pixmap and names it in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID; the pixmap stays after this process ends. An empty image
// shows the colour alone. False when the display cannot be reached or has an unusual pixel
// layout.
bool setRootPicture(const QByteArray& display, const imaging::Bitmap& image, int style,
                    uint32_t originX, uint32_t originY, uint32_t color);

}  // namespace scenerist::desktop
