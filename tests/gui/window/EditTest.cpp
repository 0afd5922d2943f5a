// Editing the list through the window's actions and keys: remove, send to the trash, rename a
// file, move, sort and clear.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <functional>

#include "ListFixture.h"
#include "TriggerAction.h"

namespace scenerist::test {
namespace {

// Fixture for edits made to a known list of five images. A test gets its window from fiveImages(),
// picks rows with select(), runs an action or a key, then compares engine paths, row texts,
// selection, Save state and recorded messages. files_ keeps the starting order, so an index into
// it still names the same file after the list has changed. fiveImages() appends to it, so a test
// that calls it again must first empty both files_ and the engine's list.
class EditTest : public ListFixture {
 protected:
  // Five real images a.png .. e.png in a named list "Trip", so Save starts disabled.
  MainWindow& fiveImages() {
    // The images go into the test's own folder under the same names, so calling this again writes
    // back any file an earlier case has sent to the trash.
    for (const char* n : {"a", "b", "c", "d", "e"})
      files_ << makeImage(QString::fromLatin1(n) + QStringLiteral(".png"), 4, 4);
    // Engine first, window last: addItems() changes the engine alone, and the window built below
    // fills its rows from it.
    addItems(files_);
    engine_->currentListName = QStringLiteral("Trip");
    // Saved before the window exists, so the tests can take an enabled Save as the mark of a
    // change they made themselves.
    engine_->save();
    MainWindow& form = mainWindow();
    // A new window may start with a row selected, which would join the rows a test picks.
    form.clearSelection();
    return form;
  }
  void select(MainWindow& form, const QList<int>& rows) {
    form.clearSelection();
    // Rows join the selection one by one and the focus goes along, so the order matters: {3, 0}
    // selects rows 0 and 3 with the focus on row 0.
    for (int r : rows) form.selectRow(r);
  }
  QString trashed(const QString& file) const {
    // The folder of the file plays no part, because the trash keeps its files side by side under
    // Trash/files. The path is right as long as no other file of that name was trashed before.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash/files/") + QFileInfo(file).fileName();
  }
  QStringList files_;
};

// The row expected to get the focus is the last selected row, less the number of removed rows,
// plus one. Removing {1, 3} gives 3 - 2 + 1 = 2, which is e.png in the remaining a, c, e. For {2,
// 4} the result is 3, one past the three rows left, so no row follows and the preview must be
// empty.
TEST_F(EditTest, RemovalTakesExactlyTheSelectedRowsAndFocusesTheFollowerOfTheLastOne) {
  const struct {
    const char* name;
    // A function and not an action name, so that key presses and actions go through the same
    // checks.
    std::function<void(MainWindow&)> start;
    QList<int> selected;
    QList<int> left;  // indexes into a.png .. e.png
    int focused;      // -1: nothing previewed
    bool fromDisk;
  } cases[] = {
      {"Delete key, rows apart",
       [](MainWindow& f) {
         QTest::keyClick(child<WallpaperListView>(f, "wallpaperList"), Qt::Key_Delete);
       },
       {1, 3},
       {0, 2, 4},
       2,
       false},
      {"Shift+Delete key is the same",
       [](MainWindow& f) {
         QTest::keyClick(child<WallpaperListView>(f, "wallpaperList"), Qt::Key_Delete,
                         Qt::ShiftModifier);
       },
       {0, 1},
       {2, 3, 4},
       0,
       false},
      {"remove action with the last row",
       [](MainWindow& f) { triggerAction(f, "actionRemoveFromList"); },
       {2, 4},
       {0, 1, 3},
       -1,
       false},
      {"remove action, all rows",
       [](MainWindow& f) { triggerAction(f, "actionRemoveFromList"); },
       {0, 1, 2, 3, 4},
       {},
       -1,
       false},
      {"delete from disk",
       [](MainWindow& f) { triggerAction(f, "actionDeleteFromDisk"); },
       {0, 3},
       {1, 2, 4},
       2,
       true},
      {"remove action, one row",
       [](MainWindow& f) { triggerAction(f, "actionRemoveFromList"); },
       {2},
       {0, 1, 3, 4},
       2,
       false},
      {"delete from disk, one row",
       [](MainWindow& f) { triggerAction(f, "actionDeleteFromDisk"); },
       {4},
       {0, 1, 2, 3},
       -1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& form = fiveImages();
    select(form, c.selected);
    messages_.clear();
    // Save has to be off here, or finding it on after the removal would prove nothing.
    ASSERT_FALSE(enabled(form, "actionSaveList"));
    c.start(form);
    // One file is named, several are counted.
    const QString what = c.selected.size() == 1
                             ? u'"' + QFileInfo(files_[c.selected.first()]).fileName() + u'"'
                             : QStringLiteral("%1 selected wallpapers").arg(c.selected.size());
    // Comparing the whole list also proves that one question was asked and no other message
    // followed. The fixture answers Yes by default, so the removal goes ahead.
    EXPECT_EQ(messages_, QStringList{c.fromDisk ? "Send " + what + " to the Trash?"
                                                : "Remove " + what + " from list?"});
    QStringList left;
    for (int i : c.left) left << files_[i];
    EXPECT_EQ(enginePaths(), left);
    EXPECT_EQ(rowTexts(form).size(), left.size());
    EXPECT_FALSE(form.hasSelection());
    // With -1 the focused row itself is left unchecked; the empty preview below stands for it.
    if (c.focused >= 0) {
      EXPECT_EQ(form.focusedRow(), c.focused);
      // Status text 2 describes the previewed image and begins with a blank and its file name, so
      // this shows that the preview followed the focus.
      EXPECT_TRUE(form.statusText(2).startsWith(u' ' + QFileInfo(left[c.focused]).fileName()))
          << form.statusText(2).toStdString();
    }
    EXPECT_EQ(child<ImagePreview>(form, "preview")->imageSize().isEmpty(), c.focused < 0);
    // Removed from the list, a file stays on disk and is absent from the trash; deleted, it is the
    // other way round. Nothing in the loop empties the trash, so a plain removal must not select a
    // row that an earlier case trashed: rows 0 and 3 are trashed first, then row 2 is removed,
    // then row 4 is trashed.
    for (int i : c.selected) {
      EXPECT_EQ(QFileInfo::exists(files_[i]), !c.fromDisk) << i;
      EXPECT_EQ(QFileInfo::exists(trashed(files_[i])), c.fromDisk) << i;
    }
    EXPECT_TRUE(enabled(form, "actionSaveList"));
    EXPECT_FALSE(form.session().isBusy());
    // The focused row is not selected: a second Delete asks nothing and removes nothing.
    messages_.clear();
    QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_Delete);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(enginePaths(), left);
    // The engine outlives the window that fiveImages() replaces. Without this reset the next case
    // would start with ten entries and its expected paths would not match.
    files_.clear();
    engine_->clearList();
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

// Two things can stop a command: the user answers No, or the session is marked busy. In both cases
// the list, and with it the Save state, has to stay as it was.
TEST_F(EditTest, NoToARemovalQuestionOrABusyWindowChangesNothing) {
  MainWindow& form = fiveImages();
  for (const char* action : {"actionRemoveFromList", "actionDeleteFromDisk"}) {
    SCOPED_TRACE(action);
    select(form, {1, 2});
    answer_ = MessageResult::No;
    triggerAction(form, action);
    EXPECT_EQ(enginePaths(), files_);
    // The selection survives a No, so the busy half below runs with rows that could be removed.
    EXPECT_EQ(selectedRows(form), (QList<int>{1, 2}));
    EXPECT_FALSE(enabled(form, "actionSaveList"));
    // Yes is restored so that a removal wrongly started while busy would go through and be
    // noticed.
    answer_ = MessageResult::Yes;
    // The question answered with No is still recorded. Once it is cleared, an empty list means
    // that the busy window asked nothing.
    messages_.clear();
    form.session().setBusy(true);
    triggerAction(form, action);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(enginePaths(), files_);
    form.session().setBusy(false);
  }
  // The other commands that test the flag do nothing while another command runs.
  typed_ = {QStringLiteral("renamed")};
  // A name is waiting in typed_, and the focused row 2 has neighbours on both sides, so the rename
  // and both moves would have an effect if the flag were ignored.
  form.session().setBusy(true);
  for (const char* action : {"actionRenameFile", "actionMoveUp", "actionMoveDown",
                             "actionSortDescending", "actionSortAscending"}) {
    triggerAction(form, action);
    // The key is tried as well as the actions, so a removal started from the list view is held
    // back too.
    QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_Delete);
  }
  form.session().setBusy(false);
  EXPECT_EQ(enginePaths(), files_);
  EXPECT_TRUE(prompts_.empty());
  EXPECT_FALSE(enabled(form, "actionSaveList"));
}

// Files already gone leave the list quietly; a file that would not move stays and is named.
TEST_F(EditTest, DeleteFromDiskKeepsFilesThatCouldNotBeTrashedAndSaysWhich) {
  MainWindow& form = fiveImages();
  // Row 1 has lost its file, row 2 still has one. Both leave the list, and the single message is
  // the question, so the missing file is not reported.
  ASSERT_TRUE(QFile::remove(files_[1]));
  select(form, {1, 2});
  triggerAction(form, "actionDeleteFromDisk");
  EXPECT_EQ(enginePaths(), (QStringList{files_[0], files_[3], files_[4]}));
  EXPECT_EQ(messages_.size(), 1);

  // A trash that cannot be made (a plain file where its folder belongs) refuses every move.
  const QString trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
  // The folder must go first, because a plain file cannot take the path of an existing directory.
  ASSERT_TRUE(QDir(trash).removeRecursively());
  QFile blocker(trash);
  // Opening for writing is what creates the file; it needs no content.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  messages_.clear();
  // Rows now count in the shortened list a, d, e, so 0 and 2 are files_[0] and files_[4].
  select(form, {0, 2});
  triggerAction(form, "actionDeleteFromDisk");
  // Message 0 is the question and message 1 the report. The assert ends the test before
  // messages_[1] could be read out of range.
  ASSERT_EQ(messages_.size(), 2);
  EXPECT_TRUE(messages_[1].contains(files_[0]));
  EXPECT_TRUE(messages_[1].contains(files_[4]));
  EXPECT_EQ(enginePaths(), (QStringList{files_[0], files_[3], files_[4]}));
  EXPECT_TRUE(QFileInfo::exists(files_[0]));
  EXPECT_TRUE(QFileInfo::exists(files_[4]));
  EXPECT_FALSE(form.session().isBusy());
  // Takes the plain file away so that a trash folder can be made at this path again.
  QFile::remove(trash);
}

// The typed text is trimmed, loses its last extension and gets the file's own .jpg:
// "trip.2024.png" becomes trip.2024 and then trip.2024.jpg. Where nothing remains, as for ".png",
// or the result differs from the old name just by letter case, the file keeps its name and no
// message appears.
TEST_F(EditTest, RenameKeepsTheExtensionAndRefusesWhatItMust) {
  const struct {
    const char* name;
    std::optional<QString> typed;  // nullopt: Cancel
    const char* expectedName;      // the file's name afterwards
    QString message;               // "%1" is the folder
  } cases[] = {
      {"another extension typed", QStringLiteral("beach.png"), "beach.jpg", {}},
      {"blanks trimmed", QStringLiteral("  dune  "), "dune.jpg", {}},
      {"only the last extension cut", QStringLiteral("trip.2024.png"), "trip.2024.jpg", {}},
      {"only blanks", QStringLiteral("   "), "sea.photo.jpg", {}},
      {"only an extension", QStringLiteral(".png"), "sea.photo.jpg", {}},
      {"letter case only", QStringLiteral("SEA.PHOTO.jpg"), "sea.photo.jpg", {}},
      {"Cancel", std::nullopt, "sea.photo.jpg", {}},
      {"onto an existing file", QStringLiteral("taken"), "sea.photo.jpg",
       QStringLiteral("'%1taken.jpg' already exists.")},
      {"refused by the file system", QStringLiteral("no such folder/x"), "sea.photo.jpg",
       QStringLiteral("Could not rename wallpaper.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that files renamed in one cannot collide with those of the
    // next.
    const QString folder = QString::fromStdString(makeTempDir("rename")) + u'/';
    const QString file = folder + "sea.photo.jpg";
    QImage(6, 4, QImage::Format_RGB32).save(file, "JPG");
    // Target of the clash case: typing "taken" leads to taken.jpg, which is already there.
    QImage(6, 4, QImage::Format_RGB32).save(folder + "taken.jpg", "JPG");
    const QString other = makeImage(QStringLiteral("other.png"), 3, 3);
    engine_->clearList();
    addItems({other, file});
    // The current wallpaper is the other entry, so renaming row 1 must leave it alone.
    engine_->currentWallpaper = other;
    MainWindow& form = mainWindow();
    // Puts Save into a known off state; where it is on later, the rename did it.
    form.enableListButtons(false);
    form.clearSelection();
    form.selectRow(1);
    messages_.clear();
    prompts_.clear();
    typed_ = {c.typed};
    triggerAction(form, "actionRenameFile");
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].caption, "Rename Wallpaper File");
    EXPECT_EQ(prompts_[0].prompt, "Enter new file name without extension:");
    // The offered text is cut at the last dot, so the dot inside the name stays.
    EXPECT_EQ(prompts_[0].initial, "sea.photo");
    const QString expected = folder + QLatin1String(c.expectedName);
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(engine_->pathAt(1), expected);
    EXPECT_EQ(rowTexts(form)[1], QLatin1String(c.expectedName));
    EXPECT_EQ(engine_->currentWallpaper, other);
    EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList{} : QStringList{c.message.arg(folder)});
    // A case counts as a rename when the expected path differs from the starting one, and the old
    // file must then be gone.
    const bool renamed = expected != file;
    EXPECT_EQ(QFileInfo::exists(file), !renamed);
    EXPECT_EQ(enabled(form, "actionSaveList"), renamed);
    if (renamed) {
      EXPECT_EQ(selectedRows(form), QList<int>{1});
      EXPECT_TRUE(form.statusText(2).startsWith(u' ' + QLatin1String(c.expectedName)));
    }
    EXPECT_FALSE(form.session().isBusy());
  }
}

// No row is selected by hand: a new window selects the row of the current wallpaper, here row 1,
// and the rename acts on it.
TEST_F(EditTest, RenamingTheCurrentWallpapersFileMakesItTheCurrentWallpaper) {
  const QString file = makeImage(QStringLiteral("now.png"), 4, 4);
  addItems({makeImage(QStringLiteral("before.png"), 4, 4), file});
  engine_->currentWallpaper = file;
  engine_->previousWallpaper = file;
  MainWindow& form = mainWindow();
  typed_ = {QStringLiteral("later")};
  triggerAction(form, "actionRenameFile");
  EXPECT_EQ(engine_->currentWallpaper, dir_ + "/later.png");
  // Both fields started with the same path; the rename is carried into the current one and leaves
  // the previous one unchanged.
  EXPECT_EQ(engine_->previousWallpaper, file);
  EXPECT_EQ(engine_->pathAt(1), dir_ + "/later.png");
  EXPECT_EQ(engine_->indexOf(file), -1);
}

// A move swaps the focused row with its neighbour. With {0, 4, 2} selected, c.png at row 2 changes
// places with b.png at row 1; the selection goes with c.png, and rows 0 and 4 stay selected. A
// neighbour that was selected too loses its selection, so {1, 2} ends as {1}. Past either end of
// the list nothing moves.
TEST_F(EditTest, MovesTakeOnlyTheFocusedRowAndItsPlacement) {
  const struct {
    const char* name;
    const char* action;
    QList<int> selected;  // the last is focused
    QList<int> order;     // of a .. e afterwards
    QList<int> selectedAfter;
    int focusedAfter;
  } cases[] = {
      {"up, the other selected rows stay",
       "actionMoveUp",
       {0, 4, 2},
       {0, 2, 1, 3, 4},
       {0, 1, 4},
       1},
      {"up onto a selected row unselects it", "actionMoveUp", {1, 2}, {0, 2, 1, 3, 4}, {1}, 1},
      {"down", "actionMoveDown", {3}, {0, 1, 2, 4, 3}, {4}, 4},
      {"up at the top", "actionMoveUp", {3, 0}, {0, 1, 2, 3, 4}, {0, 3}, 0},
      {"down at the bottom", "actionMoveDown", {4}, {0, 1, 2, 3, 4}, {4}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& form = fiveImages();
    // The vertical origin marks each entry with ten times its first row. After the first case row
    // 1 must read 20, which shows that the placement moved along with the path.
    for (int i = 0; i < 5; ++i) engine_->setPlacement(i, WallpaperStyle::Center, i, 10 * i);
    select(form, c.selected);
    // Gives the status text a known state to compare with after the move.
    form.previewFocusedItem();
    const QString shown = form.statusText(2);
    triggerAction(form, c.action);
    // Lets queued work run first, so that a preview started late by the move would show up in the
    // checks.
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
      const int from = c.order[i];
      EXPECT_EQ(engine_->pathAt(i), files_[from]) << i;
      EXPECT_EQ(engine_->entryAt(i).originY, uint32_t(10 * from)) << i;
      EXPECT_EQ(rowTexts(form)[i], QFileInfo(files_[from]).fileName()) << i;
    }
    EXPECT_EQ(selectedRows(form), c.selectedAfter);
    EXPECT_EQ(form.focusedRow(), c.focusedAfter);
    // At the top or the bottom the order is unchanged, and Save must stay off.
    EXPECT_EQ(enabled(form, "actionSaveList"), c.order != QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(form.statusText(2), shown);  // no new preview
    EXPECT_FALSE(form.session().isBusy());
    files_.clear();
    engine_->clearList();
  }
}

// Sorting goes by what the rows display: the bare file name, or the whole path when showPaths is
// set. Thus /c/alpha.jpg comes first by name but last by path. Sea.jpg and sea.jpg are equal
// without case; /a is expected before /b when ascending and after it when descending.
TEST_F(EditTest, SortOrdersByTheRowTextsWithoutRegardToCase) {
  const QStringList items = {"/b/zeta.jpg", "/a/Sea.jpg", "/c/alpha.jpg", "/b/sea.jpg",
                             "/a/Beta.jpg"};
  const struct {
    bool showPaths;
    const char* action;
    QStringList order;
  } cases[] = {
      {false,
       "actionSortAscending",
       {"/c/alpha.jpg", "/a/Beta.jpg", "/a/Sea.jpg", "/b/sea.jpg", "/b/zeta.jpg"}},
      {false,
       "actionSortDescending",
       {"/b/zeta.jpg", "/b/sea.jpg", "/a/Sea.jpg", "/a/Beta.jpg", "/c/alpha.jpg"}},
      {true,
       "actionSortAscending",
       {"/a/Beta.jpg", "/a/Sea.jpg", "/b/sea.jpg", "/b/zeta.jpg", "/c/alpha.jpg"}},
      {true,
       "actionSortDescending",
       {"/c/alpha.jpg", "/b/zeta.jpg", "/b/sea.jpg", "/a/Sea.jpg", "/a/Beta.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.showPaths ? " by path" : " by file name"));
    engine_->clearList();
    // originX holds the entry's position before the sort, which lets the check below prove that
    // the placement stayed with its path.
    for (int i = 0; i < items.size(); ++i) engine_->add(items[i], WallpaperStyle::Tile, i, 0);
    engine_->currentWallpaper = "/b/zeta.jpg";
    Settings config;
    config.showPaths = c.showPaths;
    // Stored before the window is created, because the window loads its settings at that moment.
    storeConfig(config);
    MainWindow& form = mainWindow();
    form.enableListButtons(false);
    triggerAction(form, c.action);
    EXPECT_EQ(enginePaths(), c.order);
    // When ascending by name, row 0 is /c/alpha.jpg, which was item 2, so its originX must be 2.
    for (int i = 0; i < items.size(); ++i)
      EXPECT_EQ(engine_->entryAt(i).originX, uint32_t(items.indexOf(c.order[i])));
    EXPECT_EQ(rowTexts(form)[0],
              c.showPaths ? c.order[0] : c.order[0].mid(c.order[0].lastIndexOf('/') + 1));
    // The current wallpaper is selected at its new row: 4 when ascending by name, 0 when
    // descending.
    EXPECT_EQ(selectedRows(form), QList<int>{int(c.order.indexOf("/b/zeta.jpg"))});
    EXPECT_TRUE(enabled(form, "actionSaveList"));
    EXPECT_FALSE(form.session().isBusy());
  }
  // An empty list: nothing to sort.
  engine_->clearList();
  MainWindow& form = mainWindow();
  EXPECT_FALSE(enabled(form, "actionSortAscending"));
  EXPECT_FALSE(enabled(form, "actionSortDescending"));
}

// After a Yes the entries, rows, preview and image info are gone and Save is on; after a No they
// stay and Save is off. The current and previous wallpaper and the list's name are the same after
// either answer.
TEST_F(EditTest, ClearEmptiesTheListButNotTheWallpaperAndAsksOnlyWhenThereIsSomething) {
  const struct {
    const char* name;
    MessageResult answer;
    bool cleared;
  } cases[] = {
      {"Yes", MessageResult::Yes, true},
      {"No", MessageResult::No, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->clearList();
    const QString image = makeImage(QStringLiteral("x.png"), 4, 4);
    addItems({image, makeImage(QStringLiteral("y.png"), 4, 4)});
    engine_->currentWallpaper = image;
    engine_->previousWallpaper = "/old.png";
    engine_->currentListName = "Trip";
    MainWindow& form = mainWindow();
    form.enableListButtons(false);
    // Fills the preview and the status text by hand, so that finding them empty after a Yes is the
    // work of the command.
    child<ImagePreview>(form, "preview")->loadFromFile(image);
    form.showImageInfo();
    messages_.clear();
    answer_ = c.answer;
    triggerAction(form, "actionClearList");
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], "Clear all wallpapers from list?");
    // One comparison serves both answers: the list must be empty exactly when the case says so.
    EXPECT_EQ(engine_->count() == 0, c.cleared);
    EXPECT_EQ(rowTexts(form).size(), engine_->count());
    EXPECT_EQ(enabled(form, "actionSaveList"), c.cleared);
    EXPECT_EQ(child<ImagePreview>(form, "preview")->imageSize().isEmpty(), c.cleared);
    EXPECT_EQ(form.statusText(2).isEmpty(), c.cleared);
    if (c.cleared) EXPECT_EQ(form.statusText(0), " 0 wallpapers");
    EXPECT_EQ(engine_->currentWallpaper, image);
    EXPECT_EQ(engine_->previousWallpaper, "/old.png");
    EXPECT_EQ(engine_->currentListName, "Trip");
    EXPECT_FALSE(form.session().isBusy());
  }
  // Nothing to clear: the command waits for items, so nothing is asked.
  engine_->clearList();
  EXPECT_FALSE(enabled(mainWindow(), "actionClearList"));
}

}  // namespace
}  // namespace scenerist::test
