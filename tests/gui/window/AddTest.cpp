// Adding wallpapers: the add dialog, the folder dialog, drops of files and folders, the folder
// search.
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "GuiFixture.h"
#include "TriggerAction.h"
#include "gui/AddWallpapersDialog.h"
#include "gui/ImagePreview.h"

namespace scenerist::test {
namespace {

// Exercises adding wallpapers through the files dialog, the folder dialog and drops. The fixture
// swaps both dialog runners for lambdas that record how a dialog was set up and answer from
// chosen_, chosenFolder_, subfolders_ and cancel_; a test fills those fields, calls the window and
// compares the engine's list, the selection and the preview. Calling mainWindow() again gives a
// new window that reads the stored settings afresh. Two tests build the real dialogs directly, and
// the last sends a drag and drop through Qt's platform interface.
class AddTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // Takes the place of showing the dialog. The files are filled in even when cancel_ is set, so
    // a cancelled add has to go by the returned false and not by an empty list.
    oldRunner_ = setAddDialogRunner([this](AddWallpapersDialog& dialog, QStringList* files) {
      ++dialogs_;
      // Both runners append to the same list, so a test can check where dialogs opened across the
      // two kinds, in order.
      folders_ << dialog.directory().absolutePath();
      *files = chosen_;
      return !cancel_;
    });
    oldFolderRunner_ = setAddFolderDialogRunner([this](AddFolderDialog& dialog, QString* folder) {
      EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
      folders_ << dialog.directory().absolutePath();
      // Recorded before the next line overwrites it: this is the state the dialog opened with, and
      // what follows is the test's answer.
      subfolderBoxes_ << dialog.subfoldersBox()->isChecked();
      dialog.subfoldersBox()->setChecked(subfolders_);
      *folder = chosenFolder_;
      return !cancel_;
    });
  }
  void TearDown() override {
    // The lambdas capture this fixture, so the earlier runners go back before it is torn down.
    setAddDialogRunner(oldRunner_);
    setAddFolderDialogRunner(oldFolderRunner_);
    GuiFixture::TearDown();
  }

  // An image file at a path relative to the test folder, its folders made as needed; written
  // in the format its extension names, so the preview can read it.
  QString imageFile(const QString& relative) {
    const QString path = dir_ + u'/' + relative;
    // Saving a picture does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
  }
  // Leaves an empty file with no picture in it, for names that the folder search must pass over.
  QString touch(const QString& relative) {
    const QString path = dir_ + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
  }
  QString Folder(const QString& relative) {
    const QString path = dir_ + u'/' + relative;
    QDir().mkpath(path);
    return path;
  }

  QStringList pathList() const {
    QStringList paths;
    for (const WallpaperItem& item : engine_->items()) paths << item.path;
    return paths;
  }
  QList<int> selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i :
         child<WallpaperListView>(*form_, "wallpaperList")->selectionModel()->selectedIndexes())
      rows << i.row();
    return rows;
  }
  // The last row is alone selected, focused and previewed.
  void expectLastRowShown(const QString& name) {
    // Needs at least one entry, and a last one made by imageFile(), since the status text is
    // expected to give that helper's 6x4 size.
    const int last = engine_->count() - 1;
    EXPECT_EQ(child<WallpaperListView>(*form_, "wallpaperList")->model()->rowCount(),
              engine_->count());
    EXPECT_EQ(selectedRows(), QList<int>{last});
    EXPECT_EQ(form_->focusedRow(), last);
    EXPECT_TRUE(form_->statusText(2).startsWith(u' ' + name + QStringLiteral(", 6x4, ")))
        << form_->statusText(2).toStdString();
    EXPECT_FALSE(form_->session().isBusy());
    EXPECT_TRUE(child<QAction>(*form_, "actionSaveList")->isEnabled());
  }

  // What the files dialog answers, handed over whether or not cancel_ is set.
  QStringList chosen_;
  // Shared by both runners.
  bool cancel_ = false;
  // Counts the files dialog only; a folder dialog shows up in folders_ and subfolderBoxes_.
  int dialogs_ = 0;
  // Where each dialog opened, files or folder.
  QStringList folders_;
  AddDialogRunner oldRunner_;
  // The folder dialog's answer, and how it found its check box.
  QString chosenFolder_;
  bool subfolders_ = true;
  // The check box as each folder dialog opened, before the test's answer was put in.
  QList<bool> subfolderBoxes_;
  AddFolderDialogRunner oldFolderRunner_;
};

