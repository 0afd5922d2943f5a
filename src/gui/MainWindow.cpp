// The main window's layout, creation, closing, placement and window commands.
#include "gui/MainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QShortcut>
#include <QSizeGrip>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/MessageBoxes.h"
#include "gui/Settings.h"
#include "gui/WallpaperListView.h"
#include "imaging/FormatTable.h"
#include "system/Registry.h"

namespace scenerist {

namespace {

const QString kPanelLeftWidth = QStringLiteral("PanelLeft_Width");
const QString kPlacement = QStringLiteral("Placement");

// A theme icon, or our own drawing when the desktop's theme has none.
QIcon themeIcon(const QString& name) {
  return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/%1.svg").arg(name)));
}

QToolButton* makeToolButton(QWidget* parent, const char* name, const char* hint, const char* icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(QString::fromUtf8(hint));
  button->setIcon(themeIcon(QLatin1String(icon)));
  button->setAutoRaise(true);
  return button;
}

// The balloon hints: rounded, light blue, bold black 13-pixel Arial.
const char kHintStyle[] =
    "QToolTip { background-color: rgb(240, 251, 255); color: black; "
    "border: 1px solid rgb(120, 150, 170); border-radius: 6px; padding: 3px; "
    "font-family: Arial; font-size: 13px; font-weight: bold; }";

// Long texts the status bar's panels commonly show: each panel is wide enough for its one.
const QString kLongStatusTexts[4] = {
    QStringLiteral(" 12345 wallpapers"), QStringLiteral(" 12345.67 MB total"),
    QStringLiteral(" IMG_20240101_123456.jpg, 6000x4000, 12345.6 KB"),
    QStringLiteral(" Screen Res: 7680x4320, Color Depth: 32-Bit")};

}  // namespace

QSize screenSizePixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return screen->size() * screen->devicePixelRatio();
}

QString formatFixed(double value, int decimals) {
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
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return QString::localeAwareCompare(a.description, b.description) < 0;
  });
  all.removeDuplicates();
  QStringList filter{QStringLiteral("All images (") + patterns(all) + QLatin1Char(')')};
  for (const Entry& e : entries) filter << e.text;
  return filter.join(QStringLiteral(";;"));
}

QString helpFolder() {
  const QString app = QCoreApplication::applicationDirPath();
  return QDir::cleanPath(app + QStringLiteral("/../share/scenerist/help"));
}

std::function<ApplyOptions()> applyOptionsFrom(const Settings& settings) {
  return [&settings] {
    ApplyOptions options;
    options.stretchFilter = settings.stretchFilter;
    options.playWave = settings.playWave;
    options.waveFile = settings.waveFile;
    const QSize screen = screenSizePixels();
    options.screenWidth = screen.width();
    options.screenHeight = screen.height();
    return options;
  };
}

void showBusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

MainWindow::MainWindow(WallpaperEngine& engine, Settings& settings, RegistryStore& store,
                       desktop::DesktopSession& desktop, QWidget* parent)
    : QMainWindow(parent), engine_(engine), settings_(settings), store_(store), desktop_(desktop) {
  buildLayout();
  loadState();
}

MainWindow::~MainWindow() {
  // FormDestroy: the engine may be gone already, so nothing here reads it.
  stopThumbnails = true;
  clearThumbnails();
  preview->clear();
}

