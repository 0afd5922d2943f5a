// Compositors that offer wlr layer-shell: the wallpaper on a background-layer surface of our own
// on every output, drawn into shared memory. It shows as long as this process lives.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/Backends_p.h"
#include "desktop/Monitors.h"
#include "desktop/Placement.h"
#include "fractional-scale-v1-client.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "viewporter-client.h"
// The protocol names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#include "xdg-output-unstable-v1-client.h"

namespace scenerist::desktop {
namespace {

// A reconnection is tried after this long, then twice as long each time up to the last.
constexpr int kFirstRetryMs = 250;
// Doubling from 250 gives 500, 1000, 2000, 4000 and 8000, where it stays.
constexpr int kLastRetryMs = 8000;

// One shared-memory picture the compositor reads from.
struct Buffer {
  wl_buffer* buffer = nullptr;
  uint8_t* data = nullptr;
  size_t size = 0;
  int width = 0;
  int height = 0;
  bool busy = false;  // attached, not yet released by the compositor

  Buffer() = default;
  // Not copyable: a copy would destroy the same wl_buffer and mapping twice, and the release
  // listener holds this object's address.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Destroying the proxy also ends its events, so a late release cannot reach a freed Buffer. Only
  // our own mapping is removed; the compositor has its own through the descriptor sent to it.
  ~Buffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data) munmap(data, size);
  }
  size_t stride() const { return size_t(width) * 4; }
};

class LayerShellBackend;

// One output and the surface we keep on it. Events fill in the description piece by piece, and
// outputDone() marks it complete; createSurface() then makes the second group of fields, which
// dropSurface() can clear while the output itself stays. Listeners hold the address of this object
// as their data, so it must neither be copied nor moved.
struct Output {
  LayerShellBackend* owner = nullptr;
  uint32_t global = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  QString name;
  int x = 0, y = 0, logicalWidth = 0, logicalHeight = 0;  // in the compositor's layout
  int modeWidth = 0, modeHeight = 0;                      // physical, before the transform
  int scale = 1;
  int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  bool ready = false;  // its first description is complete

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  uint32_t preferredScale = 0;  // in 120ths, from the fractional-scale protocol
  int width = 0, height = 0;    // as configured, in surface coordinates
  bool configured = false;
  std::unique_ptr<Buffer> buffer;
  uint64_t drawn = 0;  // the scene shown, by its serial
  int drawnWidth = 0, drawnHeight = 0;  // the buffer's size, and the surface's
  int drawnSurfaceWidth = 0, drawnSurfaceHeight = 0;

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { dropSurface(); if (xdgOutput) zxdg_output_v1_destroy(xdgOutput);
    if (output) {
      // The release request exists only from that version on; for an older output just the local
      // proxy is destroyed.
      if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output);
      } else {
        wl_output_destroy(output);
      }
    }
  }
  // The objects that extend the surface go before the surface, and the layer role must be gone
  // before its wl_surface is destroyed. All pointers are nulled, so a second call, such as the one
  // from the destructor after closed(), does nothing.
  void dropSurface() {
    if (fractional) wp_fractional_scale_v1_destroy(fractional);
    if (viewport) wp_viewport_destroy(viewport);
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (surface) wl_surface_destroy(surface);
    fractional = nullptr;
    viewport = nullptr;
    layer = nullptr;
    surface = nullptr;
    configured = false;
    preferredScale = 0;
    // show() numbers scenes from 1, so 0 matches none and the next surface is sure to be painted.
    drawn = 0;
    buffer.reset();
  }
  // The output's pixels as the surface sees them: turned when the output is.
  int physicalWidth() const { return transform % 2 ? modeHeight : modeWidth; }
  // The odd transform values are the quarter turns: a 1920x1080 mode under WL_OUTPUT_TRANSFORM_90,
  // which is 1, is 1080 wide and 1920 high.
  int physicalHeight() const { return transform % 2 ? modeWidth : modeHeight; }
};

