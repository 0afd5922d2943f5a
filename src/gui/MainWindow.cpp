// The main window's layout, creation, closing, placement and window commands.
#include "gui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/AboutDialog.h"
#include "gui/HelpPage.h"
#include "gui/Icons.h"
#include "gui/ImagePreview.h"
#include "gui/ListEditor.h"
#include "gui/MessageBoxes.h"
#include "gui/MonitorStrip.h"
#include "gui/NamedLists.h"
#include "gui/OptionsDialog.h"
#include "gui/PlacementEditor.h"
#include "gui/ScopeGuards.h"
#include "gui/ThumbnailsPage.h"
#include "gui/TrayIcon.h"
#include "gui/WallpaperListView.h"
#include "imaging/FormatTable.h"
#include "session/Settings.h"
#include "system/Registry.h"

namespace scenerist {

namespace {

// Value names under kFormStorageKey. savePlacement() writes them and loadState() and
// restorePlacement() read them back, so a changed name loses what users have stored.
const QString kPanelLeftWidth = QStringLiteral("PanelLeft_Width");
const QString kPlacement = QStringLiteral("Placement");

// A flat tool button that shows its action's icon, tool tip and enabled state.
QToolButton* makeToolButton(QWidget* parent, const char* name, QAction* action) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

// Adds a menu item with its own caption that stands for a command with a longer one. The item is a
// separate action, so its enabled and checked states have to be copied over: once here and then
// through signals. The command keeps the state and does the work.
QAction* makeMenuAlias(QMenu* menu, const char* name, const QString& caption, QAction* command) {
  auto* item = menu->addAction(caption);
  item->setObjectName(QLatin1String(name));
  item->setEnabled(command->isEnabled());
  QObject::connect(command, &QAction::enabledChanged, item, &QAction::setEnabled);
  if (!command->isCheckable()) {
    QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
    return item;
  }
  item->setCheckable(true);
  item->setChecked(command->isChecked());
  QObject::connect(command, &QAction::toggled, item, &QAction::setChecked);
  // setChecked() emits toggled but not triggered, so triggered is emitted by hand for the
  // command's own handlers. The toggled signal comes back to the item, which already has that
  // state, and the exchange ends there.
  QObject::connect(item, &QAction::triggered, command, [command](bool on) {
    command->setChecked(on);
    emit command->triggered(on);
  });
  return item;
}

namespace {

// Long texts the status bar's panels commonly show: each panel is wide enough for its one.
const QString kLongStatusTexts[4] = {
    QStringLiteral(" 12345 wallpapers"), QStringLiteral(" 12345.67 MB total"),
    QStringLiteral(" IMG_20240101_123456.jpg, 6000x4000, 12345.6 KB"),
    QStringLiteral(" Screen Res: 7680x4320, Color Depth: 32-Bit")};

}  // namespace

QSize screenSizePixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen the result is an invalid QSize, whose width and height are both -1.
  if (!screen) return {};
  // The screen's size is in logical pixels: 2560x1440 at a ratio of 1.5 gives 3840x2160.
  return screen->size() * screen->devicePixelRatio();
}

QString formatFixed(double value, int decimals) {
  // The user's locale chooses the decimal sign, and digits are not grouped: 12345.678 with two
  // decimals gives "12345.68" or "12345,68".
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

QString buildImageFilter() {
  QStringList all;
  struct Entry {
    QString description;
    QString text;
  };
  std::vector<Entry> entries;
  // Takes its list by value, so sorting and prefixing leave the caller's extensions bare. "png"
  // and "bmp" give "*.bmp; *.png".
  auto patterns = [](QStringList extensions) {
    std::sort(extensions.begin(), extensions.end());
    for (QString& e : extensions) e = QStringLiteral("*.") + e;
    return extensions.join(QStringLiteral("; "));
  };
  for (const imaging::ImageFormat& format : imaging::formats()) {
    QStringList extensions;
    for (const std::string& e : format.extensions) extensions << QString::fromStdString(e);
    all << extensions;
    const QString description = QString::fromStdString(format.description);
    entries.push_back({description, description + QStringLiteral(" (") + patterns(extensions) +
                                        QLatin1Char(')')});
  }
  // Ordered as the user's language sorts the descriptions; formats with equal ones keep the order
  // of the format table.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return QString::localeAwareCompare(a.description, b.description) < 0;
  });
  // An extension that several formats share would otherwise show more than once under "All
  // images"; the formats' own entries each keep it.
  all.removeDuplicates();
  QStringList filter{QStringLiteral("All images (") + patterns(all) + QLatin1Char(')')};
  for (const Entry& e : entries) filter << e.text;
  // Qt's file dialogs take ";;" as the border between filters, and the first one is the one they
  // start with.
  return filter.join(QStringLiteral(";;"));
}