TEST_F(AddTest, DialogAddsChosenFilesThatPassBothTestsInTheDialogsOrder) {
  const QString sea = imageFile("Sea.png"), hill = imageFile("hill.jpg"),
                moon = imageFile("moon.bmp");
  addItems({sea});
  // The cases run on one window and build on each other: the list grows from 1 entry to 2, stays
  // at 2, then reaches 4. The second case needs hill.jpg from the first to have a duplicate to
  // reject. An empty previewed means that the preview is not checked.
  struct Case {
    const char* what;
    QStringList chosen;
    QStringList added;
    QString previewed;
  } const cases[] = {
      {"a case-different duplicate is skipped",
       {dir_ + "/SEA.PNG", hill, dir_ + "/readme.txt", dir_ + "/noext", dir_ + "/dot."},
       {hill},
       "hill.jpg"},
      {"only duplicates and unaccepted names",
       {hill.toUpper(), sea, dir_ + "/a.tar.gz"},
       {},
       "hill.jpg"},
      {"blanks around a name count for the extension only, and one add sees its own entries",
       {moon + "  ", moon + "  ", QStringLiteral(" ") + dir_ + "/x.JPEG"},
       {moon + "  ", QStringLiteral(" ") + dir_ + "/x.JPEG"},
       ""},
  };
  MainWindow& form = mainWindow();
  QStringList expected = {sea};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chosen_ = c.chosen;
    // Switched off first, so that finding it enabled afterwards is the add's doing. That holds
    // even for the case that adds nothing.
    child<QAction>(form, "actionSaveList")->setEnabled(false);
    form.addWallpapers();
    expected << c.added;
    EXPECT_EQ(pathList(), expected);
    if (!c.previewed.isEmpty()) expectLastRowShown(c.previewed);
    // The last row is selected after each add, including the one that found only duplicates.
    EXPECT_EQ(selectedRows(), QList<int>{engine_->count() - 1});
    EXPECT_TRUE(child<QAction>(form, "actionSaveList")->isEnabled());
    EXPECT_EQ(form.statusText(0), QStringLiteral(" %1 wallpapers").arg(expected.size()));
  }
  for (const WallpaperItem& item : engine_->items())
    EXPECT_EQ(item.placement.style, WallpaperStyle::Fit);  // the default settings' code
  // The last one does not exist: the preview says so, the add does not.
  EXPECT_EQ(messages_.size(), 1) << messages_.join('|').toStdString();
}

TEST_F(AddTest, CancelOrBusyChangesNothing) {
  // c is offered in both refused attempts, so it would appear in the list if either went through.
  const QString a = imageFile("a.png"), b = imageFile("b.png"), c = imageFile("c.png");
  addItems({a, b});
  MainWindow& form = mainWindow();
  form.clearSelection();
  // The first row is chosen because a completed add would move the selection to the last one.
  form.selectRow(0);
  child<QAction>(form, "actionSaveList")->setEnabled(false);
  chosen_ = {c};
  cancel_ = true;
  form.addWallpapers();
  EXPECT_EQ(dialogs_, 1);
  // Reset before the busy attempt, so that being busy is the only thing left to stop it.
  cancel_ = false;
  form.session().setBusy(true);
  form.addWallpapers();
  EXPECT_EQ(dialogs_, 1);  // not shown while busy
  form.session().setBusy(false);
  EXPECT_EQ(pathList(), (QStringList{a, b}));
  EXPECT_EQ(selectedRows(), QList<int>{0});
  EXPECT_FALSE(child<QAction>(form, "actionSaveList")->isEnabled());
}

