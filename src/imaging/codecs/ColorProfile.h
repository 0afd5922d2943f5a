// Pixels described by an embedded ICC profile, brought to sRGB as the screen shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace scenerist::imaging::codecs {

// Converts BGRA rows from a file's RGB profile to sRGB, alpha untouched. Does nothing (and
// costs nothing) when there is no profile, when it is damaged or not an RGB profile, or when it
// describes sRGB itself: a damaged profile must not cost the user the picture.
class SrgbConverter {
 public:
  SrgbConverter() = default;
  explicit SrgbConverter(std::span<const uint8_t> icc);
  ~SrgbConverter();
  SrgbConverter(SrgbConverter&&) noexcept;
  SrgbConverter& operator=(SrgbConverter&&) noexcept;

  explicit operator bool() const { return transform_ != nullptr; }

  // rows BGRA rows of width pixels, stride bytes apart, converted in place.
  void convert(uint8_t* data, size_t stride, uint32_t width, uint32_t rows) const;

  // The same for RGB primaries and a transfer given as code points (ITU-T H.273), as HEIF and
  // AVIF files state their colours without an ICC profile. Only the primaries and transfers
  // that differ from sRGB and are common in photos make a converter.
  static SrgbConverter fromCodePoints(uint16_t primaries, uint16_t transfer);

 private:
  void* transform_ = nullptr;  // cmsHTRANSFORM
};

}  // namespace scenerist::imaging::codecs
