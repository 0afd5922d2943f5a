/*
 * Changes the engine's wallpaper list, or a file on disk, and then brings the view's rows back in
 * step with it. The engine owns the items and a row number is the item's index there, so a command
 * changes the engine first, refills or refreshes the rows second, and calls the window's hooks
 * once there is something new to show. Selection changes made by this code run under selecting_,
 * which keeps them from looking like the user's; the user's own come out as selectionMoved after a
 * short delay. Longer edits hold the session busy, and commands that test isBusy() return at once
 * meanwhile.
 */
#include "gui/ListEditor.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <vector>

#include "engine/WallpaperAdder.h"
#include "engine/WallpaperEngine.h"
#include "gui/AddWallpapersDialog.h"
#include "gui/MessageBoxes.h"
#include "gui/ScopeGuards.h"
#include "gui/WallpaperListView.h"
#include "session/DialogMemory.h"
#include "session/Settings.h"
#include "session/WallpaperSession.h"
#include "system/Trash.h"

namespace scenerist {

namespace {

// Runs a closing step at the end of a scope, also when an error passes.
template <typename F>
class Finally {
 public:
  explicit Finally(F step) : step_(std::move(step)) {}
  // The step must not throw: a destructor is noexcept by default, so an exception leaving it ends
  // the program.
  ~Finally() { step_(); }
  // A copy would run the step a second time.
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F step_;
};

// The position of a file name's last extension (its dot); -1 when it has none.
qsizetype extensionDot(const QString& name) {
  // With no slash lastIndexOf gives -1, so "a.jpg" gives 1. A dot in a folder's name does not
  // count: "my.dir/file" gives -1. A leading dot does count: ".jpg" gives 0.
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > name.lastIndexOf(u'/') ? dot : -1;
}

QString withoutExtension(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}

// Files named one per line; a long run ends with how many more there are.
QString fileLines(const QStringList& files) {
  constexpr qsizetype kShown = 10;
  // mid() takes a list shorter than kShown whole. Twelve files give ten lines and "... and 2
  // more".
  QStringList lines = files.mid(0, kShown);
  if (files.size() > kShown) lines << QStringLiteral("... and %1 more").arg(files.size() - kShown);
  return lines.join(u'\n');
}

// The placement a new entry gets from the settings; the origins whatever the code.
WallpaperPlacement newEntry(const Settings& settings) {
  return {getDefaultStyle(settings), static_cast<uint32_t>(settings.defaultXPos),
          static_cast<uint32_t>(settings.defaultYPos)};
}

// The file system's root stands for a drive's root, which a drop does not search.
bool isRoot(const QString& path) { return QDir::cleanPath(path) == QLatin1String("/"); }

}  // namespace

ListEditor::ListEditor(WallpaperSession& session, MessagePresenter& presenter,
                       WallpaperListView* view, Hooks hooks)
    : QObject(view),
      session_(session),
      presenter_(presenter),
      engine_(session.engine()),
      settings_(session.settings()),
      view_(view),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("listEditor"));
  model_ = new WallpaperListModel(engine_, settings_, this);
  // setModel gives the view a new selection model, so the connections below have to come after it.
  view_->setModel(model_);
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ListEditor::onSelectionChanged);
  // The focus can move while the selection stays the same, so both signals lead to the one slot.
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &ListEditor::onSelectionChanged);
}

void ListEditor::fillList() {
  // The refill and the focus set below can make the selection model signal; the flag has
  // onSelectionChanged() ignore that.
  FlagScope quiet(selecting_);
  shownPaths_ = settings_.showPaths;
  model_->refill();
  // A list box always has a focused row: row 0 until something else is focused.
  if (model_->rowCount() > 0)
    view_->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
}

bool ListEditor::hasSelection() const { return view_->selectionModel()->hasSelection(); }

void ListEditor::clearSelection() {
  FlagScope quiet(selecting_);
  // This leaves the current index alone, so focusedRow() gives the same row afterwards.
  view_->selectionModel()->clearSelection();
}

int ListEditor::focusedRow() const {
  if (model_->rowCount() == 0) return -1;
  const QModelIndex current = view_->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : 0;
}

