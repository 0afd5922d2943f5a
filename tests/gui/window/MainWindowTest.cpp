// The main window's layout, creation, closing, help and message boxes.
#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "GuiFixture.h"
#include "gui/WallpaperListView.h"

namespace scenerist::test {
namespace {

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

using MainWindowTest = GuiFixture;

TEST_F(MainWindowTest, ToolBarsHoldTheirButtonsInOrderWithTheirHints) {
  MainWindow& form = mainWindow();
  EXPECT_EQ(form.windowTitle(), "Scenerist");
  EXPECT_EQ(form.minimumSize(), QSize(570, 398));
  const std::vector<std::pair<const char*, const char*>> top = {
      {"newListButton", "New Wallpaper List"},
      {"openListButton", "Open Wallpaper List"},
      {"saveListButton", "Save Wallpaper List"},
      {"renameListButton", "Rename Wallpaper List"},
      {"deleteListButton", "Delete Wallpaper List"},
      {"optionsButton", "Program Options"},
      {"helpButton", "Help"},
      {"aboutButton", "About Scenerist..."},
      {"exitButton", "Exit"}};
  const std::vector<std::pair<const char*, const char*>> side = {
      {"addWallpapersButton", "Add Wallpapers..."},
      {"removeButton", "Remove Wallpaper from List"},
      {"deleteFileButton", "Delete Wallpaper from Disk"},
      {"renameFileButton", "Rename Wallpaper File"},
      {"moveUpButton", "Move Selected Wallpaper Up"},
      {"moveDownButton", "Move Selected Wallpaper Down"},
      {"sortAscendingButton", "Sort List Ascending"},
      {"sortDescendingButton", "Sort List Descending"},
      {"setWallpaperButton", "Set Selected Image as Wallpaper"},
      {"clearWallpaperButton", "Clear Current Desktop Wallpaper"},
      {"randomWallpaperButton", "Select Random Image as Wallpaper"},
      {"printButton", "Print Selected Image"}};
  for (const auto& bar :
       {std::make_pair("mainToolBar", &top), std::make_pair("listToolBar", &side)}) {
    auto* widget = form.findChild<QWidget*>(bar.first);
    ASSERT_NE(widget, nullptr) << bar.first;
    const auto buttons = widget->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(bar.second->size()));
    int lastPos = -1;
    for (size_t i = 0; i < bar.second->size(); ++i) {
      auto* button = widget->findChild<QToolButton*>((*bar.second)[i].first);
      ASSERT_NE(button, nullptr) << (*bar.second)[i].first;
      EXPECT_EQ(button->toolTip(), (*bar.second)[i].second);
      const int pos = bar.first == std::string("mainToolBar") ? button->x() : button->y();
      EXPECT_GT(pos, lastPos) << (*bar.second)[i].first << " out of order";
      lastPos = pos;
      if (bar.first == std::string("listToolBar")) {
        EXPECT_EQ(button->size(), QSize(24, 24));
      }
    }
  }
  const int widths[] = {110, 110, 275};
  for (int i = 0; i < 3; ++i)
    EXPECT_GE(form.findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(i))->width(), widths[i]);
  EXPECT_GE(form.findChild<QLabel*>("statusPanel3")->width(), 50);
  EXPECT_EQ(form.pages->tabText(0), "Image");
  EXPECT_EQ(form.pages->tabText(1), "Thumbnails");
  EXPECT_EQ(form.pages->currentIndex(), 0);
  EXPECT_EQ(form.leftPanel->width(), MainWindow::kDesignedPanelLeftWidth);
}

// At the size the window opens with, long texts of every panel show whole, and the last panel
// takes whatever width the window gains.
TEST_F(MainWindowTest, StatusBarPanelsHoldLongTextsWholeAtTheDesignedSize) {
  MainWindow& form = mainWindow();
  EXPECT_GE(form.width(), 632);
  const QString real3 = form.statusText(3);
  const struct {
    int panel;
    QString text;
  } cases[] = {{0, " 24680 wallpapers"},
               {1, " 13579.24 MB total"},
               {2, " IMG_20231224_181503.jpg, 6000x4000, 10240.5 KB"},
               {2, " Harbour Lights.jpg, 2560x1440, 206.2 KB"},
               {3, " Screen Res: 3840x2160, Color Depth: 32-Bit"},
               {3, real3}};
  for (const auto& c : cases) {
    auto* label = form.findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(c.panel));
    ASSERT_NE(label, nullptr);
    label->setText(c.text);
    QCoreApplication::processEvents();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(c.text), label->contentsRect().width())
        << c.text.toStdString();
    EXPECT_LE(label->sizeHint().width(), label->width()) << c.text.toStdString();
    EXPECT_LE(label->geometry().right(), form.width()) << c.text.toStdString();
  }
  QLabel* panels[4];
  for (int i = 0; i < 4; ++i)
    panels[i] = form.findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(i));
  const int before[4] = {panels[0]->width(), panels[1]->width(), panels[2]->width(),
                         panels[3]->width()};
  form.resize(form.width() + 200, form.height());
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(panels[i]->width(), before[i]) << i;
  EXPECT_EQ(panels[3]->width(), before[3] + 200);
}

