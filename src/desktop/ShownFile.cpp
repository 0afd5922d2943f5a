// Files handed to desktops: fresh names for those that cache by name, composed screens.
#include "desktop/ShownFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <map>

#include "imaging/BmpWriter.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"

namespace scenerist::desktop {
namespace {

// Picks the next free name and drops all but the newest keep - 1 earlier ones, so that with the
// new file the newest `keep` remain.
QString nextName(const QString& nearFile, const QString& suffix, int keep) {
  const QFileInfo info(nearFile);
  QDir dir(info.absolutePath() + QStringLiteral("/Shown"));
  if (!dir.mkpath(QStringLiteral("."))) return {};
  const QString base = info.completeBaseName();
  // The base name is escaped because it may hold characters with a meaning in patterns. At most
  // nine digits are accepted, so the number fits a long even where that has 32 bits.
  const QRegularExpression pattern(
      QStringLiteral("^%1 ([0-9]{1,9})\\.%2$")
          .arg(QRegularExpression::escape(base), QRegularExpression::escape(suffix)));
  // Sorted by number, not by text, so that 10 counts as newer than 9.
  std::map<long, QString> numbered;
  for (const QString& name : dir.entryList(QDir::Files)) {
    const auto match = pattern.match(name);
    if (match.hasMatch()) numbered[match.captured(1).toLong()] = name;
  }
  const long next = numbered.empty() ? 1 : numbered.rbegin()->first + 1;
  int kept = 0;
  // With 3, 4 and 5 present and keep at 2, the next name is 6: 5 stays, 4 and 3 go. This runs
  // before the new file is written, so the latest earlier picture is still there if writing fails.
  for (auto it = numbered.rbegin(); it != numbered.rend(); ++it)
    if (++kept >= keep) dir.remove(it->second);
  return dir.filePath(QStringLiteral("%1 %2.%3").arg(base).arg(next).arg(suffix));
}

}  // namespace

QString hexColor(uint32_t color) {
  return QStringLiteral("#%1%2%3")
      .arg(red(color), 2, 16, QLatin1Char('0'))
      .arg(green(color), 2, 16, QLatin1Char('0'))
      .arg(blue(color), 2, 16, QLatin1Char('0'));
}

std::optional<uint32_t> parseDesktopColor(const QString& text) {
  const QString t = text.trimmed();
  uint32_t parts[3];
  if (t.startsWith(QLatin1Char('#'))) {
    const qsizetype len = t.size() - 1;
    // Three equal parts of one to four digits each. Forms with an alpha part, of 4 or 8 digits,
    // are refused here because they do not divide by three.
    if (len % 3 != 0 || len < 3 || len > 12) return std::nullopt;
    const qsizetype digits = len / 3;
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      const uint32_t v = t.mid(1 + i * digits, digits).toUInt(&ok, 16);
      if (!ok) return std::nullopt;
      // The top 8 bits of each part; one digit stands for itself twice.
      parts[i] = digits == 1 ? v * 17 : v >> (4 * digits - 8);
    }
  } else {
    // Takes "r,g,b" with or without rgb( ) or rgba( ) around it; a fourth value is accepted and
    // dropped. Three digits still allow 999, hence the range check in the loop.
    static const QRegularExpression decimal(
        QStringLiteral("^(?:rgba?\\(\\s*)?(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"
                       "(?:\\s*,\\s*[0-9.]+)?(?:\\s*\\))?$"));
    const auto match = decimal.match(t);
    if (!match.hasMatch()) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
      parts[i] = match.captured(i + 1).toUInt();
      if (parts[i] > 255) return std::nullopt;
    }
  }
  // Red goes into the lowest byte, the layout composeScreenInto expects: "255,128,0" gives
  // 0x0080FF.
  return parts[0] | parts[1] << 8 | parts[2] << 16;
}

QString freshShownName(const QString& file) {
  const QString suffix = QFileInfo(file).suffix();
  const QString target = nextName(file, suffix.isEmpty() ? QStringLiteral("bmp") : suffix, 2);
  if (target.isEmpty()) return {};
  std::error_code ec;
  const std::filesystem::path from(file.toStdString()), to(target.toStdString());
  // A link gives the picture a new name without copying it. Both names share the same data, so
  // writing into the original in place would also change the shown file.
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) {
    // Another volume or a file system without links.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    // The copy has set ec anew, so this judges the copy and no longer the failed link.
    if (ec) return {};
  }
  return target;
}

QString writeShownPicture(const imaging::Bitmap& picture, const QString& nearFile) {
  const QString target = nextName(nearFile, QStringLiteral("bmp"), 2);
  if (target.isEmpty()) return {};
  try {
    imaging::writeBmp32(picture, target.toStdString());
  } catch (const imaging::ImageError&) {
    return {};
  }
  return target;
}

std::optional<PreparedPicture> prepareForDesktop(const WallpaperRequest& request, bool freshName,
                                                 bool hasFit, bool hasCenter,
                                                 const OwnColorReader& ownColor) {
  DesktopMode mode = modeForStyle(request.style);
  // Tile and Stretch are never composed; Fit and Center only when the caller says its desktop
  // lacks them or should not do them itself.
  const bool compose = mode == DesktopMode::Compose || (mode == DesktopMode::Fit && !hasFit) ||
                       (mode == DesktopMode::Center && !hasCenter);
  if (!compose) {
    // Without freshName the desktop gets the request's own file. Composed pictures get a new name
    // either way, through writeShownPicture.
    const QString path = freshName ? freshShownName(request.file) : request.file;
    if (path.isEmpty()) return std::nullopt;
    return PreparedPicture{path, mode};
  }
  // The sizes are cast to unsigned below, where a negative one would turn into a huge screen.
  if (request.screenWidth <= 0 || request.screenHeight <= 0) return std::nullopt;
  try {
    const imaging::Bitmap image = imaging::readImage(request.file.toStdString());
    std::optional<uint32_t> color = request.color;
    // The desktop is asked only when a picture is composed and the request has no colour, as the
    // reader may run a script or open settings files. If it knows none either, the background is
    // black.
    if (!color && ownColor) color = ownColor();
    const imaging::Bitmap screen = composeScreen(
        image, request.style, request.originX, request.originY, color.value_or(0),
        static_cast<uint32_t>(request.screenWidth), static_cast<uint32_t>(request.screenHeight));
    const QString path = writeShownPicture(screen, request.file);
    if (path.isEmpty()) return std::nullopt;
    // The picture is the screen's size: Stretch shows it one-to-one on any desktop.
    return PreparedPicture{path, hasCenter ? DesktopMode::Center : DesktopMode::Stretch};
  } catch (const imaging::ImageError&) {
    return std::nullopt;
  }
}

}  // namespace scenerist::desktop
