// The main window's layout, creation, closing, placement and window commands.
#include "shell/MainFM.h"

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

#include "engine/DesktopApply.h"
#include "engine/WallpaperObj.h"
#include "imaging/FormatTable.h"
#include "shell/ConfigRec.h"
#include "shell/Image32.h"
#include "shell/ListBoxPics.h"
#include "shell/MessageBoxes.h"
#include "system/Registry.h"

namespace scenerist {

// Builds the main window in code and connects its controls to the engine, the settings and the
// registry store. The constructor creates the widgets first, then FormCreate restores the
// placement, loads the settings and fills the list. Most controls send their commands through
// RunCommand, while Help and Exit are connected directly. Closing the window stores its geometry
// and the left panel's width under the key that the next start reads. The engine object Wallpaper
// must exist before the form is built, but the destructor does not need it. MainForm points to the
// form from the start of its constructor until its destruction.
TMainForm* MainForm = nullptr;

namespace {

const QString kPanelLeftWidth = QStringLiteral("PanelLeft_Width");
const QString kPlacement = QStringLiteral("Placement");

// A theme icon, or our own drawing when the desktop's theme has none.
QIcon ThemeIcon(const QString& name) {
  return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/%1.svg").arg(name)));
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* hint,
                            const char* icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(QString::fromUtf8(hint));
  button->setIcon(ThemeIcon(QLatin1String(icon)));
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

// Qt reports the screen in logical units, so the size is multiplied by the pixel ratio: 1920 x
// 1080 at ratio 2 gives 3840 x 2160. Without a primary screen the result is an invalid QSize,
// whose width and height are both -1.
QSize ScreenSizePixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return screen->size() * screen->devicePixelRatio();
}

QString FormatFixed(double value, int decimals) {
  QLocale locale;
  // The decimal sign follows the user's locale but the thousands are not grouped, so 12345.67 with
  // two decimals reads 12345.67 or 12345,67.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

// Builds the filter text in the form Qt's file dialogs expect: entries joined by two semicolons,
// each a description with its patterns in brackets. A format described as JPEG with the extensions
// jpg and jpeg becomes "JPEG (*.jpeg; *.jpg)". The entry for all images comes first, outside the
// sorting.
QString BuildImageFilter() {
  QStringList all;
  struct Entry {
    QString description;
    QString text;
  };
  std::vector<Entry> entries;
  // The list is taken by value, so sorting it and adding the "*." prefix leaves the caller's
  // extensions untouched.
  auto patterns = [](QStringList extensions) {
    std::sort(extensions.begin(), extensions.end());
    for (QString& e : extensions) e = QStringLiteral("*.") + e;
    return extensions.join(QStringLiteral("; "));
  };
  for (const imaging::ImageFormat& format : imaging::Formats()) {
    QStringList extensions;
    for (const std::string& e : format.extensions) extensions << QString::fromStdString(e);
    all << extensions;
    const QString description = QString::fromStdString(format.description);
    entries.push_back({description, description + QStringLiteral(" (") + patterns(extensions) +
                                        QLatin1Char(')')});
  }
  // Sorts by description in the order of the user's language; the stable sort keeps formats with
  // equal descriptions in table order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return QString::localeAwareCompare(a.description, b.description) < 0;
  });
  // An extension shared by two formats is listed once under all images, yet still appears in the
  // entry of each format.
  all.removeDuplicates();
  QStringList filter{QStringLiteral("All images (") + patterns(all) + QLatin1Char(')')};
  for (const Entry& e : entries) filter << e.text;
  return filter.join(QStringLiteral(";;"));
}

QString HelpFolder() {
  const QString app = QCoreApplication::applicationDirPath();
  // The path is taken relative to the program's own folder, so a program in /usr/bin looks in
  // /usr/share/scenerist/help. Whether the folder exists is not tested here.
  return QDir::cleanPath(app + QStringLiteral("/../share/scenerist/help"));
}

void InstallApplyHooks() {
  // The function reads Config and the screen at each call, so a changed setting or resolution is
  // seen without installing the hooks again.
  SetApplyOptionsSource([] {
    TApplyOptions options;
    options.StretchFilter = Config.StretchFilter;
    options.PlayWave = Config.PlayWave;
    options.WaveFile = Config.WaveFile;
    const QSize screen = ScreenSizePixels();
    options.ScreenWidth = screen.width();
    options.ScreenHeight = screen.height();
    return options;
  });
  // Qt keeps override cursors on a stack, so each call with true needs a matching call with false;
  // a missing one would leave the wait cursor showing.
  SetBusyCursorHook([](bool busy) {
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  MainForm = this;
  // The layout must come first, because FormCreate uses the splitter, the list model, the buttons
  // and the status panels.
  BuildLayout();
  FormCreate();
}

TMainForm::~TMainForm() {
  // FormDestroy: the engine may be gone already, so nothing here reads it.
  StopThumbnails = true;
  // The child widgets still exist here, since the base class deletes them after this body has run.
  // That is why Image32 can still be cleared below.
  ClearThumbnails();
  Image32->Clear();
  // The pointer is reset only if it still refers to this form, so a form created later keeps its
  // entry.
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildLayout() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Scenerist"));
  setWindowIcon(ThemeIcon(QStringLiteral("preferences-desktop-wallpaper")));
  setMinimumSize(570, 398);

  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, central);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setHandleWidth(5);
  Splitter->setChildrenCollapsible(false);
  centralLayout->addWidget(Splitter);

  PanelLeft = new QWidget(Splitter);
  PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
  // An explicit minimum takes the place of the width the panel's layout would ask for, so the
  // splitter handle can narrow the panel down to 5 pixels. Collapsing is turned off above, which
  // stops it from vanishing altogether.
  PanelLeft->setMinimumWidth(5);
  auto* left = new QVBoxLayout(PanelLeft);
  left->setContentsMargins(2, 2, 0, 2);
  left->setSpacing(2);
  left->addWidget(BuildTopToolBar());

  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(1);
  ListBoxPics = new TListBoxPics(PanelLeft);
  model_ = new TWallpaperListModel(this);
  ListBoxPics->setModel(model_);
  listRow->addWidget(ListBoxPics, 1);
  listRow->addWidget(BuildListToolBar());
  left->addLayout(listRow, 1);
  left->addWidget(BuildStyleEditor());

  PageControl = new QTabWidget(Splitter);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  auto* imagePage = new QWidget;
  imagePage->setObjectName(QStringLiteral("TabSheetImage"));
  auto* imageLayout = new QVBoxLayout(imagePage);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  Image32 = new TImage32(imagePage);
  imageLayout->addWidget(Image32);
  PageControl->addTab(imagePage, QStringLiteral("Image"));
  auto* thumbnailsPage = new QWidget;
  thumbnailsPage->setObjectName(QStringLiteral("TabSheetThumbnails"));
  PageControl->addTab(thumbnailsPage, QStringLiteral("Thumbnails"));

  // Creating both widgets with the splitter as parent has already inserted them; adding them again
  // fixes the order, with the left panel at index 0. The stretch factors below and the sizes set
  // in FormCreate rely on that order.
  Splitter->addWidget(PanelLeft);
  Splitter->addWidget(PageControl);
  // With factor 0 the left panel keeps its width when the window is resized, and the pages take
  // the difference.
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  setCentralWidget(central);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar"));
  // The designed widths hold the texts in the design's small font only; in the desktop's font
  // a panel widens to what its long texts need, and the last one takes the rest.
  const int widths[4] = {110, 110, 275, 50};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(status);
    panels_[i]->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
    panels_[i]->setFrameShape(QFrame::Panel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
    // The long text is set just to measure the label with its frame and font, and is cleared again
    // below. If it needs 140 pixels, panel 0 becomes 140 wide instead of 110; if it needs 90, the
    // panel stays at 110.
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

  PopupMenuWallpaper = new QMenu(this);
  PopupMenuWallpaper->setObjectName(QStringLiteral("PopupMenuWallpaper"));
  PopupMenuWallpaper->addAction(QStringLiteral("Set as Wallpaper"), this,
                                [this] { RunCommand([this] { ButtonChangeWallpaperClick(); }); });
  PopupMenuWallpaper->addAction(QStringLiteral("Print Image"));
  connect(Image32, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuWallpaper->popup(Image32->mapToGlobal(at)); });
  Image32->OnDoubleClick = [this] { RunCommand([this] { ButtonChangeWallpaperClick(); }); };

  BuildListBoxMenu();
  ListBoxPics->OnEnter = [this] { RunCommand([this] { ButtonChangeWallpaperClick(); }); };
  ListBoxPics->OnDoubleClick = [this] { RunCommand([this] { ButtonChangeWallpaperClick(); }); };
  ListBoxPics->OnInsert = [this] { RunCommand([this] { ButtonAddClick(); }); };
  // The inner function holds paths by reference, so RunCommand has to run it before returning; a
  // deferred call would need a copy.
  ListBoxPics->OnDropFiles = [this](const QStringList& paths) {
    RunCommand([this, &paths] { DropFileTargetDrop(paths); });
  };
  // The view gets its selection model from setModel, so these connections must follow that call.
  // Giving the view another model would leave them attached to the old selection.
  connect(ListBoxPics->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMainForm::OnListSelectionChanged);
  // Moving the current row with Ctrl held changes no selection, so the current row needs its own
  // signal. A plain click can raise both, which means the slot must accept being called twice for
  // one action.
  connect(ListBoxPics->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TMainForm::OnListSelectionChanged);

  // The window sees F1 before any of its controls.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, &TMainForm::ToolButtonHelpClick);

  // The designed client size, wide enough for the status bar's panels and its size grip, which
  // the bar shows only once the window is shown.
  int statusWidth = status->minimumSizeHint().width();
  if (const auto* grip = status->findChild<QSizeGrip*>(); grip && grip->isHidden())
    statusWidth += grip->sizeHint().width() + std::max(0, status->layout()->spacing());
  // The window is at least 632 wide, and wider if the status bar needs it: a bar of 700 gives 700.
  // The bar's height is added to the 453 of the client area. RestorePlacement may replace this
  // size afterwards.
  resize(std::max(632, statusWidth), 453 + status->sizeHint().height());
}

QWidget* TMainForm::BuildTopToolBar() {
  auto* bar = new QWidget(PanelLeft);
  bar->setObjectName(QStringLiteral("ToolBarTop"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  // The order of this table fixes the indexes in toolButtons_: 1 is Open, 2 Save, 3 Rename, 4
  // Delete, 6 Help and 8 Exit. Code here and in EnableListButtons uses these numbers, so a new row
  // belongs at the end, or the numbers must change with it.
  struct {
    const char* name;
    const char* hint;
    const char* icon;
  } const buttons[] = {
      {"ToolButtonNew", "New Wallpaper List", "document-new"},
      {"ToolButtonOpen", "Open Wallpaper List", "document-open"},
      {"ToolButtonSave", "Save Wallpaper List", "document-save"},
      {"ToolButtonEdit", "Rename Wallpaper List", "edit-rename"},
      {"ToolButtonDelete", "Delete Wallpaper List", "edit-delete"},
      {"ToolButtonOptions", "Program Options", "preferences-system"},
      {"ToolButtonHelp", "Help", "help-contents"},
      {"ToolButtonAbout", "About Scenerist...", "help-about"},
      {"ToolButtonExit", "Exit", "application-exit"},
  };
  int i = 0;
  for (const auto& b : buttons) {
    toolButtons_[i] = MakeToolButton(bar, b.name, b.hint, b.icon);
    layout->addWidget(toolButtons_[i++]);
  }
  layout->addStretch(1);
  // In this mode a press opens the button's menu at once, without triggering an action of the
  // button itself.
  toolButtons_[1]->setPopupMode(QToolButton::InstantPopup);
  // A second name for the same button, not another widget; EnableListButtons uses it beside the
  // indexes 3 and 4.
  ToolButtonSave = toolButtons_[2];
  connect(toolButtons_[6], &QToolButton::clicked, this, &TMainForm::ToolButtonHelpClick);
  connect(toolButtons_[8], &QToolButton::clicked, this, &TMainForm::ButtonExitClick);
  return bar;
}

QWidget* TMainForm::BuildListToolBar() {
  auto* bar = new QWidget(PanelLeft);
  bar->setObjectName(QStringLiteral("ToolBarList"));
  auto* layout = new QVBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  struct {
    const char* name;
    const char* hint;
    const char* icon;
    int tag;
  } const buttons[] = {
      {"ToolButtonAdd", "Add Wallpapers...", "list-add", 0},
      {"ToolButtonRemove", "Remove Wallpaper from List", "list-remove", 0},
      {"ToolButtonDeleteFile", "Delete Wallpaper from Disk", "user-trash", 1},
      {"ToolButtonRenameWallpaper", "Rename Wallpaper File", "document-edit", 0},
      {"ToolButtonMoveUp", "Move Selected Wallpaper Up", "go-up", 0},
      {"ToolButtonMoveDown", "Move Selected Wallpaper Down", "go-down", 0},
      {"ToolButtonSortAsc", "Sort List Ascending", "view-sort-ascending", 1},
      {"ToolButtonSortDesc", "Sort List Descending", "view-sort-descending", 2},
      {"ToolButtonWallpaper", "Set Selected Image as Wallpaper", "preferences-desktop-wallpaper",
       0},
      {"ToolButtonClear", "Clear Current Desktop Wallpaper", "edit-clear", 0},
      {"ToolButtonSelectRandom", "Select Random Image as Wallpaper", "media-playlist-shuffle", 0},
      {"ToolButtonPrint", "Print Selected Image", "document-print", 0},
  };
  for (const auto& b : buttons) {
    QToolButton* button = MakeToolButton(bar, b.name, b.hint, b.icon);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(16, 16));
    // The tags agree with those of the matching entries in BuildListBoxMenu: 1 for deleting from
    // disk, 1 for sorting ascending and 2 for descending. Change both tables together.
    button->setProperty("Tag", b.tag);
    layout->addWidget(button);
    // The command is chosen by object name, so renaming the button in the table without changing
    // this text would drop its connection with no error.
    if (qstrcmp(b.name, "ToolButtonWallpaper") == 0) {
      connect(button, &QToolButton::clicked, this,
              [this] { RunCommand([this] { ButtonChangeWallpaperClick(); }); });
    }
    if (qstrcmp(b.name, "ToolButtonAdd") == 0) {
      connect(button, &QToolButton::clicked, this,
              [this] { RunCommand([this] { ButtonAddClick(); }); });
    }
  }
  layout->addStretch(1);
  return bar;
}

void TMainForm::BuildListBoxMenu() {
  PopupMenuListBox = new QMenu(this);
  PopupMenuListBox->setObjectName(QStringLiteral("PopupMenuListBox"));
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
    // A caption of a single hyphen stands for a separator, which gets neither a tag nor a
    // connection.
    if (qstrcmp(item.caption, "-") == 0) {
      PopupMenuListBox->addSeparator();
      continue;
    }
    QAction* action = PopupMenuListBox->addAction(QString::fromUtf8(item.caption));
    action->setProperty("Tag", item.tag);
    // Here the caption itself selects the command, so rewording an entry in the table also means
    // changing the comparison.
    if (qstrcmp(item.caption, "Set Selected Image as Wallpaper") == 0) {
      connect(action, &QAction::triggered, this,
              [this] { RunCommand([this] { ButtonChangeWallpaperClick(); }); });
    }
    if (qstrcmp(item.caption, "Add Wallpapers...") == 0) {
      connect(action, &QAction::triggered, this,
              [this] { RunCommand([this] { ButtonAddClick(); }); });
    }
  }
  // A scroll area reports the menu position relative to its viewport, so the viewport does the
  // mapping. Image32 is a plain widget and maps the point itself.
  connect(ListBoxPics, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuListBox->popup(ListBoxPics->viewport()->mapToGlobal(at));
  });
}

QWidget* TMainForm::BuildStyleEditor() {
  auto* strip = new QWidget(PanelLeft);
  strip->setObjectName(QStringLiteral("PanelStyle"));
  auto* grid = new QGridLayout(strip);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  styleGroup_ = new QButtonGroup(this);
  // The button is passed as a reference to the member pointer, so the helper creates the widget
  // and fills the member in one step. The shared group keeps a single style checked at a time.
  auto radio = [&](QRadioButton*& button, const char* name, const char* text, int tag) {
    button = new QRadioButton(QString::fromUtf8(text), strip);
    button->setObjectName(QLatin1String(name));
    button->setProperty("Tag", tag);
    styleGroup_->addButton(button);
    // The clicked signal comes from the user's action and not from setChecked, so code can show a
    // wallpaper's style without starting the command.
    connect(button, &QRadioButton::clicked, this,
            [this] { RunCommand([this] { RadioButonStyleClick(); }); });
  };
  radio(rbTile, "rbTile", "Tile", 0);
  radio(rbCenter, "rbCenter", "Center", 1);
  radio(rbStretch, "rbStretch", "Fit to Screen", 2);
  radio(rbPosition, "rbPosition", "Custom Position", 3);
  // The tag is not the grid row: Auto Fit has tag 4 but sits in row 3, and Custom Position has tag
  // 3 but sits in row 4.
  radio(rbStretchRatio, "rbStretchRatio", "Auto Fit", 4);
  rbPosition->setToolTip(QStringLiteral("Position image anywhere on the screen"));
  rbStretchRatio->setToolTip(
      QStringLiteral("Same as \"Fit to Screen\" but keeps image aspect ratio"));

  auto spin = [&](QSpinBox*& box, const char* name) {
    box = new QSpinBox(strip);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 9999);
    box->setSingleStep(1);
    // The line edit is the spin box's own inner child. Four characters are enough for the top of
    // the range, 9999, and a fifth digit cannot be typed.
    box->findChild<QLineEdit*>()->setMaxLength(4);
  };
  spin(SpinEditX, "SpinEditX");
  spin(SpinEditY, "SpinEditY");
  // Unlike clicked, valueChanged is also raised when code sets a different number, so
  // SpinEditXChange and SpinEditYChange can run without any user input.
  connect(SpinEditX, &QSpinBox::valueChanged, this,
          [this] { RunCommand([this] { SpinEditXChange(); }); });
  connect(SpinEditY, &QSpinBox::valueChanged, this,
          [this] { RunCommand([this] { SpinEditYChange(); }); });
  CheckBoxTileImage = new QCheckBox(QStringLiteral("Tile Around Image"), strip);
  CheckBoxTileImage->setObjectName(QStringLiteral("CheckBoxTileImage"));
  connect(CheckBoxTileImage, &QCheckBox::clicked, this,
          [this] { RunCommand([this] { RadioButonStyleClick(); }); });
  fcShapeBtn1 = new QPushButton(QStringLiteral("&Update All"), strip);
  fcShapeBtn1->setObjectName(QStringLiteral("fcShapeBtn1"));
  connect(fcShapeBtn1, &QPushButton::clicked, this,
          [this] { RunCommand([this] { BitBtnUpdateAllClick(); }); });

