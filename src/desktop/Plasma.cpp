// KDE Plasma 5 and 6: a script run by the shell, over D-Bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>
#include <utility>
#include <vector>

#include "desktop/BackendCommands.h"
#include "desktop/Backends_p.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

class PlasmaBackend : public DesktopBackend {
 public:
  QString name() const override { return kindName(BackendKind::Plasma); }
  bool available() override { return hasBusName(QStringLiteral("org.kde.plasmashell"), false); }

  bool showWallpaper(const WallpaperRequest& request) override {
    // Plasma keeps showing its cached picture when the same name comes again.
    const auto prepared =
        prepareForDesktop(request, true, true, true, [this] { return ownColor(); });
    if (!prepared) return false;
    expected_ = QUrl::fromLocalFile(prepared->path).toString();
    return evaluate(
        plasmaImageScript(expected_, plasmaFillMode(prepared->mode), colorText(request.color)));
  }
  bool clearWallpaper(std::optional<uint32_t> color) override {
    expected_.clear();
    return evaluate(plasmaColorScript(colorText(color)));
  }
  bool setBackgroundColor(uint32_t color) override {
    return evaluate(plasmaImageColorScript(hexColor(color)));
  }
  std::optional<uint32_t> ownColor() override {
    QString printed;
    if (!evaluate(plasmaReadColorScript(), &printed)) return std::nullopt;
    return parseDesktopColor(printed);
  }

  // The shell's answer to a script that reads every desktop back; nothing to judge when it
  // prints nothing (a shell that does not return what scripts print).
  QString checkLastChange() override {
    const auto desktops = readDesktops();
    for (const auto& [plugin, image] : desktops) {
      if (expected_.isEmpty() && plugin != QLatin1String("org.kde.color"))
        return QStringLiteral("Plasma did not keep the change: a desktop shows %1.").arg(plugin);
      if (!expected_.isEmpty() && (plugin != QLatin1String("org.kde.image") || image != expected_))
        return QStringLiteral("Plasma did not keep the wallpaper: a desktop shows \"%1\" (%2).")
            .arg(image, plugin);
    }
    return {};
  }

  QString replacedBy(const QString& ourFolder) override {
    for (const auto& [plugin, image] : readDesktops()) {
      if (plugin != QLatin1String("org.kde.image")) continue;
      const QString file = QUrl(image).toLocalFile();
      if (file.isEmpty() || ourFolder.isEmpty() || !file.startsWith(ourFolder))
        return QStringLiteral("Plasma shows %1").arg(file.isEmpty() ? image : file);
    }
    return {};
  }

 private:
  // Each desktop's plugin and image, as the shell prints them.
  static std::vector<std::pair<QString, QString>> readDesktops() {
    QString printed;
    std::vector<std::pair<QString, QString>> desktops;
    if (!evaluate(plasmaReadImagesScript(), &printed)) return desktops;
    for (const QString& line : printed.split(u'\n', Qt::SkipEmptyParts)) {
      const qsizetype tab = line.indexOf(u'\t');
      if (tab < 0) continue;
      desktops.emplace_back(line.left(tab), line.mid(tab + 1));
    }
    return desktops;
  }

  static QString colorText(std::optional<uint32_t> color) {
    return color ? hexColor(*color) : QString();
  }

  // The shell answers with what the script printed.
  static bool evaluate(const QString& script, QString* printed = nullptr) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    message.setArguments({script});
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    if (printed) *printed = reply.arguments().value(0).toString();
    return true;
  }

  QString expected_;  // the URL of the last change; empty after a clear
};

}  // namespace

std::unique_ptr<DesktopBackend> makePlasmaBackend() { return std::make_unique<PlasmaBackend>(); }

}  // namespace scenerist::desktop
