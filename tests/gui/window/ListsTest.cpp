// Named lists through the window's actions and both lists menus, checked through the store.
#include <QFontMetrics>
#include <QToolButton>

#include "ListFixture.h"
#include "ModalDialogs.h"
#include "TriggerAction.h"
#include "gui/NamedLists.h"
#include "gui/TrayIcon.h"

namespace scenerist::test {
namespace {

// Drives the named wallpaper lists through the window's actions and its two lists menus, then
// compares engine, store, title and menus. A test seeds lists with storeList, may make one current
// with makeCurrent, and only then builds the window, so that it starts from that state. Answers in
// answer_, answers_ and typed_ have to be set before the action that uses them; messages_ and
// prompts_ collect what was asked. expectCurrentList is the shared check that the current name
// agrees in engine, store, title and enabled actions. The last test leaves the scripted handler
// aside and measures the real input box.
class ListsTest : public ListFixture {
 protected:
  // The tray menu is reached through form_, so a window has to exist before this is called.
  QMenu* trayLists() { return child<TrayIcon>(*form_, "trayIcon")->listsMenu; }
  // The item of a lists menu that opens name.
  QAction* item(QMenu* menu, const QString& name) {
    // Qt reads a single '&' in an action's text as a shortcut mark, so menu texts double it: the
    // list "b&w" stands there as "b&&w". Undoing this lets callers pass the stored name. The '*'
    // of a checked item comes from menuItems alone and is no part of the text searched here.
    for (QAction* a : menu->actions()) {
      if (a->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == name) return a;
    }
    // ASSERT macros need a function that returns void, so the miss is recorded with the name and
    // null is returned.
    ADD_FAILURE() << "no item " << name.toStdString();
    return nullptr;
  }
  // Makes a stored named list the engine's current list, as a start would find it.
  void makeCurrent(const QString& name) {
    // The name is in the engine and in the store before load() runs, so the items are loaded under
    // the new name. The list itself has to be stored beforehand with storeList.
    engine_->currentListName = name;
    engine_->saveCurrentListName();
    engine_->load();
  }
  // The window's state of an unnamed or a named current list.
  void expectCurrentList(const QString& name) {
    EXPECT_EQ(engine_->currentListName, name);
    EXPECT_EQ(storedListName(), name);
    EXPECT_EQ(form_->windowTitle(), name.isEmpty() ? "Scenerist" : "Scenerist - " + name);
    // Save is off for a named list only while that list is unchanged. After markListChanged this
    // check would fail until the list is saved or another one opens.
    EXPECT_EQ(enabled(*form_, "actionSaveList"), name.isEmpty());
    EXPECT_EQ(enabled(*form_, "actionRenameList"), !name.isEmpty());
    EXPECT_EQ(enabled(*form_, "actionDeleteList"), !name.isEmpty());
    // A command has to release the session before it ends, because the list commands do nothing
    // while it is busy.
    EXPECT_FALSE(form_->session().isBusy());
  }
};

TEST_F(ListsTest, WithoutStoredListsBothMenusHoldOnlyEmptyWhichDoesNothing) {
  addItems({"/p/a.jpg"});
  MainWindow& form = mainWindow();
  // The button drops down the very menu object checked below, so the checks on openListMenu hold
  // for the button too.
  EXPECT_EQ(form.findChild<QToolButton*>("openListButton")->menu(),
            child<QMenu>(form, "openListMenu"));
  for (QMenu* menu : {child<QMenu>(form, "openListMenu"), trayLists()}) {
    EXPECT_EQ(menuItems(menu), QStringList{"<empty>"});
    EXPECT_FALSE(menu->actions()[0]->isCheckable());
    // The placeholder must not be taken for a list called "<empty>": after both triggers the items
    // and the unnamed state have to be what they were.
    menu->actions()[0]->trigger();
  }
  EXPECT_EQ(enginePaths(), QStringList{"/p/a.jpg"});
  expectCurrentList("");
}

TEST_F(ListsTest, MenusListStoredNamesExactlyInCaseBlindOrderWithTheCurrentChecked) {
  // Two of the names carry marks that Qt treats specially: '&' for shortcuts and "[*]" for the
  // modified sign in window titles. They have to come through as plain text.
  for (const char* name : {"beta", "b&w", "-", "Alpha", "BETA2", "[*] stars"})
    storeList(QString::fromUtf8(name), {});
  engine_->currentListName = "b&w";
  MainWindow& form = mainWindow();
  // The order fits a comparison in lower case: '[' (0x5B) comes before 'a' (0x61), while in upper
  // case it would come after 'A' (0x41). "b&w" precedes "beta" because '&' sorts before 'e', and
  // "BETA2" follows "beta" as the longer of two equal beginnings.
  const QStringList expected = {"-", "[*] stars", "Alpha", "*b&w", "beta", "BETA2"};
  EXPECT_EQ(menuItems(child<QMenu>(form, "openListMenu")), expected);
  EXPECT_EQ(menuItems(trayLists()), expected);
  // A list named with another letter case is not the current one.
  engine_->currentListName = "ALPHA";
  // Assigning currentListName tells the menus nothing, so they are rebuilt by hand. "Alpha" is
  // stored and "ALPHA" is current, hence no item may be checked.
  child<NamedLists>(form, "namedLists")->rebuildMenus();
  for (const QString& caption : menuItems(child<QMenu>(form, "openListMenu")))
    EXPECT_FALSE(caption.startsWith('*')) << caption.toStdString();
}

TEST_F(ListsTest, OpeningFromEitherMenuSavesANamedListAndDropsAnUnnamedOne) {
  storeList("Sea", {"/s/1.jpg", "/s/2.jpg"});
  storeList("Hills", {"/h/1.jpg"});
  addItems({"/unnamed/x.jpg"});
  // The store gets 2.jpg as the current wallpaper and the engine later gets 1.jpg. If opening a
  // list read the wallpaper back from the store, 2.jpg would return and the checks for 1.jpg and
  // row 0 would fail.
  engine_->currentWallpaper = "/s/2.jpg";
  engine_->save();  // the unnamed list as stored
  engine_->add("/unnamed/later.jpg", WallpaperStyle::Fit, 0, 0);
  engine_->currentWallpaper = "/s/1.jpg";  // changed since the save: stays what it is
  MainWindow& form = mainWindow();

  item(child<QMenu>(form, "openListMenu"), "Sea")->trigger();
  expectCurrentList("Sea");
  EXPECT_EQ(enginePaths(), (QStringList{"/s/1.jpg", "/s/2.jpg"}));
  EXPECT_EQ(rowTexts(form), (QStringList{"1.jpg", "2.jpg"}));
  EXPECT_EQ(engine_->currentWallpaper, "/s/1.jpg");
  EXPECT_EQ(selectedRows(form), QList<int>{0});
  EXPECT_TRUE(form.statusText(2).isEmpty());
  EXPECT_EQ(menuItems(child<QMenu>(form, "openListMenu")), (QStringList{"Hills", "*Sea"}));
  EXPECT_EQ(menuItems(trayLists()), (QStringList{"Hills", "*Sea"}));

  // Changes to a named list are saved when another one opens, here from the tray.
  engine_->add("/s/3.jpg", WallpaperStyle::Fit, 0, 0);
  // The path added just before went straight to the engine, without markListChanged. It still has
  // to be in the stored "Sea" once "Hills" is open.
  item(trayLists(), "Hills")->trigger();
  expectCurrentList("Hills");
  EXPECT_EQ(enginePaths(), QStringList{"/h/1.jpg"});
  EXPECT_EQ(storedPaths("Sea"), (QStringList{"/s/1.jpg", "/s/2.jpg", "/s/3.jpg"}));
  EXPECT_EQ(menuItems(child<QMenu>(form, "openListMenu")), (QStringList{"*Hills", "Sea"}));
  EXPECT_EQ(menuItems(trayLists()), (QStringList{"*Hills", "Sea"}));
  // Still two lists: dropping the unnamed one must not leave it in the store under some name.
  EXPECT_EQ(storedLists(), (QStringList{"Hills", "Sea"}));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

TEST_F(ListsTest, SaveAsksForANameUntilItGetsOneItMayUse) {
  // The question quotes the name as typed, not as stored: typing "beach" over the stored "Beach"
  // asks about 'beach'.
  const QString overwrite = "'%1' already exists.  Overwrite this Wallpaper List?";
  // Entries of typed are used up one per prompt and those of answers one per confirmation. In the
  // No case "beach" is refused, so the box comes up again and takes "Sea".
  const struct {
    const char* name;
    std::vector<std::optional<QString>> typed;
    std::deque<MessageResult> answers;
    QString stored;  // empty: nothing saved
    QStringList messages;
  } cases[] = {
      {"blanks trimmed", {"  Trip to sea  "}, {}, "Trip to sea", {}},
      {"empty, then a name", {"", "Trip"}, {}, "Trip", {"Invalid wallpaper list name."}},
      {"a backslash, then a name", {"a\\b", "ab"}, {}, "ab", {"Invalid wallpaper list name."}},
      {"another case of a stored list, No, then a new name",
       {"beach", "Sea"},
       {MessageResult::No},
       "Sea",
       {overwrite.arg("beach")}},
      {"another case of a stored list, Yes",
       {"beach"},
       {MessageResult::Yes},
       "beach",
       {overwrite.arg("beach")}},
      {"Cancel", {std::nullopt}, {}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one engine and one store. Clearing items and name and then saving makes the
    // next case start unnamed in both.
    engine_->clearList();
    engine_->currentListName.clear();
    addItems({"/w/1.jpg", "/w/2.jpg"});
    engine_->save();  // no name stored from the case before
    {
      // Lists saved by the case before would show up in storedLists and could raise the overwrite
      // question. "Beach" is stored afresh afterwards as the list that "beach" collides with.
      RegistryKey reg(*store_);
      reg.deleteKey("Software\\Scenerist\\Wallpapers");
    }
    storeList("Beach", {"/b/1.jpg"});
    MainWindow& form = mainWindow();
    // Cleared after the window is built, so that only what the command itself says and asks is
    // compared.
    messages_.clear();
    prompts_.clear();
    typed_.assign(c.typed.begin(), c.typed.end());
    answers_ = c.answers;
    triggerAction(form, "actionSaveList");
    EXPECT_EQ(messages_, c.messages);
    // Save has to stop asking once a name is accepted: {"", "Trip"} gives two prompts, not three.
    // When typed_ runs out the handler cancels, so one prompt too many shows up here as a wrong
    // count instead of an endless loop.
    ASSERT_EQ(prompts_.size(), c.typed.size());
    for (const Prompt& p : prompts_) {
      EXPECT_EQ(p.caption, "Save Wallpaper List");
      EXPECT_EQ(p.prompt, "Specify List Name");
      // Empty on the second prompt as well: a refused name is not offered again.
      EXPECT_EQ(p.initial, "");
    }
    expectCurrentList(c.stored);
    // After Cancel the list stays unnamed and the store holds what it held before.
    if (c.stored.isEmpty()) {
      EXPECT_EQ(storedLists(), QStringList{"Beach"});
      continue;
    }
    EXPECT_EQ(storedPaths(c.stored), (QStringList{"/w/1.jpg", "/w/2.jpg"}));
    QStringList lists = {c.stored};
    // Overwriting "Beach" as "beach" leaves one list under the typed spelling. The other saved
    // names stand beside "Beach".
    if (c.stored != "beach") lists << "Beach";
    lists.sort();
    EXPECT_EQ(storedLists(), lists);
    EXPECT_TRUE(menuItems(child<QMenu>(form, "openListMenu")).contains('*' + c.stored));
    EXPECT_TRUE(menuItems(trayLists()).contains('*' + c.stored));
  }
}

TEST_F(ListsTest, SaveOfANamedListStoresItWithoutAsking) {
  storeList("Trip", {"/t/1.jpg"});
  makeCurrent("Trip");
  MainWindow& form = mainWindow();
  engine_->add("/t/2.jpg", WallpaperStyle::Fit, 0, 0);
  // Save is disabled for an unchanged named list; the mark makes it available.
  form.markListChanged();
  triggerAction(form, "actionSaveList");
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(storedPaths("Trip"), (QStringList{"/t/1.jpg", "/t/2.jpg"}));
  expectCurrentList("Trip");
}

TEST_F(ListsTest, NewSavesANamedListFirstAndStartsAnEmptyUnnamedOne) {
  storeList("Trip", {"/t/1.jpg"});
  makeCurrent("Trip");
  MainWindow& form = mainWindow();
  engine_->add("/t/2.jpg", WallpaperStyle::Fit, 0, 0);
  answer_ = MessageResult::No;
  triggerAction(form, "actionNewList");
  EXPECT_EQ(messages_.last(), "Create new Wallpaper List?");
  // The list is stored although the answer was No: saving a named list does not depend on whether
  // a new one is then started. The engine keeps its two items and the name.
  EXPECT_EQ(storedPaths("Trip"), (QStringList{"/t/1.jpg", "/t/2.jpg"}));
  EXPECT_EQ(engine_->count(), 2);
  expectCurrentList("Trip");

  answer_ = MessageResult::Yes;
  triggerAction(form, "actionNewList");
  EXPECT_EQ(engine_->count(), 0);
  EXPECT_TRUE(rowTexts(form).isEmpty());
  EXPECT_EQ(form.statusText(0), " 0 wallpapers");
  expectCurrentList("");
  EXPECT_EQ(storedLists(), QStringList{"Trip"});
  // The menus mark no list: the one open has no name.
  EXPECT_EQ(menuItems(child<QMenu>(form, "openListMenu")), QStringList{"Trip"});
  EXPECT_EQ(menuItems(trayLists()), QStringList{"Trip"});
}

TEST_F(ListsTest, AnOpenedListsStatusBarDescribesItsFocusedRow) {
  // Real image files are needed here, because the panel shows their pixel sizes.
  const QString a = makeImage("a.png", 10, 10), b = makeImage("b.png", 12, 6),
                c = makeImage("c.png", 4, 4);
  storeList("Two", {a, b});
  storeList("Other", {c});
  // The wallpaper is row 1 of "Two" and absent from "Other", where row 0 is taken instead. Opening
  // "Two" a second time shows that the visit to "Other" did not change the current wallpaper.
  engine_->currentWallpaper = b;
  MainWindow& form = mainWindow();
  const struct {
    const char* list;
    const char* shown;  // the current wallpaper's row, or the first when it is not in the list
  } cases[] = {{"Two", " b.png, 12x6, "}, {"Other", " c.png, 4x4, "}, {"Two", " b.png, 12x6, "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    item(child<QMenu>(form, "openListMenu"), c.list)->trigger();
    // The expected text ends before the file size, which depends on how the image was encoded.
    EXPECT_TRUE(form.statusText(2).startsWith(c.shown)) << form.statusText(2).toStdString();
  }
  // An empty list describes nothing.
  triggerAction(form, "actionNewList");
  EXPECT_EQ(form.statusText(2), QString());
  // messages_ also holds the question New asked, so only texts with "Could not" are looked for.
  EXPECT_TRUE(messages_.filter("Could not").isEmpty()) << messages_.join('|').toStdString();
}

TEST_F(ListsTest, RenameMovesTheStoredListAndNeverLosesAnotherSilently) {
  const QString overwrite = "'%1' already exists.  Overwrite this Wallpaper List?";
  // "TRIP" collides only with the list being renamed, so no overwrite question comes. The text for
  // a bad name differs in its capitals from the one Save uses, and messages are compared exactly.
  const struct {
    const char* name;
    std::optional<QString> typed;
    MessageResult answer;
    QString current;  // the list's name afterwards
    QStringList lists;
    QStringList otherPaths;  // what "Other" holds afterwards, when it is still stored
    QStringList messages;
  } cases[] = {
      {"a new name",
       QStringLiteral(" Journey "),
       MessageResult::Yes,
       "Journey",
       {"Journey", "Other"},
       {"/o/1.jpg"},
       {}},
      {"letter case only",
       QStringLiteral("TRIP"),
       MessageResult::Yes,
       "TRIP",
       {"Other", "TRIP"},
       {"/o/1.jpg"},
       {}},
      {"onto another list, No",
       QStringLiteral("other"),
       MessageResult::No,
       "Trip",
       {"Other", "Trip"},
       {"/o/1.jpg"},
       {overwrite.arg("other")}},
      {"onto another list, Yes",
       QStringLiteral("other"),
       MessageResult::Yes,
       "other",
       {"other"},
       {},
       {overwrite.arg("other")}},
      {"blanks",
       QStringLiteral("  "),
       MessageResult::Yes,
       "Trip",
       {"Other", "Trip"},
       {"/o/1.jpg"},
       {"Invalid Wallpaper List name."}},
      {"a backslash",
       QStringLiteral("x\\y"),
       MessageResult::Yes,
       "Trip",
       {"Other", "Trip"},
       {"/o/1.jpg"},
       {"Invalid Wallpaper List name."}},
      {"Cancel", std::nullopt, MessageResult::Yes, "Trip", {"Other", "Trip"}, {"/o/1.jpg"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      RegistryKey reg(*store_);
      reg.deleteKey("Software\\Scenerist\\Wallpapers");
    }
    storeList("Trip", {"/t/1.jpg"});
    storeList("Other", {"/o/1.jpg"});
    makeCurrent("Trip");
    engine_->save();
    MainWindow& form = mainWindow();
    // This path is in memory only. Whether it reaches the store tells a rename that wrote the list
    // from one that left it alone.
    engine_->add("/t/2.jpg", WallpaperStyle::Fit, 0, 0);
    messages_.clear();
    prompts_.clear();
    typed_ = {c.typed};
    answer_ = c.answer;
    triggerAction(form, "actionRenameList");
    // Unlike Save, Rename asks once: after a bad name or a No it ends and the list keeps its name.
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].caption, "Rename Wallpaper List");
    EXPECT_EQ(prompts_[0].prompt, "Specify List Name");
    EXPECT_EQ(prompts_[0].initial, "Trip");
    EXPECT_EQ(messages_, c.messages);
    expectCurrentList(c.current);
    EXPECT_EQ(storedLists(), c.lists);
    // The comparison minds letter case, so the Yes case, which leaves only "other", skips this
    // check; its content is compared below through c.current.
    if (c.lists.contains("Other")) {
      EXPECT_EQ(storedPaths("Other"), c.otherPaths);
    }
    // The renamed list holds what was in memory; a refused rename leaves the stored one.
    const bool renamed = c.current != "Trip";
    EXPECT_EQ(storedPaths(c.current),
              (renamed ? QStringList{"/t/1.jpg", "/t/2.jpg"} : QStringList{"/t/1.jpg"}));
    EXPECT_TRUE(menuItems(child<QMenu>(form, "openListMenu")).contains('*' + c.current));
    EXPECT_TRUE(menuItems(trayLists()).contains('*' + c.current));
  }
}

TEST_F(ListsTest, DeleteRemovesTheStoredListAndLeavesAnEmptyUnnamedOne) {
  storeList("Trip", {"/t/1.jpg"});
  storeList("Other", {"/o/1.jpg"});
  makeCurrent("Trip");
  MainWindow& form = mainWindow();

  answer_ = MessageResult::No;
  triggerAction(form, "actionDeleteList");
  EXPECT_EQ(messages_.last(), "Delete wallpaper list \"Trip\"?");
  EXPECT_EQ(storedLists(), (QStringList{"Other", "Trip"}));
  expectCurrentList("Trip");

  answer_ = MessageResult::Yes;
  triggerAction(form, "actionDeleteList");
  EXPECT_EQ(storedLists(), QStringList{"Other"});
  EXPECT_EQ(engine_->count(), 0);
  EXPECT_TRUE(rowTexts(form).isEmpty());
  expectCurrentList("");
  EXPECT_EQ(menuItems(child<QMenu>(form, "openListMenu")), QStringList{"Other"});
  EXPECT_EQ(menuItems(trayLists()), QStringList{"Other"});
  // Nothing named is current: the commands of a named list do nothing now.
  messages_.clear();
  // The actions are disabled for an unnamed list, so the methods are called directly to reach
  // their own check for a name.
  child<NamedLists>(form, "namedLists")->rename();
  child<NamedLists>(form, "namedLists")->remove();
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(ListsTest, NamedListCommandsWaitForABusyWindow) {
  storeList("Trip", {"/t/1.jpg"});
  makeCurrent("Trip");
  MainWindow& form = mainWindow();
  engine_->add("/t/2.jpg", WallpaperStyle::Fit, 0, 0);
  // Without this mark Save would be disabled anyway, and the loop would not show that the busy
  // state holds it back.
  form.markListChanged();
  messages_.clear();
  form.session().setBusy(true);
  for (const char* action :
       {"actionNewList", "actionSaveList", "actionRenameList", "actionDeleteList"})
    triggerAction(form, action);
  form.session().setBusy(false);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(prompts_.empty());
  // The path added above is not stored, so neither Save nor New, which both write a named list,
  // got as far as saving.
  EXPECT_EQ(storedPaths("Trip"), QStringList{"/t/1.jpg"});
  EXPECT_EQ(engine_->currentListName, "Trip");
}

TEST_F(ListsTest, InputBoxesAreWiderThanTheirTitlesAndTheFramesButtons) {
  mainWindow();
  // The real dialog, not the test's handler.
  for (const char* caption :
       {"Save Wallpaper List", "Rename Wallpaper List", "Rename Wallpaper File"}) {
    SCOPED_TRACE(caption);
    int width = 0, needed = 0;
    // Set up before inputBox is called, because that call does not return until its dialog is
    // closed. The callback measures the dialog while it is open and then closes it.
    onNextModal([&](QWidget* dialog) {
      QFont bold = dialog->font();
      bold.setBold(true);
      // Room for the icon and three buttons of a usual frame beside the title.
      needed = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(caption)) + 120;
      width = dialog->width();
      dialog->close();
    });
    QString text = QStringLiteral("Sea");
    // Closing the dialog counts as Cancel, hence false.
    EXPECT_FALSE(inputBox(QString::fromUtf8(caption), QStringLiteral("Specify List Name"), &text));
    EXPECT_GE(width, needed);
  }
}

}  // namespace
}  // namespace scenerist::test
