// KDE Plasma 5 and 6: a script run by the shell, over D-Bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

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
    return evaluate(plasmaImageScript(QUrl::fromLocalFile(prepared->path).toString(),
                                      plasmaFillMode(prepared->mode), colorText(request.color)));
  }
  bool clearWallpaper(std::optional<uint32_t> color) override {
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

 private:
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
};

}  // namespace

std::unique_ptr<DesktopBackend> makePlasmaBackend() { return std::make_unique<PlasmaBackend>(); }

}  // namespace scenerist::desktop
