// The session's desktop as the engine sees it.
#include "session/EngineDesktop.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "desktop/BackendRegistry.h"
#include "desktop/ChangeSound.h"
#include "desktop/Monitors.h"
#include "desktop/Placement.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "system/DesktopColor.h"
#include "system/Registry.h"

namespace scenerist::desktop {

// Turns the engine's wallpaper changes into requests to one desktop backend and keeps what went
// wrong for the caller to take. One picture goes through show(), several through
// setMonitorWallpapers(); a change handed to the backend is settled by judge(), which sets
// failure_, and after that by followOnLockScreen(), which reads failure_ and so has to run second.
// The background colour is read again from the store for each request. The backend can be replaced
// between changes, so no method keeps a pointer to it.
EngineDesktop::EngineDesktop(std::unique_ptr<DesktopBackend> backend, ScreenSource screen,
                             RegistryStore& store)
    : backend_(std::move(backend)), screen_(std::move(screen)), store_(store) {}

// Nothing stored, or a stored value that is no colour: the desktop keeps its own.
std::optional<uint32_t> EngineDesktop::storedColor() {
  try {
    return storedDesktopBackgroundColor(store_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void EngineDesktop::setWallpaper(const QString& file, WallpaperStyle style, uint32_t originX,
                                 uint32_t originY) {
  show(file, nullptr, style, originX, originY);
}

void EngineDesktop::setRenderedWallpaper(const QString& file, const imaging::Bitmap& pixels,
                                         WallpaperStyle style, uint32_t originX, uint32_t originY) {
  show(file, &pixels, style, originX, originY);
}

void EngineDesktop::show(const QString& file, const imaging::Bitmap* pixels, WallpaperStyle style,
                         uint32_t originX, uint32_t originY) {
  // Without a screen source the request carries a size of 0 by 0 and an empty screen name.
  const ScreenInfo screen = screen_ ? screen_() : ScreenInfo{};
  const WallpaperRequest request{file,         style,         originX,     originY, storedColor(),
                                 screen.width, screen.height, screen.name, pixels};
  judge(backend_->showWallpaper(request));
  followOnLockScreen(request);
}

LockScreen& EngineDesktop::lockScreen() {
  // A lock screen set to null counts as unset and is looked up again here.
  if (!lock_) lock_ = sessionLockScreen(QProcessEnvironment::systemEnvironment());
  return *lock_;
}

void EngineDesktop::followOnLockScreen(const WallpaperRequest& request) {
  // Emptied even when nothing is going to follow, so that a lock screen failure of an earlier
  // change is not taken for one of this change.
  lockFailure_.clear();
  if (!lockFollows_ || !failure_.isEmpty()) return;
  lockFailure_ = lockScreen().show(request);
}

void EngineDesktop::judge(bool taken) {
  if (taken) {
    // A change the backend took can still fail here: the text of the read-back becomes the
    // failure, and an empty text means that the change held.
    failure_ = backend_->checkLastChange();
    return;
  }
  const QString name = backend_->name();
  failure_ = name.isEmpty() ? QStringLiteral("No desktop was found to show the wallpaper on.")
                            : QStringLiteral("The desktop (%1) did not take the change.").arg(name);
}

namespace {

// A composed layout larger than this is refused: three 8K monitors side by side would need
// several gigabytes at once.
constexpr int64_t kMaxLayoutPixels = int64_t{16384} * 8192;

// The lock screen has one picture: the primary monitor's.
WallpaperRequest primaryRequest(const MonitorWallpaper& p, std::optional<uint32_t> color) {
  return {p.file, p.style, p.originX, p.originY, color, p.width, p.height, p.connector, p.pixels};
}

}  // namespace

// Tries the ways in turn: a picture per monitor, one composed picture spanned over all, the first
// picture alone. The primary monitor's entry has to come first, because the lock screen, the last
// way and the folder of the composed file all go by the front entry.
void EngineDesktop::setMonitorWallpapers(const std::vector<MonitorWallpaper>& pictures) {
  if (pictures.empty()) return;
  std::vector<MonitorRequest> requests;
  for (const MonitorWallpaper& p : pictures)
    requests.push_back({p.x, p.y, p.width, p.height, p.connector, p.file, p.style, p.originX,
                        p.originY, p.pixels});
  const std::optional<uint32_t> color = storedColor();
  // One picture over the whole layout goes over spanned: the desktops that show a picture per
  // monitor would give it to one monitor alone.
  if (pictures.size() > 1 && backend_->showMonitorWallpapers(requests, color)) {
    // The backend has already said yes for the pictures, so only the read-back is left to judge.
    judge(true);
    followOnLockScreen(primaryRequest(pictures.front(), color));
    return;
  }
  // A single entry gets here without the backend having been asked for a picture per monitor,
  // since the condition above stops at the size.
  if (!backend_->canSpan()) {
    // Neither way: the primary's picture alone, as with one picture for all.
    WallpaperDesktop::setMonitorWallpapers({pictures.front()});
    return;
  }

  const LayoutBounds bounds = layoutBounds(pictures);
  const int left = bounds.x, top = bounds.y, width = bounds.width, height = bounds.height;
  // The product is taken in 64 bits, where two int sides cannot overflow. Two monitors of 3840 by
  // 2160 side by side make 7680 * 2160 = 16588800 pixels, under the limit of 134217728.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxLayoutPixels) {
    failure_ = QStringLiteral("The monitors' layout is too large to compose into one picture.");
    return;
  }
  const uint32_t fill = color ? *color : backend_->ownColor().value_or(0);
  imaging::Bitmap layout{uint32_t(width), uint32_t(height)};
  const size_t stride = layout.stride();
  // An empty picture is composed over the whole layout first, so that areas no monitor covers,
  // such as the one below the shorter of two, hold the fill colour too.
  composeScreenInto(imaging::Bitmap(), WallpaperStyle::Center, 0, 0, fill, uint32_t(width),
                    uint32_t(height), layout.data(), stride);
  try {
    for (const MonitorWallpaper& p : pictures) {
      // Pixels handed over are used as they are and the file is not read. A read that throws
      // leaves for the catch below before the backend has been asked for anything.
      const imaging::Bitmap read =
          p.pixels ? imaging::Bitmap()
                   : imaging::readImage(QFile::encodeName(p.file).toStdString());
      // The target starts at the monitor's corner, counted from the layout's own corner: with left
      // = -1920, a monitor at x = 0 begins 1920 * 4 = 7680 bytes into its rows. The stride is the
      // whole layout's, so each row lands below the last.
      composeScreenInto(p.pixels ? *p.pixels : read, p.style, p.originX, p.originY, fill,
                        uint32_t(p.width), uint32_t(p.height),
                        layout.data() + size_t(p.y - top) * stride + size_t(p.x - left) * 4,
                        stride);
    }
    // A fixed name beside the first picture's file: the next layout composed there replaces this
    // one.
    const QString file = QFileInfo(pictures[0].file)
                             .dir()
                             .filePath(QStringLiteral("Scenerist Wallpaper Layout.bmp"));
    imaging::writeBmp32(layout, QFile::encodeName(file).toStdString());
    WallpaperRequest request{file,   WallpaperStyle::Fit,   0,      0, color, width,
                             height, pictures[0].connector, &layout};
    request.spanned = true;
    judge(backend_->showWallpaper(request));
    followOnLockScreen(primaryRequest(pictures.front(), color));
  } catch (const std::exception& e) {
    // A picture that cannot be read back or written: the desktop keeps what it shows.
    failure_ = QString::fromUtf8(e.what());
  }
}

void EngineDesktop::clearWallpaper() { judge(backend_->clearWallpaper(storedColor())); }

std::optional<uint32_t> EngineDesktop::ownColor() { return backend_->ownColor(); }

void EngineDesktop::play(const QString& file) { playChangeSound(file); }

void EngineDesktop::setBackgroundColor(uint32_t color) {
  RegistryKey reg(store_);
  // Nothing else on this system creates the key: the first pick does.
  if (reg.openKey(QStringLiteral("\\Control Panel\\Colors"), true)) {
    reg.writeString(QStringLiteral("Background"),
                    QStringLiteral("%1 %2 %3").arg(red(color)).arg(green(color)).arg(blue(color)));
    reg.closeKey();
  }
  backend_->setBackgroundColor(color);
}

QString waylandShownBy(DesktopBackend& backend) {
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return {};
  if (backend.available()) return backend.name();
  // Only a chain can name what it tried; another kind of backend, or an empty chain, gives the
  // bare word.
  const auto* chain = dynamic_cast<BackendChain*>(&backend);
  return chain && chain->size() > 0
             ? QStringLiteral("nothing (tried: %1)").arg(chain->names().join(QStringLiteral(", ")))
             : QStringLiteral("nothing");
}

std::unique_ptr<DesktopBackend> sessionBackends(WaylandWay way) {
  return BackendChain::forEnvironment(QProcessEnvironment::systemEnvironment(), way);
}

}  // namespace scenerist::desktop
