// Texts and argument lists handed to desktops, built apart from the calls so they can be tested.
#include "desktop/BackendCommands.h"

namespace scenerist::desktop {

QString jsStringLiteral(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '"' || u == '\\') {
      out += QLatin1Char('\\');
      out += c;
    } else if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029) {
      // Line terminators end a literal even in newer engines' eyes: all go as \u escapes.
      out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + QLatin1Char('"');
}

// Both values go in through one arg() call, which replaces the markers in a single pass. A URL
// often holds sequences such as %20, and a second arg() on the finished text would take those for
// markers. The result leaves the loop open until the closing brace is added at the end.
QString plasmaImageScript(const QString& url, int fillMode, const QString& color) {
  QString script = QStringLiteral(
                       "var all = desktops();\n"
                       "for (var i = 0; i < all.length; i++) {\n"
                       "  var d = all[i];\n"
                       "  d.wallpaperPlugin = \"org.kde.image\";\n"
                       "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                       "  d.writeConfig(\"Image\", %1);\n"
                       "  d.writeConfig(\"FillMode\", %2);\n")
                       .arg(jsStringLiteral(url), QString::number(fillMode));
  // The colour fills a marker in its own fragment before being appended, so the URL already in the
  // script is never searched for markers.
  if (!color.isEmpty())
    script += QStringLiteral("  d.writeConfig(\"Color\", %1);\n").arg(jsStringLiteral(color));
  return script + QStringLiteral("}\n");
}

QString plasmaColorScript(const QString& color) {
  QString script = QStringLiteral(
      "var all = desktops();\n"
      "for (var i = 0; i < all.length; i++) {\n"
      "  var d = all[i];\n"
      "  d.wallpaperPlugin = \"org.kde.color\";\n");
  // The plugin is switched in either case; only the write of its colour depends on having one.
  if (!color.isEmpty())
    script += QStringLiteral(
                  "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.color\", \"General\"];\n"
                  "  d.writeConfig(\"Color\", %1);\n")
                  .arg(jsStringLiteral(color));
  return script + QStringLiteral("}\n");
}

// Leaves wallpaperPlugin alone, so a desktop showing another plugin keeps it and only the image
// plugin's stored colour changes.
QString plasmaImageColorScript(const QString& color) {
  return QStringLiteral(
             "var all = desktops();\n"
             "for (var i = 0; i < all.length; i++) {\n"
             "  var d = all[i];\n"
             "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
             "  d.writeConfig(\"Color\", %1);\n"
             "}\n")
      .arg(jsStringLiteral(color));
}

// With no desktops the script prints nothing, so the reader must accept empty output.
QString plasmaReadColorScript() {
  return QStringLiteral(
      "var all = desktops();\n"
      "if (all.length > 0) {\n"
      "  var d = all[0];\n"
      "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
      "  print(String(d.readConfig(\"Color\")));\n"
      "}\n");
}

// Image is read from the image plugin's group even on a desktop using another plugin, where it
// need not be what is on screen. The plugin name before the tab lets the reader tell the two
// apart.
QString plasmaReadImagesScript() {
  return QStringLiteral(
      "var all = desktops();\n"
      "var lines = [];\n"
      "for (var i = 0; i < all.length; i++) {\n"
      "  var d = all[i];\n"
      "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
      "  lines.push(d.wallpaperPlugin + \"\\t\" + String(d.readConfig(\"Image\")));\n"
      "}\n"
      "print(lines.join(\"\\n\"));\n");
}

int plasmaFillMode(DesktopMode mode) {
  switch (mode) {
    case DesktopMode::Stretch:
      return 0;
    case DesktopMode::Fit:
      return 1;
    case DesktopMode::Tile:
      return 3;
    // Center and any mode without a case of its own are padded, not scaled.
    default:
      return 6;
  }
}

QString swayQuote(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    out += c;
  }
  return out + QLatin1Char('"');
}

QString swayFileArgument(const QString& file) {
  QString out = QStringLiteral("\"");
  for (const QChar c : file) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != u'\t') || u == 0x7f) return {};
    const bool plain =
        u >= 0x80 || c.isLetterOrNumber() || u == u'/' || u == u'.' || u == u'_' || u == u'-';
    if (!plain) out += QLatin1Char('\\');
    out += c;
  }
  return out + QLatin1Char('"');
}

QString swayBackgroundCommand(const QString& file, DesktopMode mode, const QString& color,
                              const QString& output) {
  const QString argument = swayFileArgument(file);
  // A name that passed has at least its two quotes, so empty can only mean that it was refused.
  if (argument.isEmpty()) return {};
  const char* name = "center";
  if (mode == DesktopMode::Tile) name = "tile";
  if (mode == DesktopMode::Stretch) name = "stretch";
  if (mode == DesktopMode::Fit) name = "fit";
  // A name of the command language's own, never a file: quoting is all it needs.
  const QString target = output == QLatin1String("*") ? output : swayQuote(output);
  QString command = QStringLiteral("output %1 bg %2 %3").arg(target, argument, QLatin1String(name));
  if (!color.isEmpty()) command += QLatin1Char(' ') + swayQuote(color);
  return command;
}

QString swayColorCommand(const QString& color) {
  return QStringLiteral("output * bg %1 solid_color").arg(swayQuote(color));
}

namespace {

// Shared by both argument lists below; a mode without a case is centred.
const char* pcmanfmMode(DesktopMode mode) {
  switch (mode) {
    case DesktopMode::Tile:
      return "tile";
    case DesktopMode::Stretch:
      return "stretch";
    case DesktopMode::Fit:
      return "fit";
    default:
      return "center";
  }
}

}  // namespace

QStringList pcmanfmQtArguments(const QString& file, DesktopMode mode) {
  // The = form: a file name starting with '-' stays a value.
  return {QStringLiteral("--set-wallpaper=") + file,
          QStringLiteral("--wallpaper-mode=") + QLatin1String(pcmanfmMode(mode))};
}

// Each element reaches the program as one argument, so a space in the file name needs no quoting
// here.
QStringList pcmanfmArguments(const QString& file, DesktopMode mode) {
  return {QStringLiteral("--set-wallpaper=") + file,
          QStringLiteral("--wallpaper-mode=") + QLatin1String(pcmanfmMode(mode))};
}

}  // namespace scenerist::desktop
