// The main window's layout, creation, closing, help and message boxes.
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include "GuiFixture.h"
#include "ModalDialogs.h"
#include "OpenerPath.h"
#include "TriggerAction.h"
#include "gui/MessageBoxes.h"
#include "gui/PathElideDelegate.h"
#include "gui/WallpaperListView.h"

namespace scenerist::test {
namespace {

using MainWindowTest = GuiFixture;

// Each button shows one command's action: its icon, its text as the tool tip, its enabled state.
TEST_F(MainWindowTest, ToolBarsShowTheCommandsInOrderWithTheirHints) {
  MainWindow& form = mainWindow();
  EXPECT_EQ(form.windowTitle(), "Scenerist");
  EXPECT_GE(form.minimumWidth(), 570);
  EXPECT_GE(form.minimumHeight(), 398);
  // One row ties a button to the command it must show; the hint serves as the action's text and as
  // the tool tip of both.
  struct Button {
    const char* name;
    const char* action;
    const char* hint;
    bool enabled;  // for the empty unnamed list the window starts with
  };
  // The rows stand in the order seen on the bar, and the loop below relies on that. Rename and
  // Delete are off because the list has no name yet.
  const std::vector<Button> top = {
      {"newListButton", "actionNewList", "New Wallpaper List", true},
      {"openListButton", "actionOpenList", "Open Wallpaper List", true},
      {"saveListButton", "actionSaveList", "Save Wallpaper List", true},
      {"renameListButton", "actionRenameList", "Rename Wallpaper List", false},
      {"deleteListButton", "actionDeleteList", "Delete Wallpaper List", false},
      {"optionsButton", "actionOptions", "Program Options", true},
      {"helpButton", "actionHelp", "Help", true},
      {"aboutButton", "actionAbout", "About Scenerist...", true},
      {"exitButton", "actionExit", "Exit", true}};
  // Commands that need a row in the list are off while it is empty. Clearing the desktop and
  // picking a random image stay on even then.
  const std::vector<Button> side = {
      {"addWallpapersButton", "actionAddWallpapers", "Add Wallpapers...", true},
      {"addFolderButton", "actionAddFolder", "Add Folder...", true},
      {"removeButton", "actionRemoveFromList", "Remove Wallpaper from List", false},
      {"deleteFileButton", "actionDeleteFromDisk", "Delete Wallpaper from Disk", false},
      {"renameFileButton", "actionRenameFile", "Rename Wallpaper File", false},
      {"moveUpButton", "actionMoveUp", "Move Selected Wallpaper Up", false},
      {"moveDownButton", "actionMoveDown", "Move Selected Wallpaper Down", false},
      {"sortAscendingButton", "actionSortAscending", "Sort List Ascending", false},
      {"sortDescendingButton", "actionSortDescending", "Sort List Descending", false},
      {"setWallpaperButton", "actionSetWallpaper", "Set Selected Image as Wallpaper", false},
      {"clearWallpaperButton", "actionClearWallpaper", "Clear Current Desktop Wallpaper", true},
      {"randomWallpaperButton", "actionRandomWallpaper", "Select Random Image as Wallpaper", true},
      {"printButton", "actionPrintImage", "Print Selected Image", false}};
  for (const auto& bar :
       {std::make_pair("mainToolBar", &top), std::make_pair("listToolBar", &side)}) {
    auto* widget = form.findChild<QWidget*>(bar.first);
    ASSERT_NE(widget, nullptr) << bar.first;
    // Only direct children count, so a button nested in some other widget of the bar does not.
    // With the equal size, the lookups by name below leave no room for a button the table does not
    // know.
    const auto buttons = widget->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(bar.second->size()));
    // Below any valid position, so that a first button at 0 still passes.
    int lastPos = -1;
    for (const Button& b : *bar.second) {
      SCOPED_TRACE(b.name);
      auto* button = widget->findChild<QToolButton*>(b.name);
      ASSERT_NE(button, nullptr);
      QAction* action = button->defaultAction();
      ASSERT_NE(action, nullptr);
      // It has to be the same action object, not one that looks alike: then enabling or disabling
      // the command reaches the button without further code.
      EXPECT_EQ(action, form.findChild<QAction*>(b.action));
      EXPECT_EQ(action->text(), b.hint);
      EXPECT_EQ(action->toolTip(), b.hint);
      EXPECT_EQ(button->toolTip(), b.hint);
      EXPECT_FALSE(action->icon().isNull());
      EXPECT_EQ(action->isEnabled(), b.enabled);
      EXPECT_EQ(button->isEnabled(), b.enabled);
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
      EXPECT_TRUE(button->autoRaise());
      // The main bar runs from left to right and the list bar from top to bottom, so x is compared
      // for one and y for the other. The name is a const char*, and building a std::string makes
      // == compare the text rather than the pointers.
      const int pos = bar.first == std::string("mainToolBar") ? button->x() : button->y();
      EXPECT_GT(pos, lastPos) << " out of order";
      lastPos = pos;
      if (bar.first == std::string("listToolBar")) {
        EXPECT_EQ(button->size(), QSize(24, 24));
      }
    }
  }
  // A click on the button itself opens the menu at once, with no separate arrow to aim at.
  EXPECT_EQ(form.findChild<QToolButton*>("openListButton")->popupMode(), QToolButton::InstantPopup);
  // Lower limits only, as the panels may grow with the font. The last panel is checked apart,
  // since its width is whatever the others leave.
  const int widths[] = {110, 110, 275};
  for (int i = 0; i < 3; ++i)
    EXPECT_GE(form.findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(i))->width(), widths[i]);
  EXPECT_GE(form.findChild<QLabel*>("statusPanel3")->width(), 50);
  EXPECT_EQ(child<QTabWidget>(form, "pages")->tabText(0), "Image");
  EXPECT_EQ(child<QTabWidget>(form, "pages")->tabText(1), "Thumbnails");
  EXPECT_EQ(child<QTabWidget>(form, "pages")->currentIndex(), 0);
  EXPECT_EQ(child<QWidget>(form, "leftPanel")->width(), MainWindow::kDesignedPanelLeftWidth);
}

