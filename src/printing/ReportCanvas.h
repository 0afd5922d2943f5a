// What a report's layout draws with: fonts, text lines, tab columns, texts at points and
// pictures, page by page, recorded into a ReportDocument.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

#include "printing/ReportDocument.h"

namespace scenerist::printing {

class ReportCanvas {
 public:
  // xdpi, ydpi: the output device's resolution, for layouts that keep a picture's shape.
  ReportCanvas(const PageGeometry& page, double xdpi, double ydpi);

  // Runs at the start of every page, before the page's own content.
  std::function<void(ReportCanvas&)> pageHeader;
  // Told the number of each page as it starts.
  std::function<void(int)> pageStarted;

  // Starts page 1; the layout runs after this.
  void begin();
  void newPage();
  // The laid-out pages; the canvas is spent.
  ReportDocument finish();

  const PageGeometry& page() const { return document_.page; }
  int pageNumber() const { return static_cast<int>(document_.pages.size()); }
  double xdpi() const { return document_.xdpi; }
  double ydpi() const { return document_.ydpi; }
  // The text line the next line text goes on, from 1 at the top margin.
  int line() const { return line_; }
  double lineTop() const { return page().top + (line_ - 1) * kLineHeight; }

  void setFont(const QString& family, double pointSize);
  void setBold(bool bold);

  // A text from the left margin on the current line, then the next line.
  void println(const QString& text);
  void newLine();
  // Texts on the current line, starting or ending at x.
  void printLeft(const QString& text, double x);
  void printRight(const QString& text, double x);
  // A text with its baseline at (x, y).
  void printAt(double x, double y, const QString& text);

  // Tab columns, left-aligned: start < 0 puts a column right after the previous one.
  void clearTabs();
  void setTab(double start, double width);
  // The next tab column's text on the current line; a new line starts at the first column.
  void printTab(const QString& text);

  void stretchDraw(const Rect& rect, const QImage& image);

 private:
  void addText(double x, double y, TextItem::Anchor anchor, TextItem::Align align,
               const QString& text);

  struct Tab {
    double start;
    double width;
  };
  ReportDocument document_;
  ReportFont font_;
  int line_ = 1;
  std::vector<Tab> tabs_;
  size_t nextTab_ = 0;
};

}  // namespace scenerist::printing
