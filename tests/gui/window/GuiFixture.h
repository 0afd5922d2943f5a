// A QApplication for the process and, for each test, a fresh store, settings, engine and main
// window over a desktop that only records what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/DesktopSession.h"
#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/ThumbnailModel.h"
#include "gui/ThumbnailsView.h"
#include "gui/TrayIcon.h"
#include "gui/WallpaperListView.h"
#include "session/Settings.h"
#include "session/WallpaperSession.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist::test {

// The desktop seam of the window without a desktop behind it.
class FakeDesktopSession : public desktop::DesktopSession {
 public:
  bool setIconsHidden(bool hidden) override {
    iconsHidden = hidden;
    return true;
  }
  std::optional<uint32_t> backgroundColor() override { return color; }
  void setBackgroundColor(uint32_t c) override { color = c; }
  bool startsWithSession() override { return autostart; }
  bool setStartsWithSession(bool on) override {
    autostart = on;
    return true;
  }
  void playChangeSound(const QString& file) override { sounds << file; }

  bool iconsHidden = false;
  std::optional<uint32_t> color;
  bool autostart = false;
  QStringList sounds;
};

// A control, action or part of the window by its objectName; fails the test when there is none.
template <typename T>
T* child(const QObject& window, const char* name) {
  T* found = window.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class GuiFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (!qApp) {
      static int argc = 1;
      static char name[] = "scenerist-gui-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole process
    }
    dir_ = QString::fromStdString(makeTempDir("gui"));
    store_ = std::make_unique<RegistryStore>(dir_ + QStringLiteral("/registry.db"));
    engine_ = std::make_unique<WallpaperEngine>(*store_);
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, desktop_);
    presenter_.setBoxHandler([this](const QString& text, MessageKind kind) {
      messages_ << text;
      return kind == MessageKind::Confirmation ? answer_ : MessageResult::Ok;
    });
    presenter_.setErrorHandler([this](const QString& text) { errors_ << text; });
  }

  void TearDown() override {
    form_.reset();
    session_.reset();
    engine_.reset();
    store_.reset();
  }

  // Writes Options so that loadConfig at the window's creation reads these settings.
  void storeConfig(const Settings& config) { saveConfig(config, *store_); }

  // A real image file of one colour.
  QString makeImage(const QString& name, int width, int height, const char* format = "PNG") {
    const QString path = dir_ + u'/' + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  QString makeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_ + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  void addItems(const QStringList& paths, WallpaperStyle style = WallpaperStyle::Fit) {
    for (const QString& p : paths) engine_->add(p, style, 7, 9);
  }

  // Creates the main window (loadState runs) and shows it (showEvent runs), over a session of
  // its own as in the program.
  MainWindow& mainWindow(bool show = true) {
    form_.reset();
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, desktop_);
    form_ = std::make_unique<MainWindow>(*session_, presenter_);
    if (show) {
      form_->show();
      QCoreApplication::processEvents();
    }
    return *form_;
  }

  QString dir_;
  std::unique_ptr<RegistryStore> store_;
  // What the window loads its settings into.
  Settings settings_;
  FakeDesktopSession desktop_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<WallpaperSession> session_;
  MessagePresenter presenter_;
  std::unique_ptr<MainWindow> form_;
  QStringList messages_;
  QStringList errors_;
  MessageResult answer_ = MessageResult::Yes;
};

}  // namespace scenerist::test