// At the size the window opens with, long texts of every panel show whole, and the last panel
// takes whatever width the window gains.
TEST_F(MainWindowTest, StatusBarPanelsHoldLongTextsWholeAtTheDesignedSize) {
  MainWindow& form = mainWindow();
  EXPECT_GE(form.width(), 632);
  // The text for the screen the test runs on, read before the loop overwrites the label. It serves
  // as the last case beside the made-up ones.
  const QString real3 = form.statusText(3);
  // Each case gives the panel's index and a text that has to fit it; panel 2 gets both a long file
  // name with large numbers and a name with a blank.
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
    // A new text only asks for a new layout, which is done when events are processed. Without this
    // the widths below could still belong to the old text.
    QCoreApplication::processEvents();
    // Two measures of the same thing: the bare text has to fit inside the label's margins, and the
    // label must not wish for more width than it got.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(c.text), label->contentsRect().width())
        << c.text.toStdString();
    EXPECT_LE(label->sizeHint().width(), label->width()) << c.text.toStdString();
    EXPECT_LE(label->geometry().right(), form.width()) << c.text.toStdString();
  }
  QLabel* panels[4];
  for (int i = 0; i < 4; ++i)
    panels[i] = form.findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(i));
  // Taken after the loop, with its last texts still in the labels, so that the comparison below
  // sees the effect of the resize alone.
  const int before[4] = {panels[0]->width(), panels[1]->width(), panels[2]->width(),
                         panels[3]->width()};
  form.resize(form.width() + 200, form.height());
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(panels[i]->width(), before[i]) << i;
  EXPECT_EQ(panels[3]->width(), before[3] + 200);
}

TEST_F(MainWindowTest, TheSmallestWindowShowsEveryToolButtonWhole) {
  MainWindow& form = mainWindow();
  form.resize(form.minimumSize());
  QCoreApplication::processEvents();
  // The rest means nothing at another size, so the test stops if the window did not take its
  // minimum.
  ASSERT_EQ(form.size(), form.minimumSize());
  for (const char* bar : {"listToolBar", "mainToolBar"}) {
    auto* parent = form.findChild<QWidget*>(QLatin1String(bar));
    ASSERT_NE(parent, nullptr) << bar;
    for (QToolButton* button : parent->findChildren<QToolButton*>()) {
      // visibleRegion leaves out what a parent clips or a sibling covers. Only a button that is
      // wholly in view gives back its full rectangle.
      EXPECT_EQ(button->visibleRegion(), QRegion(button->rect()))
          << button->objectName().toStdString();
    }
  }
}

