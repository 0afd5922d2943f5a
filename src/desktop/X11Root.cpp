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

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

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
std::vector<Area> monitors(xcb_connection_t* c, xcb_window_t root, bool randr15, uint32_t width,
                           uint32_t height) {
  std::vector<Area> areas;
  if (randr15) {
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
void composeRoot(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                 uint32_t originY, uint32_t color, uint32_t width, uint32_t height,
                 const std::vector<Area>& monitors, uint8_t* pixels) {
  const size_t stride = size_t{width} * 4;
  if (monitors.size() == 1 && monitors[0].width == width && monitors[0].height == height)
    return composeScreenInto(image, style, originX, originY, color, width, height, pixels, stride);
  composeScreenInto(imaging::Bitmap(), style, 0, 0, color, width, height, pixels, stride);
  for (const Area& m : monitors)
    composeScreenInto(image, style, originX, originY, color, m.width, m.height,
                      pixels + m.y * stride + size_t{m.x} * 4, stride);
}

// Rows go to the server in requests of at most this size. The server reads a request whole
// into its input buffer, and one larger than the buffer's usual size makes it allocate and
// fault in a fresh one every time: a few large requests cost it several times the copying.
constexpr size_t kBandBytes = 256 * 1024;

void putRows(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, uint8_t depth,
             uint16_t width, uint16_t height, const uint8_t* pixels) {
  const size_t rowBytes = size_t{width} * 4;
  const size_t maxBytes =
      std::min(kBandBytes, static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64);
  const uint32_t band = static_cast<uint32_t>(std::max<size_t>(1, maxBytes / rowBytes));
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t rows = std::min<uint32_t>(band, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(y), 0, depth, static_cast<uint32_t>(rowBytes * rows),
                  pixels + y * rowBytes);
  }
}

}  // namespace

RootPainter::RootPainter(QByteArray display) : display_(std::move(display)) {}

RootPainter::~RootPainter() {
  if (c_) xcb_disconnect(c_);
}

bool RootPainter::reachable() {
  if (c_ && !xcb_connection_has_error(c_)) return true;
  // Gone: the server ended, or another setter ended this client to free our last picture.
  if (c_) xcb_disconnect(c_);
  c_ = nullptr;
  // Closed, its last picture stays with the server: freed at the next change, unless the
  // customary hand-over below does it.
  if (ours_ != XCB_NONE) lost_ = ours_;
  ours_ = XCB_NONE;
  int number = 0;
  xcb_connection_t* c = xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), &number);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return false;
  }
  c_ = c;
  screen_ = it.data;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr), &std::free);
  randr15_ = version && (version->major_version > 1 || version->minor_version >= 5);
  rootAtom_ = atom(c, "_XROOTPMAP_ID");
  esetAtom_ = atom(c, "ESETROOT_PMAP_ID");
  ownAtom_ = atom(c, "_SCENERIST_PMAP_ID");
  // Our pictures must outlive this connection: the next setter ends it as below.
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  return true;
}

bool RootPainter::prepare(uint16_t* width, uint16_t* height) {
  // The root's size of now: RandR may have changed it since we connected. A connection that
  // another setter ended shows only at its first reply: then once more on a new one.
  Reply<xcb_get_geometry_reply_t> geometry(nullptr, &std::free);
  for (int attempt = 0; attempt < 2 && !geometry; ++attempt) {
    if (!reachable()) return false;
    geometry.reset(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, screen_->root), nullptr));
  }
  if (!geometry) return false;
  if (!trueColor32(xcb_get_setup(c_), screen_)) return false;
  if (rootAtom_ == XCB_ATOM_NONE || esetAtom_ == XCB_ATOM_NONE || ownAtom_ == XCB_ATOM_NONE)
    return false;
  *width = geometry->width;
  *height = geometry->height;
  return true;
}

namespace {

void toServerOrder(const xcb_setup_t* setup, imaging::Bitmap& composed) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_MSB_FIRST) return;
  for (uint8_t *p = composed.data(), *end = p + composed.stride() * composed.height(); p < end;
       p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

}  // namespace

bool RootPainter::paint(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                        uint32_t originY, uint32_t color) {
  uint16_t width = 0, height = 0;
  if (!prepare(&width, &height)) return false;
  const xcb_setup_t* setup = xcb_get_setup(c_);
  const std::vector<Area> areas = monitors(c_, screen_->root, randr15_, width, height);

  // A picture rendered at the root's size, shown as it is, goes out from its own rows; the
  // padding byte of a 24-bit pixel is not shown, so its alpha needs no fixing.
  const bool asItIs = areas.size() == 1 && areas[0].width == width && areas[0].height == height &&
                      screen_->root_depth == 24 &&
                      setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                      image.stride() == size_t{width} * 4 &&
                      composesOneToOne(image, style, originX, originY, width, height);
  if (asItIs) return show(image.row(0), width, height);
  imaging::Bitmap composed(width, height);
  composeRoot(image, style, originX, originY, color, width, height, areas, composed.data());
  toServerOrder(setup, composed);
  return show(composed.data(), width, height);
}

