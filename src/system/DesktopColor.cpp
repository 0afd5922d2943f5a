// The desktop background colour as stored under Control Panel\Colors.
#include "system/DesktopColor.h"

#include <QRegularExpression>

#include "system/CommaText.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

// A decimal integer in the signed 32-bit range, as the colour's parts are written.
int32_t parseColorPart(const QString& field) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  bool ok = false;
  // Text that fails the pattern leaves ok false, so the 0 given for it is never returned: the
  // check below raises instead.
  const qlonglong value = decimal.match(field).hasMatch() ? field.toLongLong(&ok, 10) : 0;
  if (!ok || value < INT32_MIN || value > INT32_MAX)
    throw ConvertError(
        QStringLiteral("'%1' is not a valid integer value").arg(field).toStdString());
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<uint32_t> storedDesktopBackgroundColor(RegistryStore& store) {
  RegistryKey reg(store);
  if (!reg.openKeyReadOnly(QStringLiteral("Control Panel"))) return std::nullopt;
  const QString text =
      reg.readSectionString(QStringLiteral("Colors"), QStringLiteral("Background"), {});
  if (text.isEmpty()) return std::nullopt;
  const QStringList fields = splitCommaText(text);
  // Fields after the third are ignored, so "1 2 3 4" still gives a colour.
  if (fields.size() < 3)
    throw ConvertError(
        QStringLiteral("'%1' is not a colour of three numbers").arg(text).toStdString());
  // The cast to unsigned comes before the mask, so a part outside 0 to 255 wraps: -1 gives 255 and
  // 300 gives 44.
  const uint32_t red = static_cast<uint32_t>(parseColorPart(fields[0])) & 0xFF;
  const uint32_t green = static_cast<uint32_t>(parseColorPart(fields[1])) & 0xFF;
  const uint32_t blue = static_cast<uint32_t>(parseColorPart(fields[2])) & 0xFF;
  // Red goes into the lowest byte: "58 110 165" is 0x3A, 0x6E, 0xA5 and gives 0x00A56E3A.
  return red | green << 8 | blue << 16;
}

uint32_t desktopBackgroundColor(RegistryStore& store) {
  // A stored black and no stored colour both give 0 here; callers that must tell them apart use
  // storedDesktopBackgroundColor.
  return storedDesktopBackgroundColor(store).value_or(0);
}

}  // namespace scenerist