TEST_F(MainWindowTest, ALongPathLosesItsMiddleAndKeepsItsFileName) {
  const QString name = QStringLiteral("Harbour Lights.jpg");
  // A folder name of 200 letters makes the path far wider than a row, so it has to be shortened.
  const QString path = QStringLiteral("/home/someone/Pictures/") + QString(200, u'x') + u'/' + name;
  addItems({path});
  Settings config;
  // The setting is stored before the window is built, since the window is meant to start with it.
  config.showPaths = true;
  storeConfig(config);
  MainWindow& form = mainWindow();
  auto* view = child<WallpaperListView>(form, "wallpaperList");
  // The model gives the whole path; shortening is left to the delegate when a row is drawn. Code
  // that reads the rows therefore never sees a cut path.
  ASSERT_EQ(view->model()->index(0, 0).data().toString(), path);
  ASSERT_NE(qobject_cast<PathElideDelegate*>(view->itemDelegate()), nullptr);
  const QFontMetrics metrics = view->fontMetrics();
  const int nameWidth = metrics.horizontalAdvance(name);
  // The second width is the file name plus "/ho…/", just enough for a trace of the folders. The
  // third is half the file name, so the name itself has to be cut.
  const struct {
    const char* name;
    int width;
    bool keepsName;
  } cases[] = {
      {"the row's width", view->viewport()->width(), true},
      {"just the name and a little",
       nameWidth + metrics.horizontalAdvance(QStringLiteral("/ho\u2026/")), true},
      {"narrower than the name", nameWidth / 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = elidePath(path, metrics, c.width);
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Both ends follow the same rule. While the name fits, the result starts with '/' and ends
    // with "/Harbour Lights.jpg"; at half the name's width it does neither, but the ellipsis is
    // still there.
    EXPECT_EQ(shown.endsWith(u'/' + name), c.keepsName) << shown.toStdString();
    // Folders go before the file name does.
    EXPECT_EQ(shown.startsWith(u'/'), c.keepsName) << shown.toStdString();
  }
  // The limit itself: a path exactly as wide as the room it has stays whole, without an ellipsis.
  EXPECT_EQ(elidePath(path, metrics, metrics.horizontalAdvance(path)), path);
}

// A Linux user has a file manager, and old Windows versions are nothing to them.
TEST_F(MainWindowTest, NoTextOfTheWindowSpeaksOfWindows) {
  MainWindow& form = mainWindow();
  // findChildren returns descendants and not the form itself, so the form's title is added here by
  // hand, as is the hint for an empty list.
  QStringList texts{form.windowTitle(), WallpaperListView::kEmptyHint,
                    child<WallpaperListView>(form, "wallpaperList")->toolTip()};
  // A widget gives its general texts first and then, depending on its class, a label's text, a
  // button's caption or a tab widget's titles and tips.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    texts << w->toolTip() << w->statusTip() << w->whatsThis() << w->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i) << tabs->tabToolTip(i);
    }
  }
  // Actions are no widgets, so the sweep above passes them by and menu captions need one of their
  // own.
  for (QAction* action : form.findChildren<QAction*>())
    texts << action->text() << action->toolTip() << action->statusTip();
  // The sweep reaches the hints, the menus and the style editor.
  for (const char* known :
       {"Set as Wallpaper", "Save Wallpaper List", "Custom Position", "Sort List Ascending"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(known))) << known;
  EXPECT_TRUE(child<QRadioButton>(form, "positionButton")
                  ->toolTip()
                  .startsWith("Position image anywhere on the screen"));
  EXPECT_TRUE(WallpaperListView::kEmptyHint.contains("your file manager"));
  for (const QString& text : texts) EXPECT_FALSE(text.contains("Windows")) << text.toStdString();
}

TEST_F(MainWindowTest, StoredPanelWidthAbove10IsTakenAnythingElseLeavesTheDesign) {
  // The limit is strict: 10 is refused and 11 is taken as it stands, however narrow. A refused
  // value, negative ones included, gives 235.
  const struct {
    int stored;
    int expected;
  } cases[] = {{10, 235}, {11, 11}, {300, 300}, {-5, 235}};
  for (const auto& c : cases) {
    {
      // The width has to be in the store before the window is built, as that is when it is read.
      // The inner scope ends the key's life before then.
      RegistryKey reg(*store_);
      ASSERT_TRUE(reg.openKey(MainWindow::kFormStorageKey, true));
      reg.writeInteger("PanelLeft_Width", c.stored);
    }
    MainWindow& form = mainWindow();
    EXPECT_EQ(child<QWidget>(form, "leftPanel")->width(), c.expected) << "stored " << c.stored;
    // The window is gone before the next case writes its width, so the cases do not meet.
    form_.reset();
  }
}

