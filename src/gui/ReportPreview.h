// The report's windows besides the setup: the status window shown while pages are laid out or
// printed, and the preview window.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "printing/ReportDocument.h"

class QScrollArea;

namespace scenerist {

class ReportStatusWindow : public QDialog {
  Q_OBJECT

 public:
  inline static const QString kTitle = QStringLiteral("Report Status");
  inline static const QString kGenerating = QStringLiteral("Generating page %p");
  inline static const QString kPrinting = QStringLiteral("Printing page %p");

  explicit ReportStatusWindow(QWidget* parent = nullptr);
  // Shows pattern with %p replaced by page, at once.
  void showPage(const QString& pattern, int page);

  QLabel* statusLabel = nullptr;
};

// The pages one under the other at a zoom, each with a margin around it and a shadow below
// and to its right.
class ReportPagesView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMarginPercent = 2.5;  // of the page's shown width, on every side
  static constexpr int kShadow = 10;             // pixels

  ReportPagesView(const printing::ReportDocument& document, QWidget* parent = nullptr);

  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  // Where each page is drawn, in the view's coordinates.
  std::vector<QRect> pageRects() const;
  // One page drawn as the view shows it.
  QImage pageImage(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize pageSize() const;
  int margin() const;

  const printing::ReportDocument& document_;
  double zoom_ = 0.9;
  mutable std::map<int, QImage> cache_;
};

class ReportPreviewDialog : public QDialog {
  Q_OBJECT

 public:
  inline static const QString kTitle = QStringLiteral("Scenerist Report Preview");
  static constexpr double kStartZoom = 0.9;

  // print: what the "Print" button runs; it reports its own errors. Without one (no printer
  // is installed) the button is disabled, the reason in its tool tip.
  ReportPreviewDialog(const printing::ReportDocument& document, std::function<void()> print,
                      QWidget* parent = nullptr);

  ReportPagesView* pagesView = nullptr;
  QScrollArea* scrollArea = nullptr;

 private:
  std::function<void()> print_;
};

}  // namespace scenerist