TEST_F(AddTest, TheButtonTheMenuItemAndInsertOpenTheDialog) {
  MainWindow& form = mainWindow();
  // Cancelling keeps the list empty while the runners still count each opening.
  cancel_ = true;
  form.findChild<QToolButton*>("addWallpapersButton")->click();
  triggerAction(form, "actionAddWallpapers");  // the list box menu's item
  QTest::keyClick(child<WallpaperListView>(form, "wallpaperList"), Qt::Key_Insert);
  EXPECT_EQ(dialogs_, 3);
  form.findChild<QToolButton*>("addFolderButton")->click();
  EXPECT_TRUE(
      child<QMenu>(form, "listMenu")->actions().contains(child<QAction>(form, "actionAddFolder")));
  triggerAction(form, "actionAddFolder");
  // Three files dialogs and two folder dialogs have recorded where they opened.
  EXPECT_EQ(folders_.size(), 5);
  EXPECT_EQ(engine_->count(), 0);
}

// The files dialog remembers the folder of the files chosen, the folder dialog the folder
// chosen and its check box; a new window reads them from the store, a folder gone is not
// offered.
TEST_F(AddTest, BothAddDialogsOpenWhereTheLastAddWasAlsoInANewWindow) {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Created so that the first dialog has a Pictures folder to open in.
  ASSERT_TRUE(QDir().mkpath(pictures));
  const QString trip = imageFile("trip/a.png");
  imageFile("walks/b.png");
  const QString walks = dir_ + "/walks";
  MainWindow& form = mainWindow();
  chosen_ = {trip};
  form.addWallpapers();
  chosenFolder_ = walks;
  subfolders_ = false;
  form.addFolder();
  EXPECT_EQ(pathList(), (QStringList{trip, walks + "/b.png"}));
  // A new window takes over here, so the code below goes through form_ and no longer through form.
  mainWindow();
  cancel_ = true;
  form_->addWallpapers();
  form_->addFolder();
  // Removed before the third window is made, which must then fall back to Pictures for both
  // dialogs.
  ASSERT_TRUE(QDir(walks).removeRecursively());
  mainWindow();
  form_->addFolder();
  form_->addWallpapers();
  // Six openings in order. The files dialog starts in Pictures, the folder dialog in trip where
  // the files came from, both of the second window's dialogs in walks, and both of the third's in
  // Pictures again. Joining them into one string makes a failure print the whole sequence.
  EXPECT_EQ(folders_.join(u'|').toStdString(),
            QStringList({pictures, dir_ + "/trip", walks, walks, pictures, pictures})
                .join(u'|')
                .toStdString());
  // Ticked at first, as a drop searches subfolders; then as last left.
  EXPECT_EQ(subfolderBoxes_, (QList<bool>{true, false, false}));
  QDir(pictures).removeRecursively();
}

TEST_F(AddTest, DialogStartsInThePicturesFolderFoundAtTheFirstAddAndKeepsIt) {
  const QString home = QDir::homePath();
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  ASSERT_TRUE(pictures.startsWith(home));  // the test's own home
  // The folder must be missing at the first add, since that is what sends the dialog to the home
  // folder.
  QDir(pictures).removeRecursively();
  MainWindow& form = mainWindow();
  // Cancelled adds choose no folder, so what the second dialog keeps is the starting place found
  // by the first.
  cancel_ = true;
  form.addWallpapers();  // no Pictures folder: home
  ASSERT_TRUE(QDir().mkpath(pictures));
  form.addWallpapers();  // kept, though Pictures exists now
  // A new window looks for the starting folder again and finds Pictures this time.
  mainWindow();
  form_->addWallpapers();
  form_->addWallpapers();
  EXPECT_EQ(folders_, (QStringList{home, home, pictures, pictures}));
  QDir(pictures).removeRecursively();
}

