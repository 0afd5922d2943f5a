// Reads image files into bitmaps; the decoder is chosen by the file's extension.
#pragma once

#include <string>
#include <string_view>

#include "imaging/Bitmap.h"
#include "imaging/Codec.h"

namespace scenerist::imaging {

// Decodes the whole image (the first frame or page). Raises ImageError.
Bitmap readImage(const std::string& path);
// An image at least options' size where the format can reduce cheaply (thumbnails, previews).
Bitmap readImage(const std::string& path, const DecodeOptions& options);
// The full-size decode for a caller that works on rows as they come: JPEG and PNG give their
// rows to sink as they decode them when sink->Begin takes the image, and then return an
// empty bitmap; otherwise the whole image is returned and the sink gets no rows.
Bitmap readImage(const std::string& path, RowSink& sink);
// The image's size from its header, without decoding the pixels.
ImageSize readImageSize(const std::string& path);
// Whether the file's name makes it a drawing, drawn at whatever size is asked for (SVG). A
// file that holds a raster image under such a name is still read as that image.
bool isScalableImage(const std::string& path);

// The same over bytes already in memory, the format named by an extension (no dot needed).
Bitmap decodeImage(const ImageSource& source, std::string_view extension,
                   const DecodeOptions& options = {});
Bitmap decodeImage(const ImageSource& source, std::string_view extension, RowSink& sink);
ImageSize decodeImageSize(const ImageSource& source, std::string_view extension);

}  // namespace scenerist::imaging
