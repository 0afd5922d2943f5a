// LXQt and LXDE: their desktop programs take the picture on the command line, but no colour.
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include "desktop/BackendCommands.h"
#include "desktop/Backends_p.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

class PcmanfmBackend : public ColourByPictureBackend {
 public:
  PcmanfmBackend(BackendKind kind, QProcessEnvironment env) : kind_(kind), env_(std::move(env)) {}
  QString name() const override { return kindName(kind_); }
  bool available() override { return !findProgram(program(), env_).isEmpty(); }

 protected:
  bool show(const WallpaperRequest& request) override {
    // Both keep their cached picture for a name they have seen; centred and fitted pictures
    // are composed so that the colour around them is ours, and left to them without one.
    const bool ours = request.color.has_value();
    const auto prepared =
        prepareForDesktop(request, true, !ours, !ours, [this] { return ownColor(); });
    if (!prepared) return false;
    return runHelper(program(),
                     kind_ == BackendKind::Lxqt ? pcmanfmQtArguments(prepared->path, prepared->mode)
                                                : pcmanfmArguments(prepared->path, prepared->mode),
                     env_);
  }
  // The desktop's own colour, as nothing of ours was shown in this run. pcmanfm-qt takes
  // "--wallpaper-mode=color" but keeps drawing the picture: its colour comes as a tile.
  bool clearWithoutPicture() override {
    if (kind_ == BackendKind::Lxqt) return showColourTile(ownColor().value_or(0));
    return runHelper(program(), {QStringLiteral("--wallpaper-mode=color")}, env_);
  }

 public:
  // pcmanfm-qt's BgColor: of the profile an LXQt session starts it with, else of its default.
  std::optional<uint32_t> ownColor() override {
    if (kind_ != BackendKind::Lxqt) return std::nullopt;
    QString base = env_.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (base.isEmpty())
      base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char* profile : {"lxqt", "default"}) {
      const QString file =
          base + QStringLiteral("/pcmanfm-qt/%1/settings.conf").arg(QLatin1String(profile));
      if (!QFile::exists(file)) continue;
      QSettings settings(file, QSettings::IniFormat);
      if (const auto color =
              parseDesktopColor(settings.value(QStringLiteral("Desktop/BgColor")).toString()))
        return color;
    }
    return std::nullopt;
  }

 private:
  QString program() const {
    return kind_ == BackendKind::Lxqt ? QStringLiteral("pcmanfm-qt") : QStringLiteral("pcmanfm");
  }
  BackendKind kind_;
  QProcessEnvironment env_;
};

}  // namespace

std::unique_ptr<DesktopBackend> makePcmanfmBackend(BackendKind kind,
                                                   const QProcessEnvironment& env) {
  return std::make_unique<PcmanfmBackend>(kind, env);
}

}  // namespace scenerist::desktop
