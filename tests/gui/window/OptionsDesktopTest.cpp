// The options dialog's colour picks reaching real desktop settings: GSettings through dconf and
// XFCE's xfconfd, both on a private session bus started by the test.
// The toolkit's "signals" keyword, already defined by the precompiled header, is a field
// name in GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QPushButton>
#include <cstdlib>

#include "GuiFixture.h"
#include "desktop/BackendRegistry.h"
#include "desktop/Servers.h"
#include "session/EngineDesktop.h"
#include "session/SessionDesktop.h"
#include "gui/ColorButton.h"
#include "gui/OptionsDialog.h"

namespace scenerist::test {
namespace {

class OptionsDesktopTest : public GuiFixture {
 protected:
  // GIO and Qt pick their session bus once per process: it must exist before their first use.
  static void SetUpTestSuite() {
    bus_ = new desktop::test::SessionBus(desktop::test::startSessionBus());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
    unsetenv("GSETTINGS_BACKEND");
  }
  static void TearDownTestSuite() {
    // GIO ends the process when its session bus goes away; here that is expected.
    if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(c, FALSE);
      g_object_unref(c);
    }
    delete bus_;
    bus_ = nullptr;
  }

  // What another process reads from GSettings: never our own process's cache.
  static std::string gsettings(const char* key) {
    std::string out =
        desktop::test::runAndRead({"gsettings", "get", "org.gnome.desktop.background", key});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // The red, green, blue and alpha parts of an xfconf colour.
  static QList<double> xfconfColour(const QString& property) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf",
                                                       "org.xfce.Xfconf", "GetProperty");
    call.setArguments({QStringLiteral("xfce4-desktop"), property});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    QList<double> parts;
    if (reply.type() != QDBusMessage::ReplyMessage) return parts;
    const QDBusArgument rgba =
        reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    rgba.beginArray();
    while (!rgba.atEnd()) {
      QDBusVariant v;
      rgba >> v;
      parts << v.variant().toDouble();
    }
    rgba.endArray();
    return parts;
  }

  // Opens the dialog on a window whose session reaches the desktop of kind, and picks the
  // palette's colours at the given places.
  void pickOn(desktop::BackendKind kind, std::initializer_list<int> swatches,
              const std::function<void(int)>& check) {
    auto backend = desktop::makeBackend(kind, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(backend->available());
    desktop::EngineDesktop engineDesktop(std::move(backend), nullptr, *store_);
    desktop::SessionDesktop session(engineDesktop, QStringLiteral("/usr/bin/scenerist"));
    WallpaperSession wallpaperSession(*engine_, settings_, *store_, session);
    MainWindow form(wallpaperSession, presenter_);
    OptionsDialog dialog(&form, wallpaperSession, QString());
    dialog.show();
    for (int swatch : swatches) {
      SCOPED_TRACE(swatch);
      auto* button = dialog.colorButton->paletteMenu()->findChild<QPushButton*>(
          QStringLiteral("colorSwatch%1").arg(swatch));
      ASSERT_NE(button, nullptr);
      button->click();
      check(swatch);
    }
    dialog.close();
  }

  static desktop::test::SessionBus* bus_;
};

desktop::test::SessionBus* OptionsDesktopTest::bus_ = nullptr;

TEST_F(OptionsDesktopTest, PickedColourReachesGSettingsAtOnce) {
  const char* const expected[] = {"'#ffffff'", nullptr, nullptr,    "'#0000ff'",
                                  nullptr,     nullptr, "'#7f0000'"};
  pickOn(desktop::BackendKind::Gnome, {3, 0, 6}, [&](int swatch) {
    EXPECT_EQ(gsettings("primary-color"), expected[swatch]);
    EXPECT_EQ(gsettings("color-shading-type"), "'solid'");
  });
}

TEST_F(OptionsDesktopTest, PickedColourReachesXfconfAtOnce) {
  const QString base = QStringLiteral("/backdrop/screen0/monitor0/workspace0/");
  const QList<double> expected[] = {{1.0, 1.0, 1.0, 1.0}, {}, {}, {0.0, 0.0, 1.0, 1.0}};
  pickOn(desktop::BackendKind::Xfce, {3, 0},
         [&](int swatch) { EXPECT_EQ(xfconfColour(base + "rgba1"), expected[swatch]); });
}

}  // namespace
}  // namespace scenerist::test