TEST_F(MainWindowTest, ClosingStoresPlacementAndPanelWidthForTheNextStart) {
  {
    MainWindow& form = mainWindow();
    // Above the smallest window the desktop's font allows.
    form.setGeometry(40, 50, 700, 600);
    // The two sizes add up to the window's width of 700. A splitter spreads sizes that do not
    // match its room in proportion, which is why the result is confirmed before anything is
    // closed.
    child<QSplitter>(form, "splitter")->setSizes({260, 440});
    QCoreApplication::processEvents();
    ASSERT_EQ(child<QWidget>(form, "leftPanel")->width(), 260);
    EXPECT_TRUE(form.close());
  }
  // Read straight from the store, which shows that closing wrote the width and not merely that a
  // second window happens to look alike.
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly(MainWindow::kFormStorageKey));
  EXPECT_EQ(reg.readInteger("PanelLeft_Width"), 260);
  reg.closeKey();
  // A second window has to come up with the size and the panel width the first one left behind.
  MainWindow& again = mainWindow();
  EXPECT_EQ(child<QWidget>(again, "leftPanel")->width(), 260);
  EXPECT_EQ(again.size(), QSize(700, 600));
}

// The unnamed list can be saved but not renamed or deleted; a named one the other way round
// until it changes.
TEST_F(MainWindowTest, CaptionNamesANamedListAndTheListCommandsFollowTheListKind) {
  // save is the state before any change to the list. renameAndDelete depends only on whether the
  // list has a name.
  const struct {
    const char* list;
    const char* caption;
    bool save;
    bool renameAndDelete;
  } cases[] = {{"", "Scenerist", true, false}, {"Holidays", "Scenerist - Holidays", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The name is given to the engine before the window is built, which takes its caption and its
    // enabled commands from it.
    engine_->currentListName = QString::fromUtf8(c.list);
    MainWindow& form = mainWindow();
    EXPECT_EQ(form.windowTitle(), c.caption);
    EXPECT_EQ(child<QAction>(form, "actionSaveList")->isEnabled(), c.save);
    EXPECT_EQ(form.findChild<QToolButton*>("saveListButton")->isEnabled(), c.save);
    EXPECT_EQ(child<QAction>(form, "actionRenameList")->isEnabled(), c.renameAndDelete);
    EXPECT_EQ(child<QAction>(form, "actionDeleteList")->isEnabled(), c.renameAndDelete);
    EXPECT_EQ(form.findChild<QToolButton*>("renameListButton")->isEnabled(), c.renameAndDelete);
    // A change makes Save available for a named list too, while Rename and Delete stay as they
    // were.
    form.markListChanged();
    EXPECT_TRUE(child<QAction>(form, "actionSaveList")->isEnabled());
    EXPECT_EQ(child<QAction>(form, "actionRenameList")->isEnabled(), c.renameAndDelete);
    // A list just opened or saved is unchanged again.
    form.enableListButtons(c.list[0] == '\0');
    // The argument above is true only for the empty name, so Save goes back to the state the case
    // began with: on for the unnamed list, off for "Holidays".
    EXPECT_EQ(child<QAction>(form, "actionSaveList")->isEnabled(), c.save);
    form_.reset();
  }
}

// The menus hold the same command actions the tool bars show, with their captions; the
// preview's shorter captions run the same commands.
TEST_F(MainWindowTest, MenusHoldTheCommandsInOrderWithTheirCaptions) {
  // With one item in the list and selected, the commands that need a row have something to work
  // on.
  addItems({makeImage("one.png", 8, 8)});
  MainWindow& form = mainWindow();
  // Separators are written as "-", so one comparison covers the grouping as well as the order.
  auto captions = [](const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
      texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
  };
  EXPECT_EQ(captions(child<QMenu>(form, "listMenu")),
            (QStringList{"Add Wallpapers...", "Add Folder...", "-", "Clear Wallpaper List",
                         "Delete Wallpaper from Disk", "Remove Wallpaper from List", "-",
                         "Rename Wallpaper File", "Open Containing Folder", "-",
                         "Move Selected Wallpaper Up",
                         "Move Selected Wallpaper Down", "-", "Sort List Ascending",
                         "Sort List Descending", "-", "Select Random Image as Wallpaper",
                         "Set Selected Image as Wallpaper", "-", "Print Selected Image"}));
  // The indexes count separators: the one after the two Add items is 2, so Clear Wallpaper List is
  // 3 and the last item, Print Selected Image, is 19.
  const QList<QAction*> items = child<QMenu>(form, "listMenu")->actions();
  EXPECT_EQ(items[0], child<QAction>(form, "actionAddWallpapers"));
  EXPECT_EQ(items[1], child<QAction>(form, "actionAddFolder"));
  EXPECT_EQ(items[3], child<QAction>(form, "actionClearList"));
  EXPECT_EQ(items[4], child<QAction>(form, "actionDeleteFromDisk"));
  EXPECT_EQ(items[5], child<QAction>(form, "actionRemoveFromList"));
  EXPECT_EQ(items[8], child<QAction>(form, "actionOpenFolder"));
  EXPECT_EQ(items[13], child<QAction>(form, "actionSortAscending"));
  EXPECT_EQ(items[17], child<QAction>(form, "actionSetWallpaper"));
  EXPECT_EQ(items[19], child<QAction>(form, "actionPrintImage"));
  // Captions only, every item enabled on a list with an item.
  for (const QAction* action : items) {
    if (action->isSeparator()) continue;
    // This holds even for Move Up and Move Down, although a single row has nowhere to go.
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_FALSE(action->isIconVisibleInMenu()) << action->text().toStdString();
  }

  EXPECT_EQ(captions(child<QMenu>(form, "previewMenu")),
            (QStringList{"Set as Wallpaper", "Print Image"}));
  // The preview's items have captions of their own, so they are tied to the commands by what
  // happens when they are triggered, not by being the same object.
  const struct {
    int item;
    QAction* command;
  } aliases[] = {{0, child<QAction>(form, "actionSetWallpaper")},
                 {1, child<QAction>(form, "actionPrintImage")}};
  for (const auto& a : aliases) {
    // The spy watches the command, not the menu item. It has to exist before the trigger, and a
    // count of 1 rules out a command that runs twice.
    QSignalSpy ran(a.command, &QAction::triggered);
    // Printing opens its dialog: closed at once.
    closeNextModal();
    // The closing of a dialog is arranged before this call because a modal dialog would keep it
    // from returning.
    child<QMenu>(form, "previewMenu")->actions()[a.item]->trigger();
    EXPECT_EQ(ran.count(), 1) << a.item;
  }
}

// Until the window has no opener running any more.
bool openersDone(const MainWindow& form) {
  // The openers are processes owned by the window, so none is left once the window has no QProcess
  // child. qWaitFor keeps events running meanwhile, which the end of a process needs to be
  // noticed, and gives false after 10 seconds.
  return QTest::qWaitFor([&] { return form.findChildren<QProcess*>().isEmpty(); }, 10000);
}

TEST_F(MainWindowTest, F1AnywhereOpensTheIntroductionPage) {
  MainWindow& form = mainWindow();
  form.setHelpFile(makeFile("Introduction.htm", "<html></html>"));
  // In place before the first key press, because the opener is started from the event itself. The
  // 0 is the exit code of one that succeeds.
  const OpenerPath opener(dir_ + "/bin", 0);
  // Four ways to the same command: the key in the list, the key in a number box that handles keys
  // itself, the button, and the action. Hence four equal addresses below.
  QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_F1);
  QTest::keyClick(child<QSpinBox>(form, "originXBox"), Qt::Key_F1);
  form.findChild<QToolButton*>("helpButton")->click();
  triggerAction(form, "actionHelp");
  // The presses only start the openers. What they were given can be read reliably once they have
  // ended.
  ASSERT_TRUE(openersDone(form));
  const QString url = QUrl::fromLocalFile(form.helpFile()).toString();
  EXPECT_EQ(opener.opened(), QStringList(4, url));
  form.setHelpFile(dir_ + "/missing.htm");  // reported nowhere
  form.showHelp();
  EXPECT_TRUE(openersDone(form));
  // Still four: for a page that does not exist no opener is started, and neither messages nor
  // errors mention it.
  EXPECT_EQ(opener.opened().size(), 4);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(errors_.isEmpty());
}

