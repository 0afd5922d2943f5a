// XFCE: the xfconf channel xfce4-desktop, over D-Bus.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "desktop/Backends_p.h"
#include "desktop/IconMemory.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

// Shows wallpapers by writing properties of one xfconf channel over blocking session-bus calls. A
// change first finds the workspace paths the channel holds, then writes picture, style and, when
// given, colour under each of them. Picture and style writes are also collected in a list that
// starts empty with each change, and checkLastChange compares that list with what the channel
// holds afterwards, so it has to run after the change and before the next one. The icon switch
// uses the same calls but keeps the user's earlier value outside the class, so hiding and showing
// may happen in different processes.
class XfceBackend : public DesktopBackend {
 public:
  QString name() const override { return kindName(BackendKind::Xfce); }
  bool available() override { return hasBusName(kService, true); }
  bool canSpan() override { return true; }

  bool showWallpaper(const WallpaperRequest& request) override {
    if (request.spanned) return showSpanned(request);
    // xfconf tells the desktop only about values that change: the same name would not reload.
    const auto prepared = prepareForDesktop(request, true, true, true,
                                            [&] { return colorOf(workspaces(request.monitor)); });
    // Nothing has been written at this point, so a picture that cannot be prepared leaves the
    // desktop as it was.
    if (!prepared) return false;
    bool ok = true;
    expected_.clear();
    // The monitor name matters only when the channel holds no workspace yet; otherwise every
    // workspace of every monitor gets this picture. A refused write makes the result false but
    // does not stop the remaining ones.
    for (const QString& base : workspaces(request.monitor)) {
      ok &= change(base + QStringLiteral("last-image"), prepared->path);
      ok &= change(base + QStringLiteral("image-style"), styleFor(prepared->mode));
      if (request.color) ok &= setColor(base, *request.color);
    }
    return ok;
  }

  // The layout's picture with the desktop's own "spanning screens" style on every monitor.
  bool showSpanned(const WallpaperRequest& request) {
    const QString fresh = freshShownName(request.file);
    if (fresh.isEmpty()) return false;
    bool ok = true;
    expected_.clear();
    for (const QString& base : workspaces(request.monitor)) {
      ok &= change(base + QStringLiteral("last-image"), fresh);
      ok &= change(base + QStringLiteral("image-style"), 6);
      if (request.color) ok &= setColor(base, *request.color);
    }
    return ok;
  }