bool RootPainter::paintAreas(const std::vector<MonitorRequest>& pictures, uint32_t color) {
  uint16_t width = 0, height = 0;
  if (!prepare(&width, &height)) return false;
  imaging::Bitmap composed(width, height);
  const size_t stride = composed.stride();
  composeScreenInto(imaging::Bitmap(), WallpaperStyle::Center, 0, 0, color, width, height,
                    composed.data(), stride);
  for (const MonitorRequest& picture : pictures) {
    if (picture.x < 0 || picture.y < 0 || picture.width <= 0 || picture.height <= 0 ||
        picture.x >= width || picture.y >= height)
      continue;
    imaging::Bitmap read;
    if (!picture.pixels) {
      try {
        read = imaging::readImage(picture.file.toStdString());
      } catch (const imaging::ImageError&) {
        return false;
      }
    }
    const uint32_t x = uint32_t(picture.x), y = uint32_t(picture.y);
    composeScreenInto(picture.pixels ? *picture.pixels : read, picture.style, picture.originX,
                      picture.originY, color, std::min<uint32_t>(picture.width, width - x),
                      std::min<uint32_t>(picture.height, height - y),
                      composed.data() + y * stride + size_t{x} * 4, stride);
  }
  toServerOrder(xcb_get_setup(c_), composed);
  return show(composed.data(), width, height);
}

bool RootPainter::show(const uint8_t* pixels, uint16_t width, uint16_t height) {
  xcb_connection_t* c = c_;
  const xcb_window_t root = screen_->root;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen_->root_depth, pixmap, root, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  putRows(c, pixmap, gc, screen_->root_depth, width, height, pixels);
  xcb_free_gc(c, gc);

  // The customary hand-over: a setter that kept its pixmap alive past its exit put the same id
  // in both properties; ending that client frees its pixmap. Our own last one is freed
  // directly, since ending our client would end this connection; the new one replaces it in
  // both. A pixmap named by one property only belongs to a live program and is left alone.
  xcb_grab_server(c);
  const xcb_pixmap_t oldRoot = pixmapProperty(c, root, rootAtom_);
  const xcb_pixmap_t oldEset = pixmapProperty(c, root, esetAtom_);
  if (oldEset != XCB_NONE && oldEset == oldRoot && oldRoot != ours_) xcb_kill_client(c, oldEset);
  if (ours_ != XCB_NONE) xcb_free_pixmap(c, ours_);
  if (lost_ != XCB_NONE && lost_ != oldRoot) xcb_kill_client(c, lost_);
  lost_ = XCB_NONE;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootAtom_, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetAtom_, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, ownAtom_, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  const uint32_t back = pixmap;
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &back);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  xcb_ungrab_server(c);
  ours_ = pixmap;
  // Answered once the server has taken every request before it.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  return sync && !xcb_connection_has_error(c);
}

std::optional<RootPainter::Named> RootPainter::namedPixmaps() {
  // A connection another setter ended shows only at its first reply: then once more anew.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!reachable() || rootAtom_ == XCB_ATOM_NONE || ownAtom_ == XCB_ATOM_NONE)
      return std::nullopt;
    const Named named{pixmapProperty(c_, screen_->root, rootAtom_),
                      pixmapProperty(c_, screen_->root, ownAtom_)};
    if (!xcb_connection_has_error(c_)) return named;
  }
  return std::nullopt;
}

std::optional<X11Monitor> primaryX11Monitor(const QByteArray& display) {
  int number = 0;
  xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &number);
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owner(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return std::nullopt;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::nullopt;
  const xcb_window_t root = it.data->root;
  X11Monitor monitor{it.data->width_in_pixels, it.data->height_in_pixels, {}};

  const auto resourcesCookie = xcb_randr_get_screen_resources_current(c, root);
  const auto primaryCookie = xcb_randr_get_output_primary(c, root);
  Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, nullptr), &std::free);
  Reply<xcb_randr_get_output_primary_reply_t> primary(
      xcb_randr_get_output_primary_reply(c, primaryCookie, nullptr), &std::free);
  if (!resources) return monitor;
  const xcb_randr_output_t* outputs =
      xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  std::vector<xcb_randr_output_t> order;
  if (primary && primary->output != XCB_NONE) order.push_back(primary->output);
  order.insert(order.end(), outputs, outputs + count);
  for (const xcb_randr_output_t output : order) {
    Reply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, output, resources->config_timestamp), nullptr),
        &std::free);
    if (!info || info->crtc == XCB_NONE || info->connection != XCB_RANDR_CONNECTION_CONNECTED)
      continue;
    Reply<xcb_randr_get_crtc_info_reply_t> crtc(
        xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr),
        &std::free);
    if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
    monitor.width = crtc->width;
    monitor.height = crtc->height;
    monitor.name =
        QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                          xcb_randr_get_output_info_name_length(info.get()));
    break;
  }
  return monitor;
}

