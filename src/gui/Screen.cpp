// The toolkit's screens as the session's monitors.
#include "gui/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace scenerist {

std::vector<desktop::MonitorInfo> screenMonitors() {
  // On X11 the server's own view, as a command run without the window sees it: the same
  // identities (the toolkit names makers its own way) in physical pixels.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    std::vector<desktop::MonitorInfo> monitors = desktop::x11Monitors(qgetenv("DISPLAY"));
    if (!monitors.empty()) return monitors;
  }
  std::vector<desktop::MonitorInfo> monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->geometry();
    desktop::MonitorInfo m;
    m.connector = screen->name();
    m.edid = {screen->manufacturer(), screen->model(), screen->serialNumber()};
    m.x = int(std::lround(area.x() * ratio));
    m.y = int(std::lround(area.y() * ratio));
    m.width = int(std::lround(area.width() * ratio));
    m.height = int(std::lround(area.height() * ratio));
    m.primary = screen == primary;
    monitors.push_back(std::move(m));
  }
  desktop::arrangeMonitors(monitors);
  return monitors;
}

void watchScreens(QObject* context, std::function<void()> changed) {
  // A re-plug or a turn comes as several signals in a row: one change after the last of them,
  // well within a second.
  auto* settle = new QTimer(context);
  settle->setSingleShot(true);
  settle->setInterval(250);
  QObject::connect(settle, &QTimer::timeout, context, std::move(changed));
  auto watch = [settle](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, settle, qOverload<>(&QTimer::start));
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, settle,
                     qOverload<>(&QTimer::start));
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  auto* app = qGuiApp;
  QObject::connect(app, &QGuiApplication::screenAdded, settle, [settle, watch](QScreen* screen) {
    watch(screen);
    settle->start();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, settle, qOverload<>(&QTimer::start));
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, settle,
                   qOverload<>(&QTimer::start));
}

}  // namespace scenerist
