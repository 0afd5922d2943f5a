// Applying a wallpaper: render the item into the wallpaper file, record the desktop values,
// tell the desktop, play the change sound; and clearing the wallpaper.
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

ApplyResult WallpaperEngine::setWallpaper(int index, bool quiet) {
  const QString path = pathAt(index);
  const WallpaperPlacement entry = entryAt(index);
  // An empty path is not reported as missing: it fails at loading, with the load message.
  const QFileInfo info(path);
  if (!path.isEmpty() && (!info.exists() || info.isDir()))
    return {ApplyResult::Status::Missing, QStringLiteral("Wallpaper does not exist: ") + path};
  // Stands even when a later step fails: the next "select next" goes on after this item.
  previousWallpaper = currentWallpaper;
  currentWallpaper = path;

  BusyCursor busy(environment_.busyCursor);
  const ApplyOptions options = applyOptions();
  imaging::RenderOptions render;
  render.style = entry.style;
  render.screenWidth = uint32_t(std::max(options.screenWidth, 0));
  render.screenHeight = uint32_t(std::max(options.screenHeight, 0));
  render.originX = entry.originX;
  render.originY = entry.originY;
  render.filter = options.stretchFilter;
  render.background = backgroundRgb();
  QDir().mkpath(dataDir());
  const QString file = renderedFile();
  imaging::Bitmap rendered;
  try {
    imaging::renderWallpaperFile(QFile::encodeName(path).toStdString(), render,
                                 QFile::encodeName(file).toStdString(), &rendered);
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
  writeDesktopSettings(file, entry.style, entry.originX, entry.originY, quiet, &rendered, options);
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
