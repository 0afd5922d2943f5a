// Drawing the wallpaper into the X11 root window, for sessions without a desktop of their own.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/DesktopBackend.h"
#include "imaging/Bitmap.h"
#include "imaging/WallpaperStyle.h"

struct xcb_connection_t;
struct xcb_screen_t;

namespace scenerist::desktop {

// Paints the root over one connection kept open from change to change. Each picture is left to the
// server on exit (close-down mode RetainPermanent), so it stays after this process ends. Our
// own root property names it too, so that a later process can tell whether another program
// has put its picture there since.
class RootPainter {
 public:
  explicit RootPainter(QByteArray display);
  ~RootPainter();
  RootPainter(const RootPainter&) = delete;
  RootPainter& operator=(const RootPainter&) = delete;

  // Connects when not connected (again after the server ended the connection).
  bool reachable();
  // As setRootPicture below.
  bool paint(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX, uint32_t originY,
             uint32_t color);
  // Each picture in its own area of the root (areas in root coordinates, clipped to it); the
  // colour fills what none covers. A picture without pixels is read from its file.
  bool paintAreas(const std::vector<MonitorRequest>& pictures, uint32_t color);

  // The pixmap this connection showed last; none before its first picture or once the
  // connection was ended.
  uint32_t lastPixmap() const { return ours_; }
  // What the root names now: its picture (_XROOTPMAP_ID) and the one we showed last from any
  // process (_SCENERIST_PMAP_ID); none where a property is missing. Nothing when the display
  // cannot be reached.
  struct Named {
    uint32_t root = 0;
    uint32_t ours = 0;
  };
  std::optional<Named> namedPixmaps();

 private:
  // The root's size of now, connecting first when needed; false when it cannot be reached or
  // its pixel layout is one we do not draw.
  bool prepare(uint16_t* width, uint16_t* height);
  // Makes pixels (rows of the root's width, in the server's byte order) the root's picture.
  bool show(const uint8_t* pixels, uint16_t width, uint16_t height);

  QByteArray display_;
  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  bool randr15_ = false;
  uint32_t rootAtom_ = 0, esetAtom_ = 0, ownAtom_ = 0;
  uint32_t ours_ = 0;  // the pixmap this connection showed last
  uint32_t lost_ = 0;  // the one a connection that was ended showed last
};

// Composes the screen at the root's size, makes it the root's background pixmap and names it in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID; the pixmap stays after this process ends. An empty image
// shows the colour alone. False when the display cannot be reached or has an unusual pixel
// layout.
// The primary monitor of an X11 display as the toolkit reports it (the first lit output when
// none is primary; the root when RandR has no outputs), in physical pixels. Nothing when the
// display cannot be reached. For programs that ask before any window system is opened.
struct X11Monitor {
  int width = 0;
  int height = 0;
  QString name;  // the RandR output's name
};
std::optional<X11Monitor> primaryX11Monitor(const QByteArray& display);

bool setRootPicture(const QByteArray& display, const imaging::Bitmap& image, WallpaperStyle style,
                    uint32_t originX, uint32_t originY, uint32_t color);

}  // namespace scenerist::desktop