void ListEditor::selectRow(int row) {
  // A row out of range is ignored, so callers may pass the engine's index without checking it
  // against the rows.
  if (row < 0 || row >= model_->rowCount()) return;
  FlagScope quiet(selecting_);
  // Select adds the row to the selection and deselects nothing; callers that want it alone call
  // clearSelection() first.
  view_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::Select);
}

void ListEditor::selectCurrentWallpaper() {
  if (model_->rowCount() == 0) return;
  clearSelection();
  // An engine index past the end falls back to the last row: index 7 with 5 rows gives row 4.
  const int row = std::min(engine_.currentIndex(), model_->rowCount() - 1);
  selectRow(row);
  view_->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
  // The selection was changed under selecting_, so no signal brings the preview; it is asked for
  // here.
  hooks_.preview();
}

void ListEditor::removeRow(int index) {
  FlagScope quiet(selecting_);
  model_->removeRow(index);
}

void ListEditor::rowsChanged() {
  // The refill comes first: the window's edited hook enables its commands by the model's row
  // count.
  fillList();
  hooks_.countChanged();
  hooks_.edited();
}

void ListEditor::onSelectionChanged() {
  if (selecting_ || selectionQueued_) return;
  // A selection change by mouse or key may come as two signals (selection and focus), and
  // held-down arrow keys as many: one preview after the pending input is enough.
  selectionQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the signal, so a selection change made by a receiver can queue another one.
    selectionQueued_ = false;
    emit selectionMoved();
  });
}

void ListEditor::selectLastRow() {
  const int last = model_->rowCount() - 1;
  if (last < 0) return;
  clearSelection();
  selectRow(last);
  view_->scrollTo(model_->index(last, 0));
  hooks_.preview();
}

QString ListEditor::addDialogFolder() {
  if (addDialogFolder_.isEmpty() || !QFileInfo(addDialogFolder_).isDir()) {
    addDialogFolder_ = rememberedValue(session_.store(), kAddDialogFolder);
    if (addDialogFolder_.isEmpty() || !QFileInfo(addDialogFolder_).isDir())
      addDialogFolder_ = picturesFolder();
  }
  return addDialogFolder_;
}

void ListEditor::rememberAddDialogFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  addDialogFolder_ = folder;
  rememberValue(session_.store(), kAddDialogFolder, folder);
}