// What every output is to show.
struct Scene {
  enum class Kind { None, Picture, Monitors, Colour };
  Kind kind = Kind::None;
  WallpaperRequest picture;  // its pixels only for the length of the call that set it
  std::vector<MonitorRequest> monitors;
  // Passed along when pictures are composed too, not only for a Colour scene.
  uint32_t color = 0;
  // Given by show(). draw() compares it with Output::drawn to tell whether an output already shows
  // this scene.
  uint64_t serial = 0;
};

// Returns a descriptor the caller must close, or -1. The memory has no name in the file system and
// lasts as long as a descriptor or mapping of it does.
int createSharedMemory(size_t size) {
  const int fd = memfd_create("scenerist-wallpaper", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (ftruncate(fd, off_t(size)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The part of a layout picture under one output, scaled by nearest neighbour.
void copyPart(const imaging::Bitmap& image, double left, double top, double width, double height,
              uint8_t* pixels, int outWidth, int outHeight, size_t stride) {
  for (int y = 0; y < outHeight; ++y) {
    // Samples at the middle of each output pixel: 200 picture rows on 100 output rows with top 0
    // read row 1 for y = 0 and row 199 for y = 99. The clamp keeps rounding, or a part reaching
    // past the picture, inside its rows.
    const auto sy = std::clamp<int64_t>(int64_t(top + (y + 0.5) * height / outHeight), 0,
                                        int64_t(image.height()) - 1);
    // Pixels are copied as whole 32-bit words without conversion, so the bitmap must have the
    // layout of the XRGB8888 buffers made in bufferFor().
    const auto* row = reinterpret_cast<const uint32_t*>(image.row(uint32_t(sy)));
    auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(y) * stride);
    for (int x = 0; x < outWidth; ++x) {
      const auto sx = std::clamp<int64_t>(int64_t(left + (x + 0.5) * width / outWidth), 0,
                                          int64_t(image.width()) - 1);
      out[x] = row[sx];
    }
  }
}

// Holds one connection to the compositor and the scene last asked for. show() stores a scene and
// draws it on existing surfaces or creates missing ones, which are drawn when their first
// configure arrives. Between calls the socket notifier runs dispatchIncoming(), whose callbacks
// draw from the stored scene_, so a new output or a changed scale needs no new request. When the
// connection breaks, lose() tears everything down but keeps scene_, and retry() shows it again.
class LayerShellBackend : public DesktopBackend {
 public:
  LayerShellBackend(QByteArray socket, QString compositorName)
      : socket_(std::move(socket)), compositorName_(std::move(compositorName)) {}
  ~LayerShellBackend() override { disconnect(); }

  QString name() const override {
    return compositorName_.isEmpty() ? kindName(BackendKind::LayerShell)
                                     : kindName(BackendKind::LayerShell) + QStringLiteral(" on ") +
                                           compositorName_;
  }
  // Asking connects if needed, and a successful connection stays open for the show() that follows.
  bool available() override { return !socket_.isEmpty() && (display_ || connect()); }
  bool canSpan() override { return true; }
  bool showsWhileRunning() override { return true; }

  bool showWallpaper(const WallpaperRequest& request) override {
    Scene scene;
    scene.kind = Scene::Kind::Picture;
    scene.picture = request;
    scene.color = request.color.value_or(0);
    return show(std::move(scene));
  }
  bool showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                             std::optional<uint32_t> color) override {
    Scene scene;
    scene.kind = Scene::Kind::Monitors;
    scene.monitors = pictures;
    scene.color = color.value_or(0);
    return show(std::move(scene));
  }
  // We have no colour of our own: black unless one is given.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    Scene scene;
    scene.kind = Scene::Kind::Colour;
    scene.color = color.value_or(0);
    return show(std::move(scene));
  }
  bool setBackgroundColor(uint32_t color) override {
    // Starts from the scene in place, so a picture stays and only its colour changes. Its pixel
    // pointers were cleared by stripPixels(), so the picture is read from its file again.
    Scene scene = scene_;
    if (scene.kind == Scene::Kind::None) scene.kind = Scene::Kind::Colour;
    scene.color = color;
    return show(std::move(scene));
  }

  // Protocol callbacks.
  void global(wl_registry* registry, uint32_t id, const char* interface, uint32_t version);
  void globalRemoved(uint32_t id);
  void outputDone(Output& o);
  void configured(Output& o, uint32_t serial, uint32_t width, uint32_t height);
  void closed(Output& o);
  void preferredScale(Output& o, uint32_t scale);

 private:
  bool connect();
  void disconnect();
  // The connection broke: everything goes, and it is tried again after a while.
  void lose();
  void retry();
  bool roundtrip();
  bool flush();
  void dispatchIncoming();
  // An error on a wl_display is final: no later call clears it, so the only way on is disconnect()
  // and a new connection.
  bool broken() { return !display_ || wl_display_get_error(display_) != 0; }

  bool show(Scene scene);
  void stripPixels();
  void createSurface(Output& o);
  void draw(Output& o);
  void drawPicture(Output& o, Buffer& b);
  // The image of a file, read once per pass over the outputs; nothing when it cannot be read.
  const imaging::Bitmap* image(const QString& file, const imaging::Bitmap* given);
  Buffer* bufferFor(Output& o, int width, int height);

  QByteArray socket_;
  QString compositorName_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> retryTimer_;
  // The wait before the next attempt; a successful retry() sets it back.
  int retryMs_ = kFirstRetryMs;
  // Keeps repeated failures from printing the message again until a retry() succeeds.
  bool told_ = false;

  Scene scene_;
  uint64_t serials_ = 0;
  QString loadedFile_;
  imaging::Bitmap loaded_;
};

// Listeners: plain functions that hand each event to its backend or output.

void onGlobal(void* data, wl_registry* registry, uint32_t id, const char* interface,
              uint32_t version) {
  static_cast<LayerShellBackend*>(data)->global(registry, id, interface, version);
}
void onGlobalRemove(void* data, wl_registry*, uint32_t id) {
  static_cast<LayerShellBackend*>(data)->globalRemoved(id);
}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

void onGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t transform) {
  static_cast<Output*>(data)->transform = transform;
}
void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  // An output may announce modes it is not using; only the current one gives its pixels.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* o = static_cast<Output*>(data);
  o->modeWidth = width;
  o->modeHeight = height;
}
void onOutputDone(void* data, wl_output*) {
  auto* o = static_cast<Output*>(data);
  o->owner->outputDone(*o);
}
void onScale(void* data, wl_output*, int32_t factor) {
  // The factor multiplies the buffer size in draw(), so it is kept at 1 or more.
  static_cast<Output*>(data)->scale = std::max(1, factor);
}
void onName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = QString::fromUtf8(name);
}
// Ignored, but the slot must be filled: libwayland aborts when an event arrives for a null
// listener entry.
void onDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener{onGeometry, onMode,     onOutputDone,
                                         onScale,    onName,     onDescription};

