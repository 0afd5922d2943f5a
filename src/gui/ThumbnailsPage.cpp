/*
 * Shows the list's pictures as a sheet and guards the window's state while they are made. load()
 * copies the paths from the engine, marks the session busy, sets the busy cursor and hands the
 * paths to the model. The model reports back through progress(), which moves the bar, and
 * finished(), which leads to loaded(), where the busy mark and the cursor are undone. Stopping,
 * clearing and destroying the page take that same way out, so the two are undone in one place. A
 * timer empties the sheet when the window has stayed hidden.
 */
#include "gui/ThumbnailsPage.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/WallpaperEngine.h"
#include "gui/MessageBoxes.h"
#include "gui/ThumbnailModel.h"
#include "gui/ThumbnailsView.h"
#include "printing/ThumbnailsReport.h"
#include "session/WallpaperSession.h"

namespace scenerist {

namespace {

// A push button that runs a command's action and follows its enabled state.
QPushButton* makeActionButton(QWidget* parent, const char* name, QAction* action) {
  auto* button = new QPushButton(action->text(), parent);
  button->setObjectName(QLatin1String(name));
  // enabledChanged reports later changes, so the present state is copied by hand.
  button->setEnabled(action->isEnabled());
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
  return button;
}

}  // namespace

ThumbnailsPage::ThumbnailsPage(WallpaperSession& session, MessagePresenter& presenter,
                               QWidget* parent)
    : QWidget(parent), session_(session), presenter_(presenter) {
  setObjectName(QStringLiteral("thumbnailsPage"));
  auto makeAction = [this](const char* name, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  QAction* refreshAction = makeAction("actionRefreshThumbnails", "&Refresh");
  stopAction_ = makeAction("actionStopThumbnails", "&Stop");
  // Stop and Clear take turns: load() enables Stop and disables Clear, and loaded() swaps them
  // back.
  stopAction_->setEnabled(false);
  clearAction_ = makeAction("actionClearThumbnails", "&Clear");
  QAction* printAction = makeAction("actionPrintThumbnails", "&Print");
  connect(refreshAction, &QAction::triggered, this,
          [this] { presenter_.run([this] { refresh(); }); });
  connect(stopAction_, &QAction::triggered, this, &ThumbnailsPage::stop);
  connect(clearAction_, &QAction::triggered, this, [this] {
    // Set before clearing, because ending a loading emits finished() from inside clear() and its
    // slots should already see the request.
    stopRequested_ = true;
    clear();
  });
  connect(printAction, &QAction::triggered, this, &ThumbnailsPage::printRequested);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("thumbnailsPanel"));
  panel->setFixedHeight(54);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(4, 4, 4, 4);
  panelLayout->setSpacing(4);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  buttons->addWidget(makeActionButton(panel, "refreshThumbnailsButton", refreshAction));
  buttons->addWidget(makeActionButton(panel, "stopThumbnailsButton", stopAction_));
  buttons->addWidget(makeActionButton(panel, "clearThumbnailsButton", clearAction_));
  buttons->addWidget(makeActionButton(panel, "printThumbnailsButton", printAction));
  buttons->addStretch(1);
  panelLayout->addLayout(buttons);
  progress_ = new QProgressBar(panel);
  progress_->setObjectName(QStringLiteral("thumbnailsProgress"));
  progress_->setTextVisible(false);
  // An empty bar at rest. A range of 0 to 0 would make Qt show its moving "busy" bar instead.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFixedHeight(8);
  // No border; the face colour behind, the light 3-D colour as the bar.
  progress_->setStyleSheet(
      QStringLiteral("QProgressBar { border: none; background: palette(button); }"
                     "QProgressBar::chunk { background: palette(light); }"));
  panelLayout->addWidget(progress_);
  layout->addWidget(panel);

  view_ = new ThumbnailsView(this);
  model_ = new ThumbnailModel(ThumbnailCache::forUser(QStringLiteral(SCENERIST_VERSION)), this);
  model_->setObjectName(QStringLiteral("thumbnailModel"));
  view_->setModel(model_);
  layout->addWidget(view_, 1);
  connect(view_, &QAbstractItemView::doubleClicked, this, [this] {
    const QString path = view_->selectedPath();
    // The path comes from the view's selection, not the clicked index, and may be empty.
    if (!path.isEmpty()) emit imageChosen(path);
  });
  connect(model_, &ThumbnailModel::progress, progress_, &QProgressBar::setValue);
  connect(model_, &ThumbnailModel::finished, this, &ThumbnailsPage::loaded);
  // The signal connected below tells of later changes; the wallpaper already set must be read once
  // here.
  model_->setCurrentPath(session_.engine().currentWallpaper);
  connect(&session_, &WallpaperSession::wallpaperChanged, model_,
          [this](const QString& current) { model_->setCurrentPath(current); });

  clearTimer_ = new QTimer(this);
  clearTimer_->setObjectName(QStringLiteral("clearThumbnailsTimer"));
  // In milliseconds: five minutes.
  clearTimer_->setInterval(300000);
  clearTimer_->setSingleShot(true);
  connect(clearTimer_, &QTimer::timeout, this, [this] {
    clearTimer_->stop();
    clear();
  });
}

// Clearing here, while the page and its connections still exist, lets a running loading end
// through loaded(). Otherwise the busy cursor and the session's busy mark would outlive the page.
ThumbnailsPage::~ThumbnailsPage() {
  stopRequested_ = true;
  clear();
}

// A direct call of load() leaves the stop request as it was.
void ThumbnailsPage::refresh() {
  stopRequested_ = false;
  load();
}

void ThumbnailsPage::load() {
  WallpaperEngine& engine = session_.engine();
  // Returns before clearing, so a refused load keeps the present sheet.
  if (engine.count() == 0 || session_.isBusy() || model_->loading()) return;
  // The model appends to the rows it has, so the old sheet must go first.
  clear();
  QStringList paths;
  paths.reserve(engine.count());
  for (int i = 0; i < engine.count(); ++i) paths << engine.pathAt(i);
  // One step per path, repeated and missing ones included, as the model's progress() counts them.
  progress_->setRange(0, static_cast<int>(paths.size()));
  progress_->setValue(0);
  session_.setBusy(true);
  loading_ = true;
  clearAction_->setEnabled(false);
  stopAction_->setEnabled(true);
  // The arrow with the hourglass: the window stays usable while the workers run.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Comes last: finished() may follow at any time from here, and loaded() undoes what was set
  // above.
  model_->load(paths);
}

void ThumbnailsPage::loaded() {
  // Keeps the undoing paired with load(). Override cursors form a stack, so one restore too many
  // would take away a cursor set elsewhere.
  if (!loading_) return;
  loading_ = false;
  progress_->setValue(0);
  clearAction_->setEnabled(true);
  stopAction_->setEnabled(false);
  QApplication::restoreOverrideCursor();
  session_.setBusy(false);
}

// The model emits finished() during its stop(), so loaded() has already run when this returns.
void ThumbnailsPage::stop() {
  stopRequested_ = true;
  model_->stop();
}

void ThumbnailsPage::clear() { model_->clear(); }

// Starting again restarts the full wait. A loading still running when the time is up is ended too,
// without setting stopRequested_.
void ThumbnailsPage::windowHidden() { clearTimer_->start(); }

void ThumbnailsPage::windowShown() { clearTimer_->stop(); }

// Failed rows are included, with a null picture. Pictures dropped from memory are made again
// during the call, so a long sheet can hold up the window.
std::vector<printing::ThumbnailEntry> ThumbnailsPage::sheetEntries() const {
  std::vector<printing::ThumbnailEntry> entries;
  for (const SheetItem& item : model_->sheet())
    entries.push_back({item.picture, item.path, item.failed});
  return entries;
}

}  // namespace scenerist
