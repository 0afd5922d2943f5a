// The screen the wallpaper covers, as the window's controls need it.
#pragma once

#include <QSize>
#include <functional>
#include <vector>

#include "desktop/Monitors.h"

class QObject;

namespace scenerist {

// The primary screen's size in physical pixels (what the desktop's wallpaper covers).
QSize screenSizePixels();

// Every screen as a monitor: its output's name and EDID identity as the toolkit reads them, its
// place and size in physical pixels.
std::vector<desktop::MonitorInfo> screenMonitors();

// Calls changed once the screens settled after a change of the layout: one added or removed,
// moved, resized, turned or rescaled, or another made primary. Until context is destroyed.
void watchScreens(QObject* context, std::function<void()> changed);

}  // namespace scenerist