void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<Output*>(data);
  o->x = x;
  o->y = y;
}
void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* o = static_cast<Output*>(data);
  o->logicalWidth = width;
  o->logicalHeight = height;
}
// Draws nothing: the new position and size are used the next time draw() runs, for example from
// outputDone().
void onXdgDone(void*, zxdg_output_v1*) {}
void onXdgName(void* data, zxdg_output_v1*, const char* name) {
  auto* o = static_cast<Output*>(data);
  // Only fills a gap. onName() overwrites without asking, so the name from wl_output wins in
  // whichever order the two arrive.
  if (o->name.isEmpty()) o->name = QString::fromUtf8(name);
}
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener{onLogicalPosition, onLogicalSize, onXdgDone,
                                                 onXdgName, onXdgDescription};

void onConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                 uint32_t height) {
  auto* o = static_cast<Output*>(data);
  o->owner->configured(*o, serial, width, height);
}
void onClosed(void* data, zwlr_layer_surface_v1*) {
  auto* o = static_cast<Output*>(data);
  o->owner->closed(*o);
}
const zwlr_layer_surface_v1_listener kLayerListener{onConfigure, onClosed};

void onPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  auto* o = static_cast<Output*>(data);
  o->owner->preferredScale(*o, scale);
}
const wp_fractional_scale_v1_listener kFractionalListener{onPreferredScale};

