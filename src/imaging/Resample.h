// Separable resampling of 32-bit bitmaps with the four wallpaper kernels.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/Bitmap.h"

namespace scenerist::imaging {

// Numbered as the stretchFilter setting stores them.
enum class ResampleFilter : int { Lanczos = 0, Mitchell = 1, Nearest = 2, Spline = 3 };

// The filter a stored setting selects; values outside 0 to 3 act as Lanczos.
ResampleFilter filterFromSetting(int value);

// The part of the source that fills the target, in source pixels (fractions allowed). The
// filter still reads the pixels around it, as if the whole image were resized and then cut.
// A width of 0 stands for the whole source.
struct SourceWindow {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool whole() const { return width <= 0 || height <= 0; }
};

// Resamples the whole source (or its window) into the whole target (both already sized,
// neither empty).
// An axis whose size does not change is copied, so an equal size copies the pixels
// unchanged. All four channels are filtered independently (straight, not premultiplied:
// callers flatten transparency first). threads = 0 picks a count from the image size; the
// call is synchronous whatever the count. Raises ImageError for empty bitmaps.
void resample(const Bitmap& source, Bitmap& target, ResampleFilter filter, int threads = 0,
              const SourceWindow& window = {});

// The same into a new bitmap of the given size.
Bitmap resample(const Bitmap& source, uint32_t width, uint32_t height, ResampleFilter filter,
                int threads = 0, const SourceWindow& window = {});

// The resampler fed source rows one at a time, top to bottom, as a decoder delivers them:
// the pass along x takes each row at once, and each target row is written as soon as the
// rows it needs are in. Gives exactly the pixels of Resample; runs on the caller's thread.
class RowResampler {
 public:
  // target is already sized; neither size may be empty. Raises ImageError.
  RowResampler(uint32_t sourceWidth, uint32_t sourceHeight, Bitmap& target, ResampleFilter filter,
               const SourceWindow& window = {});
  ~RowResampler();
  RowResampler(const RowResampler&) = delete;
  RowResampler& operator=(const RowResampler&) = delete;

  // The next source row: sourceWidth BGRA pixels. Not to be called past the last row.
  void addRow(const uint8_t* row);
  // Target rows written so far.
  uint32_t rowsDone() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace scenerist::imaging
