// GNOME and the desktops that share its keys, Budgie, Cinnamon and MATE, through GSettings.
#include <gio/gio.h>

#include <QFile>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/Backends_p.h"
#include "desktop/IconMemory.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct SchemaUnref {
  void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
};
struct VariantUnref {
  void operator()(GVariant* p) const { g_variant_unref(p); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using SettingsPtr = std::unique_ptr<GSettings, GObjectUnref>;
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using CharPtr = std::unique_ptr<gchar, GFree>;

// String keys and the values written to them.
using KeyValues = std::vector<std::pair<const char*, QByteArray>>;

// Read after the sync: dconf then answers from its database, which the service wrote, not from
// the values we sent, so a write the store refused shows as the value it kept. Empty when every
// key holds what was written, else "KEY is "NOW", not "WRITTEN"" for the first that does not.
QString firstNotKept(GSettings* s, const char* schema, const KeyValues& written) {
  for (const auto& [key, value] : written) {
    CharPtr now(g_settings_get_string(s, key));
    if (QByteArray(now.get()) == value) continue;
    return QStringLiteral("%1 %2 is \"%3\", not \"%4\"")
        .arg(QLatin1String(schema), QLatin1String(key), QString::fromUtf8(now.get()),
             QString::fromUtf8(value));
  }
  return {};
}

SchemaPtr lookupSchema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return SchemaPtr(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

// The keys one desktop keeps its background under.
struct Layout {
  const char* schema;
  const char* pictureKey;      // a file:// URI, or a path when pictureIsPath
  const char* darkPictureKey;  // nullptr when the desktop has no dark variant
  bool pictureIsPath;
  // Icon switch: schema, key, and the value text (GVariant syntax) that hides the icons.
  const char* iconSchema;
  const char* iconKey;
  const char* iconHidden;
};

Layout layoutFor(BackendKind kind) {
  switch (kind) {
    case BackendKind::Cinnamon:
      return {"org.cinnamon.desktop.background",
              "picture-uri",
              nullptr,
              false,
              "org.nemo.desktop",
              "desktop-layout",
              "'false::false'"};
    case BackendKind::Mate:
      return {"org.mate.background", "picture-filename",   nullptr, true,
              "org.mate.background", "show-desktop-icons", "false"};
    case BackendKind::Budgie:
      return {"org.gnome.desktop.background",
              "picture-uri",
              "picture-uri-dark",
              false,
              "org.buddiesofbudgie.budgie-desktop-view",
              "show",
              "false"};
    default:
      // Dark mode reads picture-uri-dark: without it a new picture shows only in light mode.
      return {"org.gnome.desktop.background",
              "picture-uri",
              "picture-uri-dark",
              false,
              nullptr,
              nullptr,
              nullptr};
  }
}

const char* optionFor(DesktopMode mode) {
  switch (mode) {
    case DesktopMode::Tile:
      return "wallpaper";
    case DesktopMode::Stretch:
      return "stretched";
    case DesktopMode::Fit:
      return "scaled";
    default:
      return "centered";
  }
}

// dconf, the usual store, writes through the session bus; without one every write is dropped
// silently, so the desktop is as good as absent.
bool sessionBusReachable() {
  const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
  if (!backend.isEmpty() && backend != "dconf") return true;
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFile::exists(QFile::decodeName(runtime + "/bus"));
}

class GSettingsBackend : public DesktopBackend {
 public:
  GSettingsBackend(BackendKind kind) : kind_(kind), layout_(layoutFor(kind)) {}

  QString name() const override { return kindName(kind_); }

  bool available() override { return sessionBusReachable() && settings() != nullptr; }
  bool canSpan() override { return true; }

  bool showWallpaper(const WallpaperRequest& request) override {
    GSettings* s = settings();
    if (!s) return false;
    if (request.spanned) return showSpanned(s, request);
    // These desktops keep showing their cached picture when the same name comes again.
    // GNOME's shell draws black, not primary-color, where a centred or fitted picture does not
    // reach: with a colour of ours that screen is composed here.
    const bool gnome = kind_ == BackendKind::Gnome;
    const bool blackAround = gnome && request.color;
    // It also scales a tile until a whole number of them spans the screen, centred there:
    // tiles at their own size from the corner come composed.
    WallpaperRequest asked = request;
    if (gnome && modeForStyle(request.style) == DesktopMode::Tile) {
      asked.style = WallpaperStyle::PositionTile;
      asked.originX = asked.originY = 0;
    }
    auto prepared =
        prepareForDesktop(asked, true, !blackAround, !blackAround, [this] { return ownColor(); });
    if (!prepared && asked.style != request.style)  // the screen's size unknown
      prepared = prepareForDesktop(request, true, true, true, [this] { return ownColor(); });
    if (!prepared) return false;
    const QByteArray path = QFile::encodeName(prepared->path);
    expected_.clear();
    if (!setPicture(s, path)) return false;
    bool ok = true;
    ok &= setString(s, "picture-options", optionFor(prepared->mode));
    if (request.color) ok &= writeColor(s, *request.color);
    g_settings_sync();
    return ok;
  }

  // The picture keys (light and dark where both exist); false when one was not taken.
  bool setPicture(GSettings* s, const QByteArray& path) {
    if (layout_.pictureIsPath) return setString(s, layout_.pictureKey, path.constData());
    CharPtr uri(g_filename_to_uri(path.constData(), nullptr, nullptr));
    if (!uri) return false;
    bool ok = setString(s, layout_.pictureKey, uri.get());
    if (layout_.darkPictureKey && hasKey(layout_.darkPictureKey))
      ok &= setString(s, layout_.darkPictureKey, uri.get());
    return ok;
  }

  // Writes the key and keeps the value for the read-back.
  bool setString(GSettings* s, const char* key, const char* value) {
    expected_.emplace_back(key, QByteArray(value));
    return g_settings_set_string(s, key, value) != 0;
  }

  // The picture of the whole layout, each monitor showing its part: the desktops' one way to
  // show a picture per monitor.
  bool showSpanned(GSettings* s, const WallpaperRequest& request) {
    const QString fresh = freshShownName(request.file);
    if (fresh.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(fresh);
    expected_.clear();
    if (!setPicture(s, path)) return false;
    bool ok = true;
    ok &= setString(s, "picture-options", "spanned");
    if (request.color) ok &= writeColor(s, *request.color);
    g_settings_sync();
    return ok;
  }

  bool clearWallpaper(std::optional<uint32_t> color) override {
    GSettings* s = settings();
    if (!s) return false;
    // MATE has no "none" option: an empty file name shows the colour alone there.
    expected_.clear();
    bool ok = layout_.pictureIsPath ? setString(s, layout_.pictureKey, "")
                                    : setString(s, "picture-options", "none");
    if (color) ok &= writeColor(s, *color);
    g_settings_sync();
    return ok;
  }

  bool setBackgroundColor(uint32_t color) override {
    GSettings* s = settings();
    if (!s) return false;
    expected_.clear();
    const bool ok = writeColor(s, color);
    g_settings_sync();
    return ok;
  }

  std::optional<uint32_t> ownColor() override {
    GSettings* s = settings();
    if (!s) return std::nullopt;
    CharPtr text(g_settings_get_string(s, "primary-color"));
    return parseDesktopColor(QString::fromUtf8(text.get()));
  }

  QString checkLastChange() override {
    GSettings* s = settings();
    if (!s) return {};
    const QString notKept = firstNotKept(s, layout_.schema, expected_);
    return notKept.isEmpty()
               ? QString()
               : QStringLiteral("%1 did not keep the wallpaper: %2.").arg(name(), notKept);
  }

  QString replacedBy(const QString& ourFolder) override {
    GSettings* s = settings();
    if (!s) return {};
    CharPtr picture(g_settings_get_string(s, layout_.pictureKey));
    QString path;
    if (layout_.pictureIsPath) {
      path = QFile::decodeName(picture.get());
    } else {
      CharPtr options(g_settings_get_string(s, "picture-options"));
      if (qstrcmp(options.get(), "none") == 0) return {};  // the colour alone
      CharPtr file(g_filename_from_uri(picture.get(), nullptr, nullptr));
      if (file) path = QFile::decodeName(file.get());
    }
    if (layout_.pictureIsPath && path.isEmpty()) return {};
    if (!path.isEmpty() && !ourFolder.isEmpty() && path.startsWith(ourFolder)) return {};
    return QStringLiteral("%1 shows %2")
        .arg(name(), path.isEmpty() ? QString::fromUtf8(picture.get()) : path);
  }

  bool hasIconSwitch() override { return iconSettings() != nullptr; }

  bool hideIcons() override {
    GSettings* s = iconSettings();
    if (!s) return false;
    VariantPtr current(g_settings_get_value(s, layout_.iconKey));
    CharPtr text(g_variant_print(current.get(), FALSE));
    if (QLatin1String(text.get()) == QLatin1String(layout_.iconHidden)) return true;
    rememberIconValue(switchName(), QString::fromUtf8(text.get()));
    return writeIconValue(s, layout_.iconHidden);
  }

  bool showIcons() override {
    GSettings* s = iconSettings();
    if (!s) return false;
    VariantPtr current(g_settings_get_value(s, layout_.iconKey));
    CharPtr text(g_variant_print(current.get(), FALSE));
    const auto remembered = recallIconValue(switchName());
    forgetIconValue(switchName());
    // Changed by the user meanwhile: theirs stands.
    if (QLatin1String(text.get()) != QLatin1String(layout_.iconHidden)) return true;
    if (remembered && *remembered != QLatin1String(layout_.iconHidden))
      return writeIconValue(s, remembered->toUtf8().constData());
    // Hidden by someone else before us, or nothing kept: the desktop's default shows them,
    // except for a switch whose default is off (Budgie), which is turned on.
    g_settings_reset(s, layout_.iconKey);
    VariantPtr after(g_settings_get_value(s, layout_.iconKey));
    CharPtr afterText(g_variant_print(after.get(), FALSE));
    if (QLatin1String(afterText.get()) == QLatin1String(layout_.iconHidden))
      return writeIconValue(s, "true");
    g_settings_sync();
    return true;
  }

 private:
  GSettings* settings() {
    if (!settings_) {
      SchemaPtr schema = lookupSchema(layout_.schema);
      if (!schema) return nullptr;
      settings_.reset(g_settings_new_full(schema.get(), nullptr, nullptr));
    }
    return settings_.get();
  }

  GSettings* iconSettings() {
    if (!layout_.iconSchema) return nullptr;
    if (!iconSettings_) {
      SchemaPtr schema = lookupSchema(layout_.iconSchema);
      if (!schema || !g_settings_schema_has_key(schema.get(), layout_.iconKey)) return nullptr;
      iconSettings_.reset(g_settings_new_full(schema.get(), nullptr, nullptr));
    }
    return iconSettings_.get();
  }

  bool hasKey(const char* key) {
    SchemaPtr schema = lookupSchema(layout_.schema);
    return schema && g_settings_schema_has_key(schema.get(), key);
  }

  QString switchName() const {
    return QStringLiteral("%1/%2").arg(QLatin1String(layout_.iconSchema),
                                       QLatin1String(layout_.iconKey));
  }

  bool writeIconValue(GSettings* s, const char* text) {
    VariantPtr value(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
    if (!value) return false;
    // g_settings_set_value sinks a floating reference; ours stays owned by the holder.
    const bool ok = g_settings_set_value(s, layout_.iconKey, value.get()) != 0;
    g_settings_sync();
    return ok;
  }

  bool writeColor(GSettings* s, uint32_t color) {
    const QByteArray hex = hexColor(color).toLatin1();
    bool ok = setString(s, "primary-color", hex.constData());
    ok &= setString(s, "color-shading-type", "solid");
    return ok;
  }

  BackendKind kind_;
  Layout layout_;
  SettingsPtr settings_;
  SettingsPtr iconSettings_;
  // The keys the last change wrote and their values.
  KeyValues expected_;
};

// The screensaver's keys of a desktop: the first of its schema's picture keys that the
// installed schema has. Cinnamon's and MATE's lock screens have had none so far: they show the
// desktop's own picture.
class GSettingsLockScreen : public LockScreen {
 public:
  explicit GSettingsLockScreen(BackendKind kind) : kind_(kind) {
    struct Candidate {
      const char* schema;
      const char* key;
      bool isPath;
    };
    std::vector<Candidate> candidates;
    switch (kind) {
      case BackendKind::Cinnamon:
        candidates = {{"org.cinnamon.desktop.screensaver", "picture-uri", false}};
        break;
      case BackendKind::Mate:
        candidates = {{"org.mate.screensaver", "picture-uri", false},
                      {"org.mate.screensaver", "picture-filename", true}};
        break;
      default:
        candidates = {{"org.gnome.desktop.screensaver", "picture-uri", false}};
    }
    for (const Candidate& c : candidates) {
      SchemaPtr schema = lookupSchema(c.schema);
      if (!schema || !g_settings_schema_has_key(schema.get(), c.key)) continue;
      schema_ = c.schema;
      key_ = c.key;
      isPath_ = c.isPath;
      hasOptions_ = g_settings_schema_has_key(schema.get(), "picture-options");
      settings_.reset(g_settings_new_full(schema.get(), nullptr, nullptr));
      break;
    }
  }

  QString unavailableReason() const override {
    if (!settings_)
      return QStringLiteral(
                 "The lock screen of %1 has no picture of its own: it shows the "
                 "desktop's.")
          .arg(kindName(kind_));
    if (!sessionBusReachable())
      return QStringLiteral("The session bus that keeps the settings of %1 is not reachable.")
          .arg(kindName(kind_));
    return {};
  }

  QString show(const WallpaperRequest& request) override {
    if (const QString why = unavailableReason(); !why.isEmpty()) return why;
    GSettings* s = settings_.get();
    const auto prepared = prepareLockPicture(request, true, true);
    if (!prepared) return QStringLiteral("The lock screen's picture could not be made.");
    const QByteArray path = QFile::encodeName(prepared->path);
    QByteArray value = path;
    if (!isPath_) {
      CharPtr uri(g_filename_to_uri(path.constData(), nullptr, nullptr));
      if (!uri) return QStringLiteral("The lock screen's picture has no URI.");
      value = uri.get();
    }
    KeyValues written{{key_, value}};
    if (hasOptions_) written.emplace_back("picture-options", optionFor(prepared->mode));
    for (const auto& [key, text] : written)
      if (!g_settings_set_string(s, key, text.constData())) {
        g_settings_sync();
        return QStringLiteral("%1 %2 cannot be written.")
            .arg(QLatin1String(schema_), QLatin1String(key));
      }
    g_settings_sync();
    const QString notKept = firstNotKept(s, schema_, written);
    return notKept.isEmpty()
               ? QString()
               : QStringLiteral("The lock screen did not keep the picture: %1.").arg(notKept);
  }

 private:
  BackendKind kind_;
  const char* schema_ = nullptr;
  const char* key_ = nullptr;
  bool isPath_ = false;
  bool hasOptions_ = false;
  SettingsPtr settings_;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeGSettingsBackend(BackendKind kind) {
  return std::make_unique<GSettingsBackend>(kind);
}

std::unique_ptr<LockScreen> makeGSettingsLockScreen(BackendKind kind) {
  return std::make_unique<GSettingsLockScreen>(kind);
}

}  // namespace scenerist::desktop
