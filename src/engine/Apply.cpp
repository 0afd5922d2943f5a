// Applying a wallpaper: render the item into the wallpaper file, record the desktop values,
// tell the desktop, play the change sound; and clearing the wallpaper.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/DesktopApply.h"
#include "engine/SoundOutput.h"
#include "engine/WallpaperObj.h"
#include "imaging/Render.h"
#include "system/Registry.h"
#include "system/Toolz.h"

namespace scenerist {
namespace {

TWallpaperDesktop* gDesktop = nullptr;
TChangeSound* gSound = nullptr;
TApplyOptionsSource gOptions;
TBusyCursorHook gBusy;

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");
const QString kRenderedFile = QStringLiteral("Scenerist Wallpaper.bmp");

TApplyOptions CurrentOptions() { return gOptions ? gOptions() : TApplyOptions{}; }

class BusyCursor {
 public:
  BusyCursor() {
    if (gBusy) gBusy(true);
  }
  ~BusyCursor() {
    if (gBusy) gBusy(false);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// "TileWallpaper", "WallpaperStyle", "WallpaperOriginX", "WallpaperOriginY" for a code.
struct DesktopValues {
  QString tile = QStringLiteral("0");
  QString style = QStringLiteral("0");
  uint32_t originX = 0;
  uint32_t originY = 0;
};

DesktopValues ValuesFor(TWallpaperStyle style, uint32_t originX, uint32_t originY) {
  DesktopValues v;
  switch (style) {
    case wpsTile:
      v.tile = QStringLiteral("1");
      break;
    case wpsStretch:
      v.style = QStringLiteral("2");
      break;
    case wpsPosition:
      v.originX = originX;
      v.originY = originY;
      break;
    case wpsPositionTile:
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
QString TrimControls(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s[a].unicode() <= 32) ++a;
  while (b > a && s[b - 1].unicode() <= 32) --b;
  return s.mid(a, b - a);
}

// The desktop colour as 0xRRGGBB for flattening: the stored one, else the desktop's own, else
// black. A stored value that cannot be read counts as none (the colour only shows through
// transparent parts, which is no reason to fail the apply).
uint32_t BackgroundRgb() {
  std::optional<uint32_t> bgr;
  try {
    bgr = StoredDesktopBackgroundColor();
  } catch (const std::exception&) {
    bgr.reset();
  }
  if (!bgr && gDesktop) bgr = gDesktop->OwnColor();
  const uint32_t c = bgr.value_or(0);
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

void WriteDesktopValues(const QString& file, const DesktopValues& v) {
  RegistryStore::Transaction transaction;  // the five values land together
  TRegistry reg;
  reg.OpenKey(kDesktopKey, true);
  reg.WriteString(QStringLiteral("Wallpaper"), file);
  reg.WriteString(QStringLiteral("TileWallpaper"), v.tile);
  reg.WriteString(QStringLiteral("WallpaperStyle"), v.style);
  reg.WriteString(QStringLiteral("WallpaperOriginX"), QString::number(v.originX));
  reg.WriteString(QStringLiteral("WallpaperOriginY"), QString::number(v.originY));
  reg.CloseKey();
  transaction.Commit();
}

}  // namespace

TWallpaperDesktop* SetWallpaperDesktop(TWallpaperDesktop* desktop) {
  return std::exchange(gDesktop, desktop);
}

TChangeSound* SetChangeSound(TChangeSound* sound) { return std::exchange(gSound, sound); }

TApplyOptionsSource SetApplyOptionsSource(TApplyOptionsSource source) {
  return std::exchange(gOptions, std::move(source));
}

TBusyCursorHook SetBusyCursorHook(TBusyCursorHook hook) {
  return std::exchange(gBusy, std::move(hook));
}

void TWallpaper::SetWallpaper(int index, bool quiet) {
  const QString path = PathAt(index);
  const TWallpaperEntry entry = EntryAt(index);
  // An empty path is not reported as missing: it fails at loading, with the load message.
  const QFileInfo info(path);
  if (!path.isEmpty() && (!info.exists() || info.isDir())) {
    ShowMessageBox(QStringLiteral("Wallpaper does not exist: ") + path, mkInformation);
    return;
  }
  // Stands even when a later step fails: the next "select next" goes on after this item.
  PreviousWallpaper = CurrentWallpaper;
  CurrentWallpaper = path;

  BusyCursor busy;
  const TApplyOptions options = CurrentOptions();
  imaging::RenderOptions render;
  render.style = entry.Style;
  render.screenWidth = uint32_t(std::max(options.ScreenWidth, 0));
  render.screenHeight = uint32_t(std::max(options.ScreenHeight, 0));
  render.originX = entry.OriginX;
  render.originY = entry.OriginY;
  render.filter = options.StretchFilter;
  render.background = BackgroundRgb();
  QDir().mkpath(WindowsDir());
  const QString file = WindowsDir() + kRenderedFile;
  try {
    imaging::RenderWallpaperFile(QFile::encodeName(path).toStdString(), render,
                                 QFile::encodeName(file).toStdString());
  } catch (const imaging::RenderError& e) {
    switch (e.stage()) {
      case imaging::RenderError::Stage::Load:
        ShowMessageBox(QStringLiteral("Could not load image \"") + path +
                           QStringLiteral("\" \r\n") + QString::fromStdString(e.what()) +
                           QStringLiteral("."),
                       mkInformation);
        return;
      case imaging::RenderError::Stage::Resize:
        ShowMessageBox(QStringLiteral("Could not resize image.  Try selecting a different "
                                      "wallpaper style or filtering method."),
                       mkInformation);
        return;
      case imaging::RenderError::Stage::WriteImage:
        throw;  // the calling command's general error report shows it
    }
  }
  WriteDesktopSettings(file, entry.Style, entry.OriginX, entry.OriginY, quiet);
}

void TWallpaper::WriteDesktopSettings(const QString& file, TWallpaperStyle style, uint32_t originX,
                                      uint32_t originY, bool quiet) {
  const DesktopValues v = ValuesFor(style, originX, originY);
  WriteDesktopValues(file, v);
  if (gDesktop) gDesktop->SetWallpaper(file, style, v.originX, v.originY);
  const TApplyOptions options = CurrentOptions();
  if (options.PlayWave && !quiet && gSound) gSound->Play(TrimControls(options.WaveFile));
}

void TWallpaper::ClearWallpaper() {
  PreviousWallpaper = CurrentWallpaper;
  CurrentWallpaper.clear();
  // The wallpaper file stays where it is; no sound.
  WriteDesktopValues(QString(), DesktopValues{});
  if (gDesktop) gDesktop->ClearWallpaper();
}

}  // namespace scenerist
