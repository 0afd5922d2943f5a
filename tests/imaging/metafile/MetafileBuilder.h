// Builds small WMF and EMF files record by record, following the published record layouts,
// for the metafile tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace scenerist::test {

// Assembles metafiles in memory as little-endian bytes, with putLe underneath every field. The two
// builders append records in call order and return themselves for chaining; the header and the end
// record are added only when the finished file is requested, because the header holds totals over
// the records. Finishing does not change a builder, so more records can follow and the file can be
// built again. WMF sizes count 16-bit words, EMF sizes count bytes.
inline void putLe(std::vector<uint8_t>& v, uint64_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A COLORREF from 0xRRGGBB.
inline uint32_t ref(uint32_t rgb) {
  // Swaps red and blue: 0xFF8000 becomes 0x0080FF, so red ends up in the lowest byte.
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// A bottom-up 24-bit DIB (info header, then rows) of `w` x `h` pixels given as 0xRRGGBB top row
// first.
inline std::vector<uint8_t> dib24(int w, int h, const std::vector<uint32_t>& rgb,
                                  bool topDown = false) {
  // `rgb` must hold at least w * h values, since the rows are indexed without a check.
  std::vector<uint8_t> d;
  // A negative height marks the rows as top-down; the cast keeps its 32-bit two's complement form.
  putLe(d, 40, 4), putLe(d, w, 4), putLe(d, static_cast<uint32_t>(topDown ? -h : h), 4);
  putLe(d, 1, 2), putLe(d, 24, 2), putLe(d, 0, 4), putLe(d, 0, 4);
  putLe(d, 0, 4), putLe(d, 0, 4), putLe(d, 0, 4), putLe(d, 0, 4);
  // Rows are padded to a multiple of 4 bytes: 2 pixels take 6 bytes and get a stride of 8.
  const int stride = (w * 3 + 3) / 4 * 4;
  for (int r = 0; r < h; ++r) {
    const int y = topDown ? r : h - 1 - r;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y * w + x)];
      d.push_back(static_cast<uint8_t>(c)), d.push_back(static_cast<uint8_t>(c >> 8));
      d.push_back(static_cast<uint8_t>(c >> 16));
    }
    for (int i = w * 3; i < stride; ++i) d.push_back(0);
  }
  return d;
}

// 16-bit records: each a function number and 16-bit parameter words.
class WmfBuilder {
 public:
  WmfBuilder& rec(uint16_t function, std::initializer_list<int> words) {
    std::vector<uint8_t> params;
    // The cast lets negative coordinates through as two's complement, so -1 is written as 0xFFFF.
    for (int w : words) putLe(params, static_cast<uint16_t>(w), 2);
    return raw(function, params);
  }
  WmfBuilder& raw(uint16_t function, std::vector<uint8_t> params) {
    if (params.size() % 2) params.push_back(0);
    // The size counts the record's own 3 words, 2 for the size and 1 for the function. A rectangle
    // with 4 parameters gives 7. An odd byte count is padded first so that the division is exact.
    putLe(records_, params.size() / 2 + 3, 4);
    putLe(records_, function, 2);
    records_.insert(records_.end(), params.begin(), params.end());
    return *this;
  }
  // Common records, with the parameters in the order the GDI call takes them.
  WmfBuilder& Brush(int style, uint32_t rgb, int hatch = 0) {
    const uint32_t c = ref(rgb);
    return rec(0x02FC, {style, int(c & 0xFFFF), int(c >> 16), hatch});
  }
  WmfBuilder& Pen(int style, int width, uint32_t rgb) {
    const uint32_t c = ref(rgb);
    // The width is a point of which only x counts, hence the 0 after it. The colour follows as low
    // word, then high word.
    return rec(0x02FA, {style, width, 0, int(c & 0xFFFF), int(c >> 16)});
  }
  // WMF creation records carry no index: on playback each object takes the lowest free slot, so
  // the first one created is 0 and a deleted slot is used again.
  WmfBuilder& select(int index) { return rec(0x012D, {index}); }
  WmfBuilder& deleteObject(int index) { return rec(0x01F0, {index}); }
  // WMF stores the parameters in reverse order of the call, so bottom comes first.
  WmfBuilder& rectangle(int l, int t, int r, int b) { return rec(0x041B, {b, r, t, l}); }
  WmfBuilder& Colour(uint16_t function, uint32_t rgb) {
    const uint32_t c = ref(rgb);
    return rec(function, {int(c & 0xFFFF), int(c >> 16)});
  }

