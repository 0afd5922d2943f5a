// The colour depth text.
#include "system/ColorDepth.h"

#include <QGuiApplication>
#include <QScreen>

namespace scenerist {

QString colorDepthText(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return QStringLiteral("MonoChrome");
    case 16:
      return QStringLiteral("16-Bit");
    case 24:
      return QStringLiteral("24-Bit");
    case 32:
      return QStringLiteral("32-Bit");
    case 64:
      return QStringLiteral("64-Bit");
    // Any other depth, such as 8 or 30, gives an empty text.
    default:
      return {};
  }
}

QString colorDepthText() {
  // Without an application object there is no screen to ask. That case and a missing primary
  // screen both give an empty text.
  if (!qGuiApp) return {};
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? colorDepthText(screen->depth()) : QString();
}

}  // namespace scenerist