void ListEditor::addWallpapers(const QString& filter) {
  if (session_.isBusy()) return;
  QStringList files;
  {
    // The block ends the dialog's life before the files are added.
    AddWallpapersDialog dialog(view_->window(), filter, addDialogFolder());
    if (!runAddDialog(dialog, &files)) return;
  }
  if (!files.isEmpty()) rememberAddDialogFolder(QFileInfo(files.first()).absolutePath());
  // A failure part way still selects the last row and marks the list before it is reported.
  std::exception_ptr failure;
  {
    // The busy state ends with this block, before the last row is selected and previewed.
    WallpaperSession::BusyScope busyScope(session_);
    try {
      WallpaperAdder adder(engine_, newEntry(settings_));
      for (const QString& file : files) adder.addFile(file);
      rowsChanged();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  selectLastRow();
  if (failure) {
    hooks_.edited();
    std::rethrow_exception(failure);
  }
}

void ListEditor::addFolder() {
  if (session_.isBusy()) return;
  // Subfolders are searched unless the user said otherwise last time, as a drop searches them.
  const bool subfolders = rememberedValue(session_.store(), kAddSubfolders) != u'0';
  QString folder;
  bool withSubfolders = subfolders;
  {
    AddFolderDialog dialog(view_->window(), addDialogFolder(), subfolders);
    if (!runAddFolderDialog(dialog, &folder)) return;
    withSubfolders = dialog.subfoldersBox()->isChecked();
  }
  rememberAddDialogFolder(QFileInfo(folder).absoluteFilePath());
  if (withSubfolders != subfolders)
    rememberValue(session_.store(), kAddSubfolders,
                  withSubfolders ? QStringLiteral("1") : QStringLiteral("0"));
  addWith([&](WallpaperAdder& adder) {
    if (!isRoot(folder)) adder.addFolder(folder, withSubfolders);
  });
}

void ListEditor::addDroppedPaths(const QStringList& paths) {
  addWith([&](WallpaperAdder& adder) {
    for (const QString& path : paths) {
      if (path.trimmed().isEmpty()) continue;
      if (!isRoot(path) && QFileInfo(path).isDir()) {
        adder.addFolder(path);
      } else {
        adder.addFile(path);
      }
    }
  });
}

void ListEditor::addWith(const std::function<void(WallpaperAdder&)>& add) {
  // The wait cursor and the busy state last until the final preview is done, and are undone too
  // when add throws.
  WaitCursorScope wait;
  WallpaperSession::BusyScope busyScope(session_);
  WallpaperAdder adder(engine_, newEntry(settings_));
  add(adder);
  rowsChanged();
  selectLastRow();
}

QString ListEditor::removalQuestion(bool fromDisk) const {
  // The user sees which files go before saying yes: the name of one, the count of several.
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  QString what;
  if (rows.size() == 1) {
    what = u'"' + fileNamePart(engine_.pathAt(rows.first().row())) + u'"';
  } else {
    what = QString::number(rows.size()) + QStringLiteral(" selected wallpapers");
  }
  return fromDisk ? QStringLiteral("Send ") + what + QStringLiteral(" to the Trash?")
                  : QStringLiteral("Remove ") + what + QStringLiteral(" from list?");
}

void ListEditor::removeSelected(bool fromDisk) {
  if (session_.isBusy()) return;
  if (engine_.count() == 0 || !hasSelection()) return;
  if (presenter_.show(removalQuestion(fromDisk), MessageKind::Confirmation) != MessageResult::Yes)
    return;

  WaitCursorScope wait;
  WallpaperSession::BusyScope busyScope(session_);
  // Declared last, so it runs first on the way out, with the session still busy. It marks the list
  // changed also when an error stops the removal after some files have gone to the trash.
  Finally closing([this] { hooks_.edited(); });

  const int count = engine_.count();
  std::vector<bool> remove(count, false);
  for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
    // The bounds keep the index within the flags, which are counted from the engine and not from
    // the rows.
    for (int row = std::max(range.top(), 0); row <= range.bottom() && row < count; ++row)
      remove[row] = true;
  }
  // One pass instead of one removal per row, with the rows' result: the removal position is
  // where the last removed row's follower lands.
  QStringList notTrashed;
  int removalPosition = 0;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (remove[i] && fromDisk) {
      const QString& path = engine_.pathAt(i);
      // A missing file leaves the list quietly; one that exists but would not move stays.
      if (QFileInfo(path).exists() && !moveToTrash(path)) {
        notTrashed << path;
        // Cleared before the test below, so the item is counted as kept and the positions stay
        // right.
        remove[i] = false;
      }
    }
    if (remove[i]) {
      // Removing rows 1 and 3 of five sets this to 1, then to 2. The rows left are the old 0, 2
      // and 4, so position 2 is old row 4, the one after the last removed.
      removalPosition = kept;
    } else {
      ++kept;
    }
  }
  engine_.removeFlagged(remove);

  // Called after the engine dropped the items: the window's hook clears the status text only if it
  // finds the list empty.
  hooks_.clearPreview();
  fillList();
  // When the end of the list was removed the position equals the new row count; the focus then
  // stays on row 0, where fillList() put it, and nothing is previewed.
  const bool focusRow = model_->rowCount() > 0 && removalPosition < model_->rowCount();
  if (focusRow) {
    FlagScope quiet(selecting_);
    // NoUpdate moves the focus without selecting, so another removal needs a new selection first.
    view_->selectionModel()->setCurrentIndex(model_->index(removalPosition),
                                             QItemSelectionModel::NoUpdate);
  }
  hooks_.countChanged();
  if (!notTrashed.isEmpty()) {
    presenter_.show(
        QStringLiteral("Could not send to the trash, kept in the list:\n") + fileLines(notTrashed),
        MessageKind::Information);
  }
  if (focusRow) hooks_.preview();
}

