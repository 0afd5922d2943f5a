// Hyprland: hyprpaper through hyprctl. It has no centring or colour: those are composed.
#include "desktop/Backends_p.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

// Shows a picture on the Hyprland desktop by running hyprctl three times: preload the prepared
// file, set it as the wallpaper, then unload what is unused. prepareForDesktop first yields the
// path and the mode, and the mode picks the prefix put before the path. The chain of && stops at
// the first helper that fails, so after a failed preload no wallpaper command is sent.
class HyprlandBackend : public ColourByPictureBackend {
 public:
  explicit HyprlandBackend(QProcessEnvironment env) : env_(std::move(env)) {}
  QString name() const override { return kindName(BackendKind::Hyprland); }
  bool available() override {
    return !env_.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty() &&
           !findProgram(QStringLiteral("hyprctl"), env_).isEmpty();
  }

 protected:
  bool show(const WallpaperRequest& request) override {
    const auto prepared = prepareForDesktop(request, true, true, false);
    if (!prepared) return false;
    // Any mode but Tile and Fit leaves this empty. Fit with /a.png gives ",contain:/a.png";
    // nothing stands before the comma, so no single monitor is named.
    QString prefix;
    if (prepared->mode == DesktopMode::Tile) prefix = QStringLiteral("tile:");
    if (prepared->mode == DesktopMode::Fit) prefix = QStringLiteral("contain:");
    const QString ctl = QStringLiteral("hyprctl");
    return runHelper(ctl, {QStringLiteral("hyprpaper"), QStringLiteral("preload"), prepared->path},
                     env_) &&
           runHelper(ctl,
                     {QStringLiteral("hyprpaper"), QStringLiteral("wallpaper"),
                      QStringLiteral(",") + prefix + prepared->path},
                     env_) &&
           runHelper(
               ctl,
               {QStringLiteral("hyprpaper"), QStringLiteral("unload"), QStringLiteral("unused")},
               env_);
  }

 private:
  QProcessEnvironment env_;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeHyprlandBackend(const QProcessEnvironment& env) {
  return std::make_unique<HyprlandBackend>(env);
}

}  // namespace scenerist::desktop
