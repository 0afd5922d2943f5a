// Adding wallpapers: the add dialog, drops of files and folders, the folder search.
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
#include "shell/Image32.h"
#include "shell/OpenPictureDlg.h"
#include "shell/WallpaperAdder.h"

namespace scenerist::test {
namespace {

class AddTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    oldRunner_ = SetOpenPictureRunner([this](TOpenPictureDialog& dialog, QStringList* files) {
      ++dialogs_;
      folders_ << dialog.directory().absolutePath();
      *files = chosen_;
      // The list is filled in even when the answer is "cancelled", so a form that ignored the
      // return value would add the files and be caught.
      return !cancel_;
    });
  }
  void TearDown() override {
    // The lambda holds this, so the former runner goes back before the fixture is gone.
    SetOpenPictureRunner(oldRunner_);
    GuiFixture::TearDown();
  }

  // An image file at a path relative to the test folder, its folders made as needed; written
  // in the format its extension names, so the preview can read it.
  QString Image(const QString& relative) {
    const QString path = dir_ + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    // ExpectLastRowShown looks for this 6x4 in the status text, so a picture of another size
    // cannot be checked with it.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
  }
  // Makes an empty file: opening for writing creates it, and the QFile closes it on return. Good
  // for names that must be rejected, as nothing here could be decoded.
  QString Touch(const QString& relative) {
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

  QStringList Paths() const {
    QStringList paths;
    for (const TWallpaperItem& item : engine_->Items()) paths << item.Path;
    return paths;
  }
  QList<int> SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : form_->ListBoxPics->selectionModel()->selectedIndexes())
      rows << i.row();
    return rows;
  }
  // The last row is alone selected, focused and previewed.
  void ExpectLastRowShown(const QString& name) {
    // Needs a list with at least one item; on an empty one this is -1, which no selected row can
    // match.
    const int last = engine_->Count() - 1;
    EXPECT_EQ(form_->ListBoxPics->model()->rowCount(), engine_->Count());
    EXPECT_EQ(SelectedRows(), QList<int>{last});
    EXPECT_EQ(form_->ItemIndex(), last);
    EXPECT_TRUE(form_->StatusText(2).startsWith(u' ' + name + QStringLiteral(", 6x4, ")))
        << form_->StatusText(2).toStdString();
    EXPECT_FALSE(form_->Busy);
    EXPECT_TRUE(form_->ToolButtonSave->isEnabled());
  }

  QStringList chosen_;
  bool cancel_ = false;
  int dialogs_ = 0;
  // The start folder of each dialog asked for, in order, cancelled ones included.
  QStringList folders_;
  TOpenPictureRunner oldRunner_;
};

// What a file manager's listing gives, depth first: the expectation built with Qt's own
// unsorted listing, independent of the search under test.
QStringList ListedImages(const QString& folder, const TWallpaper& engine) {
  QStringList found;
  // Hidden entries are asked for because the search is expected to find names such as .hidden.png.
  // Unsorted keeps the folder's own order, which is the order the added list is compared with.
  const QStringList names = QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& name : names) {
    const QString path = folder + u'/' + name;
    // Folders are recognised before extensions are looked at, so a folder called folder.jpg is
    // entered and not listed. isDir() follows links, so this helper must not be given a tree with
    // a link back to an ancestor: nothing here would stop the recursion early.
    if (QFileInfo(path).isDir()) {
      found << ListedImages(path, engine);
    } else if (engine.IsSupportedExtension(QFileInfo(name).suffix())) {
      found << path;
    }
  }
  return found;
}

