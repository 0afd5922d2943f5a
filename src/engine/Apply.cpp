// Applying a wallpaper: render the item into the wallpaper file, record the desktop values,
// tell the desktop, play the change sound; and clearing the wallpaper.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <thread>
#include <vector>

#include "engine/DesktopApply.h"
#include "engine/SoundPlayer.h"
#include "engine/WallpaperEngine.h"
#include "imaging/Render.h"
#include "system/DesktopColor.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");
const QString kRenderedFile = QStringLiteral("Scenerist Wallpaper.bmp");

class BusyCursor {
 public:
  explicit BusyCursor(const std::function<void(bool)>& show) : show_(show) {
    if (show_) show_(true);
  }
  ~BusyCursor() {
    if (show_) show_(false);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  const std::function<void(bool)>& show_;
};

// "TileWallpaper", "WallpaperStyle", "WallpaperOriginX", "WallpaperOriginY" for a code.
struct DesktopValues {
  QString tile = QStringLiteral("0");
  QString style = QStringLiteral("0");
  uint32_t originX = 0;
  uint32_t originY = 0;
};

DesktopValues valuesFor(WallpaperStyle style, uint32_t originX, uint32_t originY) {
  DesktopValues v;
  switch (style) {
    case WallpaperStyle::Tile:
      v.tile = QStringLiteral("1");
      break;
    case WallpaperStyle::Fit:
    case WallpaperStyle::Fill:  // the picture is the screen's size: shown stretched, it is exact
      v.style = QStringLiteral("2");
      break;
    case WallpaperStyle::Position:
      v.originX = originX;
      v.originY = originY;
      break;
    case WallpaperStyle::PositionTile:
      v.tile = QStringLiteral("1");
      v.originX = originX;
      v.originY = originY;
      break;
    default:  // Center, Auto Fit (centred by the desktop) and unknown codes
      break;
  }
  return v;
}

// Blanks and control characters off both ends.
QString trimControls(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s[a].unicode() <= 32) ++a;
  while (b > a && s[b - 1].unicode() <= 32) --b;
  return s.mid(a, b - a);
}

void writeDesktopValues(RegistryStore& store, const QString& file, const DesktopValues& v) {
  RegistryStore::Transaction transaction(store);  // the five values land together
  RegistryKey reg(store);
  reg.openKey(kDesktopKey, true);
  reg.writeString(QStringLiteral("Wallpaper"), file);
  reg.writeString(QStringLiteral("TileWallpaper"), v.tile);
  reg.writeString(QStringLiteral("WallpaperStyle"), v.style);
  reg.writeString(QStringLiteral("WallpaperOriginX"), QString::number(v.originX));
  reg.writeString(QStringLiteral("WallpaperOriginY"), QString::number(v.originY));
  reg.closeKey();
  transaction.commit();
}

}  // namespace

ApplyOptions WallpaperEngine::applyOptions() const {
  return environment_.options ? environment_.options() : ApplyOptions{};
}

