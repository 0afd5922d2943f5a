// Recording a report's layout.
#include "printing/ReportCanvas.h"

namespace scenerist::printing {

// Records a layout instead of drawing it: texts and pictures are appended, in report units, to the
// last page of document_. Line printing shares line_, nextTab_ and font_, and each text takes a
// copy of the current font, so later font changes leave it alone. A new page resets the line and
// tab position but keeps the font and columns. finish moves the document out, so nothing may be
// drawn after it.
ReportCanvas::ReportCanvas(const PageGeometry& page, double xdpi, double ydpi) {
  document_.page = page;
  document_.xdpi = xdpi;
  document_.ydpi = ydpi;
}

void ReportCanvas::begin() { newPage(); }

void ReportCanvas::newPage() {
  // Must come before the callbacks: pageNumber then counts this page, and a header that prints
  // finds a page to print on. With none, addText would call begin again, without end.
  document_.pages.emplace_back();
  line_ = 1;
  nextTab_ = 0;
  if (pageStarted) pageStarted(pageNumber());
  if (pageHeader) pageHeader(*this);
}

ReportDocument ReportCanvas::finish() { return std::move(document_); }

void ReportCanvas::setFont(const QString& family, double pointSize) {
  font_.family = family;
  font_.pointSize = pointSize;
}

void ReportCanvas::setBold(bool bold) { font_.bold = bold; }

void ReportCanvas::addText(double x, double y, TextItem::Anchor anchor, TextItem::Align align,
                           const QString& text) {
  if (document_.pages.empty()) begin();
  TextItem item;
  item.x = x;
  item.y = y;
  item.anchor = anchor;
  item.align = align;
  item.text = text;
  item.font = font_;
  document_.pages.back().items.emplace_back(std::move(item));
}

void ReportCanvas::println(const QString& text) {
  printLeft(text, page().left);
  newLine();
}

void ReportCanvas::newLine() {
  ++line_;
  nextTab_ = 0;
}

void ReportCanvas::printLeft(const QString& text, double x) {
  addText(x, lineTop(), TextItem::Anchor::LineTop, TextItem::Align::Left, text);
}

void ReportCanvas::printRight(const QString& text, double x) {
  addText(x, lineTop(), TextItem::Anchor::LineTop, TextItem::Align::Right, text);
}

void ReportCanvas::printAt(double x, double y, const QString& text) {
  addText(x, y, TextItem::Anchor::Baseline, TextItem::Align::Left, text);
}

void ReportCanvas::clearTabs() {
  tabs_.clear();
  nextTab_ = 0;
}

void ReportCanvas::setTab(double start, double width) {
  // A column at 100 with width 50 puts the next at 150; the first falls back to the left margin.
  if (start < 0) start = tabs_.empty() ? page().left : tabs_.back().start + tabs_.back().width;
  tabs_.push_back({start, width});
}

void ReportCanvas::printTab(const QString& text) {
  // Texts beyond the last column are dropped.
  if (nextTab_ >= tabs_.size()) return;
  // No inner margin, border or shading: the text starts at the column's left edge.
  printLeft(text, tabs_[nextTab_++].start);
}

void ReportCanvas::stretchDraw(const Rect& rect, const QImage& image) {
  if (document_.pages.empty()) begin();
  if (image.isNull() || rect.width <= 0 || rect.height <= 0) return;
  document_.pages.back().items.emplace_back(PictureItem{rect, image});
}

}  // namespace scenerist::printing
