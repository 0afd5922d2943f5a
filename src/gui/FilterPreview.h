// The options dialog's filter preview: a small sample picture enlarged with the chosen
// resampling filter, by the resampler that renders the wallpaper.
#pragma once

#include <QImage>
#include <QWidget>

#include "imaging/Bitmap.h"
#include "imaging/Resample.h"

namespace scenerist {

// The 32 x 32 sample: hard edges, a thin diagonal, a checkerboard and a gradient, where the
// four filters differ most on enlargement.
imaging::Bitmap filterPreviewSample();

// A copy of a 32-bit bitmap as a QImage.
QImage toQImage(const imaging::Bitmap& bitmap);

class FilterPreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 325;
  static constexpr int kHeight = 163;

  explicit FilterPreview(QWidget* parent = nullptr);

  // Enlarges the sample with filter and redraws.
  void setFilter(imaging::ResampleFilter filter);
  imaging::ResampleFilter filter() const { return filter_; }
  // What is shown: the sample at the largest size that fits, its aspect ratio kept.
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  imaging::Bitmap sample_;
  imaging::ResampleFilter filter_ = imaging::ResampleFilter::Lanczos;
  QImage picture_;
};

}  // namespace scenerist
