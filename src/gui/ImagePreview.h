// The preview control: one image on black, centred, shrunk to fit or at its natural size.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>

namespace scenerist {

class ImagePreview : public QWidget {
  Q_OBJECT

 public:
  explicit ImagePreview(QWidget* parent = nullptr);

  // Loads the file (reduced where the decoder can, since the control is small); raises the
  // reader's error. The full size is kept for the fit rule and the status bar.
  void loadFromFile(const QString& path);
  // Shows an image whose full size is fullSize (picture may be a reduced decode of it).
  void setImage(QImage picture, QSize fullSize);
  void clear();

  bool empty() const { return picture_.isNull(); }
  // The image's own size in pixels; empty when there is none.
  QSize imageSize() const { return fullSize_; }
  // Whether the image is shown shrunk to fit the control's device pixels (chosen when the
  // image changes).
  bool fitted() const { return fitted_; }
  // Where the image is drawn now, in control coordinates.
  QRect shownRect() const;
  // The same in the screen's pixels (control coordinates times the device pixel ratio).
  QRect shownPixelRect() const;

  std::function<void()> onDoubleClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void decideFit();
  QSize devicePixels() const;

  QImage picture_;
  QSize fullSize_;
  bool fitted_ = false;
  QImage scaled_;  // picture_ at the fitted size last drawn
};

}  // namespace scenerist