// With no opener, or one that finds no browser (xdg-open then ends with 3), a message names
// the page so that the user can open it some other way.
TEST_F(MainWindowTest, F1WithNoWayToOpenTheHelpSaysWhereTheFileIs) {
  MainWindow& form = mainWindow();
  form.setHelpFile(makeFile("Introduction.htm", "<html></html>"));
  // No exit code stands for having no opener at all; 3 stands for one that starts but fails. Both
  // must lead to the same single message.
  const struct {
    const char* what;
    std::optional<int> exitCode;
  } cases[] = {{"none", std::nullopt}, {"no-browser", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the fixture, so the message of the first would otherwise count for the
    // second.
    messages_.clear();
    const OpenerPath opener(dir_ + "/" + c.what, c.exitCode);
    QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_F1);
    // That an opener failed is known only after it has ended, so the message is looked for after
    // the wait.
    ASSERT_TRUE(openersDone(form));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(form.helpFile())) << messages_[0].toStdString();
    // This tells the two failures apart: the failing opener was run once, the absent one not at
    // all.
    EXPECT_EQ(opener.opened().size(), c.exitCode ? 1 : 0);
  }
  // The user is told through an ordinary message, not through the error box.
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MainWindowTest, AddDialogFilterListsAllImagesThenFormatsByDescription) {
  MainWindow& form = mainWindow(false);
  // ";;" is what Qt's file dialogs expect between filters.
  const QStringList entries = form.addDialogFilter().split(";;");
  // More than two entries means the one for all images and at least two formats; with fewer, the
  // check of the order would prove nothing.
  ASSERT_GT(entries.size(), 2);
  EXPECT_TRUE(entries[0].startsWith("All images (*."));
  EXPECT_TRUE(entries[0].contains("*.jpeg; *.jpg"));
  QStringList descriptions;
  for (qsizetype i = 1; i < entries.size(); ++i) {
    EXPECT_TRUE(entries[i].endsWith(')')) << entries[i].toStdString();
    // Cut at the last " (", where the patterns begin, so a description with brackets of its own
    // stays whole: "A (B) (*.c)" gives "A (B)".
    descriptions << entries[i].left(entries[i].lastIndexOf(" ("));
  }
  QStringList sorted = descriptions;
  // Compared by the user's locale, as a plain comparison of character codes would put capitals
  // before small letters and accented letters last.
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
  EXPECT_EQ(descriptions, sorted);
}

