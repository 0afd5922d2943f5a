// The main window's thumbnails page: its panel, loading, stopping and clearing the sheet, the
// double-click and the clearing timer.
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/ThumbnailModel.h"
#include "gui/ThumbnailsView.h"
#include "gui/WallpaperListView.h"

namespace scenerist {

namespace {

// A push button that runs a command's action and follows its enabled state.
QPushButton* makeActionButton(QWidget* parent, const char* name, QAction* action) {
  auto* button = new QPushButton(action->text(), parent);
  button->setObjectName(QLatin1String(name));
  // The connection below reports changes only, so the state at creation is copied here. The stop
  // button relies on this: its action is disabled before the button is made.
  button->setEnabled(action->isEnabled());
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
  return button;
}

}  // namespace

QWidget* MainWindow::buildThumbnailsPage() {
  auto makeAction = [this](const char* name, const char* text) {
    // The window owns the actions, while the buttons made from them belong to the panel.
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  actionRefreshThumbnails = makeAction("actionRefreshThumbnails", "&Refresh");
  actionStopThumbnails = makeAction("actionStopThumbnails", "&Stop");
  actionStopThumbnails->setEnabled(false);
  actionClearThumbnails = makeAction("actionClearThumbnails", "&Clear");
  actionPrintThumbnails = makeAction("actionPrintThumbnails", "&Print");
  connect(actionRefreshThumbnails, &QAction::triggered, this,
          [this] { runCommand([this] { refreshThumbnails(); }); });
  connect(actionStopThumbnails, &QAction::triggered, this, &MainWindow::stopLoadingThumbnails);
  connect(actionClearThumbnails, &QAction::triggered, this, [this] {
    stopThumbnails = true;
    clearThumbnails();
  });

  // Created without a parent: the caller has to put the page into a widget that will own it.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("thumbnailsPage"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* panel = new QWidget(page);
  panel->setObjectName(QStringLiteral("thumbnailsPanel"));
  // The margins take 8 pixels, the spacing 4 and the progress bar 8, which leaves 34 for the row
  // of buttons.
  panel->setFixedHeight(54);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(4, 4, 4, 4);
  panelLayout->setSpacing(4);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  refreshThumbnailsButton =
      makeActionButton(panel, "refreshThumbnailsButton", actionRefreshThumbnails);
  stopThumbnailsButton = makeActionButton(panel, "stopThumbnailsButton", actionStopThumbnails);
  clearThumbnailsButton = makeActionButton(panel, "clearThumbnailsButton", actionClearThumbnails);
  printThumbnailsButton = makeActionButton(panel, "printThumbnailsButton", actionPrintThumbnails);
  for (QPushButton* button : {refreshThumbnailsButton, stopThumbnailsButton, clearThumbnailsButton,
                              printThumbnailsButton})
    buttons->addWidget(button);
  buttons->addStretch(1);
  panelLayout->addLayout(buttons);
  thumbnailsProgress = new QProgressBar(panel);
  thumbnailsProgress->setObjectName(QStringLiteral("thumbnailsProgress"));
  thumbnailsProgress->setTextVisible(false);
  // A range of 0 to 0 would make Qt show the moving busy bar; 0 to 1 with value 0 shows an empty
  // one.
  thumbnailsProgress->setRange(0, 1);
  thumbnailsProgress->setValue(0);
  thumbnailsProgress->setFixedHeight(8);
  // No border; the face colour behind, the light 3-D colour as the bar.
  thumbnailsProgress->setStyleSheet(
      QStringLiteral("QProgressBar { border: none; background: palette(button); }"
                     "QProgressBar::chunk { background: palette(light); }"));
  panelLayout->addWidget(thumbnailsProgress);
  layout->addWidget(panel);

  thumbnailsView = new ThumbnailsView(page);
  // A view does not own the model set on it, so the window is the model's parent.
  thumbnailModel =
      new ThumbnailModel(ThumbnailCache::forUser(QStringLiteral(SCENERIST_VERSION)), this);
  thumbnailsView->setModel(thumbnailModel);
  // The panel's height is fixed, so the stretch gives the view all the remaining height.
  layout->addWidget(thumbnailsView, 1);
  connect(thumbnailsView, &QAbstractItemView::doubleClicked, this,
          [this] { runCommand([this] { showThumbnailImage(); }); });
  // The model's number goes to the bar unchanged, on the range that loadThumbnails sets to the
  // count of paths.
  connect(thumbnailModel, &ThumbnailModel::progress, thumbnailsProgress, &QProgressBar::setValue);
  connect(thumbnailModel, &ThumbnailModel::finished, this, &MainWindow::thumbnailsLoaded);

  clearThumbnailsTimer = new QTimer(this);
  clearThumbnailsTimer->setObjectName(QStringLiteral("clearThumbnailsTimer"));
  // In milliseconds: five minutes.
  clearThumbnailsTimer->setInterval(300000);
  clearThumbnailsTimer->setSingleShot(true);
  connect(clearThumbnailsTimer, &QTimer::timeout, this, [this] {
    clearThumbnailsTimer->stop();
    clearThumbnails();
  });
  return page;
}

void MainWindow::refreshThumbnails() {
  stopThumbnails = false;
  loadThumbnails();
}

void MainWindow::loadThumbnails() {
  // An empty list, a busy session or a load still running makes this a silent no-op, and the
  // present sheet stays. Past this line there is at least one path, so the progress range is never
  // 0 to 0.
  if (engine_.count() == 0 || session_.isBusy() || thumbnailModel->loading()) return;
  clearThumbnails();
  QStringList paths;
  paths.reserve(engine_.count());
  for (int i = 0; i < engine_.count(); ++i) paths << engine_.pathAt(i);
  thumbnailsProgress->setRange(0, static_cast<int>(paths.size()));
  thumbnailsProgress->setValue(0);
  // The busy state, the flag, the actions and the cursor are all set before load() is called,
  // because thumbnailsLoaded undoes them only when it finds the flag set. A finished signal that
  // came before the flag would be ignored and leave the session busy.
  session_.setBusy(true);
  loadingThumbnails_ = true;
  actionClearThumbnails->setEnabled(false);
  actionStopThumbnails->setEnabled(true);
  // The arrow with the hourglass: the window stays usable while the workers run.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  thumbnailModel->load(paths);
}

void MainWindow::thumbnailsLoaded() {
  // Qt stacks override cursors, so each one set needs exactly one restore. The flag pairs them: a
  // further finished signal returns here and neither removes another cursor nor ends a busy state
  // that something else has set.
  if (!loadingThumbnails_) return;
  loadingThumbnails_ = false;
  thumbnailsProgress->setValue(0);
  actionClearThumbnails->setEnabled(true);
  actionStopThumbnails->setEnabled(false);
  QApplication::restoreOverrideCursor();
  session_.setBusy(false);
}

void MainWindow::stopLoadingThumbnails() {
  stopThumbnails = true;
  // Only the model is told to stop. The cursor, the actions and the busy state stay as they are
  // until its finished signal reaches thumbnailsLoaded.
  thumbnailModel->stop();
}

void MainWindow::clearThumbnails() { thumbnailModel->clear(); }

void MainWindow::showThumbnailImage() {
  const QString path = thumbnailsView->selectedPath();
  if (path.isEmpty()) return;
  // The selection is dropped before the lookup, so when the path is not in the list nothing stays
  // selected and no preview is started.
  clearSelection();
  const int row = engine_.indexOf(path);
  if (row < 0) return;
  selectRow(row);
  wallpaperList->scrollTo(wallpaperList->model()->index(row, 0));
  previewFocusedItem();
}

}  // namespace scenerist