TEST_F(AddTest, DialogAddsChosenFilesThatPassBothTestsInTheDialogsOrder) {
  const QString sea = Image("Sea.png"), hill = Image("hill.jpg"), moon = Image("moon.bmp");
  AddItems({sea});
  // The cases share one list and depend on their order: the second finds hill a duplicate only
  // because the first added it. The list grows from 1 item to 2, stays at 2, and ends at 4.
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
  TMainForm& form = Form();
  QStringList expected = {sea};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chosen_ = c.chosen;
    // Switched off before each add, so that finding it on afterwards means this add did it. The
    // second case shows that an add of nothing but duplicates switches it on too.
    form.ToolButtonSave->setEnabled(false);
    form.ButtonAddClick();
    expected << c.added;
    EXPECT_EQ(Paths(), expected);
    // The last case leaves the name empty because its last path has no file behind it, so there is
    // no size to show; only the selection is checked then.
    if (!c.previewed.isEmpty()) ExpectLastRowShown(c.previewed);
    EXPECT_EQ(SelectedRows(), QList<int>{engine_->Count() - 1});
    EXPECT_TRUE(form.ToolButtonSave->isEnabled());
    EXPECT_EQ(form.StatusText(0), QStringLiteral(" %1 wallpapers").arg(expected.size()));
  }
  for (const TWallpaperItem& item : engine_->Items())
    EXPECT_EQ(item.Entry.Style, wpsStretch);  // the default settings' code
  // The last one does not exist: the preview says so, the add does not.
  EXPECT_EQ(messages_.size(), 1) << messages_.join('|').toStdString();
}

TEST_F(AddTest, CancelOrBusyChangesNothing) {
  const QString a = Image("a.png"), b = Image("b.png"), c = Image("c.png");
  AddItems({a, b});
  TMainForm& form = Form();
  form.ClearSelection();
  // Row 0 and not the last row: an add that went through would move the selection to the end, and
  // the check below would see it.
  form.SelectRow(0);
  form.ToolButtonSave->setEnabled(false);
  // A real picture that is not in the list yet, so nothing but the cancel or the busy flag can
  // keep it out.
  chosen_ = {c};
  cancel_ = true;
  form.ButtonAddClick();
  EXPECT_EQ(dialogs_, 1);
  cancel_ = false;
  form.Busy = true;
  form.ButtonAddClick();
  EXPECT_EQ(dialogs_, 1);  // not shown while busy
  form.Busy = false;
  EXPECT_EQ(Paths(), (QStringList{a, b}));
  EXPECT_EQ(SelectedRows(), QList<int>{0});
  EXPECT_FALSE(form.ToolButtonSave->isEnabled());
}

TEST_F(AddTest, TheButtonTheMenuItemAndInsertOpenTheDialog) {
  TMainForm& form = Form();
  // Cancelled each time: only the number of dialogs matters, one for each of the three ways in.
  cancel_ = true;
  form.findChild<QToolButton*>("ToolButtonAdd")->click();
  for (QAction* action : form.PopupMenuListBox->actions())
    if (action->text() == "Add Wallpapers...") action->trigger();
  QTest::keyClick(form.ListBoxPics, Qt::Key_Insert);
  EXPECT_EQ(dialogs_, 3);
}

TEST_F(AddTest, DialogStartsInThePicturesFolderFoundAtTheFirstAddAndKeepsIt) {
  const QString home = QDir::homePath();
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // An assertion and not an expectation, because the next line deletes this folder with all it
  // holds. If the location were outside the test's home, the test has to stop here.
  ASSERT_TRUE(pictures.startsWith(home));  // the test's own home
  QDir(pictures).removeRecursively();
  TMainForm& form = Form();
  cancel_ = true;
  form.ButtonAddClick();  // no Pictures folder: home
  ASSERT_TRUE(QDir().mkpath(pictures));
  form.ButtonAddClick();  // kept, though Pictures exists now
  // Calling Form() again starts the choice of folder afresh, so the first add after it finds
  // Pictures, which exists by now.
  Form();
  form_->ButtonAddClick();
  form_->ButtonAddClick();
  EXPECT_EQ(folders_, (QStringList{home, home, pictures, pictures}));
  QDir(pictures).removeRecursively();
}

