// The display's colour depth as a text.
#pragma once

#include <QString>

namespace scenerist {

// "MonoChrome", "16-Bit", "24-Bit", "32-Bit", "64-Bit", or empty for any other depth.
QString colorDepthText(int bitsPerPixel);
// The same for the primary screen; empty without a GUI application or screen.
QString colorDepthText();

}  // namespace scenerist
