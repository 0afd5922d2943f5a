// The monitor strip: the mode's choice, the monitors to scale, the monitor the commands act on.
#include "gui/MonitorStrip.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/Screen.h"
#include "session/WallpaperSession.h"

namespace scenerist {

// Draws the monitors to scale with their pictures and lets a click pick the one that commands act
// on. The session holds the mode and the target; refresh copies the monitors and their pictures
// from it, and painting and clicking both work on those copies through monitorArea, so a click
// hits what was drawn. Canvas only forwards painting and left clicks to the strip. Session signals
// and the screen watcher lead back to refresh.
class MonitorStrip::Canvas : public QWidget {
 public:
  explicit Canvas(MonitorStrip* strip) : QWidget(strip), strip_(strip) {
    setObjectName(QStringLiteral("monitorCanvas"));
    setFixedHeight(90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override { strip_->paintCanvas(this); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) strip_->clickCanvas(event->position().toPoint());
  }

 private:
  MonitorStrip* strip_;
};

MonitorStrip::MonitorStrip(WallpaperSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("monitorStrip"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  auto* choices = new QVBoxLayout;
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("monitorModeBox"));
  // Each entry carries its mode's number as data, so the code finds and reads modes by that and
  // the order of entries is free.
  mode_->addItem(QStringLiteral("Same Picture on Every Monitor"), int(MonitorMode::Same));
  mode_->addItem(QStringLiteral("A Picture per Monitor"), int(MonitorMode::PerMonitor));
  mode_->addItem(QStringLiteral("One Picture Across All Monitors"), int(MonitorMode::Span));
  mode_->setToolTip(QStringLiteral("How the monitors share the wallpaper list"));
  all_ = new QToolButton(this);
  all_->setObjectName(QStringLiteral("allMonitorsButton"));
  all_->setText(QStringLiteral("All Monitors"));
  all_->setCheckable(true);
  all_->setToolTip(QStringLiteral("The list's commands change every monitor"));
  choices->addWidget(mode_);
  choices->addWidget(all_);
  choices->addStretch(1);
  row->addLayout(choices);
  canvas_ = new Canvas(this);
  row->addWidget(canvas_, 1);

  // The activated signal comes only from the user's choice, so setCurrentIndex in refresh does not
  // run this again.
  connect(mode_, &QComboBox::activated, this, [this] {
    session_.setMonitorMode(MonitorMode(mode_->currentData().toInt()));
    // A single target has a meaning only with a picture per monitor; an empty identity stands for
    // all monitors.
    if (session_.monitorMode() != MonitorMode::PerMonitor) session_.setTargetMonitor({});
    refresh();
  });
  // Clicking the checked button unchecks it, and choose checks it again, so it goes off only when
  // a monitor is picked.
  connect(all_, &QToolButton::clicked, this, [this] { choose({}); });
  // After the command's answer, once for the signals of one change: the monitors are asked
  // and the thumbnails read when the change is done.
  auto* later = new QTimer(this);
  later->setSingleShot(true);
  later->setInterval(0);
  connect(later, &QTimer::timeout, this, &MonitorStrip::refresh);
  const auto schedule = [later] { later->start(); };
  connect(&session_, &WallpaperSession::wallpaperChanged, this, schedule);
  connect(&session_, &WallpaperSession::wallpaperShown, this, schedule);
  connect(&session_, &WallpaperSession::settingsChanged, this, schedule);
  watchScreens(this, [this] { refresh(); });
  refresh();
}

void MonitorStrip::refresh() {
  monitors_ = session_.monitors();
  setVisible(monitors_.size() >= 2);
  mode_->setCurrentIndex(mode_->findData(int(session_.monitorMode())));
  const bool perMonitor = session_.monitorMode() == MonitorMode::PerMonitor;
  all_->setEnabled(perMonitor);
  // In the two shared modes the button is disabled but shown checked, since no single monitor can
  // be picked.
  all_->setChecked(!perMonitor || session_.targetMonitor().isEmpty());
  pictures_.clear();
  const QString current = session_.engine().currentWallpaper;
  for (const desktop::MonitorInfo& m : monitors_) {
    const QString own = perMonitor ? session_.monitorWallpaper(m.identity()) : QString();
    // A monitor without a picture of its own shows the current wallpaper. One entry is added per
    // monitor, which lets paintCanvas use the same index for both lists.
    pictures_ << (own.isEmpty() ? current : own);
  }
  // Only what is shown stays cached.
  for (auto it = thumbnails_.begin(); it != thumbnails_.end();)
    it = pictures_.contains(it.key().section(u'|', 1)) ? std::next(it) : thumbnails_.erase(it);
  canvas_->update();
}

QRect MonitorStrip::monitorArea(int position) const {
  // A position out of range gives an empty rectangle, which contains no point.
  if (position < 0 || position >= int(monitors_.size())) return {};
  const desktop::LayoutBounds b = desktop::layoutBounds(monitors_);
  if (b.width <= 0 || b.height <= 0) return {};
  const QRect room = canvas_->rect().adjusted(2, 2, -2, -2);
  // The smaller ratio makes the whole layout fit. Two 1920x1080 monitors side by side on a canvas
  // 600 wide have a room of 596x86, so the height decides: 86 / 1080 is about 0.08. The layout is
  // then about 306 wide and starts at x = 147.
  const double scale = std::min(double(room.width()) / b.width, double(room.height()) / b.height);
  const int left = room.x() + int((room.width() - b.width * scale) / 2);
  const int top = room.y() + int((room.height() - b.height * scale) / 2);
  const desktop::MonitorInfo& m = monitors_[size_t(position)];
  // Subtracting the layout's origin allows for monitors at negative coordinates. The 2 pixels
  // taken off leave a gap between neighbours, and the minimum of 1 keeps a tiny monitor drawable.
  return QRect(left + int((m.x - b.x) * scale), top + int((m.y - b.y) * scale),
               std::max(1, int(m.width * scale) - 2), std::max(1, int(m.height * scale) - 2));
}

QImage MonitorStrip::thumbnail(const QString& path, const QSize& size) {
  // The path comes last because it may contain a bar itself: refresh takes everything after the
  // first one as the path.
  const QString key = QStringLiteral("%1x%2|%3").arg(size.width()).arg(size.height()).arg(path);
  if (const auto found = thumbnails_.constFind(key); found != thumbnails_.cend()) return *found;
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  // Scaled to cover the area, then cut to its middle: 4000x3000 for an area of 150x84 is read as
  // 150x112, and the copy starts at row 14.
  if (full.isValid()) reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
  QImage image = reader.read();
  if (!image.isNull())
    image = image.copy(QRect(
        QPoint((image.width() - size.width()) / 2, (image.height() - size.height()) / 2), size));
  // A failed read is stored as a null image too, so an unreadable file is not tried again at each
  // repaint.
  thumbnails_.insert(key, image);
  return image;
}

void MonitorStrip::paintCanvas(QWidget* canvas) {
  QPainter painter(canvas);
  const QPalette& palette = canvas->palette();
  const bool perMonitor = session_.monitorMode() == MonitorMode::PerMonitor;
  for (int i = 0; i < int(monitors_.size()); ++i) {
    const QRect area = monitorArea(i);
    // This fill stays visible when there is no picture or it cannot be read.
    painter.fillRect(area, palette.color(QPalette::Base));
    const QString& path = pictures_.value(i);
    if (session_.monitorMode() == MonitorMode::Span) {
      // Each monitor shows its part of the one picture.
      QRect span;
      for (int j = 0; j < int(monitors_.size()); ++j) span = span.united(monitorArea(j));
      const QImage image = thumbnail(path, span.size());
      // The source is the monitor's area measured from the span's corner: an area at x = 299 in a
      // span starting at 147 reads from column 152.
      if (!image.isNull()) painter.drawImage(area, image, area.translated(-span.topLeft()));
    } else if (!path.isEmpty()) {
      const QImage image = thumbnail(path, area.size());
      if (!image.isNull()) painter.drawImage(area, image);
    }
    const bool chosen = perMonitor && monitors_[size_t(i)].identity() == session_.targetMonitor();
    painter.setPen(
        QPen(palette.color(chosen ? QPalette::Highlight : QPalette::Mid), chosen ? 3 : 1));
    // A rectangle's outline falls one pixel beyond its right and bottom edges, hence the smaller
    // size.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const QString name = monitors_[size_t(i)].connector;
    const QRect label = painter.fontMetrics().boundingRect(name).adjusted(-3, -1, 3, 1);
    // Subtracting -2 moves the label 2 pixels in from the left; vertically it ends 2 pixels above
    // the area's last row.
    const QRect at(area.bottomLeft() - QPoint(-2, label.height() + 1), label.size());
    painter.fillRect(at, palette.color(chosen ? QPalette::Highlight : QPalette::Window));
    painter.setPen(palette.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    painter.drawText(at, Qt::AlignCenter, name);
  }
}

void MonitorStrip::clickCanvas(const QPoint& at) {
  if (session_.monitorMode() != MonitorMode::PerMonitor) return;
  for (int i = 0; i < int(monitors_.size()); ++i)
    if (monitorArea(i).contains(at)) {
      const QString identity = monitors_[size_t(i)].identity();
      // A second click on the target clears it, which means all monitors again. A click in a gap
      // matches no area and changes nothing.
      choose(identity == session_.targetMonitor() ? QString() : identity);
      return;
    }
}

void MonitorStrip::choose(const QString& identity) {
  session_.setTargetMonitor(identity);
  all_->setChecked(identity.isEmpty());
  // A repaint is enough: the target affects the highlight and the button, not the monitors or
  // their pictures.
  canvas_->update();
}

}  // namespace scenerist