TEST_F(AddTest, RealDialogTakesSeveralExistingFilesWithTheFormatFilterAndAPreview) {
  const QString wide = MakeImage("wide.png", 400, 200);
  const QString text = MakeFile("notes.txt", "not a picture");
  TMainForm& form = Form();
  TOpenPictureDialog dialog(&form, form.AddDialogFilter, dir_);
  EXPECT_EQ(dialog.windowTitle(), "Add Wallpapers");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  // The lookups below depend on this: the type box and the file model are children of Qt's own
  // dialog, and a native one would not offer them.
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_TRUE(dialog.isSizeGripEnabled());
  EXPECT_EQ(dialog.directory().absolutePath(), dir_);

  // The user reads "*.a; *.b"; the dialog filters by blank-separated patterns.
  const QStringList shown = form.AddDialogFilter.split(";;");
  ASSERT_GT(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("All images (*."));
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  QStringList listed;
  for (int i = 0; i < types->count(); ++i) listed << types->itemText(i);
  EXPECT_EQ(listed, shown);
  EXPECT_EQ(dialog.nameFilters(), DialogNameFilters(form.AddDialogFilter));
  auto* files = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->nameFilters().contains("*.png"));
  EXPECT_TRUE(files->nameFilters().contains("*.jpeg"));
  EXPECT_FALSE(files->nameFilters().join(' ').contains(';'));

  struct Case {
    QString file;
    QString size;  // empty: no picture
  } const cases[] = {{wide, "400 x 200"}, {text, ""}, {dir_, ""}};
  // The readable picture comes first, so a preview that kept its old picture for a text file or a
  // folder would fail the next two cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    // Emitted by hand in place of a click in the file list. The decode has to be waited for before
    // the picture is read.
    emit dialog.currentChanged(c.file);
    dialog.Preview()->WaitForDecode();
    const QImage picture = dialog.Preview()->Picture();
    EXPECT_EQ(picture.isNull(), c.size.isEmpty());
    if (!picture.isNull()) {
      // 400 x 200 scaled by 0.45 gives 180 x 90. The label still tells the size of the file's
      // picture, not of the shrunk one.
      EXPECT_EQ(picture.size(), QSize(180, 90));  // shrunk to the pane, aspect kept
      EXPECT_EQ(dialog.Preview()->findChild<QLabel*>("PicturePreviewSize")->text(), c.size);
    }
  }
}

TEST_F(AddTest, NewEntriesTakeTheDefaultStyleAndOriginsFromTheSettings) {
  struct Case {
    int style;
    bool tile;
    TWallpaperStyle code;
    // The radio button expected to be checked, as a pointer to member because each case looks at a
    // new Form().
    QRadioButton* TMainForm::*shown;
  } const cases[] = {
      {3, true, wpsPositionTile, &TMainForm::rbPosition},
      {3, false, wpsPosition, &TMainForm::rbPosition},
      {0, true, wpsTile, &TMainForm::rbTile},
      {4, false, wpsStretchRatio, &TMainForm::rbStretchRatio},
      {9, false, wpsStretch, &TMainForm::rbStretch},
      {255, true, wpsStretch, &TMainForm::rbStretch},
  };
  const QString image = Image("one.png");
  // The tile flag changes the result for style 3 only: with it 3 becomes wpsPositionTile, without
  // it wpsPosition, while 0 is wpsTile. The codes 9 and 255 come out as wpsStretch, whatever the
  // flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    engine_->ClearList();
    TConfigRec config;
    config.DefaultStyle = static_cast<TWallpaperStyle>(c.style);
    config.DefaultTile = c.tile;
    config.DefaultXPos = 11;
    config.DefaultYPos = 22;
    // Stored before Form() is called, so the values reach the new entry by way of the settings.
    StoreConfig(config);
    TMainForm& form = Form();
    form.DropFileTargetDrop({image});
    ASSERT_EQ(engine_->Count(), 1);
    EXPECT_EQ(engine_->EntryAt(0).Style, c.code);
    EXPECT_EQ(engine_->EntryAt(0).OriginX, 11u);
    EXPECT_EQ(engine_->EntryAt(0).OriginY, 22u);
    EXPECT_TRUE((form.*c.shown)->isChecked());
    // Style 0 with the tile flag set leaves the box unchecked: it belongs to the tiled position
    // alone.
    EXPECT_EQ(form.CheckBoxTileImage->isChecked(), c.code == wpsPositionTile);
  }
}