  auto* labelX = new QLabel(QStringLiteral("Origin X"), strip);
  labelX->setBuddy(SpinEditX);
  auto* labelY = new QLabel(QStringLiteral("Origin Y"), strip);
  labelY->setBuddy(SpinEditY);
  // The styles on the left, the origins stacked on the right, so the captions fit the
  // designed panel width.
  SpinEditX->setFixedWidth(64);
  SpinEditY->setFixedWidth(64);
  grid->addWidget(rbTile, 0, 0);
  grid->addWidget(rbCenter, 1, 0);
  grid->addWidget(rbStretch, 2, 0);
  grid->addWidget(rbStretchRatio, 3, 0);
  grid->addWidget(rbPosition, 4, 0);
  grid->addWidget(labelX, 0, 1);
  grid->addWidget(SpinEditX, 1, 1);
  grid->addWidget(labelY, 2, 1);
  grid->addWidget(SpinEditY, 3, 1);
  grid->addWidget(CheckBoxTileImage, 5, 0, 1, 2);
  grid->addWidget(fcShapeBtn1, 6, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  return strip;
}

void TMainForm::FormCreate() {
  HelpFile = HelpFolder() + QStringLiteral("/Introduction.htm");
  // The placement is restored before the panel width is applied, because the splitter sizes below
  // are worked out from the window's width.
  RestorePlacement();
  int panelWidth = 0;
  try {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(kFormStorageKey)) panelWidth = reg.ReadInteger(kPanelLeftWidth);
  } catch (const RegistryError&) {
    panelWidth = 0;
  }
  // A stored width counts only above 10: 11 is used, while 10, a missing value or a failed read
  // gives the designed width.
  const int width = panelWidth > 10 ? panelWidth : kDesignedPanelLeftWidth;
  PanelLeft->resize(width, PanelLeft->height());
  // The pages get what the panel leaves: 632 - 230 = 402. The lower limit of 1 keeps the size
  // positive when the stored panel is wider than the window.
  Splitter->setSizes({width, std::max(1, this->width() - width)});
  // The settings must be loaded before the list is filled, since the model reads Config.ShowPaths
  // to choose between full paths and file names.
  LoadConfig();
  Busy = false;
  FillListBox();
  UpdateStatusBar();
  // An empty list has no row to select, so the engine's current index is used only when the model
  // has rows.
  if (model_->rowCount() > 0) SelectRow(Wallpaper->CurrentIndex());
  UpdateTrayCaptions();
  // The hint style is added to the application's existing style sheet. The test for QToolTip keeps
  // a second form from adding it again and leaves a hint style that is already there in force.
  if (qApp && !qApp->styleSheet().contains(QLatin1String("QToolTip")))
    qApp->setStyleSheet(qApp->styleSheet() + QLatin1String(kHintStyle));
  BuildListsMenus();
  EnableListButtons(Wallpaper->CurrentListName.isEmpty());
  if (!Wallpaper->CurrentListName.isEmpty())
    setWindowTitle(QStringLiteral("Scenerist - ") + Wallpaper->CurrentListName);
  PageControl->setCurrentIndex(0);
  ClearThumbnails();
  AddDialogFilter = BuildImageFilter();
}