// The desktop colour as 0xRRGGBB for flattening: the stored one, else the desktop's own, else
// black. A stored value that cannot be read counts as none (the colour only shows through
// transparent parts, which is no reason to fail the apply).
uint32_t WallpaperEngine::backgroundRgb() const {
  std::optional<uint32_t> bgr;
  try {
    bgr = storedDesktopBackgroundColor(store_);
  } catch (const std::exception&) {
    bgr.reset();
  }
  if (!bgr && environment_.desktop) bgr = environment_.desktop->ownColor();
  const uint32_t c = bgr.value_or(0);
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

QString WallpaperEngine::renderedFile() const { return dataDir() + kRenderedFile; }

namespace {

ApplyResult missing(const QString& path) {
  return {ApplyResult::Status::Missing, QStringLiteral("Wallpaper does not exist: ") + path};
}

// An empty path is not reported as missing: it fails at loading, with the load message.
bool isMissing(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && (!info.exists() || info.isDir());
}

// Renders one item for a screen of the given size into file and rendered; the failures as the
// user reads them. A file that cannot be written raises.
ApplyResult renderItem(const QString& path, const WallpaperPlacement& entry,
                       const ApplyOptions& options, int width, int height, uint32_t background,
                       const QString& file, imaging::Bitmap* rendered) {
  imaging::RenderOptions render;
  render.style = entry.style;
  render.screenWidth = uint32_t(std::max(width, 0));
  render.screenHeight = uint32_t(std::max(height, 0));
  render.originX = entry.originX;
  render.originY = entry.originY;
  render.filter = options.stretchFilter;
  render.background = background;
  try {
    imaging::renderWallpaperFile(QFile::encodeName(path).toStdString(), render,
                                 QFile::encodeName(file).toStdString(), rendered);
  } catch (const imaging::RenderError& e) {
    switch (e.stage()) {
      case imaging::RenderError::Stage::Load:
        return {ApplyResult::Status::LoadFailed,
                QStringLiteral("Could not load image \"") + path + QStringLiteral("\" \r\n") +
                    QString::fromStdString(e.what()) + QStringLiteral("."),
                e.resourceError()};
      case imaging::RenderError::Stage::Resize:
        return {ApplyResult::Status::ResizeFailed,
                QStringLiteral("Could not resize image.  Try selecting a different "
                               "wallpaper style or filtering method.")};
      case imaging::RenderError::Stage::WriteImage:
        throw;  // the calling command's general error report shows it
    }
  }
  return {};
}

}  // namespace

ApplyResult WallpaperEngine::setWallpaper(int index, bool quiet) {
  const QString path = pathAt(index);
  const WallpaperPlacement entry = entryAt(index);
  if (isMissing(path)) return missing(path);
  // Stands even when a later step fails: the next "select next" goes on after this item.
  previousWallpaper = currentWallpaper;
  currentWallpaper = path;

  BusyCursor busy(environment_.busyCursor);
  const ApplyOptions options = applyOptions();
  QDir().mkpath(dataDir());
  const QString file = renderedFile();
  imaging::Bitmap rendered;
  const ApplyResult result = renderItem(path, entry, options, options.screenWidth,
                                        options.screenHeight, backgroundRgb(), file, &rendered);
  if (!result.ok()) return result;
  writeDesktopSettings(file, entry.style, entry.originX, entry.originY, quiet, &rendered, options);
  return {};
}

QString WallpaperEngine::renderedFile(int position) const {
  if (position == 0) return renderedFile();
  return dataDir() + QStringLiteral("Scenerist Wallpaper %1.bmp").arg(position + 1);
}

ApplyResult WallpaperEngine::setMonitorWallpapers(const std::vector<MonitorTarget>& targets,
                                                  bool quiet) {
  if (targets.empty()) return {};
  for (const MonitorTarget& target : targets)
    if (isMissing(pathAt(target.index))) return missing(pathAt(target.index));
  // The first area keeps its picture when another monitor alone changes: no new previous.
  if (pathAt(targets.front().index) != currentWallpaper) {
    previousWallpaper = currentWallpaper;
    currentWallpaper = pathAt(targets.front().index);
  }

  BusyCursor busy(environment_.busyCursor);
  const ApplyOptions options = applyOptions();
  const uint32_t background = backgroundRgb();
  QDir().mkpath(dataDir());
  const size_t count = targets.size();
  std::vector<imaging::Bitmap> rendered(count);
  std::vector<ApplyResult> results(count);
  std::vector<std::exception_ptr> errors(count);
  // Two at a time: nearly twice as fast on a multi-core machine, while the decoded pictures
  // in memory stay at two.
  auto renderOne = [&](size_t i) {
    try {
      const MonitorTarget& t = targets[i];
      results[i] = renderItem(pathAt(t.index), entryAt(t.index), options, t.width, t.height,
                              background, renderedFile(int(i)), &rendered[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  for (size_t i = 0; i < count; i += 2) {
    std::thread second;
    if (i + 1 < count && std::thread::hardware_concurrency() > 1)
      second = std::thread(renderOne, i + 1);
    renderOne(i);
    if (second.joinable())
      second.join();
    else if (i + 1 < count)
      renderOne(i + 1);
  }
  for (size_t i = 0; i < count; ++i) {
    if (errors[i]) std::rethrow_exception(errors[i]);
    if (!results[i].ok()) return results[i];
  }

  const MonitorTarget& first = targets.front();
  const WallpaperPlacement& entry = entryAt(first.index);
  const DesktopValues v = valuesFor(entry.style, entry.originX, entry.originY);
  writeDesktopValues(store_, renderedFile(), v);
  if (environment_.desktop) {
    std::vector<MonitorWallpaper> pictures;
    for (size_t i = 0; i < count; ++i) {
      const MonitorTarget& t = targets[i];
      const WallpaperPlacement& e = entryAt(t.index);
      const DesktopValues values = valuesFor(e.style, e.originX, e.originY);
      pictures.push_back({t.x, t.y, t.width, t.height, t.connector, renderedFile(int(i)),
                          &rendered[i], e.style, values.originX, values.originY});
    }
    environment_.desktop->setMonitorWallpapers(pictures);
  }
  if (options.playWave && !quiet && environment_.sound)
    environment_.sound->play(trimControls(options.waveFile));
  return {};
}

void WallpaperEngine::writeDesktopSettings(const QString& file, WallpaperStyle style,
                                           uint32_t originX, uint32_t originY, bool quiet,
                                           const imaging::Bitmap* pixels) {
  writeDesktopSettings(file, style, originX, originY, quiet, pixels, applyOptions());
}

void WallpaperEngine::writeDesktopSettings(const QString& file, WallpaperStyle style,
                                           uint32_t originX, uint32_t originY, bool quiet,
                                           const imaging::Bitmap* pixels,
                                           const ApplyOptions& options) {
  const DesktopValues v = valuesFor(style, originX, originY);
  writeDesktopValues(store_, file, v);
  if (environment_.desktop) {
    if (pixels) {
      environment_.desktop->setRenderedWallpaper(file, *pixels, style, v.originX, v.originY);
    } else {
      environment_.desktop->setWallpaper(file, style, v.originX, v.originY);
    }
  }
  if (options.playWave && !quiet && environment_.sound)
    environment_.sound->play(trimControls(options.waveFile));
}

void WallpaperEngine::clearWallpaper() {
  previousWallpaper = currentWallpaper;
  currentWallpaper.clear();
  // The wallpaper file stays where it is; no sound.
  writeDesktopValues(store_, QString(), DesktopValues{});
  if (environment_.desktop) environment_.desktop->clearWallpaper();
}

}  // namespace scenerist