void MainWindow::buildLayout() {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Scenerist"));
  setWindowIcon(themeIcon(QStringLiteral("preferences-desktop-wallpaper")));
  setMinimumSize(570, 398);

  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  splitter = new QSplitter(Qt::Horizontal, central);
  splitter->setObjectName(QStringLiteral("splitter"));
  splitter->setHandleWidth(5);
  splitter->setChildrenCollapsible(false);
  centralLayout->addWidget(splitter);

  leftPanel = new QWidget(splitter);
  leftPanel->setObjectName(QStringLiteral("leftPanel"));
  leftPanel->setMinimumWidth(5);
  auto* left = new QVBoxLayout(leftPanel);
  left->setContentsMargins(2, 2, 0, 2);
  left->setSpacing(2);
  left->addWidget(buildTopToolBar());

  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(1);
  wallpaperList = new WallpaperListView(leftPanel);
  model_ = new WallpaperListModel(engine_, settings_, this);
  wallpaperList->setModel(model_);
  listRow->addWidget(wallpaperList, 1);
  listRow->addWidget(buildListToolBar());
  left->addLayout(listRow, 1);
  left->addWidget(buildStyleEditor());

  pages = new QTabWidget(splitter);
  pages->setObjectName(QStringLiteral("pages"));
  auto* imagePage = new QWidget;
  imagePage->setObjectName(QStringLiteral("imagePage"));
  auto* imageLayout = new QVBoxLayout(imagePage);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  preview = new ImagePreview(imagePage);
  imageLayout->addWidget(preview);
  pages->addTab(imagePage, QStringLiteral("Image"));
  auto* thumbnailsPage = new QWidget;
  thumbnailsPage->setObjectName(QStringLiteral("thumbnailsPage"));
  pages->addTab(thumbnailsPage, QStringLiteral("Thumbnails"));

  splitter->addWidget(leftPanel);
  splitter->addWidget(pages);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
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

  previewMenu = new QMenu(this);
  previewMenu->setObjectName(QStringLiteral("previewMenu"));
  previewMenu->addAction(QStringLiteral("Set as Wallpaper"), this,
                         [this] { runCommand([this] { setSelectedAsWallpaper(); }); });
  previewMenu->addAction(QStringLiteral("Print Image"));
  connect(preview, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { previewMenu->popup(preview->mapToGlobal(at)); });
  preview->onDoubleClick = [this] { runCommand([this] { setSelectedAsWallpaper(); }); };

  buildListBoxMenu();
  wallpaperList->onEnter = [this] { runCommand([this] { setSelectedAsWallpaper(); }); };
  wallpaperList->onDoubleClick = [this] { runCommand([this] { setSelectedAsWallpaper(); }); };
  wallpaperList->onInsert = [this] { runCommand([this] { addWallpapers(); }); };
  wallpaperList->onDropFiles = [this](const QStringList& paths) {
    runCommand([this, &paths] { addDroppedPaths(paths); });
  };
  connect(wallpaperList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::onSelectionChanged);
  connect(wallpaperList->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &MainWindow::onSelectionChanged);

  // The window sees F1 before any of its controls.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, &MainWindow::showHelp);

  // The designed client size, wide enough for the status bar's panels and its size grip, which
  // the bar shows only once the window is shown.
  int statusWidth = status->minimumSizeHint().width();
  if (const auto* grip = status->findChild<QSizeGrip*>(); grip && grip->isHidden())
    statusWidth += grip->sizeHint().width() + std::max(0, status->layout()->spacing());
  resize(std::max(632, statusWidth), 453 + status->sizeHint().height());
}

