// The rendering of one wallpaper: decode, flatten, size by placement code, resample, write.
#include "imaging/Render.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"

namespace scenerist::imaging {
namespace {

// Rounds to nearest with halves to even (the default floating-point mode).
uint32_t roundHalfEven(double v) {
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(old);
  return r <= 0 ? 0u : r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

// x / 255 rounded, exact for every x in 0..255 * 255.
inline uint32_t div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace

RenderPlan planRender(WallpaperStyle style, uint32_t iw, uint32_t ih, uint32_t sw, uint32_t sh) {
  switch (style) {
    case WallpaperStyle::Tile:
    case WallpaperStyle::Center:
    case WallpaperStyle::Position:
    case WallpaperStyle::PositionTile:
      return {iw, ih, false};
    case WallpaperStyle::Fit:
      return {sw, sh, true};
    case WallpaperStyle::AutoFit: {
      if (iw == sw && ih == sh) return {iw, ih, false};
      const double rw = double(iw) / sw, rh = double(ih) / sh;
      const double r = rw >= rh ? rw : rh;
      RenderPlan p{roundHalfEven(iw / r), roundHalfEven(ih / r), true};
      // A very long, thin image would round one side to nothing: keep one pixel.
      if (sw > 0 && sh > 0) {
        p.width = std::max(p.width, 1u);
        p.height = std::max(p.height, 1u);
      }
      return p;
    }
    case WallpaperStyle::Fill: {
      if ((iw == sw && ih == sh) || iw == 0 || ih == 0 || sw == 0 || sh == 0)
        return {iw, ih, false};
      // The image resized to cover the screen, then the screen cut from its middle.
      const double scale = std::max(double(sw) / iw, double(sh) / ih);
      const uint32_t coverWidth = std::max(sw, roundHalfEven(iw * scale));
      const uint32_t coverHeight = std::max(sh, roundHalfEven(ih * scale));
      const double perCoverX = double(iw) / coverWidth, perCoverY = double(ih) / coverHeight;
      RenderPlan p{sw, sh, true};
      p.window = {((coverWidth - sw) / 2) * perCoverX, ((coverHeight - sh) / 2) * perCoverY,
                  sw * perCoverX, sh * perCoverY};
      return p;
    }
    default:
      return {iw, ih, true};
  }
}

Bitmap cropBitmap(const Bitmap& bitmap, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (x > bitmap.width() || y > bitmap.height() || width > bitmap.width() - x ||
      height > bitmap.height() - y)
    throw ImageError("The cut leaves the image");
  Bitmap window(width, height);
  for (uint32_t row = 0; row < height; ++row)
    std::memcpy(window.row(row), bitmap.row(y + row) + size_t{x} * 4, size_t{width} * 4);
  return window;
}

namespace {

void flattenRow(uint8_t* p, size_t w, uint32_t rgb) {
  // Most images are opaque: a cheap test per row skips them.
  uint32_t all = 0xFFFFFFFFu;
  for (size_t x = 0; x < w; ++x) {
    uint32_t px;
    std::memcpy(&px, p + x * 4, 4);
    all &= px;
  }
  if ((all >> 24) == 0xFF) return;
  const uint32_t bg[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};  // B, G, R
  for (size_t x = 0; x < w; ++x, p += 4) {
    const uint32_t a = p[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(div255(p[c] * a + bg[c] * (255 - a)));
    p[3] = 255;
  }
}

void flattenRows(Bitmap& bitmap, uint32_t rgb, uint32_t y0, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y) flattenRow(bitmap.row(y), bitmap.width(), rgb);
}

// Renders the rows of an image while it is being decoded: they pass through a few slots to a
// second thread that flattens and resamples them and writes each band of the picture to the
// file as soon as it is done, so the decode, the resampling and the write run at once and the
// whole source image never has to exist. Gives exactly the file of the whole-image path.
// Takes only images that the plan resamples.
class RowRenderer : public RowSink {
 public:
  RowRenderer(const RenderOptions& o, const std::string& bmpPath)
      : options_(o), bmpPath_(bmpPath) {}
  ~RowRenderer() override { stop(); }
  RowRenderer(const RowRenderer&) = delete;
  RowRenderer& operator=(const RowRenderer&) = delete;

  bool begin(uint32_t width, uint32_t height) override {
    plan_ = planRender(options_.style, width, height, options_.screenWidth, options_.screenHeight);
    if (!plan_.resample) return false;
    try {
      target_ = Bitmap(plan_.width, plan_.height);
      resampler_ = std::make_unique<RowResampler>(width, height, target_,
                                                  filterFromSetting(options_.filter), plan_.window);
      file_ = std::make_unique<BmpFileWriter>(bmpPath_, plan_.width, plan_.height);
      width_ = width;
      stride_ = size_t{width} * 4;
      // Room for a few milliseconds of decoding, so that the decoder need not wait whenever
      // the other thread is late (other programs want the processors too).
      const uint32_t slots =
          uint32_t(std::clamp<size_t>(kSlotBytes / (kRowsPerSlot * stride_), kWakeAt * 2, 64));
      // A bitmap's storage: on huge pages, so that the decoder's first pass over the slots
      // does not fault on every 4 KB.
      slots_ = Bitmap(width, slots * kRowsPerSlot);
      for (uint32_t i = 0; i < slots; ++i) free_.push_back(i);
      worker_ = std::thread(&RowRenderer::workLoop, this);
    } catch (const std::exception&) {
      // The whole-image path meets the same failure at its own step and reports it.
      file_.reset();
      resampler_.reset();
      target_ = Bitmap();
      slots_ = Bitmap();
      free_.clear();
      return false;
    }
    return true;
  }

  RowRoom room(uint32_t, uint32_t count) override {
    std::unique_lock lock(mutex_);
    decoderWaits_ = true;
    decoderCv_.wait(lock, [this] { return !free_.empty() || error_; });
    decoderWaits_ = false;
    if (error_) std::rethrow_exception(error_);
    filling_ = free_.front();
    free_.pop_front();
    return {slotRow(filling_), stride_, std::min(count, kRowsPerSlot)};
  }

  void done(uint32_t y, uint32_t count) override {
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      filled_.push_back({filling_, y, count});
      // Waking the other thread costs more than a few rows: it is woken for several slots.
      wake = workerWaits_ && filled_.size() >= kWakeAt;
    }
    if (wake) workerCv_.notify_one();
  }

  bool taken() const { return worker_.joinable(); }
  const RenderPlan& plan() const { return plan_; }
  // The finished picture, once finish() returned.
  Bitmap takePicture() { return std::move(target_); }
  // Whether a failure came from the rendering rather than from the decoder.
  bool failed() {
    const std::lock_guard lock(mutex_);
    return error_ != nullptr;
  }

  // Waits for the last rows and completes the file.
  void finish() {
    {
      std::unique_lock lock(mutex_);
      finishing_ = true;
      workerCv_.notify_one();
      decoderCv_.wait(lock, [this] { return idle_ || error_; });
    }
    stop();
    if (error_) std::rethrow_exception(error_);
    if (resampler_->rowsDone() != plan_.height)
      throw ImageError("The image ended before all its rows were decoded");
    writeBand();
    file_->commit();
  }

 private:
  static constexpr size_t kSlotBytes = 8u << 20;
  static constexpr uint32_t kRowsPerSlot = 16;
  static constexpr size_t kWakeAt = 4;
  // Finished rows go to the file in bands of about this many bytes.
  static constexpr size_t kBandBytes = 1u << 20;

  struct Filled {
    uint32_t slot, y, count;
  };

  uint8_t* slotRow(uint32_t i) { return slots_.row(i * kRowsPerSlot); }

  // The rows finished since the last band.
  void writeBand() {
    const uint32_t done = resampler_->rowsDone();
    if (done > rowsWritten_) file_->writeRows(target_, rowsWritten_, done - rowsWritten_);
    rowsWritten_ = done;
  }

  void workLoop() {
    const uint32_t band = uint32_t(std::max<size_t>(kBandBytes / (size_t{plan_.width} * 4), 1));
    std::unique_lock lock(mutex_);
    for (;;) {
      workerWaits_ = true;
      workerCv_.wait(lock, [this] { return filled_.size() >= kWakeAt || stop_ || finishing_; });
      workerWaits_ = false;
      if (filled_.empty()) {
        idle_ = true;
        decoderCv_.notify_one();
        return;
      }
      while (!filled_.empty()) {
        const Filled job = filled_.front();
        filled_.pop_front();
        lock.unlock();
        try {
          if (job.y != rowsIn_) throw ImageError("Rows came out of order");
          uint8_t* rows = slotRow(job.slot);
          for (uint32_t i = 0; i < job.count; ++i) {
            flattenRow(rows + i * stride_, width_, options_.background);
            resampler_->addRow(rows + i * stride_);
          }
          rowsIn_ += job.count;
          if (resampler_->rowsDone() - rowsWritten_ >= band) writeBand();
        } catch (...) {
          lock.lock();
          error_ = std::current_exception();
          decoderCv_.notify_one();
          return;
        }
        lock.lock();
        free_.push_back(job.slot);
        if (decoderWaits_) decoderCv_.notify_one();
      }
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    workerCv_.notify_one();
    if (worker_.joinable()) worker_.join();
  }

  const RenderOptions& options_;
  const std::string& bmpPath_;
  RenderPlan plan_;
  Bitmap target_;
  std::unique_ptr<RowResampler> resampler_;
  std::unique_ptr<BmpFileWriter> file_;
  uint32_t width_ = 0;
  size_t stride_ = 0;
  Bitmap slots_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable workerCv_, decoderCv_;
  std::deque<uint32_t> free_;
  std::deque<Filled> filled_;
  uint32_t filling_ = 0;
  uint32_t rowsIn_ = 0, rowsWritten_ = 0;  // the worker's while it runs
  bool stop_ = false, finishing_ = false, idle_ = false;
  bool workerWaits_ = false, decoderWaits_ = false;
  std::exception_ptr error_;
};

}  // namespace

void flattenOnto(Bitmap& bitmap, uint32_t rgb) {
  const uint32_t h = bitmap.height();
  // A large image is read by two threads: the test alone is a pass over 100 MB for a photo.
  if (uint64_t{bitmap.width()} * h < (1u << 20)) return flattenRows(bitmap, rgb, 0, h);
  std::thread other;
  try {
    other = std::thread([&bitmap, rgb, h] { flattenRows(bitmap, rgb, h / 2, h); });
  } catch (const std::system_error&) {
    return flattenRows(bitmap, rgb, 0, h);  // no thread to be had: do it alone
  }
  flattenRows(bitmap, rgb, 0, h / 2);
  other.join();
}

Bitmap renderWallpaper(Bitmap source, const RenderOptions& o) {
  // Flattening first leaves an opaque image, so the resampler needs no premultiplied alpha
  // and the colours under transparent pixels cannot bleed into the picture.
  flattenOnto(source, o.background);
  const RenderPlan plan =
      planRender(o.style, source.width(), source.height(), o.screenWidth, o.screenHeight);
  if (!plan.resample) return source;
  return resample(source, plan.width, plan.height, filterFromSetting(o.filter), 0, plan.window);
}

namespace {
// Flattens, sizes and writes a picture decoded whole.
RenderPlan renderDecoded(Bitmap source, const RenderOptions& o, const std::string& bmpPath,
                         Bitmap* rendered);
}  // namespace

RenderPlan renderWallpaperFile(const std::string& imagePath, const RenderOptions& o,
                               const std::string& bmpPath, Bitmap* rendered) {
  using Stage = RenderError::Stage;
  if (isScalableImage(imagePath)) {
    // A drawing is drawn straight at the size the picture takes (the screen's when
    // stretched, the fitted size when fitted): nothing is enlarged from a small raster.
    Bitmap drawn;
    RenderPlan plan;
    try {
      const ImageSize own = readImageSize(imagePath);
      plan = planRender(o.style, own.width, own.height, o.screenWidth, o.screenHeight);
      if (plan.window.whole()) {
        drawn = readImage(imagePath, DecodeOptions{plan.width, plan.height, true});
      } else {
        // Drawn at the size that covers the screen; the screen keeps its middle.
        const auto cover = [](uint32_t ownSize, double windowSpan, uint32_t screen) {
          return std::max(screen, uint32_t(std::lround(ownSize * (screen / windowSpan))));
        };
        const uint32_t coverWidth = cover(own.width, plan.window.width, plan.width);
        const uint32_t coverHeight = cover(own.height, plan.window.height, plan.height);
        drawn = readImage(imagePath, DecodeOptions{coverWidth, coverHeight, true});
        if (drawn.width() == coverWidth && drawn.height() == coverHeight)
          drawn = cropBitmap(drawn, (coverWidth - plan.width) / 2, (coverHeight - plan.height) / 2,
                             plan.width, plan.height);
      }
    } catch (const std::bad_alloc&) {
      throw RenderError(Stage::Load, "Not enough memory to load the image", true);
    } catch (const std::exception& e) {
      throw RenderError(Stage::Load, e.what(), isResourceError(e));
    }
    if (drawn.width() == plan.width && drawn.height() == plan.height) {
      flattenOnto(drawn, o.background);
      try {
        writeBmp32(drawn, bmpPath);
      } catch (const std::exception& e) {
        throw RenderError(Stage::WriteImage, e.what());
      }
      if (rendered) *rendered = std::move(drawn);
      return {plan.width, plan.height, false};
    }
    return renderDecoded(std::move(drawn), o, bmpPath,
                         rendered);  // a raster image under a drawing's name
  }
  Bitmap source;
  RowRenderer rows(o, bmpPath);
  try {
    source = readImage(imagePath, rows);
  } catch (const std::bad_alloc&) {
    if (rows.failed()) throw RenderError(Stage::Resize, "Not enough memory to resize the image");
    throw RenderError(Stage::Load, "Not enough memory to load the image", true);
  } catch (const std::exception& e) {
    throw RenderError(rows.failed() ? Stage::Resize : Stage::Load, e.what(), isResourceError(e));
  }
  if (rows.taken()) {
    try {
      rows.finish();
    } catch (const std::bad_alloc&) {
      throw RenderError(Stage::Resize, "Not enough memory to resize the image");
    } catch (const std::exception& e) {
      throw RenderError(Stage::Resize, e.what());
    }
    if (rendered) *rendered = rows.takePicture();
    return rows.plan();
  }
  return renderDecoded(std::move(source), o, bmpPath, rendered);
}

namespace {

RenderPlan renderDecoded(Bitmap source, const RenderOptions& o, const std::string& bmpPath,
                         Bitmap* rendered) {
  using Stage = RenderError::Stage;
  flattenOnto(source, o.background);
  const RenderPlan plan =
      planRender(o.style, source.width(), source.height(), o.screenWidth, o.screenHeight);
  if (!plan.resample) {
    try {
      writeBmp32(source, bmpPath);
    } catch (const std::exception& e) {
      throw RenderError(Stage::WriteImage, e.what());
    }
    if (rendered) *rendered = std::move(source);
    return plan;
  }
  try {
    Bitmap target =
        resample(source, plan.width, plan.height, filterFromSetting(o.filter), 0, plan.window);
    source = Bitmap();  // give the memory back before the write
    writeBmp32(target, bmpPath);
    if (rendered) *rendered = std::move(target);
  } catch (const std::bad_alloc&) {
    throw RenderError(Stage::Resize, "Not enough memory to resize the image");
  } catch (const std::exception& e) {
    throw RenderError(Stage::Resize, e.what());
  }
  return plan;
}

}  // namespace

}  // namespace scenerist::imaging