TEST_F(AddTest, RealDialogTakesSeveralExistingFilesWithTheFormatFilterAndAPreview) {
  const QString wide = makeImage("wide.png", 400, 200);
  const QString text = makeFile("notes.txt", "not a picture");
  MainWindow& form = mainWindow();
  AddWallpapersDialog dialog(&form, form.addDialogFilter(), dir_);
  EXPECT_EQ(dialog.windowTitle(), "Add Wallpapers");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  // Needed for the lookups below: the type list, the file model and the preview pane are widgets
  // and objects of Qt's own dialog, which a native one does not have.
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_TRUE(dialog.isSizeGripEnabled());
  EXPECT_EQ(dialog.directory().absolutePath(), dir_);

  // The user reads "*.a; *.b"; the dialog filters by blank-separated patterns.
  const QStringList shown = form.addDialogFilter().split(";;");
  // Entries are separated by ";;", and the patterns inside one by "; ". The list shows that text
  // as it is, while nameFilters() must hold the converted form.
  ASSERT_GT(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("All images (*."));
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  QStringList listed;
  for (int i = 0; i < types->count(); ++i) listed << types->itemText(i);
  EXPECT_EQ(listed, shown);
  EXPECT_EQ(dialog.nameFilters(), dialogNameFilters(form.addDialogFilter()));
  auto* files = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->nameFilters().contains("*.png"));
  EXPECT_TRUE(files->nameFilters().contains("*.jpeg"));
  // A semicolon left in would become part of a pattern, which would then match no ordinary picture
  // name.
  EXPECT_FALSE(files->nameFilters().join(' ').contains(';'));

  // The picture comes first on purpose: the text file and the folder after it must clear a pane
  // that was showing something.
  struct Case {
    QString file;
    QString size;  // empty: no picture
  } const cases[] = {{wide, "400 x 200"}, {text, ""}, {dir_, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    emit dialog.currentChanged(c.file);
    // Decoding does not finish within the signal, so the test waits before it reads the picture.
    dialog.preview()->waitForDecode();
    const QImage picture = dialog.preview()->picture();
    EXPECT_EQ(picture.isNull(), c.size.isEmpty());
    if (!picture.isNull()) {
      // 400 by 200 scaled by 0.45 gives 180 by 90. The label still tells the file's full size.
      EXPECT_EQ(picture.size(), QSize(180, 90));  // shrunk to the pane, aspect kept
      EXPECT_EQ(dialog.preview()->findChild<QLabel*>("picturePreviewSize")->text(), c.size);
    }
  }
}

TEST_F(AddTest, RealFolderDialogTakesOneFolderWithTheSubfoldersChoice) {
  MainWindow& form = mainWindow();
  AddFolderDialog dialog(&form, dir_, false);
  EXPECT_EQ(dialog.windowTitle(), "Add Folder");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog.directory().absolutePath(), dir_);
  QCheckBox* box = child<QCheckBox>(dialog, "subfoldersBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Include subfolders");
  EXPECT_FALSE(box->isChecked());
  // A child widget counts as visible only once its window is shown, so this also proves that the
  // box was placed in the dialog.
  dialog.show();
  EXPECT_TRUE(box->isVisible());
}

TEST_F(AddTest, NewEntriesTakeTheDefaultStyleAndOriginsFromTheSettings) {
  // Style and tile are as stored in the settings; code is what a new entry must carry. Style 3
  // gives PositionTile with the tile flag and Position without, both shown by the same button,
  // while 9 and 255 fall back to Fit.
  struct Case {
    int style;
    bool tile;
    WallpaperStyle code;
    const char* shown;
  } const cases[] = {
      {3, true, WallpaperStyle::PositionTile, "positionButton"},
      {3, false, WallpaperStyle::Position, "positionButton"},
      {0, true, WallpaperStyle::Tile, "tileButton"},
      {4, false, WallpaperStyle::AutoFit, "autoFitButton"},
      {6, false, WallpaperStyle::Fill, "fillButton"},
      {9, false, WallpaperStyle::Fit, "fitButton"},
      {255, true, WallpaperStyle::Fit, "fitButton"},
  };
  const QString image = imageFile("one.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The same image is added in each case and would be skipped as a duplicate if the list were
    // not emptied.
    engine_->clearList();
    Settings config;
    config.defaultStyle = static_cast<WallpaperStyle>(c.style);
    config.defaultTile = c.tile;
    config.defaultXPos = 11;
    config.defaultYPos = 22;
    // Stored before the window is made, which takes its defaults from there.
    storeConfig(config);
    MainWindow& form = mainWindow();
    form.addDroppedPaths({image});
    ASSERT_EQ(engine_->count(), 1);
    EXPECT_EQ(engine_->entryAt(0).style, c.code);
    EXPECT_EQ(engine_->entryAt(0).originX, 11u);
    EXPECT_EQ(engine_->entryAt(0).originY, 22u);
    EXPECT_TRUE(child<QRadioButton>(form, c.shown)->isChecked());
    // The box is what tells the two styles behind positionButton apart.
    EXPECT_EQ(child<QCheckBox>(form, "tileAroundImageBox")->isChecked(),
              c.code == WallpaperStyle::PositionTile);
  }
}