void ListEditor::renameFocusedFile() {
  if (session_.isBusy() || !hasSelection()) return;
  // One file is renamed, the focused one, however many rows are selected.
  const int row = focusedRow();
  const QString oldPath = engine_.pathAt(row);
  // "/pics/a.b.jpg" splits into the folder "/pics/", the name "a.b.jpg" and the extension ".jpg",
  // and the user is offered "a.b". Without a slash the folder is empty and the name is the whole
  // path.
  const qsizetype slash = oldPath.lastIndexOf(u'/');
  const QString folder = oldPath.left(slash + 1);
  const QString oldName = oldPath.mid(slash + 1);
  const qsizetype dot = extensionDot(oldName);
  const QString extension = dot < 0 ? QString() : oldName.mid(dot);

  QString answer = withoutExtension(oldName);
  if (!presenter_.input(QStringLiteral("Rename Wallpaper File"),
                        QStringLiteral("Enter new file name without extension:"), &answer))
    return;
  // An extension typed along is dropped: "sunset.png" for a .jpg file gives "sunset.jpg".
  answer = withoutExtension(answer).trimmed();
  if (answer.isEmpty()) return;
  const QString newPath = folder + answer + extension;
  // A name that differs only in letter case counts as the same, and nothing is renamed.
  if (newPath.compare(oldPath, Qt::CaseInsensitive) == 0) return;
  const QFileInfo target(newPath);
  // exists() follows links and is false for one whose target is gone; isSymLink() finds that one
  // too.
  if (target.exists() || target.isSymLink()) {
    presenter_.show(u'\'' + newPath + QStringLiteral("' already exists."),
                    MessageKind::Information);
    return;
  }
  if (!QFile::rename(oldPath, newPath)) {
    presenter_.show(QStringLiteral("Could not rename wallpaper."), MessageKind::Information);
    return;
  }
  // The list changes only after the file on disk did, so a failed rename leaves both as they were.
  engine_.replacePath(row, newPath);
  model_->rowsChanged(row, row);
  selectRow(row);
  hooks_.renamed();
  hooks_.edited();
  session_.fileRenamed(oldPath, newPath);
}

void ListEditor::moveFocused(int step) {
  if (session_.isBusy() || !hasSelection()) return;
  const int row = focusedRow();
  const int other = row + step;
  // At either end of the list nothing moves and the list is not marked changed.
  if (other < 0 || other >= engine_.count()) return;
  {
    WallpaperSession::BusyScope busyScope(session_);
    FlagScope quiet(selecting_);
    engine_.exchange(row, other);
    // The range is given first row to last, and with a step of -1 the other row is the smaller
    // one.
    model_->rowsChanged(std::min(row, other), std::max(row, other));
    QItemSelectionModel* selection = view_->selectionModel();
    // The moved row carries its selection and the focus; the row it swapped with has neither.
    selection->select(model_->index(row), QItemSelectionModel::Deselect);
    selection->setCurrentIndex(model_->index(other), QItemSelectionModel::Select);
    view_->scrollTo(model_->index(other));
  }
  hooks_.edited();
}

void ListEditor::sortList(bool ascending) {
  if (session_.isBusy()) return;
  {
    WallpaperSession::BusyScope busyScope(session_);
    // Runs at the end of this block, before the busy state ends and also when sorting fails, so
    // the rows are refilled from the engine before selectCurrentWallpaper() looks for its row.
    Finally closing([this] {
      fillList();
      hooks_.edited();
    });
    // One key per item in the engine's order, made from the text the row shows: the path or the
    // bare file name.
    QStringList keys;
    keys.reserve(engine_.count());
    for (const WallpaperItem& item : engine_.items())
      keys << (settings_.showPaths ? item.path : fileNamePart(item.path));
    engine_.sortBy(keys, ascending);
  }
  selectCurrentWallpaper();
}

void ListEditor::clearList() {
  // An empty list is not asked about; the steps below still run.
  if (engine_.count() > 0 && presenter_.show(QStringLiteral("Clear all wallpapers from list?"),
                                             MessageKind::Confirmation) != MessageResult::Yes)
    return;
  WaitCursorScope wait;
  WallpaperSession::BusyScope busyScope(session_);
  Finally closing([this] { hooks_.edited(); });
  // Called while the engine still has its items, so the window can let its thumbnails go before
  // they do.
  hooks_.aboutToClear();
  engine_.clearList();
  hooks_.clearPreview();
  fillList();
  hooks_.countChanged();
  selectCurrentWallpaper();
}

}  // namespace scenerist
