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

#include "engine/WallpaperObj.h"
#include "shell/ConfigRec.h"
#include "shell/ListBoxPics.h"
#include "shell/MainFM.h"
#include "shell/MessageBoxes.h"
#include "support/TestEnv.h"
#include "system/Registry.h"
#include "system/Toolz.h"

namespace scenerist::test {

// Every test gets its own directory, store and engine, and the last two are also published through
// process-wide pointers. The window is not built in SetUp: a test first stores settings and adds
// entries, then calls Form(), because the window reads them as it is created.
class GuiFixture : public testing::Test {
 protected:
  void SetUp() override {
    // Later tests in the process reuse the first application object. QApplication refers to argc
    // and argv for as long as it lives, so they are static.
    if (!qApp) {
      static int argc = 1;
      static char name[] = "scenerist-gui-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole process
    }
    dir_ = QString::fromStdString(MakeTempDir("gui"));
    store_ = std::make_unique<RegistryStore>(dir_ + QStringLiteral("/registry.db"));
    RegistryStore::SetDefault(store_.get());
    engine_ = std::make_unique<TWallpaper>();
    Wallpaper = engine_.get();
    // Config is global, so a setting changed by one test would otherwise reach the next.
    Config = TConfigRec();
    // Messages are recorded instead of shown, so no dialog blocks the run. answer_ is read at each
    // call, which lets a test change its reply between two clicks.
    oldPresenter_ = SetMessagePresenter([this](const QString& text, TMessageKind kind) {
      messages_ << text;
      return kind == mkConfirmation ? answer_ : mrOk;
    });
    oldErrors_ = SetErrorPresenter([this](const QString& text) { errors_ << text; });
  }

  void TearDown() override {
    // The window goes first, while the engine, store and presenters it may use still exist. The
    // global pointers are cleared before their objects are destroyed.
    form_.reset();
    SetMessagePresenter(oldPresenter_);
    SetErrorPresenter(oldErrors_);
    Wallpaper = nullptr;
    engine_.reset();
    RegistryStore::SetDefault(nullptr);
    store_.reset();
  }

  // Writes Options so that LoadConfig at the window's creation reads these settings.
  void StoreConfig(const TConfigRec& config) { SaveConfig(config, *store_); }

  // A real image file of one colour.
  QString MakeImage(const QString& name, int width, int height, const char* format = "PNG") {
    const QString path = dir_ + u'/' + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  QString MakeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_ + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  void AddItems(const QStringList& paths, TWallpaperStyle style = wpsStretch) {
    for (const QString& p : paths) engine_->Add(p, style, 7, 9);
  }

  // Creates the main window (FormCreate runs) and shows it (FormShow runs).
  TMainForm& Form(bool show = true) {
    form_ = std::make_unique<TMainForm>();
    if (show) {
      form_->show();
      QCoreApplication::processEvents();
    }
    return *form_;
  }

  QString dir_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<TWallpaper> engine_;
  std::unique_ptr<TMainForm> form_;
  QStringList messages_;
  QStringList errors_;
  TMessageResult answer_ = mrYes;
  TMessagePresenter oldPresenter_;
  TErrorPresenter oldErrors_;
};

}  // namespace scenerist::test