TEST_F(MainWindowTest, GeneralErrorBoxAddsAFullStopOnlyWhenMissing) {
  EXPECT_EQ(errorBoxText("Disk full"), "Disk full.");
  EXPECT_EQ(errorBoxText("Disk full."), "Disk full.");
  // run() has to catch the exception and pass its text on as an error. The full stop in the result
  // shows that it went through the same rule as errorBoxText.
  presenter_.run([] { throw std::runtime_error("Cannot write the file"); });
  EXPECT_EQ(errors_, QStringList{"Cannot write the file."});
}

TEST(MessagePresenterTest, HandsTextAndKindToTheHandlerAndActsOnlyOnAClearYes) {
  // pressed is what the box handler returns and answer what show() makes of it. An Information box
  // gives Ok whatever was pressed; a Confirmation gives Yes only for Yes, so anything unclear
  // counts as No.
  struct {
    MessageKind kind;
    MessageResult pressed;
    MessageResult answer;
  } const cases[] = {
      {MessageKind::Information, MessageResult::Ok, MessageResult::Ok},
      {MessageKind::Information, MessageResult::Yes, MessageResult::Ok},
      {MessageKind::Confirmation, MessageResult::Yes, MessageResult::Yes},
      {MessageKind::Confirmation, MessageResult::No, MessageResult::No},
      {MessageKind::Confirmation, MessageResult::Ok, MessageResult::No},  // closed: no
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " pressed "
                                    << static_cast<int>(c.pressed));
    // A new presenter for each case, since its handler refers to locals that end with the case.
    MessagePresenter presenter;
    QStringList texts;
    std::vector<MessageKind> kinds;
    presenter.setBoxHandler([&](const QString& text, MessageKind kind) {
      texts << text;
      kinds.push_back(kind);
      return c.pressed;
    });
    EXPECT_EQ(presenter.show("Delete this file?", c.kind), c.answer);
    EXPECT_EQ(texts, QStringList{"Delete this file?"});
    EXPECT_EQ(kinds, std::vector<MessageKind>{c.kind});
  }
  // The styles are checked without showing a box: the kind alone decides caption, icon and
  // buttons.
  const MessageBoxStyle s = messageBoxStyleFor(MessageKind::Information);
  EXPECT_EQ(s.caption, "Information");
  EXPECT_EQ(s.icon, MessageIcon::Information);
  EXPECT_EQ(s.buttons, MessageButtons::Ok);
  const MessageBoxStyle q = messageBoxStyleFor(MessageKind::Confirmation);
  EXPECT_EQ(q.caption, "Confirmation");
  EXPECT_EQ(q.icon, MessageIcon::Question);
  EXPECT_EQ(q.buttons, MessageButtons::YesNo);
}