TEST_F(AddTest, DroppedFolderTreeAddsEveryLevelWhereTheSearchMeetsIt) {
  Image("tree/a.png");
  Image("tree/sub/x.jpg");
  Image("tree/sub/deeper/y.bmp");
  Image("tree/sub/deeper/.hidden.png");
  Image("tree/b.bmp");
  Touch("tree/notes.txt");
  Touch("tree/sub/NOEXT");
  Image("tree/folder.jpg/inner.png");  // a folder named like an image
  Folder("tree/empty");
  // Twelve numbered names make a sorted search stand out: by name, 10 and 11 would come before 2,
  // while the expectation keeps the folder's own order.
  for (int i = 0; i < 12; ++i) Image(QStringLiteral("tree/many/%1.png").arg(i));
  const QString tree = dir_ + "/tree";
  TMainForm& form = Form();
  form.DropFileTargetDrop({tree});
  const QStringList expected = ListedImages(tree, *engine_);
  // Six pictures outside "many" (a.png, x.jpg, y.bmp, .hidden.png, b.bmp, inner.png) and the
  // twelve in it. A fixed number keeps the comparison below from passing with two empty lists.
  EXPECT_EQ(expected.size(), 18);
  EXPECT_EQ(Paths(), expected);
  EXPECT_FALSE(Paths().contains(tree + "/folder.jpg"));
  ExpectLastRowShown(QFileInfo(expected.last()).fileName());
  // A wait cursor left on the stack would stay over the whole application, so it must be gone
  // after the drop.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  // Dropped again: everything is a duplicate, and a trailing '/' makes no double one.
  form.DropFileTargetDrop({tree + "/"});
  EXPECT_EQ(Paths(), expected);
}

TEST_F(AddTest, DropTakesFilesAndFoldersInDropOrder) {
  const QString first = Image("first.png"), last = Image("last.jpg");
  Image("box/inner.bmp");
  const QString box = dir_ + "/box";
  TMainForm& form = Form();
  // Blanks and a bare "/" must add nothing; taken as a folder, "/" would bring in the whole file
  // system. box.txt fails on its extension, and the folder's picture lands between its neighbours
  // in the drop.
  form.DropFileTargetDrop({"   ", first, "/", box, dir_ + "/gone.png", dir_ + "/box.txt", last});
  // A missing file is tested by its name only, as the candidates are.
  EXPECT_EQ(Paths(), (QStringList{first, box + "/inner.bmp", dir_ + "/gone.png", last}));
  ExpectLastRowShown("last.jpg");
}