// From here on bufferFor() may hand the same memory out for painting again.
void onRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener{onRelease};

// data is the local flag of the roundtrip() that is waiting.
void onSyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener{onSyncDone};

void LayerShellBackend::global(wl_registry* registry, uint32_t id, const char* interface,
                               uint32_t version) {
  // Asking for more than the compositor offers is a protocol error, and a version above the
  // highest given here could bring events the listeners have no slot for. With wl_output offered
  // at 3 we bind 3 and get no name event; offered at 5 we bind 4.
  const auto bind = [&](const wl_interface* kind, uint32_t highest) {
    return wl_registry_bind(registry, id, kind, std::min(version, highest));
  };
  const std::string_view name(interface);
  if (name == wl_compositor_interface.name) {
    compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (name == wl_shm_interface.name) {
    shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (name == zwlr_layer_shell_v1_interface.name) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (name == wp_viewporter_interface.name) {
    viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (name == wp_fractional_scale_manager_v1_interface.name) {
    fractionalScale_ = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (name == zxdg_output_manager_v1_interface.name) {
    xdgOutputs_ =
        static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    // Globals come in any order: outputs announced before this manager get their xdg output now,
    // later ones in the wl_output branch below.
    for (auto& o : outputs_)
      if (!o->xdgOutput) {
        o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
        zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o.get());
      }
  } else if (name == wl_output_interface.name) {
    auto o = std::make_unique<Output>();
    o->owner = this;
    o->global = id;
    o->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    // This address stays valid after the push_back below: the vector holds pointers, and growing
    // it moves only those.
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    if (xdgOutputs_) {
      o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
      zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o.get());
    }
    outputs_.push_back(std::move(o));
  }
}

void LayerShellBackend::globalRemoved(uint32_t id) {
  // Erasing the Output destroys its surface and proxies as well. The id of any other kind of
  // global matches nothing here.
  std::erase_if(outputs_, [id](const auto& o) { return o->global == id; });
}

void LayerShellBackend::outputDone(Output& o) {
  o.ready = true;
  // Also reached from the round trips in connect(). On a first connection there is no scene yet
  // and nothing is drawn; on a reconnection scene_ is still set, so surfaces are already made
  // here.
  if (scene_.kind == Scene::Kind::None || !layerShell_ || !compositor_ || !shm_) return;
  if (!o.layer) {
    createSurface(o);
  } else {
    draw(o);  // a new mode or scale
  }
}

void LayerShellBackend::configured(Output& o, uint32_t serial, uint32_t width, uint32_t height) {
  // The acknowledgement must precede the commit that draw() makes, because that commit is what
  // applies the new size.
  zwlr_layer_surface_v1_ack_configure(o.layer, serial);
  o.configured = true;
  o.width = int(width);
  o.height = int(height);
  draw(o);
}

// The compositor took the surface away, its output going or not: made anew at the next change
// or when the output comes back.
void LayerShellBackend::closed(Output& o) { o.dropSurface(); }

void LayerShellBackend::preferredScale(Output& o, uint32_t scale) {
  // May come before the first configure; draw() then returns at once, and the stored value is used
  // when the configure arrives.
  o.preferredScale = scale;
  draw(o);
}

// Expects display_ to be null. Either everything needed is bound on return, or disconnect() has
// put all pointers back to null.
bool LayerShellBackend::connect() {
  display_ = wl_display_connect(socket_.constData());
  if (!display_) return false;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what each output tells about itself.
  if (!roundtrip() || !roundtrip() || !compositor_ || !shm_ || !layerShell_) {
    disconnect();
    return false;
  }
  // A socket notifier needs Qt's event loop. Without an application object, events are handled
  // only inside the round trips of connect() and show().
  if (QCoreApplication::instance()) {
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatchIncoming(); });
  }
  return true;
}