void TMainForm::RestorePlacement() {
  QByteArray placement;
  try {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(kFormStorageKey) && reg.ValueExists(kPlacement))
      placement = reg.ReadBinaryData(kPlacement);
  } catch (const RegistryError&) {
    placement.clear();
  }
  // Missing, unreadable or rejected geometry all lead to the same fallback, which centres the
  // window in the part of the primary screen left free by panels.
  if (placement.isEmpty() || !restoreGeometry(placement)) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // For a free area of 1920 x 1040 at the origin and a window of 632 x 475, the centres are
      // (959, 519) and (315, 237), so the window moves to (644, 282).
      move(area.center() - rect().center());
    }
  }
}

void TMainForm::SavePlacement() {
  try {
    TRegistry reg;
    if (!reg.OpenKey(kFormStorageKey, true)) return;
    // The geometry is written first, so a failure while writing the panel width does not prevent
    // it from being stored.
    reg.WriteBinaryData(kPlacement, saveGeometry());
    reg.WriteInteger(kPanelLeftWidth, PanelLeft->width());
  } catch (const RegistryError&) {
    // A store that cannot be written loses the placement, nothing else.
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The placement is saved while the window still has its geometry, before the application is
  // asked to quit. Closing this window therefore ends the program rather than just hiding it.
  SavePlacement();
  event->accept();
  QCoreApplication::quit();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored. Skipping it keeps the user's selection; a show made by the program selects the
  // current wallpaper, each time and not just the first.
  if (event->spontaneous()) return;
  RunCommand([this] { SelectCurrentWallpaper(); });
}

void TMainForm::ToolButtonHelpClick() {
  // A missing page or browser shows nothing and reports nothing.
  if (QFileInfo::exists(HelpFile)) QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFile));
}

// Going through close() brings the Exit button to closeEvent, so the placement is saved on this
// path as well.
void TMainForm::ButtonExitClick() { close(); }

void TMainForm::BringToFront() {
  // A call to show() alone would leave a minimised window minimised, so it is restored first.
  // After that raise() puts it above other windows and activateWindow() asks for the keyboard
  // focus.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// A list without a name can be saved but not renamed or deleted, and a named list the other way
// round. FormCreate passes whether CurrentListName is empty.
void TMainForm::EnableListButtons(bool unnamedList) {
  ToolButtonSave->setEnabled(unnamedList);
  toolButtons_[3]->setEnabled(!unnamedList);
  toolButtons_[4]->setEnabled(!unnamedList);
}

}  // namespace scenerist
