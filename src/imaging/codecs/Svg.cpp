// SVG and gzip-compressed SVG through librsvg, drawn at the size the caller asks for: a vector
// wallpaper is drawn straight at the screen's size instead of enlarging a small raster.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/LibraryFormats.h"
#include "imaging/codecs/MetafileCanvas.h"

namespace scenerist::imaging::codecs {
namespace {

// Far beyond any drawing people make; a small gzip file can unpack to gigabytes.
constexpr size_t kMaxText = size_t{64} << 20;

struct HandleDeleter {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The document's text: the file itself, or what its gzip compression holds.
std::string textOf(std::span<const uint8_t> data) {
  if (!isGzip(data)) return {reinterpret_cast<const char*>(data.data()), data.size()};
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    throw ImageResourceError("Not enough memory to read the SVG file");
  std::string text;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), 0xFFFFFFFFu));
  int status = Z_OK;
  while (status == Z_OK) {
    if (text.size() >= kMaxText) {
      inflateEnd(&z);
      throw ImageResourceError("SVG too large: more than 64 MB of text");
    }
    const size_t at = text.size();
    text.resize(std::min(kMaxText, at + std::max<size_t>(at, 65536)));
    z.next_out = reinterpret_cast<Bytef*>(text.data() + at);
    z.avail_out = static_cast<uInt>(text.size() - at);
    status = inflate(&z, Z_NO_FLUSH);
    text.resize(text.size() - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  inflateEnd(&z);
  if (status == Z_BUF_ERROR) throwTruncated();
  if (status != Z_STREAM_END) throwCorrupt("Damaged SVG file: its compression is damaged");
  return text;
}

size_t countOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// librsvg cannot be stopped once it draws, so the work a document asks for is bounded before
// it starts: every element costs a little, and every filter effect may cover the whole canvas
// once for each element that uses it. Drawings people make stay far below; a small file that
// blurs the screen ten thousand times is refused.
void checkWork(std::string_view text, uint32_t width, uint32_t height) {
  const uint64_t area = uint64_t{width} * height;
  const uint64_t elements = countOf(text, "<");
  const uint64_t effects = countOf(text, "<fe");
  const uint64_t uses = countOf(text, "filter") + countOf(text, "mask") + countOf(text, "<use");
  const uint64_t work = elements * 4096 + area * (1 + effects * std::max<uint64_t>(uses, 1));
  const uint64_t budget = std::max<uint64_t>(uint64_t{1} << 32, area * 64);
  if (work > budget) throw ImageResourceError("SVG drawing too complex to draw in time");
}

class SvgReader {
 public:
  explicit SvgReader(const ImageSource& src) {
    if (!sniffSvg(src.data)) throw ImageError("Not an SVG file");
    text_ = textOf(src.data);
    if (!sniffSvgText(text_)) throw ImageError("Not an SVG file");
    GError* error = nullptr;
    handle_.reset(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text_.data()),
                                            text_.size(), &error));
    if (!handle_) failWith(error);
    rsvg_handle_set_dpi(handle_.get(), 96);
    gdouble w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle_.get(), &w, &h)) {
      // Sized in percent or not at all: the viewBox gives the proportions and the size.
      gboolean hasWidth, hasHeight, hasViewBox;
      RsvgLength width, height;
      RsvgRectangle viewBox;
      rsvg_handle_get_intrinsic_dimensions(handle_.get(), &hasWidth, &width, &hasHeight, &height,
                                           &hasViewBox, &viewBox);
      if (!hasViewBox) throwUnsupported("SVG without a size or a viewBox");
      w = viewBox.width;
      h = viewBox.height;
    }
    if (!(w > 0 && h > 0 && w < 1e9 && h < 1e9)) throwCorrupt("Damaged SVG file: no size");
    width_ = w;
    height_ = h;
    const double cw = std::ceil(w), ch = std::ceil(h);
    checkImageSize(static_cast<uint64_t>(cw), static_cast<uint64_t>(ch));
    size_ = {std::max<uint32_t>(1, static_cast<uint32_t>(cw)),
             std::max<uint32_t>(1, static_cast<uint32_t>(ch))};
  }

  ImageSize size() const { return size_; }

  Bitmap decode(const DecodeOptions& options) {
    const ImageSize target = targetSize(options);
    metafile::checkCanvasSize(target.width, target.height);
    checkWork(text_, target.width, target.height);
    Bitmap bitmap(target.width, target.height);
    bitmap.fillShape(0, 0, 0, 0);
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create_for_data(
            bitmap.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(target.width),
            static_cast<int>(target.height), static_cast<int>(bitmap.stride())));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      throw ImageResourceError("Not enough memory to draw the SVG file");
    const std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), target.width / width_, target.height / height_);
    const RsvgRectangle viewport{0, 0, width_, height_};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(handle_.get(), cr.get(), &viewport, &error)) failWith(error);
    cairo_surface_flush(surface.get());
    unpremultiply(bitmap);
    return bitmap;
  }

 private:
  ImageSize targetSize(const DecodeOptions& o) const {
    if (o.minWidth == 0 && o.minHeight == 0) return size_;
    if (o.exact && o.minWidth > 0 && o.minHeight > 0) return {o.minWidth, o.minHeight};
    // The smallest size with the drawing's proportions covering what is asked for.
    const double s = std::max(o.minWidth / width_, o.minHeight / height_);
    const double w = std::max(1.0, std::ceil(width_ * s - 1e-9));
    const double h = std::max(1.0, std::ceil(height_ * s - 1e-9));
    checkImageSize(static_cast<uint64_t>(std::min(w, 1e12)),
                   static_cast<uint64_t>(std::min(h, 1e12)));
    return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }

  // cairo draws premultiplied; the bitmap holds straight alpha.
  static void unpremultiply(Bitmap& bitmap) {
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
      uint8_t* p = bitmap.row(y);
      for (uint32_t x = 0; x < bitmap.width(); ++x, p += 4) {
        const uint32_t a = p[3];
        if (a == 255 || a == 0) continue;
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255u + a / 2) / a));
      }
    }
  }

  [[noreturn]] static void failWith(GError* error) {
    std::string message = error && error->message ? error->message : "";
    message.erase(message.find_last_not_of(" \t\r\n") + 1);
    if (error) g_error_free(error);
    throwCorrupt("Damaged SVG file" + (message.empty() ? std::string() : ": " + message));
  }

  std::string text_;
  std::unique_ptr<RsvgHandle, HandleDeleter> handle_;
  double width_ = 0, height_ = 0;
  ImageSize size_;
};

ImageSize readSize(const ImageSource& src) { return SvgReader(src).size(); }

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  return SvgReader(src).decode(options);
}

constexpr Codec kSvg{"SVG", sniffSvg, readSize, decode, nullptr, false, true};

}  // namespace

const Codec* librarySvgCodec() { return &kSvg; }

}  // namespace scenerist::imaging::codecs