// The notifier goes first, so it never watches a closed socket. The outputs follow, since their
// proxies have to be destroyed while the display still exists. Every pointer ends null, which
// makes a repeated call harmless, and scene_ is left alone for a later reconnection.
void LayerShellBackend::disconnect() {
  notifier_.reset();
  outputs_.clear();
  if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (layerShell_) {
    // Older versions have no destroy request, so only the proxy on our side is freed.
    if (zwlr_layer_shell_v1_get_version(layerShell_) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
      zwlr_layer_shell_v1_destroy(layerShell_);
    } else {
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    }
  }
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  xdgOutputs_ = nullptr;
  fractionalScale_ = nullptr;
  viewporter_ = nullptr;
  layerShell_ = nullptr;
  shm_ = nullptr;
  compositor_ = nullptr;
  registry_ = nullptr;
  if (display_) {
    // Disconnecting does not send what is still queued, so the destroy requests above are pushed
    // out first.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
  display_ = nullptr;
}

void LayerShellBackend::lose() {
  disconnect();
  if (!told_) {
    told_ = true;
    std::fprintf(stderr,
                 "Scenerist: the compositor closed the connection; the wallpaper is shown again "
                 "once it is back.\n");
  }
  // Without an event loop no timer could fire, and without a scene there is nothing to restore.
  // The next available() or show() connects instead.
  if (!QCoreApplication::instance() || scene_.kind == Scene::Kind::None) return;
  if (!retryTimer_) {
    retryTimer_ = std::make_unique<QTimer>();
    retryTimer_->setSingleShot(true);
    QObject::connect(retryTimer_.get(), &QTimer::timeout, retryTimer_.get(), [this] { retry(); });
  }
  // Starts with the present wait and only then doubles it: the first attempt comes after 250 ms,
  // the one after it 500 ms later.
  retryTimer_->start(retryMs_);
  retryMs_ = std::min(retryMs_ * 2, kLastRetryMs);
}

void LayerShellBackend::retry() {
  if (display_) return;  // a change reconnected meanwhile
  if (!connect()) {
    if (retryTimer_) retryTimer_->start(retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kLastRetryMs);
    return;
  }
  retryMs_ = kFirstRetryMs;
  told_ = false;
  // show() replaces scene_, so it gets a copy. It also stamps a new serial, which makes surfaces
  // already created during connect() be painted again.
  Scene scene = scene_;
  show(std::move(scene));
}

// Waits for the compositor to answer everything sent so far, at most the call time limit.
bool LayerShellBackend::roundtrip() {
  if (broken()) return false;
  // Lives on the stack, so the callback that points to it must not outlast this call; it is
  // destroyed below or goes with the display.
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
  const int fd = wl_display_get_fd(display_);
  while (!done) {
    // Events already queued are handled first; the answer may be among them, and then there is no
    // need to wait on the socket.
    if (wl_display_dispatch_pending(display_) < 0 || done) break;
    if (wl_display_prepare_read(display_) != 0) continue;  // more came in meanwhile
    // After a successful prepare_read the read must be either carried out or cancelled, which is
    // why each way out below calls one of the two. Requests are flushed before the poll, as the
    // compositor cannot answer what it has not received.
    const bool flushed = flush();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    if (!flushed || left <= 0 || poll(&p, 1, int(left)) != 1) {
      wl_display_cancel_read(display_);
      break;
    }
    if (wl_display_read_events(display_) < 0) break;
  }
  // The display may have gone in a callback of the dispatch.
  if (display_) wl_callback_destroy(callback);
  // The answer can arrive together with an error, so both are checked.
  return done && !broken();
}

// Sends what is queued, waiting while the socket is full.
bool LayerShellBackend::flush() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
  // EAGAIN means the socket's buffer is full, so we wait until it can be written to and try again.
  // Any other error means the connection is of no more use. display_ must not be null here.
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{wl_display_get_fd(display_), POLLOUT, 0};
    if (left <= 0 || poll(&p, 1, int(left)) != 1) return false;
  }
  return true;
}

void LayerShellBackend::dispatchIncoming() {
  if (!display_) return;
  // A non-zero result means events are already queued; the socket is then left unread and the
  // dispatch below empties the queue first.
  if (wl_display_prepare_read(display_) == 0) {
    if (wl_display_read_events(display_) < 0) return lose();
  }
  if (wl_display_dispatch_pending(display_) < 0 || broken()) return lose();
  // The callbacks may have queued acknowledgements and commits. Nothing else would send them until
  // the next event or call.
  flush();
  if (broken()) return lose();
  // A callback may have read the picture to draw it; it is not kept in memory between events.
  loaded_ = imaging::Bitmap();
  loadedFile_.clear();
}

