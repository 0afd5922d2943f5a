// Any X11 session: the wallpaper drawn by us into a root window pixmap that outlives us.
#include "desktop/X11Root.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/Backends_p.h"
#include "desktop/Placement.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"

namespace scenerist::desktop {
namespace {

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

Connection connect(const QByteArray& display, xcb_screen_t** screen) {
  int number = 0;
  Connection c(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &number));
  if (!c || xcb_connection_has_error(c.get())) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  *screen = it.data;
  return c;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The pixmap a root property names, or none.
xcb_pixmap_t pixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr),
      &std::free);
  if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) < 4)
    return XCB_NONE;
  xcb_pixmap_t pixmap;
  std::memcpy(&pixmap, xcb_get_property_value(reply.get()), 4);
  return pixmap;
}

// Only the common true-colour layout: 24 or 32 bit depth stored in 32 bits per pixel with the
// red, green and blue masks of BGRX.
bool trueColor32(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  bool bits32 = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == screen->root_depth) bits32 = f.data->bits_per_pixel == 32;
  if (!bits32) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen->root_visual)
        return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
               v.data->blue_mask == 0xFF;
  return false;
}

struct Area {
  uint32_t x, y, width, height;
};

// The monitors the root spans, clipped to it; the whole root when RandR cannot tell.
std::vector<Area> monitors(xcb_connection_t* c, xcb_window_t root, uint32_t width,
                           uint32_t height) {
  std::vector<Area> areas;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr), &std::free);
  if (version && (version->major_version > 1 || version->minor_version >= 5)) {
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr), &std::free);
    if (reply)
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        const auto* m = it.data;
        if (m->x < 0 || m->y < 0 || m->width == 0 || m->height == 0) continue;
        const auto x = static_cast<uint32_t>(m->x), y = static_cast<uint32_t>(m->y);
        if (x >= width || y >= height) continue;
        areas.push_back({x, y, std::min<uint32_t>(m->width, width - x),
                         std::min<uint32_t>(m->height, height - y)});
      }
  }
  if (areas.empty()) areas.push_back({0, 0, width, height});
  return areas;
}

// Every monitor shows the picture as it would alone; the colour fills what none covers.
imaging::Bitmap composeRoot(const imaging::Bitmap& image, int style, uint32_t originX,
                            uint32_t originY, uint32_t color, uint32_t width, uint32_t height,
                            const std::vector<Area>& monitors) {
  if (monitors.size() == 1 && monitors[0].width == width && monitors[0].height == height)
    return composeScreen(image, style, originX, originY, color, width, height);
  imaging::Bitmap root(width, height);
  root.fillShape(static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                 static_cast<uint8_t>(color), 255);
  for (const Area& m : monitors) {
    const imaging::Bitmap part =
        composeScreen(image, style, originX, originY, color, m.width, m.height);
    for (uint32_t y = 0; y < m.height; ++y)
      std::memcpy(root.row(m.y + y) + static_cast<size_t>(m.x) * 4, part.row(y),
                  static_cast<size_t>(m.width) * 4);
  }
  return root;
}

}  // namespace

bool setRootPicture(const QByteArray& display, const imaging::Bitmap& image, int style,
                    uint32_t originX, uint32_t originY, uint32_t color) {
  xcb_screen_t* screen = nullptr;
  Connection conn = connect(display, &screen);
  if (!conn) return false;
  xcb_connection_t* c = conn.get();
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (!trueColor32(setup, screen)) return false;
  const uint16_t width = screen->width_in_pixels, height = screen->height_in_pixels;
  const xcb_window_t root = screen->root;

  imaging::Bitmap picture = composeRoot(image, style, originX, originY, color, width, height,
                                        monitors(c, root, width, height));
  if (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* p = picture.row(y);
      for (uint32_t x = 0; x < width; ++x, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
      }
    }
  }

  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, pixmap, root, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // Bands of rows that fit one request (the limit is in 4-byte units, less the header).
  const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const uint32_t band = static_cast<uint32_t>(std::max<size_t>(1, maxBytes / rowBytes));
  std::vector<uint8_t> packed;
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t rows = std::min<uint32_t>(band, height - y);
    packed.resize(rowBytes * rows);
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(packed.data() + r * rowBytes, picture.row(y + r), rowBytes);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(y), 0, screen->root_depth,
                  static_cast<uint32_t>(packed.size()), packed.data());
  }
  xcb_free_gc(c, gc);

  const xcb_atom_t rootAtom = atom(c, "_XROOTPMAP_ID");
  const xcb_atom_t esetAtom = atom(c, "ESETROOT_PMAP_ID");
  if (rootAtom == XCB_ATOM_NONE || esetAtom == XCB_ATOM_NONE) return false;

  // The customary hand-over: a setter that kept its pixmap alive past its exit put the same id
  // in both properties; ending that client frees its pixmap. A pixmap named by one property only
  // belongs to a live program and is left alone.
  xcb_grab_server(c);
  const xcb_pixmap_t oldRoot = pixmapProperty(c, root, rootAtom);
  const xcb_pixmap_t oldEset = pixmapProperty(c, root, esetAtom);
  if (oldEset != XCB_NONE && oldEset == oldRoot) xcb_kill_client(c, oldEset);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootAtom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetAtom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  const uint32_t back = pixmap;
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &back);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  xcb_ungrab_server(c);
  // Our pixmap must outlive this connection: the next setter ends it as above.
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  return sync && !xcb_connection_has_error(c);
}

namespace {

class X11RootBackend : public DesktopBackend {
 public:
  explicit X11RootBackend(QByteArray display) : display_(std::move(display)) {}

  QString name() const override { return kindName(BackendKind::X11Root); }

  bool available() override {
    xcb_screen_t* screen = nullptr;
    return !display_.isEmpty() && connect(display_, &screen) != nullptr;
  }

  bool showWallpaper(const WallpaperRequest& request) override {
    last_ = request;
    try {
      const imaging::Bitmap image = imaging::readImage(request.file.toStdString());
      // The root keeps no colour of its own that could be read: black unless one is given.
      return setRootPicture(display_, image, request.style, request.originX, request.originY,
                            request.color.value_or(0));
    } catch (const imaging::ImageError&) {
      return false;
    }
  }

  bool clearWallpaper(std::optional<uint32_t> color) override {
    last_.reset();
    return setRootPicture(display_, imaging::Bitmap(), 1, 0, 0, color.value_or(0));
  }

  // The colour lives only in the picture: redrawn around what we showed last. With nothing
  // shown by this run, the root is left alone, so a picture from before is not wiped out.
  bool setBackgroundColor(uint32_t color) override {
    if (!last_) return true;
    WallpaperRequest again = *last_;
    again.color = color;
    return showWallpaper(again);
  }

 private:
  QByteArray display_;
  std::optional<WallpaperRequest> last_;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeX11RootBackend(const QProcessEnvironment& env) {
  return std::make_unique<X11RootBackend>(env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
}

}  // namespace scenerist::desktop