QWidget* MainWindow::buildTopToolBar() {
  auto* bar = new QWidget(leftPanel);
  bar->setObjectName(QStringLiteral("mainToolBar"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  struct {
    const char* name;
    const char* hint;
    const char* icon;
  } const buttons[] = {
      {"newListButton", "New Wallpaper List", "document-new"},
      {"openListButton", "Open Wallpaper List", "document-open"},
      {"saveListButton", "Save Wallpaper List", "document-save"},
      {"renameListButton", "Rename Wallpaper List", "edit-rename"},
      {"deleteListButton", "Delete Wallpaper List", "edit-delete"},
      {"optionsButton", "Program Options", "preferences-system"},
      {"helpButton", "Help", "help-contents"},
      {"aboutButton", "About Scenerist...", "help-about"},
      {"exitButton", "Exit", "application-exit"},
  };
  int i = 0;
  for (const auto& b : buttons) {
    toolButtons_[i] = makeToolButton(bar, b.name, b.hint, b.icon);
    layout->addWidget(toolButtons_[i++]);
  }
  layout->addStretch(1);
  toolButtons_[1]->setPopupMode(QToolButton::InstantPopup);
  saveListButton = toolButtons_[2];
  connect(toolButtons_[6], &QToolButton::clicked, this, &MainWindow::showHelp);
  connect(toolButtons_[8], &QToolButton::clicked, this, &MainWindow::exitProgram);
  return bar;
}

QWidget* MainWindow::buildListToolBar() {
  auto* bar = new QWidget(leftPanel);
  bar->setObjectName(QStringLiteral("listToolBar"));
  auto* layout = new QVBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  struct {
    const char* name;
    const char* hint;
    const char* icon;
    int tag;
  } const buttons[] = {
      {"addWallpapersButton", "Add Wallpapers...", "list-add", 0},
      {"removeButton", "Remove Wallpaper from List", "list-remove", 0},
      {"deleteFileButton", "Delete Wallpaper from Disk", "user-trash", 1},
      {"renameFileButton", "Rename Wallpaper File", "document-edit", 0},
      {"moveUpButton", "Move Selected Wallpaper Up", "go-up", 0},
      {"moveDownButton", "Move Selected Wallpaper Down", "go-down", 0},
      {"sortAscendingButton", "Sort List Ascending", "view-sort-ascending", 1},
      {"sortDescendingButton", "Sort List Descending", "view-sort-descending", 2},
      {"setWallpaperButton", "Set Selected Image as Wallpaper", "preferences-desktop-wallpaper", 0},
      {"clearWallpaperButton", "Clear Current Desktop Wallpaper", "edit-clear", 0},
      {"randomWallpaperButton", "Select Random Image as Wallpaper", "media-playlist-shuffle", 0},
      {"printButton", "Print Selected Image", "document-print", 0},
  };
  for (const auto& b : buttons) {
    QToolButton* button = makeToolButton(bar, b.name, b.hint, b.icon);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(16, 16));
    button->setProperty("Tag", b.tag);
    layout->addWidget(button);
    if (qstrcmp(b.name, "setWallpaperButton") == 0) {
      connect(button, &QToolButton::clicked, this,
              [this] { runCommand([this] { setSelectedAsWallpaper(); }); });
    }
    if (qstrcmp(b.name, "addWallpapersButton") == 0) {
      connect(button, &QToolButton::clicked, this,
              [this] { runCommand([this] { addWallpapers(); }); });
    }
  }
  layout->addStretch(1);
  return bar;
}

void MainWindow::buildListBoxMenu() {
  listMenu = new QMenu(this);
  listMenu->setObjectName(QStringLiteral("listMenu"));
  struct {
    const char* caption;
    int tag;
  } const items[] = {
      {"Add Wallpapers...", 0},
      {"-", 0},
      {"Clear Wallpaper List", 0},
      {"Delete Wallpaper from Disk", 1},
      {"Remove Wallpaper from List", 0},
      {"-", 0},
      {"Rename Wallpaper File", 0},
      {"-", 0},
      {"Move Selected Wallpaper Up", 0},
      {"Move Selected Wallpaper Down", 0},
      {"-", 0},
      {"Sort List Ascending", 1},
      {"Sort List Descending", 2},
      {"-", 0},
      {"Select Random Image as Wallpaper", 0},
      {"Set Selected Image as Wallpaper", 0},
      {"-", 0},
      {"Print Selected Image", 0},
  };
  for (const auto& item : items) {
    if (qstrcmp(item.caption, "-") == 0) {
      listMenu->addSeparator();
      continue;
    }
    QAction* action = listMenu->addAction(QString::fromUtf8(item.caption));
    action->setProperty("Tag", item.tag);
    if (qstrcmp(item.caption, "Set Selected Image as Wallpaper") == 0) {
      connect(action, &QAction::triggered, this,
              [this] { runCommand([this] { setSelectedAsWallpaper(); }); });
    }
    if (qstrcmp(item.caption, "Add Wallpapers...") == 0) {
      connect(action, &QAction::triggered, this,
              [this] { runCommand([this] { addWallpapers(); }); });
    }
  }
  connect(wallpaperList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    listMenu->popup(wallpaperList->viewport()->mapToGlobal(at));
  });
}