bool LayerShellBackend::show(Scene scene) {
  // A connection with an error is closed here so that a new one is tried at once, without waiting
  // for the timer.
  if (display_ && broken()) disconnect();
  // If this fails, scene_ still holds the former scene and a pending retry goes on with that one.
  if (!display_ && !connect()) return false;
  if (retryTimer_) retryTimer_->stop();
  // Even an equal scene gets a new serial, so each call repaints every output that has a
  // configured surface.
  scene.serial = ++serials_;
  scene_ = std::move(scene);
  for (auto& o : outputs_) {
    // An output not yet fully described gets its surface from outputDone().
    if (!o->ready) continue;
    if (o->layer) {
      draw(*o);
    } else {
      createSurface(*o);
    }
  }
  // The new surfaces' first configure draws them; the second answer shows nothing went wrong.
  const bool ok = roundtrip() && roundtrip();
  // Only after the round trips: the draws set off by the first configure happen inside them and
  // may still use the caller's pixels.
  stripPixels();
  // Although the call reports failure, scene_ is kept and lose() arranges for it to be shown
  // later.
  if (!ok && display_) lose();
  return ok;
}

// The caller's pixels last only for its call: later drawings read the file.
void LayerShellBackend::stripPixels() {
  scene_.picture.pixels = nullptr;
  for (MonitorRequest& m : scene_.monitors) m.pixels = nullptr;
  loaded_ = imaging::Bitmap();
  loadedFile_.clear();
}

void LayerShellBackend::createSurface(Output& o) {
  o.surface = wl_compositor_create_surface(compositor_);
  // Clicks go through to whatever is behind: the surface never takes input.
  wl_region* nothing = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(o.surface, nothing);
  wl_region_destroy(nothing);
  // With a viewport the buffer may have any size and is scaled to the surface, which draw() uses
  // for fractional scales and for one-pixel colours.
  if (viewporter_) o.viewport = wp_viewporter_get_viewport(viewporter_, o.surface);
  if (fractionalScale_) {
    o.fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScale_, o.surface);
    wp_fractional_scale_v1_add_listener(o.fractional, &kFractionalListener, &o);
  }
  o.layer = zwlr_layer_shell_v1_get_layer_surface(layerShell_, o.surface, o.output,
                                                  ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                  "wallpaper");
  zwlr_layer_surface_v1_add_listener(o.layer, &kLayerListener, &o);
  zwlr_layer_surface_v1_set_anchor(
      o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // Zero leaves the size to the compositor, which is allowed only because the surface is anchored
  // to opposite edges in both directions.
  zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
  // With -1 the surface ignores the space panels reserve and reaches underneath them to the edges
  // of the output.
  zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      o.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  // This commit carries no buffer on purpose: it asks for the first configure, and attaching a
  // buffer before that is a protocol error.
  wl_surface_commit(o.surface);
}

