// The preview control: one image on black, centred, shrunk to fit or at its natural size.
#pragma once

#include <QImage>
#include <QSize>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>

#include "imaging/Codec.h"

namespace scenerist {

class ImagePreview : public QWidget {
  Q_OBJECT

 public:
  explicit ImagePreview(QWidget* parent = nullptr);
  ~ImagePreview() override;

  // Shows the file, decoded reduced where the decoder can (the control is small). The header
  // is read here; a small picture is decoded here too, a larger one on a worker thread while
  // the control shows nothing. Raises the reader's error found before it returns; a later
  // decode failure clears the control and goes to failed, on this thread. Only the latest
  // request is ever shown: a later showFile, setImage or clear drops an earlier one's result.
  void showFile(const QString& path, std::function<void(const std::exception&)> failed = {});
  // The same, always decoded before it returns.
  void loadFromFile(const QString& path);
  // Shows an image whose full size is fullSize (picture may be a reduced decode of it).
  void setImage(QImage picture, QSize fullSize);
  void clear();

  bool empty() const { return picture_.isNull(); }
  // Whether a picture is being decoded for the control.
  bool loading() const { return loading_; }
  // The image's own size in pixels, known from the header while it loads; empty when there is
  // none.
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
  imaging::DecodeOptions decodeOptions() const;
  quint64 newRequest();

  QImage picture_;
  QSize fullSize_;
  bool loading_ = false;
  // The latest request; a result of any other is stale. Read by the worker to skip one that
  // is stale before it starts.
  std::atomic<quint64> request_ = 0;
  // One at a time: a stale decode queued behind a newer one never starts.
  QThreadPool decoder_;
  bool fitted_ = false;
  QImage scaled_;  // picture_ at the fitted size last drawn
};

}  // namespace scenerist