  // With a placeable header: bounds 0,0,w,h at `inch` units per inch.
  std::vector<uint8_t> placeable(int w, int h, int inch = 96) const {
    std::vector<uint8_t> f;
    putLe(f, 0x9AC6CDD7, 4), putLe(f, 0, 2);
    putLe(f, 0, 2), putLe(f, 0, 2), putLe(f, w, 2), putLe(f, h, 2);
    putLe(f, inch, 2), putLe(f, 0, 4);
    uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, so it must be computed once those
    // 20 bytes are complete.
    for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(f[i] | f[i + 1] << 8);
    putLe(f, sum, 2);
    const auto body = plain();
    f.insert(f.end(), body.begin(), body.end());
    return f;
  }
  std::vector<uint8_t> plain() const {
    std::vector<uint8_t> f;
    putLe(f, 1, 2), putLe(f, 9, 2), putLe(f, 0x0300, 2);
    // File size in words: the 18-byte header, the records and the 6-byte end record. The placeable
    // header is not counted.
    putLe(f, (18 + records_.size() + 6) / 2, 4);
    putLe(f, objects_, 2), putLe(f, 0, 4), putLe(f, 0, 2);
    f.insert(f.end(), records_.begin(), records_.end());
    putLe(f, 3, 4), putLe(f, 0, 2);  // META_EOF
    return f;
  }
  // Sets the object count written in the header; it is not derived from the records, so raise it
  // when a test keeps more than 8 objects at once.
  WmfBuilder& objects(int n) {
    objects_ = n;
    return *this;
  }

 private:
  std::vector<uint8_t> records_;
  int objects_ = 8;
};

// 32-bit records; the header gives a frame of w x h pixels at 96 per inch.
class EmfBuilder {
 public:
  EmfBuilder& rec(uint32_t type, std::initializer_list<int64_t> values) {
    std::vector<uint8_t> params;
    // Values arrive as int64_t so that signed coordinates and unsigned colours both fit; the low
    // 32 bits are written.
    for (int64_t v : values) putLe(params, static_cast<uint32_t>(v), 4);
    return raw(type, params);
  }
  EmfBuilder& raw(uint32_t type, std::vector<uint8_t> params) {
    while (params.size() % 4) params.push_back(0);
    putLe(records_, type, 4);
    // The size is in bytes and includes the 8 bytes of type and size, so it is taken after padding
    // to a multiple of 4.
    putLe(records_, params.size() + 8, 4);
    records_.insert(records_.end(), params.begin(), params.end());
    ++count_;
    return *this;
  }
  EmfBuilder& Brush(int index, int style, uint32_t rgb, int hatch = 0) {
    return rec(39, {index, style, ref(rgb), hatch});
  }
  EmfBuilder& Pen(int index, int style, int width, uint32_t rgb) {
    return rec(38, {index, style, width, 0, ref(rgb)});
  }
  // Unlike WMF, the index is the one given to Brush or Pen; the wide type also holds stock object
  // handles, which have the top bit set.
  EmfBuilder& select(int64_t index) { return rec(37, {index}); }
  EmfBuilder& rectangle(int l, int t, int r, int b) { return rec(43, {l, t, r, b}); }
  // Gives the floats' bit patterns as bytes for raw(), since rec() would convert the values to
  // integers.
  static std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> v;
    for (float f : values) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      putLe(v, bits, 4);
    }
    return v;
  }

  std::vector<uint8_t> build(int w, int h) const {
    std::vector<uint8_t> f;
    // The frame is in hundredths of a millimetre: 96 pixels are one inch, or 2540. Other sizes
    // round down.
    const int64_t fw = int64_t{w} * 2540 / 96, fh = int64_t{h} * 2540 / 96;
    putLe(f, 1, 4), putLe(f, 108, 4);
    // Bounds are inclusive pixels, hence w - 1 and h - 1.
    for (int64_t v : {int64_t{0}, int64_t{0}, int64_t{w - 1}, int64_t{h - 1}}) putLe(f, v, 4);
    for (int64_t v : {int64_t{0}, int64_t{0}, fw, fh}) putLe(f, v, 4);
    putLe(f, 0x464D4520, 4), putLe(f, 0x10000, 4);
    // The totals include the 108-byte header and the 20-byte end record, which also count as two
    // records.
    putLe(f, 108 + records_.size() + 20, 4), putLe(f, count_ + 2, 4);
    putLe(f, handles_, 2), putLe(f, 0, 2);
    putLe(f, 0, 4), putLe(f, 0, 4), putLe(f, 0, 4);
    putLe(f, 1000, 4), putLe(f, 1000, 4);  // device pixels
    putLe(f, 265, 4), putLe(f, 265, 4);    // millimetres
    putLe(f, 0, 4), putLe(f, 0, 4), putLe(f, 0, 4);
    // 1000 pixels over 264.583 mm give 96 per inch; the whole millimetres above can only
    // approximate this.
    putLe(f, 264583, 4), putLe(f, 264583, 4);  // micrometres: 96 pixels per inch
    f.insert(f.end(), records_.begin(), records_.end());
    // The end record has no palette entries and repeats its own size, 20, as its last field.
    putLe(f, 14, 4), putLe(f, 20, 4), putLe(f, 0, 4), putLe(f, 16, 4), putLe(f, 20, 4);
    return f;
  }
  EmfBuilder& handles(int n) {
    handles_ = n;
    return *this;
  }

 private:
  std::vector<uint8_t> records_;
  uint32_t count_ = 0;
  // The header's handle count includes index 0, which is reserved for the metafile itself, so 8
  // leaves 1 to 7 for objects.
  int handles_ = 8;
};

}  // namespace scenerist::test