// A folder's pictures come in the order a file manager lists them, numbers by value and
// letters without case, each subfolder where its name comes; hidden files count, a folder
// named like a picture is searched, not added.
TEST_F(AddTest, FolderTreeAddsItsPicturesInNaturalOrder) {
  for (const char* name : {"img10.png", "img2.png", "Img1.jpg", "b.bmp", ".hidden.png", "sub/x.jpg",
                           "sub/deeper/y.bmp", "folder.jpg/inner.png"})
    imageFile(QStringLiteral("tree/") + QLatin1String(name));
  // This file and NOEXT lie among the pictures to show that names without an image extension are
  // passed over.
  touch("tree/notes.txt");
  touch("tree/sub/NOEXT");
  Folder("tree/empty");
  const QString tree = dir_ + "/tree";
  const QStringList top{".hidden.png", "b.bmp", "Img1.jpg", "img2.png", "img10.png"};
  // img2 comes before img10 because 2 is less than 10. The folder.jpg directory takes its place
  // between b.bmp and Img1.jpg, and inside sub the folder deeper comes before x.jpg by name.
  const QStringList all{".hidden.png", "b.bmp",     "folder.jpg/inner.png", "Img1.jpg",
                        "img2.png",    "img10.png", "sub/deeper/y.bmp",     "sub/x.jpg"};
  enum How { Drop, Command };
  struct Case {
    const char* what;
    How how;
    bool subfolders;
    QStringList expected;
  } const cases[] = {
      {"dropped", Drop, true, all},
      {"added with subfolders", Command, true, all},
      {"added alone", Command, false, top},
  };
  MainWindow& form = mainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second and third cases would find their pictures already listed.
    engine_->clearList();
    chosenFolder_ = tree;
    subfolders_ = c.subfolders;
    if (c.how == Drop) {
      form.addDroppedPaths({tree});
    } else {
      form.addFolder();
    }
    QStringList expected;
    for (const QString& name : c.expected) expected << tree + u'/' + name;
    EXPECT_EQ(pathList(), expected);
    expectLastRowShown(QFileInfo(expected.last()).fileName());
    // A null override cursor shows that any cursor set for the search has been taken back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    // Added again: everything is a duplicate, and a trailing '/' makes no double one.
    form.addDroppedPaths({tree + "/"});
    // Only the leading entries are compared, because after the case without subfolders this second
    // drop does add the pictures from below.
    EXPECT_EQ(pathList().mid(0, expected.size()), expected);
  }
}

TEST_F(AddTest, DropTakesFilesAndFoldersInDropOrder) {
  const QString first = imageFile("first.png"), last = imageFile("last.jpg");
  imageFile("box/inner.bmp");
  const QString box = dir_ + "/box";
  MainWindow& form = mainWindow();
  // The blank name and "/" add nothing and box.txt fails by its extension, while gone.png is taken
  // although no such file exists.
  form.addDroppedPaths({"   ", first, "/", box, dir_ + "/gone.png", dir_ + "/box.txt", last});
  // A missing file is tested by its name only, as the candidates are.
  EXPECT_EQ(pathList(), (QStringList{first, box + "/inner.bmp", dir_ + "/gone.png", last}));
  expectLastRowShown("last.jpg");
}