QWidget* MainWindow::buildStyleEditor() {
  auto* strip = new QWidget(leftPanel);
  strip->setObjectName(QStringLiteral("styleEditor"));
  auto* grid = new QGridLayout(strip);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  styleGroup_ = new QButtonGroup(this);
  auto radio = [&](QRadioButton*& button, const char* name, const char* text, int tag) {
    button = new QRadioButton(QString::fromUtf8(text), strip);
    button->setObjectName(QLatin1String(name));
    button->setProperty("Tag", tag);
    styleGroup_->addButton(button);
    connect(button, &QRadioButton::clicked, this,
            [this] { runCommand([this] { applyStyleFromControls(); }); });
  };
  radio(tileButton, "tileButton", "Tile", 0);
  radio(centerButton, "centerButton", "Center", 1);
  radio(fitButton, "fitButton", "Fit to Screen", 2);
  radio(positionButton, "positionButton", "Custom Position", 3);
  radio(autoFitButton, "autoFitButton", "Auto Fit", 4);
  positionButton->setToolTip(QStringLiteral("Position image anywhere on the screen"));
  autoFitButton->setToolTip(
      QStringLiteral("Same as \"Fit to Screen\" but keeps image aspect ratio"));

  auto spin = [&](QSpinBox*& box, const char* name) {
    box = new QSpinBox(strip);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 9999);
    box->setSingleStep(1);
    box->findChild<QLineEdit*>()->setMaxLength(4);
  };
  spin(originXBox, "originXBox");
  spin(originYBox, "originYBox");
  connect(originXBox, &QSpinBox::valueChanged, this,
          [this] { runCommand([this] { originXChanged(); }); });
  connect(originYBox, &QSpinBox::valueChanged, this,
          [this] { runCommand([this] { originYChanged(); }); });
  tileAroundImageBox = new QCheckBox(QStringLiteral("Tile Around Image"), strip);
  tileAroundImageBox->setObjectName(QStringLiteral("tileAroundImageBox"));
  connect(tileAroundImageBox, &QCheckBox::clicked, this,
          [this] { runCommand([this] { applyStyleFromControls(); }); });
  updateAllButton = new QPushButton(QStringLiteral("&Update All"), strip);
  updateAllButton->setObjectName(QStringLiteral("updateAllButton"));
  connect(updateAllButton, &QPushButton::clicked, this,
          [this] { runCommand([this] { updateAllPlacements(); }); });

  auto* labelX = new QLabel(QStringLiteral("Origin X"), strip);
  labelX->setBuddy(originXBox);
  auto* labelY = new QLabel(QStringLiteral("Origin Y"), strip);
  labelY->setBuddy(originYBox);
  // The styles on the left, the origins stacked on the right, so the captions fit the
  // designed panel width.
  originXBox->setFixedWidth(64);
  originYBox->setFixedWidth(64);
  grid->addWidget(tileButton, 0, 0);
  grid->addWidget(centerButton, 1, 0);
  grid->addWidget(fitButton, 2, 0);
  grid->addWidget(autoFitButton, 3, 0);
  grid->addWidget(positionButton, 4, 0);
  grid->addWidget(labelX, 0, 1);
  grid->addWidget(originXBox, 1, 1);
  grid->addWidget(labelY, 2, 1);
  grid->addWidget(originYBox, 3, 1);
  grid->addWidget(tileAroundImageBox, 5, 0, 1, 2);
  grid->addWidget(updateAllButton, 6, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  return strip;
}

void MainWindow::loadState() {
  helpFile = helpFolder() + QStringLiteral("/Introduction.htm");
  restorePlacement();
  int panelWidth = 0;
  try {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kFormStorageKey)) panelWidth = reg.readInteger(kPanelLeftWidth);
  } catch (const RegistryError&) {
    panelWidth = 0;
  }
  const int width = panelWidth > 10 ? panelWidth : kDesignedPanelLeftWidth;
  leftPanel->resize(width, leftPanel->height());
  splitter->setSizes({width, std::max(1, this->width() - width)});
  loadConfig(settings_, store_);
  busy = false;
  fillList();
  updateStatusBar();
  if (model_->rowCount() > 0) selectRow(engine_.currentIndex());
  updateTrayCaptions();
  if (qApp && !qApp->styleSheet().contains(QLatin1String("QToolTip")))
    qApp->setStyleSheet(qApp->styleSheet() + QLatin1String(kHintStyle));
  buildListsMenus();
  enableListButtons(engine_.currentListName.isEmpty());
  if (!engine_.currentListName.isEmpty())
    setWindowTitle(QStringLiteral("Scenerist - ") + engine_.currentListName);
  pages->setCurrentIndex(0);
  clearThumbnails();
  addDialogFilter = buildImageFilter();
}

void MainWindow::restorePlacement() {
  QByteArray placement;
  try {
    RegistryKey reg(store_);
    if (reg.openKeyReadOnly(kFormStorageKey) && reg.valueExists(kPlacement))
      placement = reg.readBinaryData(kPlacement);
  } catch (const RegistryError&) {
    placement.clear();
  }
  if (placement.isEmpty() || !restoreGeometry(placement)) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - rect().center());
    }
  }
}

void MainWindow::savePlacement() {
  try {
    RegistryKey reg(store_);
    if (!reg.openKey(kFormStorageKey, true)) return;
    reg.writeBinaryData(kPlacement, saveGeometry());
    reg.writeInteger(kPanelLeftWidth, leftPanel->width());
  } catch (const RegistryError&) {
    // A store that cannot be written loses the placement, nothing else.
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  savePlacement();
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  runCommand([this] { selectCurrentWallpaper(); });
}

void MainWindow::showHelp() {
  // A missing page or browser shows nothing and reports nothing.
  if (QFileInfo::exists(helpFile)) QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}

void MainWindow::exitProgram() { close(); }

void MainWindow::bringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::enableListButtons(bool unnamedList) {
  saveListButton->setEnabled(unnamedList);
  toolButtons_[3]->setEnabled(!unnamedList);
  toolButtons_[4]->setEnabled(!unnamedList);
}

}  // namespace scenerist