// A Linux user has a file manager, and old Windows versions are nothing to them.
TEST_F(MainWindowTest, NoTextOfTheWindowSpeaksOfWindows) {
  MainWindow& form = mainWindow();
  QStringList texts{form.windowTitle(), WallpaperListView::kEmptyHint,
                    form.wallpaperList->toolTip()};
  for (QWidget* w : form.findChildren<QWidget*>()) {
    texts << w->toolTip() << w->statusTip() << w->whatsThis() << w->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i) << tabs->tabToolTip(i);
    }
  }
  for (QAction* action : form.findChildren<QAction*>())
    texts << action->text() << action->toolTip() << action->statusTip();
  // The sweep reaches the hints, the menus and the style editor.
  for (const char* known :
       {"Set as Wallpaper", "Save Wallpaper List", "Custom Position", "Sort List Ascending"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(known))) << known;
  EXPECT_TRUE(form.positionButton->toolTip().startsWith("Position image anywhere on the screen"));
  EXPECT_TRUE(WallpaperListView::kEmptyHint.contains("your file manager"));
  for (const QString& text : texts) EXPECT_FALSE(text.contains("Windows")) << text.toStdString();
}

TEST_F(MainWindowTest, StoredPanelWidthAbove10IsTakenAnythingElseLeavesTheDesign) {
  const struct {
    int stored;
    int expected;
  } cases[] = {{10, 235}, {11, 11}, {300, 300}, {-5, 235}};
  for (const auto& c : cases) {
    {
      RegistryKey reg(*store_);
      ASSERT_TRUE(reg.openKey(MainWindow::kFormStorageKey, true));
      reg.writeInteger("PanelLeft_Width", c.stored);
    }
    MainWindow& form = mainWindow();
    EXPECT_EQ(form.leftPanel->width(), c.expected) << "stored " << c.stored;
    form_.reset();
  }
}

TEST_F(MainWindowTest, ClosingStoresPlacementAndPanelWidthForTheNextStart) {
  {
    MainWindow& form = mainWindow();
    form.setGeometry(40, 50, 700, 500);
    form.splitter->setSizes({260, 440});
    QCoreApplication::processEvents();
    ASSERT_EQ(form.leftPanel->width(), 260);
    EXPECT_TRUE(form.close());
  }
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly(MainWindow::kFormStorageKey));
  EXPECT_EQ(reg.readInteger("PanelLeft_Width"), 260);
  reg.closeKey();
  MainWindow& again = mainWindow();
  EXPECT_EQ(again.leftPanel->width(), 260);
  EXPECT_EQ(again.size(), QSize(700, 500));
}

TEST_F(MainWindowTest, CaptionNamesANamedListAndSaveFollowsTheListKind) {
  engine_->currentListName = QStringLiteral("Holidays");
  MainWindow& form = mainWindow();
  EXPECT_EQ(form.windowTitle(), "Scenerist - Holidays");
  EXPECT_FALSE(form.saveListButton->isEnabled());
  EXPECT_TRUE(form.findChild<QToolButton*>("renameListButton")->isEnabled());
}

TEST_F(MainWindowTest, F1AnywhereOpensTheIntroductionPage) {
  MainWindow& form = mainWindow();
  form.helpFile = makeFile("Introduction.htm", "<html></html>");
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("file", &recorder, "open");
  QTest::keyClick(form.wallpaperList, Qt::Key_F1);
  QTest::keyClick(form.originXBox, Qt::Key_F1);
  form.findChild<QToolButton*>("helpButton")->click();
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(recorder.urls.size(), 3);
  EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(form.helpFile));
  form.helpFile = dir_ + "/missing.htm";  // reported nowhere
  form.showHelp();
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MainWindowTest, AddDialogFilterListsAllImagesThenFormatsByDescription) {
  MainWindow& form = mainWindow(false);
  const QStringList entries = form.addDialogFilter.split(";;");
  ASSERT_GT(entries.size(), 2);
  EXPECT_TRUE(entries[0].startsWith("All images (*."));
  EXPECT_TRUE(entries[0].contains("*.jpeg; *.jpg"));
  QStringList descriptions;
  for (qsizetype i = 1; i < entries.size(); ++i) {
    EXPECT_TRUE(entries[i].endsWith(')')) << entries[i].toStdString();
    descriptions << entries[i].left(entries[i].lastIndexOf(" ("));
  }
  QStringList sorted = descriptions;
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
  EXPECT_EQ(descriptions, sorted);
}

TEST_F(MainWindowTest, GeneralErrorBoxAddsAFullStopOnlyWhenMissing) {
  EXPECT_EQ(errorBoxText("Disk full"), "Disk full.");
  EXPECT_EQ(errorBoxText("Disk full."), "Disk full.");
  runCommand([] { throw std::runtime_error("Cannot write the file"); });
  EXPECT_EQ(errors_, QStringList{"Cannot write the file."});
}

// The presenter the program installs shows a real QMessageBox with the kind's caption.
TEST_F(MainWindowTest, InstalledPresenterShowsARealMessageBox) {
  installMessageBoxPresenter();
  QString caption, text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(showMessageBox("Go on?", MessageKind::Confirmation), MessageResult::Yes);
  EXPECT_EQ(caption, "Confirmation");
  EXPECT_EQ(text, "Go on?");
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(showMessageBox("Done", MessageKind::Information), MessageResult::Ok);
  EXPECT_EQ(caption, "Information");
}

}  // namespace
}  // namespace scenerist::test

#include "MainWindowTest.moc"