TEST_F(AddTest, DropOfNothingAcceptableOnAnEmptyListPreviewsNothing) {
  touch("empty/readme.txt");
  MainWindow& form = mainWindow();
  // Turned off so that the check below shows a drop enabling it even when nothing was added.
  child<QAction>(form, "actionSaveList")->setEnabled(false);
  form.addDroppedPaths({dir_ + "/empty", dir_ + "/none.doc"});
  EXPECT_EQ(engine_->count(), 0);
  EXPECT_FALSE(form.hasSelection());
  EXPECT_TRUE(child<ImagePreview>(form, "preview")->empty());
  EXPECT_TRUE(child<QAction>(form, "actionSaveList")->isEnabled());
  EXPECT_FALSE(form.session().isBusy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(AddTest, LinksBackIntoTheirOwnAncestorsAreNotFollowedAgain) {
  imageFile("loop/a/img.png");
  const QString loop = dir_ + "/loop";
  ASSERT_TRUE(QFile::link(loop, loop + "/a/up"));           // to its grandparent
  ASSERT_TRUE(QFile::link(loop + "/a", loop + "/a/self"));  // to its parent
  ASSERT_TRUE(QFile::link(loop + "/a", loop + "/side"));    // to a sibling: searched once
  // A dangling link with a picture's name is still listed, as a missing file is when dropped.
  ASSERT_TRUE(QFile::link(dir_ + "/nowhere", loop + "/broken.png"));
  MainWindow& form = mainWindow();
  form.addDroppedPaths({loop});
  QStringList paths = pathList();
  // Sorted because this test is about which files are found, not about their order.
  std::sort(paths.begin(), paths.end());
  // Through side the folder a is entered a second time and gives side/img.png, but the up and self
  // links inside it are not followed there either.
  EXPECT_EQ(paths,
            (QStringList{loop + "/a/img.png", loop + "/broken.png", loop + "/side/img.png"}));
}

// Through Qt's own delivery of a platform drop: the window finds the widget under the point,
// which must take drags, then the drop; the add runs once the drop is over.
TEST_F(AddTest, PlatformDropOfAUriListAddsLocalFilesOnly) {
  const QString image = imageFile("dropped.png");
  imageFile("dropbox/inside.jpg");
  MainWindow& form = mainWindow();
  QWindow* window = form.windowHandle();
  ASSERT_NE(window, nullptr);
  // The platform calls take window coordinates, so the centre of the list's viewport is mapped to
  // the form.
  const QPoint at =
      child<WallpaperListView>(form, "wallpaperList")
          ->viewport()
          ->mapTo(&form,
                  child<WallpaperListView>(form, "wallpaperList")->viewport()->rect().center());

  // Plain text carries no addresses, so the list must refuse this drag.
  QMimeData text;
  text.setText("just words");
  auto refused =
      QWindowSystemInterface::handleDrag(window, &text, at, Qt::CopyAction, Qt::LeftButton, {});
  EXPECT_FALSE(refused.isAccepted());
  // Ends the refused drag, so that the next one enters the window afresh.
  QWindowSystemInterface::handleDrag(window, nullptr, at, Qt::IgnoreAction, {}, {});  // leave

  QMimeData uris;
  // The remote address sits between two local ones and must be left out without stopping the entry
  // after it.
  uris.setUrls({QUrl::fromLocalFile(image), QUrl("https://example.org/remote.jpg"),
                QUrl::fromLocalFile(dir_ + "/dropbox")});
  // The move has to come before the drop: Qt delivers a drop to the widget that accepted the drag.
  const auto dragged = QWindowSystemInterface::handleDrag(
      window, &uris, at, Qt::CopyAction | Qt::MoveAction, Qt::LeftButton, {});
  EXPECT_TRUE(dragged.isAccepted());
  const auto dropped = QWindowSystemInterface::handleDrop(
      window, &uris, at, Qt::CopyAction | Qt::MoveAction, Qt::LeftButton, {});
  EXPECT_TRUE(dropped.isAccepted());
  EXPECT_EQ(engine_->count(), 0);  // not yet: the file manager has its answer first
  // Runs the add that the drop put off; until then the list is still empty.
  QCoreApplication::processEvents();
  EXPECT_EQ(pathList(), (QStringList{image, dir_ + "/dropbox/inside.jpg"}));
  expectLastRowShown("inside.jpg");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace scenerist::test