Buffer* LayerShellBackend::bufferFor(Output& o, int width, int height) {
  // The one of last time when the compositor is done with it; a new one (the old one goes to
  // the compositor's keeping) when it still reads it or the size changed.
  if (o.buffer && o.buffer->width == width && o.buffer->height == height && !o.buffer->busy)
    return o.buffer.get();
  auto b = std::make_unique<Buffer>();
  b->width = width;
  b->height = height;
  // Four bytes a pixel: 1920x1080 gives a stride of 7680 and 8294400 bytes.
  b->size = b->stride() * size_t(height);
  const int fd = createSharedMemory(b->size);
  if (fd < 0) return nullptr;
  void* data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  b->data = static_cast<uint8_t*>(data);
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int32_t(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, int32_t(b->stride()),
                                        WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive by itself, and neither our mapping nor the compositor
  // needs our descriptor any longer.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
  // The former buffer is destroyed only now, so a failure above leaves it in place. The Output
  // owns the new one; the returned pointer lasts until it is replaced or dropSurface() runs.
  o.buffer = std::move(b);
  return o.buffer.get();
}

const imaging::Bitmap* LayerShellBackend::image(const QString& file,
                                                const imaging::Bitmap* given) {
  if (given) return given;
  if (file.isEmpty()) return nullptr;
  if (loadedFile_ != file) {
    loaded_ = imaging::Bitmap();
    // Noted before reading, so a file that cannot be read is not tried again for the next output
    // of the same pass.
    loadedFile_ = file;
    try {
      loaded_ = imaging::readImage(QFile::encodeName(file).toStdString());
    } catch (const std::exception&) {
    }
  }
  return loaded_.empty() ? nullptr : &loaded_;
}

void LayerShellBackend::draw(Output& o) {
  // No configure yet means no buffer may be attached; configured() calls again once it has come.
  if (!o.layer || !o.configured || scene_.kind == Scene::Kind::None) return;
  // A configured size of 0 leaves the choice to us, so the output's logical size is taken.
  const int width = o.width > 0 ? o.width : std::max(1, o.logicalWidth);
  const int height = o.height > 0 ? o.height : std::max(1, o.logicalHeight);
  // In a Monitors scene an output whose name no entry carries gets just the colour.
  const bool colourOnly =
      scene_.kind == Scene::Kind::Colour ||
      (scene_.kind == Scene::Kind::Monitors &&
       std::none_of(scene_.monitors.begin(), scene_.monitors.end(),
                    [&o](const MonitorRequest& m) { return m.connector == o.name; }));
  // The buffer at the output's own pixels: by the preferred fractional scale, else the mode
  // behind the viewport, else the integer scale.
  int bufferWidth = width * o.scale, bufferHeight = height * o.scale;
  int bufferScale = o.scale;
  if (o.viewport) {
    bufferScale = 1;
    if (colourOnly) {
      // One pixel is enough, as the viewport stretches it over the whole surface.
      bufferWidth = bufferHeight = 1;
    } else if (o.preferredScale) {
      // Adding 60, half of 120, rounds to the nearest pixel: a width of 2048 at 150 gives 307260 /
      // 120, so 2560. The product is taken in 64 bits so that it cannot overflow an int.
      bufferWidth = int((int64_t(width) * o.preferredScale + 60) / 120);
      bufferHeight = int((int64_t(height) * o.preferredScale + 60) / 120);
    } else if (o.modeWidth > 0 && (o.logicalWidth == 0 || o.logicalWidth == width)) {
      bufferWidth = o.physicalWidth();
      bufferHeight = o.physicalHeight();
    }
  }
  bufferWidth = std::max(1, bufferWidth);
  bufferHeight = std::max(1, bufferHeight);
  // The same scene at the same sizes needs no painting and no new buffer.
  if (o.drawn == scene_.serial && o.drawnWidth == bufferWidth && o.drawnHeight == bufferHeight &&
      o.drawnSurfaceWidth == width && o.drawnSurfaceHeight == height) {
    wl_surface_commit(o.surface);  // the configure is acknowledged with what it shows
    return;
  }
  Buffer* b = bufferFor(o, bufferWidth, bufferHeight);
  // Without memory nothing is committed and drawn keeps its value, so the next call tries again.
  if (!b) return;
  if (colourOnly) {
    composeScreenInto(imaging::Bitmap(), WallpaperStyle::Center, 0, 0, scene_.color,
                      uint32_t(bufferWidth), uint32_t(bufferHeight), b->data, b->stride());
  } else {
    drawPicture(o, *b);
  }
  wl_surface_attach(o.surface, b->buffer, 0, 0);
  if (o.viewport) {
    // The surface keeps its configured size whatever the buffer measures, so no buffer scale is
    // sent in this case.
    wp_viewport_set_destination(o.viewport, width, height);
  } else if (wl_surface_get_version(o.surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
    wl_surface_set_buffer_scale(o.surface, bufferScale);
  }
  if (wl_surface_get_version(o.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    // The whole buffer is marked as changed; the compositor cuts the oversized rectangle down to
    // the surface.
    wl_surface_damage_buffer(o.surface, 0, 0, INT32_MAX, INT32_MAX);
  } else {
    wl_surface_damage(o.surface, 0, 0, INT32_MAX, INT32_MAX);
  }
  wl_surface_commit(o.surface);
  // Until onRelease() clears this, a further draw gets a new buffer, so pixels the compositor may
  // be reading are not overwritten.
  b->busy = true;
  o.drawn = scene_.serial;
  o.drawnWidth = bufferWidth;
  o.drawnHeight = bufferHeight;
  o.drawnSurfaceWidth = width;
  o.drawnSurfaceHeight = height;
}

void LayerShellBackend::drawPicture(Output& o, Buffer& b) {
  const auto w = uint32_t(b.width), h = uint32_t(b.height);
  if (scene_.kind == Scene::Kind::Monitors) {
    // draw() has found an entry for this output before calling, so the loop returns from inside;
    // with several for one connector, the first counts.
    for (const MonitorRequest& m : scene_.monitors) {
      if (m.connector != o.name) continue;
      // A named object lets the choice below stay a reference; with a temporary in its place the
      // whole picture would be copied. It stands in when the file cannot be read.
      static const imaging::Bitmap kNone;
      const imaging::Bitmap* picture = image(m.file, m.pixels);
      composeScreenInto(picture ? *picture : kNone, m.style, m.originX, m.originY,
                        scene_.color, w, h, b.data, b.stride());
      return;
    }
  }
  const WallpaperRequest& r = scene_.picture;
  const imaging::Bitmap* picture = image(r.file, r.pixels);
  if (!picture) {
    composeScreenInto(imaging::Bitmap(), WallpaperStyle::Center, 0, 0, scene_.color, w, h, b.data,
                      b.stride());
    return;
  }
  if (!r.spanned) {
    composeScreenInto(*picture, r.style, r.originX, r.originY, scene_.color, w, h, b.data,
                      b.stride());
    return;
  }
  // The picture covers the whole layout: each output shows the part where it lies.
  struct Area {
    int x, y, width, height;
  };
  // Only outputs whose logical size is known can be placed in the layout.
  std::vector<Area> areas;
  for (const auto& other : outputs_)
    if (other->ready && other->logicalWidth > 0)
      areas.push_back({other->x, other->y, other->logicalWidth, other->logicalHeight});
  const LayoutBounds bounds = layoutBounds(areas);
  // Without a place in the layout no part can be worked out, so this output shows the whole
  // picture fitted.
  if (o.logicalWidth <= 0 || bounds.width <= 0 || bounds.height <= 0) {
    composeScreenInto(*picture, WallpaperStyle::Fit, 0, 0, scene_.color, w, h, b.data,
                      b.stride());
    return;
  }
  // Picture pixels per layout unit. For two 1920x1080 outputs side by side and a 7680x2160 picture
  // both factors are 2, and the right one, at x = 1920, copies 3840 columns from column 3840 on.
  // Subtracting bounds.x and bounds.y allows for layouts that do not start at 0.
  const double sx = double(picture->width()) / bounds.width;
  const double sy = double(picture->height()) / bounds.height;
  copyPart(*picture, (o.x - bounds.x) * sx, (o.y - bounds.y) * sy, o.logicalWidth * sx,
           o.logicalHeight * sy, b.data, b.width, b.height, b.stride());
}

}  // namespace

std::unique_ptr<DesktopBackend> makeLayerShellBackend(const QProcessEnvironment& env) {
  QString display = env.value(QStringLiteral("WAYLAND_DISPLAY"));
  // The environment handed in may not be this process's own: its runtime folder, not ours.
  if (!display.isEmpty() && !QDir::isAbsolutePath(display)) {
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // "wayland-1" with /run/user/1000 becomes /run/user/1000/wayland-1; given a bare name,
    // libwayland would look in this process's own runtime folder. Without a folder the name
    // becomes empty, and available() then says no.
    display = runtime.isEmpty() ? QString() : QDir(runtime).filePath(display);
  }
  return std::make_unique<LayerShellBackend>(QFile::encodeName(display), compositorName(env));
}

}  // namespace scenerist::desktop