QString helpFolder() {
  const QString app = QCoreApplication::applicationDirPath();
  // Found relative to the program, so an installation can be moved as a whole: /usr/bin gives
  // /usr/share/scenerist/help. cleanPath() resolves the ".." in the text alone and does not check
  // that the folder exists.
  return QDir::cleanPath(app + QStringLiteral("/../share/scenerist/help"));
}

ScreenSize primaryScreenSize() {
  const QSize size = screenSizePixels();
  return {size.width(), size.height()};
}

void showBusyCursor(bool busy) {
  if (busy) {
    // Qt stacks override cursors, so each call with true needs its own call with false, or the
    // wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

MainWindow::MainWindow(WallpaperSession& session, MessagePresenter& presenter, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      presenter_(presenter),
      engine_(session.engine()),
      settings_(session.settings()),
      store_(session.store()),
      desktop_(session.desktop()) {
  // The layout comes first: it creates the actions, the list editor and the pages, which the later
  // steps use.
  buildLayout();
  createSelectionCommands();
  createEditCommands();
  createListCommands();
  createPrintCommands();
  trayIcon_ = new TrayIcon(*this, session_);
  // Connected before loadState(), so list names announced while the state is loaded reach the
  // tray's menu as well.
  connect(namedLists_, &NamedLists::namesChanged, this,
          [this](const QStringList& names, const QString& current) {
            trayIcon_->setListNames(names, current, [this](const QString& name) {
              runCommand([&] { namedLists_->open(name); });
            });
          });
  connect(namedLists_, &NamedLists::opened, trayIcon_, &TrayIcon::checkList);
  loadState();
  // Armed last, once the settings are loaded and the window holds its list.
  session_.armTimers();
}

MainWindow::~MainWindow() {
  // The engine may be gone already, so nothing here reads it.
  thumbnailsPage_->clear();
  preview_->clear();
}

void MainWindow::buildLayout() {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Scenerist"));
  setWindowIcon(programIcon());
  setMinimumSize(570, 398);

  // The tool bars and menus below copy the action pointers, so the actions have to exist by now.
  createActions();
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, central);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->setHandleWidth(5);
  splitter_->setChildrenCollapsible(false);
  centralLayout->addWidget(splitter_);

  leftPanel_ = new QWidget(splitter_);
  leftPanel_->setObjectName(QStringLiteral("leftPanel"));
  leftPanel_->setMinimumWidth(5);
  auto* left = new QVBoxLayout(leftPanel_);
  left->setContentsMargins(2, 2, 0, 2);
  left->setSpacing(2);
  left->addWidget(buildTopToolBar());

  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(1);
  wallpaperList_ = new WallpaperListView(leftPanel_);
  // The hooks are matched by position to the fields of ListEditor::Hooks: preview, clearPreview,
  // countChanged, edited, renamed, aboutToClear. They use the preview, the thumbnails page and the
  // status panels, which are created further down; that works because the editor's constructor
  // calls none of them.
  listEditor_ = new ListEditor(session_, presenter_, wallpaperList_,
                               {[this] { previewFocusedItem(); },
                                [this] {
                                  preview_->clear();
                                  if (engine_.count() == 0) panels_[2]->clear();
                                },
                                [this] { updateStatusBar(); }, [this] { markListChanged(); },
                                [this] { showImageInfo(); }, [this] { thumbnailsPage_->clear(); }});
  // The commands on items follow whether there are any.
  const WallpaperListModel* rows = listEditor_->model();
  connect(rows, &QAbstractItemModel::modelReset, this, &MainWindow::updateActions);
  connect(rows, &QAbstractItemModel::rowsInserted, this, &MainWindow::updateActions);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &MainWindow::updateActions);
  listRow->addWidget(wallpaperList_, 1);
  listRow->addWidget(buildListToolBar());
  left->addLayout(listRow, 1);
  placementEditor_ = new PlacementEditor(leftPanel_);
  left->addWidget(placementEditor_);

  pages_ = new QTabWidget(splitter_);
  pages_->setObjectName(QStringLiteral("pages"));
  auto* imagePage = new QWidget;
  imagePage->setObjectName(QStringLiteral("imagePage"));
  auto* imageLayout = new QVBoxLayout(imagePage);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  monitorStrip_ = new MonitorStrip(session_, imagePage);
  imageLayout->addWidget(monitorStrip_);
  preview_ = new ImagePreview(imagePage);
  imageLayout->addWidget(preview_, 1);
  pages_->addTab(imagePage, QStringLiteral("Image"));
  thumbnailsPage_ = new ThumbnailsPage(session_, presenter_);
  pages_->addTab(thumbnailsPage_, QStringLiteral("Thumbnails"));

  splitter_->addWidget(leftPanel_);
  splitter_->addWidget(pages_);
  // When the window is resized the pages take the difference and the left panel keeps its width.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(central);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusBar"));
  // The designed widths hold the texts in the design's small font only; in the desktop's font
  // a panel widens to what its long texts need, and the last one takes the rest.
  const int widths[4] = {110, 110, 275, 50};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(status);
    panels_[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    panels_[i]->setFrameShape(QFrame::Panel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
    // The sample text is there only to be measured; it is cleared again once the size hint is
    // read.
    panels_[i]->setText(kLongStatusTexts[i]);
    const int width = std::max(widths[i], panels_[i]->sizeHint().width());
    panels_[i]->clear();
    if (i < 3) {
      panels_[i]->setFixedWidth(width);
      status->addWidget(panels_[i]);
    } else {
      panels_[i]->setMinimumWidth(width);
      status->addWidget(panels_[i], 1);
    }
  }
  setStatusBar(status);

  // The design's minimum height is too small for the list's tool bar in most desktop fonts and
  // styles: the window never gets lower than its controls need.
  setMinimumHeight(std::max(minimumHeight(), minimumSizeHint().height()));

  buildPreviewMenu();
  // Goes through the action and not straight to the method, so a double click does nothing while
  // the command is disabled on an empty list.
  preview_->onDoubleClick = [this] { actionSetWallpaper_->trigger(); };

  buildListBoxMenu();
  wallpaperList_->onEnter = [this] { actionSetWallpaper_->trigger(); };
  wallpaperList_->onDoubleClick = [this] { actionSetWallpaper_->trigger(); };
  connect(listEditor_, &ListEditor::selectionMoved, this,
          [this] { runCommand([this] { previewFocusedItem(); }); });

  // The designed client size, wide enough for the status bar's panels and its size grip, which
  // the bar shows only once the window is shown.
  int statusWidth = status->minimumSizeHint().width();
  // A hidden grip is missing from the size hint, so its width and one gap are added. A layout
  // without a spacing of its own can report -1, which max() turns into 0.
  if (const auto* grip = status->findChild<QSizeGrip*>(); grip && grip->isHidden())
    statusWidth += grip->sizeHint().width() + std::max(0, status->layout()->spacing());
  // The 453 leaves the status bar out, so its height is added. This is the size for a first start:
  // a stored placement replaces it later, in restorePlacement().
  resize(std::max(632, statusWidth), 453 + status->sizeHint().height());
}

void MainWindow::createActions() {
  struct {
    QAction** action;
    const char* name;
    const char* text;
    const char* icon;
  } const commands[] = {
      {&actionNewList_, "actionNewList", "New Wallpaper List", "document-new"},
      {&actionOpenList_, "actionOpenList", "Open Wallpaper List", "document-open"},
      {&actionSaveList_, "actionSaveList", "Save Wallpaper List", "document-save"},
      {&actionRenameList_, "actionRenameList", "Rename Wallpaper List", "edit-rename"},
      {&actionDeleteList_, "actionDeleteList", "Delete Wallpaper List", "edit-delete"},
      {&actionOptions_, "actionOptions", "Program Options", "preferences-system"},
      {&actionHelp_, "actionHelp", "Help", "help-contents"},
      {&actionAbout_, "actionAbout", "About Scenerist...", "help-about"},
      {&actionExit_, "actionExit", "Exit", "application-exit"},
      {&actionAddWallpapers_, "actionAddWallpapers", "Add Wallpapers...", "list-add"},
      {&actionAddFolder_, "actionAddFolder", "Add Folder...", "folder-add"},
      {&actionRemoveFromList_, "actionRemoveFromList", "Remove Wallpaper from List", "list-remove"},
      {&actionDeleteFromDisk_, "actionDeleteFromDisk", "Delete Wallpaper from Disk", "user-trash"},
      {&actionRenameFile_, "actionRenameFile", "Rename Wallpaper File", "document-edit"},
      {&actionMoveUp_, "actionMoveUp", "Move Selected Wallpaper Up", "go-up"},
      {&actionMoveDown_, "actionMoveDown", "Move Selected Wallpaper Down", "go-down"},
      {&actionSortAscending_, "actionSortAscending", "Sort List Ascending", "view-sort-ascending"},
      {&actionSortDescending_, "actionSortDescending", "Sort List Descending",
       "view-sort-descending"},
      {&actionClearList_, "actionClearList", "Clear Wallpaper List", nullptr},
      {&actionSetWallpaper_, "actionSetWallpaper", "Set Selected Image as Wallpaper",
       "preferences-desktop-wallpaper"},
      {&actionClearWallpaper_, "actionClearWallpaper", "Clear Current Desktop Wallpaper",
       "edit-clear"},
      {&actionRandomWallpaper_, "actionRandomWallpaper", "Select Random Image as Wallpaper",
       "media-playlist-shuffle"},
      {&actionPrintImage_, "actionPrintImage", "Print Selected Image", "document-print"},
      {&actionNextWallpaper_, "actionNextWallpaper", "Select Next Wallpaper", "go-next"},
      {&actionPreviousWallpaper_, "actionPreviousWallpaper", "Select Previous Wallpaper",
       "go-previous"},
      {&actionOpenFolder_, "actionOpenFolder", "Open Containing Folder", nullptr},
      {&actionHideIcons_, "actionHideIcons", "Hide Desktop Icons", nullptr},
  };
  // Each row of the table fills one action member, so a new command needs its member and a row
  // here. Until this loop has run the members must not be used.
  for (const auto& c : commands) {
    auto* action = new QAction(QString::fromUtf8(c.text), this);
    // action() finds a command by this name.
    action->setObjectName(QLatin1String(c.name));
    // Set, not derived: a derived tool tip would lose the "...".
    action->setToolTip(action->text());
    // Commands without an icon name are on neither tool bar.
    if (c.icon) action->setIcon(themeIcon(QLatin1String(c.icon)));
    // The menus show captions only.
    action->setIconVisibleInMenu(false);
    *c.action = action;
  }
  actionHideIcons_->setCheckable(true);
  // The window sees F1 before any of its controls.
  actionHelp_->setShortcut(QKeySequence(Qt::Key_F1));
  // The shortcut holds for the whole window, whichever control has the focus. It works through the
  // widgets its action was added to, hence the addAction() with the window itself below.
  actionHelp_->setShortcutContext(Qt::WindowShortcut);
  addAction(actionHelp_);

  // These handlers need nothing from the create...Commands() steps, which the constructor runs
  // after the layout.
  connect(actionSetWallpaper_, &QAction::triggered, this,
          [this] { runCommand([this] { setSelectedAsWallpaper(); }); });
  connect(actionHelp_, &QAction::triggered, this, &MainWindow::showHelp);
  connect(actionOptions_, &QAction::triggered, this,
          [this] { runCommand([this] { showOptions(); }); });
  connect(actionAbout_, &QAction::triggered, this, [this] { runCommand([this] { showAbout(); }); });
  connect(actionExit_, &QAction::triggered, this, &MainWindow::exitProgram);
  connect(actionOpenFolder_, &QAction::triggered, this,
          [this] { runCommand([this] { openContainingFolder(); }); });
}

QWidget* MainWindow::buildTopToolBar() {
  auto* bar = new QWidget(leftPanel_);
  bar->setObjectName(QStringLiteral("mainToolBar"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  struct {
    const char* name;
    QAction* action;
  } const buttons[] = {
      {"newListButton", actionNewList_},
      {"openListButton", actionOpenList_},
      {"saveListButton", actionSaveList_},
      {"renameListButton", actionRenameList_},
      {"deleteListButton", actionDeleteList_},
      {"optionsButton", actionOptions_},
      {"helpButton", actionHelp_},
      {"aboutButton", actionAbout_},
      {"exitButton", actionExit_},
  };
  // The order of the table is the order of the buttons. Each button takes its text, icon and state
  // from the action, so updateActions() has no need to know the buttons.
  for (const auto& b : buttons) {
    QToolButton* button = makeToolButton(bar, b.name, b.action);
    // The lists menu drops down at a click on Open.
    if (b.action == actionOpenList_) button->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(button);
  }
  // The stretch takes the spare width, which keeps the buttons together at the left.
  layout->addStretch(1);
  return bar;
}

QWidget* MainWindow::buildListToolBar() {
  auto* bar = new QWidget(leftPanel_);
  bar->setObjectName(QStringLiteral("listToolBar"));
  auto* layout = new QVBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  struct {
    const char* name;
    QAction* action;
  } const buttons[] = {
      {"addWallpapersButton", actionAddWallpapers_},
      {"addFolderButton", actionAddFolder_},
      {"removeButton", actionRemoveFromList_},
      {"deleteFileButton", actionDeleteFromDisk_},
      {"renameFileButton", actionRenameFile_},
      {"moveUpButton", actionMoveUp_},
      {"moveDownButton", actionMoveDown_},
      {"sortAscendingButton", actionSortAscending_},
      {"sortDescendingButton", actionSortDescending_},
      {"setWallpaperButton", actionSetWallpaper_},
      {"clearWallpaperButton", actionClearWallpaper_},
      {"randomWallpaperButton", actionRandomWallpaper_},
      {"printButton", actionPrintImage_},
  };
  for (const auto& b : buttons) {
    QToolButton* button = makeToolButton(bar, b.name, b.action);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(16, 16));
    layout->addWidget(button);
  }
  // Takes the spare height, so the buttons stay together at the top.
  layout->addStretch(1);
  return bar;
}

void MainWindow::buildListBoxMenu() {
  listMenu_ = new QMenu(this);
  listMenu_->setObjectName(QStringLiteral("listMenu"));
  // nullptr is a separator line.
  QAction* const items[] = {
      actionAddWallpapers_,
      actionAddFolder_,
      nullptr,
      actionClearList_,
      actionDeleteFromDisk_,
      actionRemoveFromList_,
      nullptr,
      actionRenameFile_,
      actionOpenFolder_,
      nullptr,
      actionMoveUp_,
      actionMoveDown_,
      nullptr,
      actionSortAscending_,
      actionSortDescending_,
      nullptr,
      actionRandomWallpaper_,
      actionSetWallpaper_,
      nullptr,
      actionPrintImage_,
  };
  for (QAction* item : items) {
    if (item) {
      // The menu holds the same action objects as the tool bars, so their enabled state needs no
      // copying, unlike the preview menu's aliases.
      listMenu_->addAction(item);
    } else {
      listMenu_->addSeparator();
    }
  }
  connect(wallpaperList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A scrolling view reports the position relative to its viewport, so that is what it is mapped
    // from. The preview's menu maps from the preview widget itself.
    listMenu_->popup(wallpaperList_->viewport()->mapToGlobal(at));
  });
}

void MainWindow::buildPreviewMenu() {
  previewMenu_ = new QMenu(this);
  previewMenu_->setObjectName(QStringLiteral("previewMenu"));
  // The preview names its commands shorter than the list's tool tips and menu do.
  makeMenuAlias(previewMenu_, "previewSetWallpaperItem", QStringLiteral("Set as Wallpaper"),
                actionSetWallpaper_);
  makeMenuAlias(previewMenu_, "previewPrintItem", QStringLiteral("Print Image"), actionPrintImage_);
  connect(preview_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { previewMenu_->popup(preview_->mapToGlobal(at)); });
}

// Puts the stored state into the finished window. The order counts: the placement sets the
// window's width before the splitter divides it, the settings are loaded before the steps that
// read them, and the list buttons are set after the rows are filled, so that loading does not
// leave the list marked as changed.
void MainWindow::loadState() {
  helpFile_ = helpFolder() + QStringLiteral("/Introduction.htm");
  restorePlacement();
  int panelWidth = 0;
  try {
    RegistryKey reg(store_);
    // A missing key leaves the width at 0, which the test below turns into the designed width.
    if (reg.openKeyReadOnly(kFormStorageKey)) panelWidth = reg.readInteger(kPanelLeftWidth);
  } catch (const RegistryError&) {
    panelWidth = 0;
  }
  // A stored width of 10 or less counts as none.
  const int width = panelWidth > 10 ? panelWidth : kDesignedPanelLeftWidth;
  // Kept for savePlacement(), which writes it back if the window is never shown.
  startPanelWidth_ = width;
  leftPanel_->resize(width, leftPanel_->height());
  // The pages get the rest, at least 1 pixel: a window 800 wide with a panel of 200 gives 200 and
  // 600.
  splitter_->setSizes({width, std::max(1, this->width() - width)});
  // settings_ is a reference into the session, so the values loaded here are what the lines below
  // see.
  session_.loadSettings();
  monitorStrip_->refresh();
  // Only the mark: the desktop's icons stay as they are until the item is chosen.
  actionHideIcons_->setChecked(settings_.hideDesktopIcons);
  // The list commands return at once while the session is busy; from here on they may run.
  session_.setBusy(false);
  fillList();
  updateStatusBar();
  if (listEditor_->model()->rowCount() > 0) selectRow(engine_.currentIndex());
  trayIcon_->updateCaptions();
  namedLists_->rebuildMenus();
  // An empty list name means the unnamed list. The call also takes back the changed mark, so it
  // has to follow the filling of the rows.
  enableListButtons(engine_.currentListName.isEmpty());
  setWindowTitle(namedLists_->caption());
  pages_->setCurrentIndex(0);
  thumbnailsPage_->clear();
  // Built once here and kept, as the format table needs to be walked only once.
  addDialogFilter_ = buildImageFilter();
}

void MainWindow::restorePlacement() {
  QByteArray placement;
  try {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kFormStorageKey) && reg.valueExists(kPlacement))
      placement = reg.readBinaryData(kPlacement);
  } catch (const RegistryError&) {
    // A failed read counts as no stored placement, and the window is centred below.
    placement.clear();
  }
  startPlacement_.clear();
  // restoreGeometry() returns false for bytes it cannot use. Only a placement that was applied is
  // kept in startPlacement_, so savePlacement() does not write back a rejected one.
  if (!placement.isEmpty() && restoreGeometry(placement)) {
    startPlacement_ = placement;
  } else {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Centres the window in the area left free by panels and docks. A window of 632x480 in an
      // area of 1920x1080 goes to 644, 300: the centre 959, 539 less the window's own 315, 239.
      move(area.center() - rect().center());
    }
  }
}

