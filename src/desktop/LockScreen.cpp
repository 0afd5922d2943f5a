// The lock screen's picture: GSettings desktops (in GSettingsBackend.cpp) and KDE Plasma's
// kscreenlockerrc here.
#include "desktop/LockScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>

#include "desktop/BackendCommands.h"
#include "desktop/Backends_p.h"
#include "desktop/KConfigFile.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

// Picks the session's lock screen and, for Plasma, writes its picture. sessionLockScreen() turns
// the first detected desktop kind into a GSettings object, a PlasmaLockScreen or a NoLockScreen
// that carries its reason. On Plasma, show() has prepareLockPicture() make a picture of its own,
// writes three keys to kscreenlockerrc and reads the image key back to compare. Failures travel as
// sentences for the user, and an empty string means success.
class NoLockScreen : public LockScreen {
 public:
  explicit NoLockScreen(QString reason) : reason_(std::move(reason)) {}
  QString unavailableReason() const override { return reason_; }
  // An empty result would read as success, so reason_ must not be empty.
  QString show(const WallpaperRequest&) override { return reason_; }

 private:
  QString reason_;
};

// The greeter shows the image plugin's Image; its plugin is set too, in case the user had
// chosen a plain colour there.
class PlasmaLockScreen : public LockScreen {
 public:
  explicit PlasmaLockScreen(QProcessEnvironment env) : env_(std::move(env)) {}
  QString unavailableReason() const override { return {}; }

  QString show(const WallpaperRequest& request) override {
    const auto prepared = prepareLockPicture(request, true, true);
    if (!prepared) return QStringLiteral("The lock screen's picture could not be made.");
    const QString url = QUrl::fromLocalFile(prepared->path).toString();
    const QString file = configFile();
    const KConfigKey plugin{{QStringLiteral("Greeter")}, QStringLiteral("WallpaperPlugin")};
    const QStringList image{QStringLiteral("Greeter"), QStringLiteral("Wallpaper"),
                            QStringLiteral("org.kde.image"), QStringLiteral("General")};
    // Each name in a key's group list is one nesting level, so the image keys land under
    // [Greeter][Wallpaper][org.kde.image][General].
    const QList<std::pair<KConfigKey, QString>> values{
        {plugin, QStringLiteral("org.kde.image")},
        {{image, QStringLiteral("Image")}, url},
        {{image, QStringLiteral("FillMode")}, QString::number(plasmaFillMode(prepared->mode))}};
    QString writer = QStringLiteral("kwriteconfig6");
    // Version 6 is preferred. When neither writer is found, the next test fails too and
    // writeKConfigValues() edits the file directly.
    if (findProgram(writer, env_).isEmpty()) writer = QStringLiteral("kwriteconfig5");
    if (!findProgram(writer, env_).isEmpty()) {
      // Stops at the first key that fails; the keys before it stay written.
      for (const auto& [key, value] : values) {
        QStringList args{QStringLiteral("--file"), file};
        for (const QString& group : key.groups) args << QStringLiteral("--group") << group;
        args << QStringLiteral("--key") << key.key << value;
        if (!runHelper(writer, args, env_))
          return QStringLiteral("%1 could not write %2.").arg(writer, file);
      }
    } else if (QString why; !writeKConfigValues(file, values, &why)) {
      return QStringLiteral("The lock screen's picture was not written: %1.").arg(why);
    }
    // A writer's exit code does not prove that the value is in the file, so the stored URL must
    // match the written one exactly.
    const QString kept = read(file, {image, QStringLiteral("Image")});
    if (kept != url)
      return QStringLiteral(
                 "The lock screen did not keep the picture: %1 holds \"%2\", not \"%3\".")
          .arg(file, kept, url);
    return {};
  }

 private:
  static QString configFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kscreenlockerrc");
  }

  // The desktop's own reader where it is installed: it knows the format best.
  QString read(const QString& file, const KConfigKey& key) const {
    for (const char* reader : {"kreadconfig6", "kreadconfig5"}) {
      QStringList args{QStringLiteral("--file"), file};
      for (const QString& group : key.groups) args << QStringLiteral("--group") << group;
      args << QStringLiteral("--key") << key.key;
      // Drops only the one line feed that ends the reader's output. If this reader gives nothing,
      // the next is tried, and after both the file is parsed here.
      if (const auto out = helperOutput(QLatin1String(reader), args, env_))
        return out->endsWith(u'\n') ? out->chopped(1) : *out;
    }
    return readKConfigValue(file, key).value_or(QString());
  }

  QProcessEnvironment env_;
};

}  // namespace

std::unique_ptr<LockScreen> noLockScreen(const QString& reason) {
  return std::make_unique<NoLockScreen>(reason);
}

std::optional<PreparedPicture> prepareLockPicture(const WallpaperRequest& request, bool hasFit,
                                                  bool hasCenter) {
  // Fresh names of its own: the desktop's next change then never removes the picture the lock
  // screen still shows, nor the other way round.
  const QFileInfo info(request.file);
  // Stays in the request's own folder and keeps the last suffix: "a/pic.jpg" gives "a/Scenerist
  // Lock Screen.jpg", and "a/pic" gives "a/Scenerist Lock Screen.bmp".
  const QString source =
      info.dir().filePath(QStringLiteral("Scenerist Lock Screen.") +
                          (info.suffix().isEmpty() ? QStringLiteral("bmp") : info.suffix()));
  // The old name must go first: neither create_hard_link() nor QFile::copy() replaces an existing
  // file.
  QFile::remove(source);
  std::error_code error;
  std::filesystem::create_hard_link(QFile::encodeName(request.file).toStdString(),
                                    QFile::encodeName(source).toStdString(), error);
  // A hard link needs no second copy of the data, but some file systems have none, so a real copy
  // is the fallback. Passing error above reports that failure here instead of throwing.
  if (error && !QFile::copy(request.file, source)) return std::nullopt;
  WallpaperRequest asked = request;
  asked.file = source;
  return prepareForDesktop(asked, true, hasFit, hasCenter);
}

std::unique_ptr<LockScreen> sessionLockScreen(const QProcessEnvironment& env) {
  // Only the first kind decides; later ones are not tried when it has no lock screen to set.
  const std::vector<BackendKind> kinds = detectBackends(env);
  if (kinds.empty()) return noLockScreen(QStringLiteral("No desktop was found."));
  switch (kinds.front()) {
    case BackendKind::Gnome:
    case BackendKind::Budgie:
    case BackendKind::Cinnamon:
    case BackendKind::Mate:
      return makeGSettingsLockScreen(kinds.front());
    case BackendKind::Plasma:
      return std::make_unique<PlasmaLockScreen>(env);
    default:
      return noLockScreen(QStringLiteral("The lock screen of %1 takes no picture from other "
                                         "programs.")
                              .arg(kindName(kinds.front())));
  }
}

}  // namespace scenerist::desktop