// Without handlers the presenter shows a real QMessageBox with the kind's caption.
TEST_F(MainWindowTest, PresenterShowsARealMessageBox) {
  MessagePresenter presenter;
  QString caption, text;
  // show() does not return while its box is open. The timer is queued beforehand and fires inside
  // the box's own event loop, where the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    // The click ends that loop, and show() turns the button into its result.
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(presenter.show("Go on?", MessageKind::Confirmation), MessageResult::Yes);
  EXPECT_EQ(caption, "Confirmation");
  EXPECT_EQ(text, "Go on?");
  // The first timer fired once only, so the second box needs its own. It is an Information box and
  // is closed with OK.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(presenter.show("Done", MessageKind::Information), MessageResult::Ok);
  EXPECT_EQ(caption, "Information");
}

// A dark desktop gives its tool tips its own colours and font: the window's hints take them,
// not colours of their own.
TEST_F(MainWindowTest, HintsFollowTheDesktopsDarkPalette) {
  // Both palettes belong to the whole application, so they are kept here and put back before the
  // colours are compared; other tests must not start with the dark ones.
  const QPalette light = QApplication::palette();
  const QPalette lightTips = QToolTip::palette();
  QPalette dark = light;
  const QColor base(35, 38, 41);
  const QColor text(232, 230, 227);
  // A tool tip is not the active window, so the inactive group needs the colours as much as the
  // active one.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::ToolTipBase, base);
    dark.setColor(group, QPalette::ToolTipText, text);
    dark.setColor(group, QPalette::Window, base);
    dark.setColor(group, QPalette::WindowText, text);
  }
  // What a platform theme does for a dark desktop.
  QApplication::setPalette(dark);
  // Tool tips keep a palette of their own, which is set apart from the application's.
  QToolTip::setPalette(dark);
  MainWindow& form = mainWindow();
  auto* button = child<QToolButton>(form, "newListButton");
  // Shown directly, at a point inside the button, so the test need not move the mouse and wait for
  // the hover delay.
  QToolTip::showText(button->mapToGlobal(QPoint(4, 4)), button->toolTip(), button);
  QWidget* tip = nullptr;
  // The tip's class is private to Qt, so it can only be found by its class name among the
  // top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
  ASSERT_NE(tip, nullptr);
  // Picture and font are copied while the tip exists, because hiding it may destroy the widget.
  const QImage shot = tip->grab().toImage();
  const QFont font = tip->font();
  QToolTip::hideText();
  QApplication::setPalette(light);
  QToolTip::setPalette(lightTips);

  // Inside the one-pixel border, left of the text: the palette's base.
  EXPECT_EQ(QColor(shot.pixel(2, shot.height() / 2)), base);
  // Letters are smoothed at their edges, where the colours are mixtures. Only pixels of exactly
  // the text colour count, and a few more than ten are enough to show that the palette's colour
  // was used.
  int textPixels = 0;
  int lightPixels = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c == text) ++textPixels;
      // The text colour has a lightness of about 229 and the base one of 38, and mixtures of the
      // two lie between them. A pixel above 240 can therefore come from neither and would point to
      // a light background or border.
      if (c.lightness() > 240 && c != text) ++lightPixels;
    }
  }
  EXPECT_GT(textPixels, 10);
  EXPECT_EQ(lightPixels, 0);
  // The font has to be the one Qt sets for tool tips, not one the window gives to its own widgets.
  EXPECT_EQ(font, QToolTip::font());
}

}  // namespace
}  // namespace scenerist::test