void MainWindow::savePlacement() {
  try {
    RegistryKey reg(store_);
    // The true creates the key when it is not there yet, as on a first start.
    if (!reg.openKey(kFormStorageKey, true)) return;
    // A window never shown was never laid out nor framed: what it started with goes back.
    const bool shown = shownOnce_;
    // With no earlier placement to give back, the present geometry is written even for a window
    // that was not shown.
    reg.writeBinaryData(kPlacement,
                        shown || startPlacement_.isEmpty() ? saveGeometry() : startPlacement_);
    reg.writeInteger(kPanelLeftWidth, shown ? leftPanel_->width() : startPanelWidth_);
  } catch (const RegistryError&) {
    // A store that cannot be written loses the placement, nothing else.
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Only the user's close of the window stays in the tray: Exit, the auto-close, the session's
  // end and the signals still end the program.
  if (event->spontaneous() && settings_.keepInTray && livesInTray_ && trayIcon_->isVisible()) {
    // An ignored close event leaves the window open, so it can be hidden instead. The placement is
    // not saved here, only when the program ends.
    event->ignore();
    hideInTray();
    return;
  }
  // Listeners are told first, while the window and its placement are still as the user left them.
  emit closing();
  savePlacement();
  event->accept();
  // Called outright, so the end of the program does not depend on Qt's own rule about the last
  // window closing.
  QCoreApplication::quit();
}

void MainWindow::hideInTray() {
  // The picture is let go while nobody can see it; showEvent() selects and previews the current
  // wallpaper again.
  preview_->clear();
  hide();
  thumbnailsPage_->windowHidden();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Tells savePlacement() that the geometry and the panel width are now real ones.
  shownOnce_ = true;
  session_.stopAutoClose();
  if (optionsDialog_) {
    optionsDialog_->raise();
    optionsDialog_->activateWindow();
  }
  thumbnailsPage_->windowShown();
  // A spontaneous show comes from the window system, as when a minimised window returns.
  // changeEvent() deals with that, so the preview is loaded here only for a show the program asked
  // for.
  if (event->spontaneous()) return;
  FlagScope deferred(deferLoadErrors_);
  runCommand([this] { selectCurrentWallpaper(); });
}

void MainWindow::showHelp() {
  openHelpPage(helpFile_, this,
               [this](const QString& text) { presenter_.show(text, MessageKind::Information); });
}

void MainWindow::showOptions() {
  // Held until the dialog closes, so the list commands that test isBusy() do nothing while it is
  // open.
  WallpaperSession::BusyScope busyScope(session_);
  session_.stopAutoClose();
  // The dialog hands each change to the session as it is made and saves the settings as it
  // closes.
  OptionsDialog dialog(this, session_, QFileInfo(helpFile_).absolutePath());
  dialog.reportHelpNotOpened = [this](const QString& text) {
    presenter_.show(text, MessageKind::Information);
  };
  // Lets showEvent() bring the dialog to the front if the window is shown while exec() is still
  // running.
  optionsDialog_ = &dialog;
  dialog.exec();
}

void MainWindow::showAbout() {
  session_.stopAutoClose();
  AboutDialog dialog(this);
  dialog.exec();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // The thumbnails go some minutes after the window went away, unless it comes back first.
  if (isMinimized()) {
    thumbnailsPage_->windowHidden();
  } else {
    thumbnailsPage_->windowShown();
  }
  // isMinimized() already tells the new state; the old one comes from the event. The cast relies
  // on the type check above.
  const bool wasMinimized =
      static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
  if (livesInTray_) {
    if (!isMinimized()) return;
    // Hidden once the state change is through: the window system is still busy with it here.
    QTimer::singleShot(0, this, [this] {
      // Tested again because the window may have been restored or hidden before the timer ran.
      if (isMinimized() && isVisible()) hideInTray();
    });
    return;
  }
  // With no tray the window stays on the task bar, minimised: the picture is let go as behind
  // the icon, and coming back is the window showing again.
  if (isMinimized() && !wasMinimized) {
    // Both branches need a real change into or out of the minimised state, so maximising the
    // window does not load the picture again.
    preview_->clear();
  } else if (wasMinimized && !isMinimized() && isVisible()) {
    session_.stopAutoClose();
    FlagScope deferred(deferLoadErrors_);
    runCommand([this] { selectCurrentWallpaper(); });
  }
}

void MainWindow::showAtStart(bool trayAvailable, bool hidden) {
  // Set before the window can be shown: closeEvent() and changeEvent() choose by it between hiding
  // in the tray and staying on the task bar.
  livesInTray_ = trayAvailable;
  if (livesInTray_) trayIcon_->show();
  // A hidden start comes before the rule below: no window is shown, even when no list is stored
  // yet.
  if (hidden) return;
  // A first start behind a tray would show nothing but a small icon and leave a new user
  // wondering: the window comes up once, and lives in the tray from the next start on.
  if (!livesInTray_ || !hasStoredList(store_)) show();
}

void MainWindow::exitProgram() {
  session_.stopAutoClose();
  // A close made by the program is not spontaneous, so closeEvent() goes on to end the program
  // even when the settings keep the window in the tray.
  close();
}

void MainWindow::bringToFront() {
  // show() alone would leave a minimised window minimised.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

QAction* MainWindow::action(const char* name) const {
  // Searches the children at every depth, menu items included, so object names have to be unique
  // among actions. An unknown name gives null.
  return findChild<QAction*>(QLatin1String(name));
}

void MainWindow::enableListButtons(bool unnamedList) {
  unnamedList_ = unnamedList;
  // The list now matches what is stored. A named list then has Save disabled until
  // markListChanged(); the unnamed one keeps it enabled.
  listModified_ = false;
  updateActions();
}

void MainWindow::listChanged() {
  // The rows are refilled before the mark is set, because updateActions() reads their count.
  fillList();
  updateStatusBar();
  markListChanged();
}

void MainWindow::markListChanged() {
  listModified_ = true;
  updateActions();
}

// Works out the enabled states afresh from unnamedList_, listModified_ and the row count, so it
// may be called at any time and in any order. Whatever changes one of the three has to call it;
// for the row count the model's signals do.
void MainWindow::updateActions() {
  // The unnamed list can always be saved (under a name), a named one once it changed; only a
  // named list can be renamed or deleted.
  actionSaveList_->setEnabled(unnamedList_ || listModified_);
  actionRenameList_->setEnabled(!unnamedList_);
  actionDeleteList_->setEnabled(!unnamedList_);
  // The commands on items wait for an item. Next, random and previous stay: they tell why
  // they do nothing. The others check their own preconditions when they run.
  const bool items = listEditor_->model()->rowCount() > 0;
  for (QAction* action :
       {actionRemoveFromList_, actionDeleteFromDisk_, actionRenameFile_, actionOpenFolder_,
        actionMoveUp_, actionMoveDown_, actionSortAscending_, actionSortDescending_,
        actionClearList_, actionSetWallpaper_, actionPrintImage_})
    action->setEnabled(items);
}

}  // namespace scenerist
