// The report's status and preview windows.
#include "gui/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "gui/MessageBoxes.h"
#include "gui/ReportSetupDialog.h"
#include "printing/ReportRender.h"

namespace scenerist {

ReportStatusWindow::ReportStatusWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("reportStatusWindow"));
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  statusLabel = new QLabel(this);
  statusLabel->setObjectName(QStringLiteral("statusLabel"));
  statusLabel->setMinimumWidth(240);
  statusLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(statusLabel);
}

void ReportStatusWindow::showPage(const QString& pattern, int page) {
  // replace edits the string in place, so it works on a copy of the pattern, which may be one of
  // the shared constants. "Printing page %p" with page 3 gives "Printing page 3".
  statusLabel->setText(QString(pattern).replace(QStringLiteral("%p"), QString::number(page)));
  if (!isVisible()) show();
  // Pages are laid out on this thread: the text shows before the next one starts.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The view keeps a reference to the document, not a copy, so the document must outlive it.
// ReportRun holds it in a local that lasts until the preview's exec() has returned.
ReportPagesView::ReportPagesView(const printing::ReportDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  setObjectName(QStringLiteral("pagesView"));
  // paintEvent draws only the pages and their shadows; the grey between them comes from this
  // automatic fill with the palette's Window colour.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::gray);
  setPalette(palette);
  resize(sizeHint());
}

QSize ReportPagesView::pageSize() const {
  // A page 8 inches wide at 96 dpi and a zoom of 0.9 gets 8 * 86.4 = 691.2, so 691 pixels. The
  // height uses the vertical dpi, which may differ.
  const double dpi = logicalDpiX() * zoom_;
  return QSize(static_cast<int>(std::lround(document_.page.width / printing::kUnitsPerInch * dpi)),
               static_cast<int>(std::lround(document_.page.height / printing::kUnitsPerInch *
                                            logicalDpiY() * zoom_)));
}

int ReportPagesView::margin() const {
  return static_cast<int>(std::lround(pageSize().width() * kMarginPercent / 100.0));
}

void ReportPagesView::setZoom(double zoom) {
  zoom_ = std::clamp(zoom, 0.1, 4.0);
  // The cached images were drawn at the old page size, so they must go before the next paint. The
  // explicit resize is needed because the scroll area leaves its widget's size alone unless told
  // to manage it.
  cache_.clear();
  resize(sizeHint());
  update();
}

QSize ReportPagesView::sizeHint() const {
  const QSize page = pageSize();
  const int m = margin();
  const int count = std::max(1, static_cast<int>(document_.pages.size()));
  // Must agree with the positions in pageRects. Two pages of 800 by 1000 pixels have a margin of
  // 20, which gives a width of 800 + 40 + 10 = 850 and a height of 2 * 1030 + 20 = 2080; the pages
  // start at 20 and 1050. An empty document still gets the room of one page.
  return QSize(page.width() + 2 * m + kShadow, count * (page.height() + m + kShadow) + m);
}

std::vector<QRect> ReportPagesView::pageRects() const {
  const QSize page = pageSize();
  const int m = margin();
  // Centres the page together with its shadow when the view is wider than needed, and never goes
  // below the margin when it is narrower.
  const int left = std::max(m, (width() - page.width() - kShadow) / 2);
  std::vector<QRect> rects;
  for (int i = 0; i < static_cast<int>(document_.pages.size()); ++i) {
    rects.emplace_back(QPoint(left, m + i * (page.height() + m + kShadow)), page);
  }
  return rects;
}

// Draws a page on its first request and keeps it until the zoom changes, so scrolling only copies
// pixels. The index counts from 0 and must be within the document's pages.
QImage ReportPagesView::pageImage(int index) const {
  auto it = cache_.find(index);
  if (it != cache_.end()) return it->second;
  const QSize size = pageSize();
  QImage image(size, QImage::Format_RGB32);
  // The page's resolution is the screen's at the zoom, so points become the right pixels.
  image.setDotsPerMeterX(static_cast<int>(std::lround(logicalDpiX() * zoom_ / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(logicalDpiY() * zoom_ / 0.0254)));
  // A new QImage has undefined contents, so the paper is painted before the page is drawn on it.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  printing::renderPage(painter, document_, index);
  painter.end();
  cache_[index] = image;
  return image;
}

void ReportPagesView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const std::vector<QRect> rects = pageRects();
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    const QRect& r = rects[static_cast<size_t>(i)];
    // The test includes the shadow, or a repaint touching only the shadow would leave it out.
    // Skipping the other pages also avoids rendering them before they are scrolled into view.
    if (!event->rect().intersects(r.adjusted(0, 0, kShadow, kShadow))) continue;
    painter.fillRect(r.translated(kShadow, kShadow), QColor(64, 64, 64));
    painter.drawImage(r.topLeft(), pageImage(i));
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the rectangle's right and bottom, so the
    // rectangle is shrunk to keep the frame on the page.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

ReportPreviewDialog::ReportPreviewDialog(const printing::ReportDocument& document,
                                         std::function<void()> print, QWidget* parent)
    : QDialog(parent), print_(std::move(print)) {
  setObjectName(QStringLiteral("reportPreviewDialog"));
  setWindowTitle(kTitle);
  setModal(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("previewToolBar"));
  layout->addWidget(bar);
  scrollArea = new QScrollArea(this);
  scrollArea->setObjectName(QStringLiteral("previewScrollArea"));
  scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scrollArea->setBackgroundRole(QPalette::Dark);
  pagesView = new ReportPagesView(document, scrollArea);
  pagesView->setZoom(kStartZoom);
  scrollArea->setWidget(pagesView);
  layout->addWidget(scrollArea, 1);

  auto add = [&](const char* name, const char* text, const QKeySequence& key) {
    QAction* action = bar->addAction(QString::fromUtf8(text));
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    return action;
  };
  QAction* printAction = add("actionPreviewPrint", "&Print", QKeySequence::Print);
  connect(printAction, &QAction::triggered, this, [this] {
    if (print_) print_();
  });
  // The member is tested, because the constructor's parameter has been moved from by now.
  if (!print_) {
    printAction->setEnabled(false);
    printAction->setToolTip(ReportSetupDialog::kNoPrinters);
  }
  bar->addSeparator();
  // Each step multiplies or divides by 1.25, so 0.9 goes to 1.125 and back. At a limit the steps
  // no longer mirror each other: 3.5 is held at 4.0, and zooming out from there gives 3.2.
  connect(add("actionZoomIn", "Zoom &In", QKeySequence::ZoomIn), &QAction::triggered, this,
          [this] { pagesView->setZoom(pagesView->zoom() * 1.25); });
  connect(add("actionZoomOut", "Zoom &Out", QKeySequence::ZoomOut), &QAction::triggered, this,
          [this] { pagesView->setZoom(pagesView->zoom() / 1.25); });
  bar->addSeparator();
  connect(add("actionPreviewClose", "&Close", QKeySequence(Qt::Key_Escape)), &QAction::triggered,
          this, &QDialog::accept);
  setWindowState(windowState() | Qt::WindowMaximized);
}

}  // namespace scenerist