TEST_F(AddTest, DropOfNothingAcceptableOnAnEmptyListPreviewsNothing) {
  Touch("empty/readme.txt");
  TMainForm& form = Form();
  form.ToolButtonSave->setEnabled(false);
  form.DropFileTargetDrop({dir_ + "/empty", dir_ + "/none.doc"});
  EXPECT_EQ(engine_->Count(), 0);
  EXPECT_FALSE(form.HasSelection());
  EXPECT_TRUE(form.Image32->Empty());
  // Save is switched on even though nothing was added.
  EXPECT_TRUE(form.ToolButtonSave->isEnabled());
  EXPECT_FALSE(form.Busy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(AddTest, LinksBackIntoTheirOwnAncestorsAreNotFollowedAgain) {
  Image("loop/a/img.png");
  const QString loop = dir_ + "/loop";
  ASSERT_TRUE(QFile::link(loop, loop + "/a/up"));           // to its grandparent
  ASSERT_TRUE(QFile::link(loop + "/a", loop + "/a/self"));  // to its parent
  // What stops the search is a folder already open on the way down, not one seen before. "side"
  // leads to "a", which is no ancestor at that point, so img.png is listed under both names;
  // inside it, "up" and "self" lead back to open folders and end there.
  ASSERT_TRUE(QFile::link(loop + "/a", loop + "/side"));    // to a sibling: searched once
  // A link to nothing is no folder, so it is judged by its name like a file and added.
  ASSERT_TRUE(QFile::link(dir_ + "/nowhere", loop + "/broken.png"));
  TMainForm& form = Form();
  form.DropFileTargetDrop({loop});
  QStringList paths = Paths();
  // Sorted because the order in which a folder lists its entries is not fixed.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths,
            (QStringList{loop + "/a/img.png", loop + "/broken.png", loop + "/side/img.png"}));
}

TEST_F(AddTest, DuplicateTestAgreesWithTheEnginesContains) {
  // No expected answers are given: the two duplicate tests only have to agree. The pairs are where
  // ways of ignoring case differ. Capital sigma and final sigma, for one, are equal under simple
  // case folding but not when both are merely lowercased.
  const QString pairs[][2] = {
      {"/p/Sea.jpg", "/P/SEA.JPG"},
      {"/p/\u00C4rger.jpg", "/p/\u00E4RGER.jpg"},
      {"/p/\u212Aelvin.jpg", "/p/kelvin.jpg"},     // the Kelvin sign folds to k
      {"/p/stra\u00DFe.jpg", "/p/strasse.jpg"},    // no full folding
      {"/p/\U00010400.jpg", "/p/\U00010428.jpg"},  // letters outside the BMP
      {"/p/a.jpg", "/p/a.jpg "},
      {"/p/\u03A3.jpg", "/p/\u03C2.jpg"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[1].toStdString());
    engine_->ClearList();
    engine_->Add(pair[0], wpsTile, 0, 0);
    const bool contained = engine_->Contains(pair[1]);
    TWallpaperAdder adder(*engine_, {});
    EXPECT_EQ(adder.AddFile(pair[1]), !contained);
    // The path the engine already held is refused as well, whatever became of the second one.
    EXPECT_FALSE(adder.AddFile(pair[0]));
  }
}

TEST_F(AddTest, ExtensionTestLooksAtTheTrimmedNameOnly) {
  struct Case {
    const char* path;
    bool accepted;
  } const cases[] = {
      {"/p/a.jpg", true},
      {" /p/a.JPG\t ", true},
      {"/p/a.Jpeg\n", true},
      {"/p/.png", true},
      {"/p/a.", false},
      {"/p/noext", false},
      {"/p.jpg/file", false},
      {"/p/a.tar.gz", false},
      {"/p/a.jpg/", false},
      {"/p/a.jpg.txt", false},
      {"", false},
      {"   ", false},
  };
  // No such files exist, so the name alone decides. Only what follows the last dot of the last
  // path part counts: "/p/.png" passes, while "/p.jpg/file" and "/p/a.jpg/" do not.
  for (const Case& c : cases)
    EXPECT_EQ(HasAcceptedExtension(*engine_, QString::fromUtf8(c.path)), c.accepted) << c.path;
}

// Through Qt's own delivery of a platform drop: the window finds the widget under the point,
// which must take drags, then the drop; the add runs once the drop is over.
TEST_F(AddTest, PlatformDropOfAUriListAddsLocalFilesOnly) {
  const QString image = Image("dropped.png");
  Image("dropbox/inside.jpg");
  TMainForm& form = Form();
  QWindow* window = form.windowHandle();
  ASSERT_NE(window, nullptr);
  // The list's viewport is the widget that receives the drag, but the platform calls take a point
  // in the window, hence the mapping to the form.
  const QPoint at =
      form.ListBoxPics->viewport()->mapTo(&form, form.ListBoxPics->viewport()->rect().center());

  QMimeData text;
  text.setText("just words");
  auto refused =
      QWindowSystemInterface::handleDrag(window, &text, at, Qt::CopyAction, Qt::LeftButton, {});
  EXPECT_FALSE(refused.isAccepted());
  // Ends the refused drag, so that the next one enters the widget anew and is judged by its own
  // data.
  QWindowSystemInterface::handleDrag(window, nullptr, at, Qt::IgnoreAction, {}, {});  // leave

  QMimeData uris;
  uris.setUrls({QUrl::fromLocalFile(image), QUrl("https://example.org/remote.jpg"),
                QUrl::fromLocalFile(dir_ + "/dropbox")});
  // The drag has to come before the drop: Qt hands a drop to the widget that accepted the drag.
  const auto dragged = QWindowSystemInterface::handleDrag(
      window, &uris, at, Qt::CopyAction | Qt::MoveAction, Qt::LeftButton, {});
  EXPECT_TRUE(dragged.isAccepted());
  const auto dropped = QWindowSystemInterface::handleDrop(
      window, &uris, at, Qt::CopyAction | Qt::MoveAction, Qt::LeftButton, {});
  EXPECT_TRUE(dropped.isAccepted());
  EXPECT_EQ(engine_->Count(), 0);  // not yet: the file manager has its answer first
  // Runs the add that the drop put off. The remote address is left out, and the folder is searched
  // as in a direct drop.
  QCoreApplication::processEvents();
  EXPECT_EQ(Paths(), (QStringList{image, dir_ + "/dropbox/inside.jpg"}));
  ExpectLastRowShown("inside.jpg");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace scenerist::test