bool setRootPicture(const QByteArray& display, const imaging::Bitmap& image, WallpaperStyle style,
                    uint32_t originX, uint32_t originY, uint32_t color) {
  RootPainter painter(display);
  return painter.paint(image, style, originX, originY, color);
}

namespace {

class X11RootBackend : public DesktopBackend {
 public:
  explicit X11RootBackend(QByteArray display) : display_(display), painter_(std::move(display)) {}

  QString name() const override { return kindName(BackendKind::X11Root); }

  bool available() override { return !display_.isEmpty() && painter_.reachable(); }
  bool canSpan() override { return true; }

  bool showWallpaper(const WallpaperRequest& request) override {
    return shown(paintRequest(request));
  }

  bool showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                             std::optional<uint32_t> color) override {
    last_.reset();
    lastMonitors_ = pictures;
    for (MonitorRequest& picture : lastMonitors_) picture.pixels = nullptr;
    cleared_ = false;
    return shown(painter_.paintAreas(pictures, color.value_or(0)));
  }

  bool clearWallpaper(std::optional<uint32_t> color) override {
    last_.reset();
    lastMonitors_.clear();
    cleared_ = true;
    return shown(
        painter_.paint(imaging::Bitmap(), WallpaperStyle::Center, 0, 0, color.value_or(0)));
  }

  // The colour lives only in the picture: redrawn around what we showed last, or alone when
  // we cleared last. With nothing shown or cleared by this run, the root is left alone, so a
  // picture from before is not wiped out.
  bool setBackgroundColor(uint32_t color) override {
    if (cleared_) return clearWallpaper(color);
    if (!lastMonitors_.empty()) return showMonitorWallpapers(lastMonitors_, color);
    if (!last_) return true;
    WallpaperRequest again = *last_;
    again.color = color;
    return showWallpaper(again);
  }

  QString checkLastChange() override {
    if (shown_ == XCB_NONE) return {};
    const auto named = painter_.namedPixmaps();
    if (!named || named->root == shown_) return {};
    return QStringLiteral(
               "The root window did not keep the wallpaper: _XROOTPMAP_ID names "
               "pixmap 0x%1, not ours (0x%2).")
        .arg(named->root, 0, 16)
        .arg(shown_, 0, 16);
  }

  // Ours is the pixmap our property names, whichever process of ours showed it.
  QString replacedBy(const QString&) override {
    const auto named = painter_.namedPixmaps();
    if (!named || named->ours == XCB_NONE || named->root == named->ours) return {};
    return named->root == XCB_NONE
               ? QStringLiteral("the root window names no picture")
               : QStringLiteral("another program's picture on the root window (pixmap 0x%1)")
                     .arg(named->root, 0, 16);
  }

 private:
  bool shown(bool painted) {
    shown_ = painted ? painter_.lastPixmap() : XCB_NONE;
    return painted;
  }

  bool paintRequest(const WallpaperRequest& request) {
    last_ = request;
    last_->pixels = nullptr;
    lastMonitors_.clear();
    cleared_ = false;
    // The root keeps no colour of its own that could be read: black unless one is given.
    const uint32_t color = request.color.value_or(0);
    if (request.spanned) {
      // The root is the layout: the picture covers it whole, across the monitors.
      MonitorRequest whole{0, 0, 0xFFFF,        0xFFFF, {}, request.file, WallpaperStyle::Fit,
                           0, 0, request.pixels};
      return painter_.paintAreas({whole}, color);
    }
    if (request.pixels)
      return painter_.paint(*request.pixels, request.style, request.originX, request.originY,
                            color);
    try {
      const imaging::Bitmap image = imaging::readImage(request.file.toStdString());
      return painter_.paint(image, request.style, request.originX, request.originY, color);
    } catch (const imaging::ImageError&) {
      return false;
    }
  }

  QByteArray display_;
  // One connection for the life of the backend, not one per change.
  RootPainter painter_;
  std::optional<WallpaperRequest> last_;
  std::vector<MonitorRequest> lastMonitors_;
  bool cleared_ = false;
  uint32_t shown_ = XCB_NONE;  // the pixmap of the last change taken
};

}  // namespace

std::unique_ptr<DesktopBackend> makeX11RootBackend(const QProcessEnvironment& env) {
  return std::make_unique<X11RootBackend>(env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
}

}  // namespace scenerist::desktop
