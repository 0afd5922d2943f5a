// A 32-bit image: rows of blue, green, red, alpha bytes with an explicit stride.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace scenerist::imaging {

// Largest image we allocate: 65,535 on a side and 268,435,456 pixels (1 GiB as 32-bit).
inline constexpr uint32_t kMaxDimension = 65535;
inline constexpr uint64_t kMaxPixels = 268435456ull;

class Bitmap {
 public:
  Bitmap() = default;
  // Allocates uninitialised pixels (large buffers on huge pages: fresh 4 KB pages fault
  // once each and cost more than the decode itself). Raises ImageError past the limits.
  Bitmap(uint32_t width, uint32_t height);

  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Bytes from one row to the next; at least width * 4.
  size_t stride() const { return stride_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  uint8_t* row(uint32_t y) { return data_.get() + y * stride_; }
  const uint8_t* row(uint32_t y) const { return data_.get() + y * stride_; }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }

  void fillShape(uint8_t b, uint8_t g, uint8_t r, uint8_t a);
  Bitmap clone() const;

 private:
  struct Free {
    void operator()(uint8_t* p) const noexcept;
  };
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  size_t stride_ = 0;
  std::unique_ptr<uint8_t, Free> data_;
};

// Raises ImageError ("Image too large: W x H pixels") when a size passes the limits.
void checkImageSize(uint64_t width, uint64_t height);

}  // namespace scenerist::imaging
