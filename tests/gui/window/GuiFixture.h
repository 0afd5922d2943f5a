// A QApplication for the process and a fresh store, engine and main window for each test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/Settings.h"
#include "gui/WallpaperListView.h"
#include "support/TestEnv.h"
#include "system/MessageBox.h"
#include "system/Registry.h"

namespace scenerist::test {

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
    RegistryStore::setDefault(store_.get());
    engine_ = std::make_unique<WallpaperEngine>();
    Wallpaper = engine_.get();
    Config = Settings();
    oldPresenter_ = setMessagePresenter([this](const QString& text, MessageKind kind) {
      messages_ << text;
      return kind == MessageKind::Confirmation ? answer_ : MessageResult::Ok;
    });
    oldErrors_ = setErrorPresenter([this](const QString& text) { errors_ << text; });
  }

  void TearDown() override {
    form_.reset();
    setMessagePresenter(oldPresenter_);
    setErrorPresenter(oldErrors_);
    Wallpaper = nullptr;
    engine_.reset();
    RegistryStore::setDefault(nullptr);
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

  // Creates the main window (loadState runs) and shows it (showEvent runs).
  MainWindow& mainWindow(bool show = true) {
    form_ = std::make_unique<MainWindow>();
    if (show) {
      form_->show();
      QCoreApplication::processEvents();
    }
    return *form_;
  }

  QString dir_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<MainWindow> form_;
  QStringList messages_;
  QStringList errors_;
  MessageResult answer_ = MessageResult::Yes;
  MessagePresenter oldPresenter_;
  ErrorPresenter oldErrors_;
};

}  // namespace scenerist::test