  // The desktop's own keys per monitor, every workspace of each.
  bool showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                             std::optional<uint32_t> color) override {
    const QStringList all = workspaces(QString());
    bool ok = true;
    expected_.clear();
    for (const MonitorRequest& picture : pictures) {
      // The workspace list is read once before the loop and filtered here per connector, so the
      // number of bus calls for it does not grow with the monitors.
      const QStringList bases = workspacesOf(picture.connector, all);
      WallpaperRequest request{picture.file,  picture.style, picture.originX, picture.originY,
                               color,         picture.width, picture.height,  picture.connector,
                               picture.pixels};
      const auto prepared =
          prepareForDesktop(request, true, true, true, [&] { return colorOf(bases); });
      // Monitors handled earlier in the loop keep what was already written for them.
      if (!prepared) return false;
      for (const QString& base : bases) {
        ok &= change(base + QStringLiteral("last-image"), prepared->path);
        ok &= change(base + QStringLiteral("image-style"), styleFor(prepared->mode));
        if (color) ok &= setColor(base, *color);
      }
    }
    return ok;
  }

  // Leaves last-image in place and switches only the style, which is why replacedBy has to look at
  // the style before it trusts a file name.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    bool ok = true;
    expected_.clear();
    for (const QString& base : workspaces(QString())) {
      ok &= change(base + QStringLiteral("image-style"), 0);  // none: the colour alone
      if (color) ok &= setColor(base, *color);
    }
    return ok;
  }

  std::optional<uint32_t> ownColor() override { return colorOf(workspaces(QString())); }

  // Colour writes are not recorded, so after this call checkLastChange has nothing to compare and
  // reports nothing.
  bool setBackgroundColor(uint32_t color) override {
    bool ok = true;
    expected_.clear();
    for (const QString& base : workspaces(QString())) ok &= setColor(base, color);
    return ok;
  }

  // One call reads the whole channel's backdrop.
  QString checkLastChange() override {
    if (expected_.isEmpty()) return {};
    const QVariantMap now = backdrop();
    // An empty map also stands for a failed call, so it is not taken as proof that the values were
    // dropped.
    if (now.isEmpty()) return {};
    for (const auto& [property, value] : expected_) {
      const QVariant kept = now.value(property);
      // Compared as text because the number type that comes back may differ from the int sent: 3
      // signed and 3 unsigned both read "3". A property that is gone reads as empty text and is
      // reported.
      if (kept.toString() == value.toString()) continue;
      return QStringLiteral("XFCE did not keep the wallpaper: %1 is \"%2\", not \"%3\".")
          .arg(property, kept.toString(), value.toString());
    }
    return {};
  }

  QString replacedBy(const QString& ourFolder) override {
    const QVariantMap now = backdrop();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
      if (!it.key().endsWith(QLatin1String("/last-image"))) continue;
      // "last-image" has 10 characters, so the slash before it stays: ".../workspace0/last-image"
      // becomes ".../workspace0/", ready for another property name.
      const QString base = it.key().chopped(10);
      if (now.value(base + QStringLiteral("image-style")).toInt() == 0) continue;  // no picture
      const QString file = it.value().toString();
      // With an empty folder no file can count as ours, so the first picture found is reported.
      if (ourFolder.isEmpty() || !file.startsWith(ourFolder))
        return QStringLiteral("XFCE shows %1").arg(file);
    }
    return {};
  }

  bool hasIconSwitch() override { return available(); }

  bool hideIcons() override {
    const QVariant current = get(kIconStyle);
    // An unset or unreadable style counts as 2, the same default showIcons falls back to.
    const int own = current.isValid() ? current.toInt() : 2;
    // Icons that are already hidden must not be remembered as 0, or a second hide would overwrite
    // the value to restore.
    if (own == 0) return true;
    rememberIconValue(QStringLiteral("xfce4-desktop") + kIconStyle, QString::number(own));
    return set(kIconStyle, 0);
  }

  bool showIcons() override {
    const QString name = QStringLiteral("xfce4-desktop") + kIconStyle;
    const auto remembered = recallIconValue(name);
    // Forgotten before the current style is checked, so a value from an old hide cannot come back
    // after the user has chosen a style.
    forgetIconValue(name);
    const QVariant current = get(kIconStyle);
    if (current.isValid() && current.toInt() != 0) return true;  // the user's change stands
    const int own = remembered ? remembered->toInt() : 0;
    return set(kIconStyle, own != 0 ? own : 2);  // 2: file and launcher icons, the default
  }

 private:
  static constexpr const char* kService = "org.xfce.Xfconf";
  static inline const QString kChannel = QStringLiteral("xfce4-desktop");
  static inline const QString kIconStyle = QStringLiteral("/desktop-icons/style");

  static int styleFor(DesktopMode mode) {
    switch (mode) {
      case DesktopMode::Tile:
        return 2;
      case DesktopMode::Stretch:
        return 3;
      case DesktopMode::Fit:
        return 4;
      default:
        return 1;
    }
  }

  // Waits for the answer up to the timeout, holding up the calling thread. A failure comes back as
  // an error message rather than an exception, so each caller checks the reply.
  static QDBusMessage Call(const QString& method, const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(kService), QStringLiteral("/org/xfce/Xfconf"),
                                       QStringLiteral("org.xfce.Xfconf"), method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
  }

  // Every /backdrop/screen0/monitor*/workspace*/ that exists; on a fresh install the first
  // workspace of the primary monitor, which the desktop reads first.
  QStringList workspaces(const QString& monitor) {
    // A workspace has several properties and so matches several times; the set keeps each base
    // once, in text order.
    std::set<QString> bases;
    QDBusReply<QVariantMap> all =
        Call(QStringLiteral("GetAllProperties"), {kChannel, QStringLiteral("/backdrop")});
    static const QRegularExpression pattern(
        QStringLiteral("^(/backdrop/screen0/monitor[^/]+/workspace[0-9]+/)[^/]+$"));
    if (all.isValid())
      for (const QString& key : all.value().keys()) {
        const auto match = pattern.match(key);
        if (match.hasMatch()) bases.insert(match.captured(1));
      }
    // Also reached when the call failed. With monitor "HDMI-1" the result is
    // "/backdrop/screen0/monitorHDMI-1/workspace0/", so callers get at least one base.
    if (bases.empty())
      bases.insert(QStringLiteral("/backdrop/screen0/monitor%1/workspace0/")
                       .arg(monitor.isEmpty() ? QStringLiteral("0") : monitor));
    return QStringList(bases.begin(), bases.end());
  }

  // The monitor's workspaces among all the desktop keeps; a monitor it has not seen yet gets
  // the workspace numbers the others have.
  static QStringList workspacesOf(const QString& monitor, const QStringList& all) {
    // The closing slash keeps "DP-1" from also matching "DP-10".
    const QString prefix = QStringLiteral("/backdrop/screen0/monitor%1/").arg(monitor);
    QStringList own;
    std::set<QString> numbers;
    for (const QString& base : all) {
      if (base.startsWith(prefix)) own << base;
      // The base ends in a slash, so its last section is empty and the workspace name is the one
      // before it.
      numbers.insert(base.section(u'/', -2, -2));  // "workspace<N>"
    }
    if (!own.isEmpty()) return own;
    if (numbers.empty()) numbers.insert(QStringLiteral("workspace0"));
    for (const QString& number : numbers) own << prefix + number + u'/';
    return own;
  }

  QVariant get(const QString& property) {
    QDBusReply<QDBusVariant> reply = Call(QStringLiteral("GetProperty"), {kChannel, property});
    return reply.isValid() ? reply.value().variant() : QVariant();
  }

  QVariantMap backdrop() {
    QDBusReply<QVariantMap> all =
        Call(QStringLiteral("GetAllProperties"), {kChannel, QStringLiteral("/backdrop")});
    return all.isValid() ? all.value() : QVariantMap();
  }

  // A value of the change, kept for the read-back.
  bool change(const QString& property, const QVariant& value) {
    // Recorded before the write, so a refused value shows up in the read-back too.
    expected_.append({property, value});
    return set(property, value);
  }

  bool set(const QString& property, const QVariant& value) {
    // SetProperty takes a D-Bus variant; without the QDBusVariant wrapper the bare type would be
    // sent and the signature would not match.
    const QDBusMessage reply = Call(QStringLiteral("SetProperty"),
                                    {kChannel, property, QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
  }

  // The first workspace's colour that can be read: rgba1, four parts from 0 to 1.
  std::optional<uint32_t> colorOf(const QStringList& bases) {
    for (const QString& base : bases) {
      const QVariant value = get(base + QStringLiteral("rgba1"));
      QList<double> parts;
      // The list may arrive still packed as a D-Bus argument or already unpacked as a variant
      // list; both end up in parts.
      if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument array = value.value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
          QDBusVariant part;
          array >> part;
          parts << part.variant().toDouble();
        }
        array.endArray();
      } else {
        for (const QVariant& part : value.toList()) parts << part.toDouble();
      }
      // Three parts are enough, as the fourth is not used; an unset or short value moves on to the
      // next workspace.
      if (parts.size() < 3) continue;
      uint32_t color = 0;
      // Red goes into the lowest byte: 1.0, 0.5, 0.0 gives 255, 128, 0 and so 0x0080FF. The clamp
      // keeps a part outside 0 to 1 from spilling into its neighbour's byte.
      for (int i = 0; i < 3; ++i)
        color |= static_cast<uint32_t>(std::lround(std::clamp(parts[i], 0.0, 1.0) * 255))
                 << (8 * i);
      return color;
    }
    return std::nullopt;
  }

  // The colour is written only once the solid style was accepted.
  bool setColor(const QString& base, uint32_t color) {
    const QVariantList rgba{red(color) / 255.0, green(color) / 255.0, blue(color) / 255.0, 1.0};
    return set(base + QStringLiteral("color-style"), 0) &&  // solid
           set(base + QStringLiteral("rgba1"), rgba);
  }

  // Full property paths with the values sent, for the latest change only.
  QList<std::pair<QString, QVariant>> expected_;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeXfceBackend() { return std::make_unique<XfceBackend>(); }

}  // namespace scenerist::desktop
