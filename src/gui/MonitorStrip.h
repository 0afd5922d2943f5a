// Above the preview with several monitors: how they share the list, and the monitors drawn to
// scale with what each shows. Clicking one makes the list's commands act on it alone; clicking
// it again, or "All Monitors", on all.
#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>
#include <vector>

#include "desktop/Monitors.h"

class QComboBox;
class QToolButton;

namespace scenerist {

class WallpaperSession;

class MonitorStrip : public QWidget {
  Q_OBJECT

 public:
  explicit MonitorStrip(WallpaperSession& session, QWidget* parent = nullptr);

  // The monitors and their pictures anew; the strip shows only with two monitors or more.
  void refresh();
  // Where the monitor at position (the session's order) is drawn, in the canvas's coordinates.
  QRect monitorArea(int position) const;
  QWidget* canvas() const { return canvas_; }

 private:
  class Canvas;
  void paintCanvas(QWidget* canvas);
  void clickCanvas(const QPoint& at);
  void choose(const QString& identity);
  QImage thumbnail(const QString& path, const QSize& size);

  WallpaperSession& session_;
  QComboBox* mode_;
  QToolButton* all_;
  QWidget* canvas_;
  std::vector<desktop::MonitorInfo> monitors_;
  QStringList pictures_;  // what each monitor shows, in monitors_'s order
  QHash<QString, QImage> thumbnails_;
};

}  // namespace scenerist
