// The X server's screen-saver state through the MIT-SCREEN-SAVER extension.
#include <poll.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "system/ScreenSaver_p.h"

namespace scenerist::screensaver {
namespace {

// One connection per display, kept between ticks so a tick costs one round trip. It is
// made again when the display changes or the server went away.
class XLink {
 public:
  ~XLink() { drop(); }

  std::optional<bool> Query(const QByteArray& display, int timeoutMs) {
    if (!ready(display)) return std::nullopt;
    const xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(conn_, root_);
    xcb_flush(conn_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(conn_, cookie.sequence, &reply, &error)) {
        std::free(error);
        if (!reply) return std::nullopt;
        const auto* info = static_cast<xcb_screensaver_query_info_reply_t*>(reply);
        const bool on = info->state == XCB_SCREENSAVER_STATE_ON;
        std::free(reply);
        return on;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (xcb_connection_has_error(conn_) || left <= 0) {
        // A server that does not answer in time is dropped; the next tick tries afresh.
        drop();
        return std::nullopt;
      }
      pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

 private:
  bool ready(const QByteArray& display) {
    if (conn_ && (display != display_ || xcb_connection_has_error(conn_))) drop();
    if (conn_) return hasSaver_;
    int screenNumber = 0;
    conn_ = xcb_connect(display.constData(), &screenNumber);
    display_ = display;
    if (xcb_connection_has_error(conn_)) {
      drop();
      return false;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_screensaver_id);
    hasSaver_ = ext && ext->present;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem)
      hasSaver_ = false;
    else
      root_ = it.data->root;
    return hasSaver_;
  }

  void drop() {
    if (conn_) xcb_disconnect(conn_);
    conn_ = nullptr;
    hasSaver_ = false;
  }

  xcb_connection_t* conn_ = nullptr;
  QByteArray display_;
  xcb_window_t root_ = 0;
  bool hasSaver_ = false;
};

}  // namespace

std::optional<bool> x11ScreenSaverActive(const QByteArray& display, int timeoutMs) {
  if (display.isEmpty()) return std::nullopt;
  static std::mutex mutex;
  static XLink link;
  std::lock_guard lock(mutex);
  return link.Query(display, timeoutMs);
}

}  // namespace scenerist::screensaver
