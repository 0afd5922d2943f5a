// The WMF and EMF players: drawings exported by Inkscape against its own PNG export, each
// record family in files built here, and malformed files that must fail with an ImageError.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/metafile/MetafileBuilder.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;
using test::dib24;
using test::EmfBuilder;
using test::putLe;
using test::ref;
using test::WmfBuilder;

fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures" / "metafile"; }

Bitmap decode(const std::vector<uint8_t>& bytes, const char* extension) {
  return decodeImage(ImageSource{{bytes.data(), bytes.size()}, {}}, extension);
}

std::string errorOf(const std::vector<uint8_t>& bytes, const char* extension) {
  try {
    decode(bytes, extension);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "";
}

// The colour a pixel shows over mid grey, as 0xRRGGBB.
uint32_t overGrey(const Bitmap& b, uint32_t x, uint32_t y) {
  const uint8_t* p = b.row(y) + 4 * x;
  uint32_t out = 0;
  for (int c = 2; c >= 0; --c) out = out << 8 | (p[c] * p[3] + 128u * (255u - p[3]) + 127) / 255;
  return out;
}

int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8)
    d = std::max(d, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
  return d;
}

// --- Inkscape's drawings --------------------------------------------------------------------

struct Drawing {
  const char* name;
  struct Point {
    uint32_t x, y;
    int64_t rgb;  // -1: transparent
  };
  std::vector<Point> points;
};

const std::vector<Drawing>& drawings() {
  static const std::vector<Drawing> list = {
      {"shapes",
       {{50, 35, 0xFF0000},
        {150, 40, 0x0000FF},
        {50, 120, 0x00A000},
        {150, 115, 0x000000},
        {150, 15, 0x000000},
        {5, 5, -1},
        {100, 75, -1},
        {195, 70, -1}}},
      {"text_image",
       {{160, 30, 0xFF0000},
        {200, 30, 0x00FF00},
        {160, 70, 0x0000FF},
        {200, 70, 0xFFFF00},
        {70, 115, 0xFF00FF},
        {180, 145, 0x000000},
        {135, 120, 0x008080},
        {120, 20, -1},
        {5, 150, -1}}},
  };
  return list;
}

class InkscapeDrawing : public ::testing::TestWithParam<std::tuple<Drawing, const char*>> {};

// Pixels differ along anti-aliased edges and in the glyphs of a different rasteriser, so
// the drawings match where 97% of the pixels shown over grey lie within 40 levels of
// Inkscape's own PNG of the drawing, and the chosen points match within 8.
TEST_P(InkscapeDrawing, MatchesInkscapesPngExport) {
  const auto& [drawing, extension] = GetParam();
  const fs::path file = fixtureDir() / (std::string(drawing.name) + "." + extension);
  const Bitmap bitmap = readImage(file.string());
  const Bitmap reference =
      readImage((fixtureDir() / (std::string(drawing.name) + "_ref.png")).string());
  const ImageSize size = readImageSize(file.string());
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
  // Inkscape's EMF frame runs a fraction of a millimetre past the page.
  EXPECT_LE(std::abs(int(bitmap.width()) - int(reference.width())), 2);
  EXPECT_LE(std::abs(int(bitmap.height()) - int(reference.height())), 2);

  const uint32_t w = std::min(bitmap.width(), reference.width());
  const uint32_t h = std::min(bitmap.height(), reference.height());
  uint64_t close = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      close += distance(overGrey(bitmap, x, y), overGrey(reference, x, y)) <= 40;
  EXPECT_GE(double(close) / (double(w) * h), 0.97);

  // Each chosen point, or one of its neighbours for the frame's slight scaling.
  for (const auto& p : drawing.points) {
    bool found = false;
    for (uint32_t y = p.y - 1; y <= p.y + 1; ++y)
      for (uint32_t x = p.x - 1; x <= p.x + 1; ++x) {
        const uint8_t alpha = bitmap.row(y)[4 * x + 3];
        found |= p.rgb < 0 ? alpha == 0
                           : alpha == 255 && distance(overGrey(bitmap, x, y), uint32_t(p.rgb)) <= 8;
      }
    EXPECT_TRUE(found) << "near " << p.x << "," << p.y;
  }
}

INSTANTIATE_TEST_SUITE_P(fixtures, InkscapeDrawing,
                         ::testing::Combine(::testing::ValuesIn(drawings()),
                                            ::testing::Values("wmf", "emf")),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_" +
                                  std::get<1>(p.param);
                         });

// --- record families, in files built here ----------------------------------------------------

constexpr int64_t kClear = -1;

struct Probe {
  uint32_t x, y;
  int64_t rgb;  // kClear: transparent
};

struct Case {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  std::vector<Probe> probes;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> withParams(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<uint8_t> words(std::initializer_list<int> words) {
  std::vector<uint8_t> v;
  for (int w : words) putLe(v, static_cast<uint16_t>(w), 2);
  return v;
}

const std::vector<uint32_t> kQuad = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// A 100 x 100 pixel placeable WMF (96 units per inch) drawing with a solid brush of `rgb`
// in object 0 and a null pen in object 1, then `more`.
std::vector<uint8_t> wmfCodec(uint32_t rgb, const std::function<void(WmfBuilder&)>& more) {
  WmfBuilder b;
  b.Brush(0, rgb).select(0).Pen(5, 0, 0).select(1);
  more(b);
  return b.placeable(100, 100);
}

const std::vector<Case>& wmfCases() {
  static const std::vector<Case> list = {
      {"rectangle",
       [] { return wmfCodec(0xFF0000, [](auto& b) { b.rectangle(10, 10, 60, 60); }); },
       {{30, 30, 0xFF0000}, {80, 80, kClear}, {5, 5, kClear}}},
      {"ellipse",
       [] { return wmfCodec(0x00FF00, [](auto& b) {
              b.rec(0x0418, {90, 90, 10, 10});
            }); },
       {{50, 50, 0x00FF00}, {14, 14, kClear}, {50, 12, 0x00FF00}}},
      {"round_rect",
       [] { return wmfCodec(0x0000FF, [](auto& b) {
              b.rec(0x061C, {40, 40, 90, 90, 10, 10});
            }); },
       {{50, 50, 0x0000FF}, {12, 12, kClear}, {50, 12, 0x0000FF}}},
      {"polypolygon_alternate",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x0538, {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70});
         });
       },
       {{20, 20, 0xFF0000}, {50, 50, kClear}}},
      {"polypolygon_winding",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x0106, {2});
           b.rec(0x0538, {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70});
         });
       },
       {{20, 20, 0xFF0000}, {50, 50, 0xFF0000}}},
      {"polyline_wide_pen",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.Pen(0, 10, 0x00FF00).select(2).rec(0x0325, {3, 10, 50, 50, 50, 90, 50});
         });
       },
       {{50, 46, 0x00FF00}, {30, 53, 0x00FF00}, {50, 58, kClear}, {50, 42, kClear}}},
      {"pie_counter_clockwise",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x081A, {10, 50, 50, 90, 90, 90, 10, 10});
         });
       },
       {{65, 35, 0xFF0000}, {35, 35, kClear}, {35, 65, kClear}, {65, 65, kClear}}},
      {"chord",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x0830, {10, 50, 50, 90, 90, 90, 10, 10});
         });
       },
       {{78, 25, 0xFF0000}, {60, 40, kClear}}},
      {"arc_is_stroked_only",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.Pen(0, 6, 0x000000).select(2).rec(0x0817, {10, 50, 50, 90, 90, 90, 10, 10});
         });
       },
       {{78, 22, 0x000000}, {50, 50, kClear}, {22, 78, kClear}}},
      {"line_to",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.Pen(0, 4, 0x0000FF).select(2).rec(0x0214, {20, 10}).rec(0x0213, {20, 90});
         });
       },
       {{50, 20, 0x0000FF}, {50, 30, kClear}}},
      {"window_extent_scales",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x020C, {200, 200}).rectangle(0, 0, 100, 100);
         });
       },
       {{25, 25, 0xFF0000}, {75, 75, kClear}}},
      {"window_flips_y_up",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x020B, {100, 0}).rec(0x020C, {-100, 100}).rectangle(10, 10, 40, 40);
         });
       },
       {{25, 75, 0xFF0000}, {25, 25, kClear}}},
      {"viewport_origin_moves",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.rec(0x020D, {50, 50}).rectangle(0, 0, 40, 40);
         });
       },
       {{70, 70, 0xFF0000}, {20, 20, kClear}}},
      {"save_and_restore",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.Brush(0, 0x0000FF).rec(0x001E, {}).select(2).rec(0x0127, {-1});
           b.rectangle(10, 10, 90, 90);
         });
       },
       {{50, 50, 0xFF0000}}},
      {"intersect_clip",
       [] {
         return wmfCodec(0x00FF00, [](auto& b) {
           b.rec(0x0416, {100, 50, 0, 0}).rectangle(0, 0, 100, 100);
         });
       },
       {{25, 50, 0x00FF00}, {75, 50, kClear}}},
      {"exclude_clip",
       [] {
         return wmfCodec(0x00FF00, [](auto& b) {
           b.rec(0x0415, {75, 75, 25, 25}).rectangle(0, 0, 100, 100);
         });
       },
       {{10, 10, 0x00FF00}, {50, 50, kClear}}},
      {"restore_drops_clip",
       [] {
         return wmfCodec(0x00FF00, [](auto& b) {
           b.rec(0x001E, {}).rec(0x0416, {100, 50, 0, 0}).rec(0x0127, {-1});
           b.rectangle(0, 0, 100, 100);
         });
       },
       {{75, 50, 0x00FF00}}},
      {"hatch_with_opaque_background",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.Brush(2, 0x000000, 4).select(2).Colour(0x0201, 0xFFFFFF).rec(0x0102, {2});
           b.rectangle(0, 0, 100, 100);
         });
       },
       {{50, 50, 0xFFFFFF}, {3, 3, 0x000000}}},
      {"patblt_uses_the_brush",
       [] {
         return wmfCodec(0x00FF00, [](auto& b) {
           b.rec(0x061D, {0x0021, 0x00F0, 40, 40, 20, 20});
           b.rec(0x061D, {0x0062, 0x00FF, 10, 10, 80, 80});  // WHITENESS
         });
       },
       {{30, 30, 0x00FF00}, {85, 85, 0xFFFFFF}, {70, 70, kClear}}},
      {"stretchdib",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.raw(0x0F43, withParams(words({0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 0, 0}),
                                    dib24(2, 2, kQuad)));
         });
       },
       {{25, 25, 0xFF0000}, {75, 25, 0x00FF00}, {25, 75, 0x0000FF}, {75, 75, 0xFFFF00}}},
      {"dibstretchblt_top_down",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.raw(0x0B41, withParams(words({0x0020, 0x00CC, 2, 2, 0, 0, 50, 50, 50, 50}),
                                    dib24(2, 2, kQuad, true)));
         });
       },
       {{60, 60, 0xFF0000},
        {90, 60, 0x00FF00},
        {60, 90, 0x0000FF},
        {90, 90, 0xFFFF00},
        {25, 25, kClear}}},
      {"dibbitblt",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.raw(0x0940,
                 withParams(words({0x0020, 0x00CC, 0, 0, 2, 2, 10, 10}), dib24(2, 2, kQuad)));
         });
       },
       {{10, 10, 0xFF0000},
        {11, 10, 0x00FF00},
        {10, 11, 0x0000FF},
        {11, 11, 0xFFFF00},
        {13, 13, kClear}}},
      {"setdibitstodevice",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.raw(0x0D33, withParams(words({0, 2, 0, 0, 0, 2, 2, 0, 0}), dib24(2, 2, kQuad)));
         });
       },
       {{0, 0, 0xFF0000}, {1, 1, 0xFFFF00}, {3, 3, kClear}}},
      {"exttextout_fills_its_rectangle",
       [] {
         return wmfCodec(0, [](auto& b) {
           b.Colour(0x0201, 0x00FF00).rec(0x0A32, {10, 10, 0, 2, 10, 10, 90, 40});
         });
       },
       {{50, 25, 0x00FF00}, {50, 60, kClear}}},
      {"deleted_slot_is_reused",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           b.deleteObject(0).Brush(0, 0x0000FF).select(0).rectangle(10, 10, 90, 90);
         });
       },
       {{50, 50, 0x0000FF}}},
      {"region_clip",
       [] {
         return wmfCodec(0xFF0000, [](auto& b) {
           // One scan from y 0 to 100 with two spans: 0-30 and 70-100.
           b.rec(0x06FF, {0, 6, 0, 0, 0, 1, 0, 0, 0, 100, 100, 4, 0, 100, 0, 30, 70, 100, 4});
           b.rec(0x012C, {2}).rectangle(0, 0, 100, 100);
         });
       },
       {{15, 50, 0xFF0000}, {85, 50, 0xFF0000}, {50, 50, kClear}}},
  };
  return list;
}

// A 100 x 100 pixel EMF with a solid brush of `rgb` in object 1 and the null pen, then `more`.
std::vector<uint8_t> emfCodec(uint32_t rgb, const std::function<void(EmfBuilder&)>& more) {
  EmfBuilder b;
  b.Brush(1, 0, rgb).select(1).select(0x80000008);
  more(b);
  return b.build(100, 100);
}

std::vector<uint8_t> bounds() { return std::vector<uint8_t>(16, 0); }

std::vector<uint8_t> ints(std::initializer_list<int64_t> values) {
  std::vector<uint8_t> v;
  for (int64_t x : values) putLe(v, static_cast<uint32_t>(x), 4);
  return v;
}

std::vector<uint8_t> points16(std::initializer_list<int> xy) {
  std::vector<uint8_t> v = bounds();
  putLe(v, xy.size() / 2, 4);
  for (int c : xy) putLe(v, static_cast<uint16_t>(c), 2);
  return v;
}

// STRETCHDIBITS of a 2 x 2 image onto the rectangle x, y, w, h.
std::vector<uint8_t> stretchDiBits(int x, int y, int w, int h) {
  const auto dib = dib24(2, 2, kQuad);
  std::vector<uint8_t> v =
      withParams(bounds(), ints({x, y, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, w, h}));
  v.insert(v.end(), dib.begin(), dib.end());
  return v;
}

std::vector<uint8_t> regionData(std::initializer_list<int> ltrb) {
  std::vector<uint8_t> v = ints({32, 1, int64_t(ltrb.size() / 4), int64_t(ltrb.size() * 4)});
  const auto b = bounds();
  v.insert(v.end(), b.begin(), b.end());
  for (int c : ltrb) putLe(v, static_cast<uint32_t>(c), 4);
  return v;
}

const std::vector<Case>& emfCases() {
  static const std::vector<Case> list = {
      {"rectangle",
       [] { return emfCodec(0xFF0000, [](auto& b) { b.rectangle(10, 10, 60, 60); }); },
       {{30, 30, 0xFF0000}, {80, 80, kClear}, {5, 5, kClear}}},
      {"ellipse",
       [] { return emfCodec(0x00FF00, [](auto& b) {
              b.rec(42, {10, 10, 90, 90});
            }); },
       {{50, 50, 0x00FF00}, {14, 14, kClear}}},
      {"pie",
       [] {
         return emfCodec(0xFF0000, [](auto& b) { b.rec(47, {10, 10, 90, 90, 90, 50, 50, 10}); });
       },
       {{65, 35, 0xFF0000}, {35, 65, kClear}}},
      {"clockwise_pie",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.rec(57, {2}).rec(47, {10, 10, 90, 90, 90, 50, 50, 10});
         });
       },
       {{65, 35, kClear}, {35, 65, 0xFF0000}}},
      {"polygon16",
       [] {
         return emfCodec(0x0000FF, [](auto& b) { b.raw(86, points16({10, 90, 90, 90, 50, 10})); });
       },
       {{50, 70, 0x0000FF}, {15, 20, kClear}}},
      {"polybezier16_stroked",
       [] {
         return emfCodec(0, [](auto& b) {
           b.Pen(2, 0, 6, 0x000000).select(2);
           b.raw(85, points16({10, 50, 30, 50, 70, 50, 90, 50}));
         });
       },
       {{50, 50, 0x000000}, {50, 40, kClear}}},
      {"polypolygon_with_hole",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.raw(8, withParams(bounds(), ints({2,  8,  4,  4,  10, 10, 90, 10, 90, 90,
                                               10, 90, 30, 30, 70, 30, 70, 70, 30, 70})));
         });
       },
       {{20, 20, 0xFF0000}, {50, 50, kClear}}},
      {"path_filled",
       [] {
         return emfCodec(0x00FF00, [](auto& b) {
           b.rec(59, {}).rec(27, {10, 10}).rec(54, {90, 10}).rec(54, {90, 90}).rec(54, {10, 90});
           b.rec(61, {}).rec(60, {}).raw(62, bounds());
         });
       },
       {{50, 50, 0x00FF00}, {5, 5, kClear}}},
      {"path_stroked_and_filled",
       [] {
         return emfCodec(0x00FF00, [](auto& b) {
           b.Pen(2, 0, 10, 0x000000).select(2);
           b.rec(59, {}).rec(27, {10, 10}).rec(54, {90, 10}).rec(54, {90, 90}).rec(54, {10, 90});
           b.rec(61, {}).rec(60, {}).raw(63, bounds());
         });
       },
       {{50, 50, 0x00FF00}, {50, 11, 0x000000}, {50, 2, kClear}}},
      {"path_clip",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.rec(59, {}).rec(43, {0, 0, 50, 100}).rec(60, {}).rec(67, {5});
           b.rectangle(0, 0, 100, 100);
         });
       },
       {{25, 50, 0xFF0000}, {75, 50, kClear}}},
      {"region_clip_in_device_units",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           const auto region = regionData({0, 0, 50, 50});
           b.raw(75, withParams(ints({int64_t(region.size()), 5}), region));
           b.rectangle(0, 0, 100, 100);
         });
       },
       {{25, 25, 0xFF0000}, {75, 75, kClear}}},
      {"world_transform_scales",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.raw(35, EmfBuilder::floats({0.5f, 0, 0, 0.5f, 0, 0})).rectangle(0, 0, 100, 100);
         });
       },
       {{25, 25, 0xFF0000}, {75, 75, kClear}}},
      {"modify_world_transform_multiplies",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           auto shift = EmfBuilder::floats({1, 0, 0, 1, 50, 50});
           putLe(shift, 4, 4);  // MWT_SET
           b.raw(36, shift);
           auto half = EmfBuilder::floats({0.5f, 0, 0, 0.5f, 0, 0});
           putLe(half, 2, 4);  // MWT_LEFTMULTIPLY: halve, then shift
           b.raw(36, half).rectangle(0, 0, 80, 80);
         });
       },
       {{70, 70, 0xFF0000}, {95, 95, kClear}, {40, 40, kClear}}},
      {"unusable_world_transform_is_ignored",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.raw(35, EmfBuilder::floats({NAN, 0, 0, 1, 0, 0})).rectangle(0, 0, 50, 50);
         });
       },
       {{25, 25, 0xFF0000}, {75, 75, kClear}}},
      {"anisotropic_mapping",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.rec(17, {8}).rec(9, {200, 400}).rec(11, {100, 100}).rectangle(0, 0, 100, 100);
         });
       },
       {{25, 10, 0xFF0000}, {25, 40, kClear}, {75, 10, kClear}}},
      {"metric_mapping_turns_y_up",
       [] {
         // MM_LOMETRIC: tenths of a millimetre, y up; the viewport origin moves to the bottom.
         return emfCodec(0xFF0000, [](auto& b) {
           b.rec(17, {2}).rec(12, {0, 100}).rectangle(0, 0, 132, 132);
         });
       },
       {{25, 75, 0xFF0000}, {25, 25, kClear}}},
      {"save_and_restore_by_number",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           b.Brush(2, 0, 0x0000FF).rec(33, {}).rec(33, {}).select(2).rec(34, {1});
           b.rectangle(10, 10, 90, 90);
         });
       },
       {{50, 50, 0xFF0000}}},
      {"stretchdibits",
       [] { return emfCodec(0, [](auto& b) { b.raw(81, stretchDiBits(0, 0, 100, 100)); }); },
       {{25, 25, 0xFF0000}, {75, 25, 0x00FF00}, {25, 75, 0x0000FF}, {75, 75, 0xFFFF00}}},
      {"bitblt_without_bitmap_fills",
       [] {
         return emfCodec(0x00FF00, [](auto& b) {
           std::vector<uint8_t> v = withParams(bounds(), ints({20, 20, 40, 40, 0x00F00021, 0, 0}));
           const auto identity = EmfBuilder::floats({1, 0, 0, 1, 0, 0});
           v.insert(v.end(), identity.begin(), identity.end());
           const auto rest = ints({0, 0, 0, 0, 0, 0});
           v.insert(v.end(), rest.begin(), rest.end());
           b.raw(76, v);
         });
       },
       {{40, 40, 0x00FF00}, {70, 70, kClear}}},
      {"hatched_brush_on_transparent_background",
       [] {
         return emfCodec(0, [](auto& b) {
           b.Brush(2, 2, 0x000000, 0).select(2).rec(18, {1}).rectangle(0, 0, 100, 100);
         });
       },
       {{50, 3, 0x000000}, {50, 5, kClear}}},
      {"dual_emf_plus_draws_its_emf_records",
       [] {
         return emfCodec(0xFF0000, [](auto& b) {
           // EMR_COMMENT holding an EMF+ header record whose flags mark the file dual.
           b.raw(70, ints({28, 0x2B464D45, 0x00014001, 28, 16, 0xDBC01002, 1, 96, 96}));
           b.rectangle(10, 10, 90, 90);
         });
       },
       {{50, 50, 0xFF0000}}},
      {"huge_coordinates_stay_on_the_canvas",
       [] {
         return emfCodec(0x0000FF, [](auto& b) {
           b.raw(35, EmfBuilder::floats({1e6f, 0, 0, 1e6f, 0, 0}));
           b.rectangle(-2000000000, -2000000000, 2000000000, 2000000000);
         });
       },
       {{50, 50, 0x0000FF}}},
  };
  return list;
}

void expectProbes(const Bitmap& bitmap, const std::vector<Probe>& probes) {
  ASSERT_EQ(bitmap.width(), 100u);
  ASSERT_EQ(bitmap.height(), 100u);
  for (const Probe& p : probes) {
    const uint8_t alpha = bitmap.row(p.y)[4 * p.x + 3];
    if (p.rgb == kClear) {
      EXPECT_EQ(alpha, 0) << "at " << p.x << "," << p.y;
    } else {
      EXPECT_EQ(alpha, 255) << "at " << p.x << "," << p.y;
      EXPECT_LE(distance(overGrey(bitmap, p.x, p.y), uint32_t(p.rgb)), 8)
          << "at " << p.x << "," << p.y << ": " << std::hex << overGrey(bitmap, p.x, p.y);
    }
  }
}

class WmfRecords : public ::testing::TestWithParam<Case> {};
TEST_P(WmfRecords, DrawWhereExpected) {
  expectProbes(decode(GetParam().build(), "wmf"), GetParam().probes);
}
INSTANTIATE_TEST_SUITE_P(Cases, WmfRecords, ::testing::ValuesIn(wmfCases()),
                         [](const auto& p) { return std::string(p.param.name); });

class EmfRecords : public ::testing::TestWithParam<Case> {};
TEST_P(EmfRecords, DrawWhereExpected) {
  expectProbes(decode(GetParam().build(), "emf"), GetParam().probes);
}
INSTANTIATE_TEST_SUITE_P(Cases, EmfRecords, ::testing::ValuesIn(emfCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// --- sizes ------------------------------------------------------------------------------------

TEST(Wmf, PlaceableSizeIsTheBoundsAt96PixelsPerInch) {
  const auto file = WmfBuilder().placeable(1440, 720, 1440);  // one inch by half an inch
  const ImageSize size = decodeImageSize(ImageSource{{file.data(), file.size()}, {}}, "wmf");
  EXPECT_EQ(size.width, 96u);
  EXPECT_EQ(size.height, 48u);
}

TEST(Wmf, PlainSizeIsTheWindowExtent) {
  WmfBuilder b;
  b.rec(0x020C, {-80, 120}).Brush(0, 0xFF0000).select(0).rectangle(0, 0, 60, -40);
  const Bitmap bitmap = decode(b.plain(), "wmf");
  EXPECT_EQ(bitmap.width(), 120u);
  EXPECT_EQ(bitmap.height(), 80u);
  EXPECT_EQ(overGrey(bitmap, 30, 20), 0xFF0000u);  // y runs up from the window origin
}

// A thumbnail's decode draws the picture smaller, still at least the size asked for.
TEST(Metafile, ReducedDecodeDrawsSmaller) {
  const auto wmf = wmfCodec(0xFF0000, [](auto& b) {
    b.rec(0x020C, {500, 1000}).rectangle(0, 0, 500, 500);
  });
  std::vector<uint8_t> big = wmf;
  for (int i : {10, 12})  // bounds 1000 x 500
    big[i] = static_cast<uint8_t>((i == 10 ? 1000 : 500) & 0xFF),
    big[i + 1] = static_cast<uint8_t>((i == 10 ? 1000 : 500) >> 8);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(big[i] | big[i + 1] << 8);
  big[20] = static_cast<uint8_t>(sum), big[21] = static_cast<uint8_t>(sum >> 8);
  const auto emf = [] {
    EmfBuilder b;
    b.Brush(1, 0, 0xFF0000).select(1).select(0x80000008).rectangle(0, 0, 500, 500);
    return b.build(1000, 500);
  }();
  for (const auto& [file, extension] : {std::pair{big, "wmf"}, std::pair{emf, "emf"}}) {
    const Bitmap full = decode(file, extension);
    EXPECT_EQ(full.width(), 1000u);
    const Bitmap small = decodeImage(ImageSource{{file.data(), file.size()}, {}}, extension,
                                     DecodeOptions{100, 100});
    EXPECT_EQ(small.width(), 200u) << extension;
    EXPECT_EQ(small.height(), 100u) << extension;
    EXPECT_EQ(overGrey(small, 50, 50), 0xFF0000u) << extension;
    EXPECT_EQ(small.row(50)[4 * 150 + 3], 0) << extension;
  }
}

// --- text -------------------------------------------------------------------------------------

struct Ink {
  uint64_t count = 0;
  double meanX = 0;
  uint32_t maxY = 0;
};

Ink inkOf(const Bitmap& b) {
  Ink ink;
  for (uint32_t y = 0; y < b.height(); ++y)
    for (uint32_t x = 0; x < b.width(); ++x)
      if (b.row(y)[4 * x + 3] > 128) ++ink.count, ink.meanX += x, ink.maxY = std::max(ink.maxY, y);
  if (ink.count) ink.meanX /= double(ink.count);
  return ink;
}

std::vector<uint8_t> wmfText(int align, int x, int y) {
  WmfBuilder b;
  std::vector<uint8_t> font = words({-20, 0, 0, 0, 700});
  font.insert(font.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  for (char c : std::string("DejaVu Sans")) font.push_back(static_cast<uint8_t>(c));
  font.push_back(0);
  b.raw(0x02FB, font).select(0).rec(0x0102, {1}).Colour(0x0209, 0x0000FF).rec(0x012E, {align});
  b.raw(0x0521, withParams(words({3}), {'H', 'H', 'H', 0, uint8_t(y), 0, uint8_t(x), 0}));
  return b.placeable(100, 100);
}

TEST(Wmf, TextOutDrawsInTheTextColourWithinItsLine) {
  const Bitmap bitmap = decode(wmfText(0, 10, 10), "wmf");  // TA_TOP | TA_LEFT
  const Ink ink = inkOf(bitmap);
  EXPECT_GT(ink.count, 200u);
  EXPECT_LT(ink.maxY, 32u);
  EXPECT_EQ(overGrey(bitmap, 13, 22), 0x0000FFu);  // the first H's stem
}

TEST(Wmf, TextAlignmentMovesTheText) {
  const Ink left = inkOf(decode(wmfText(24, 0, 50), "wmf"));          // TA_BASELINE
  const Ink centred = inkOf(decode(wmfText(6 | 24, 50, 50), "wmf"));  // TA_CENTER
  const Ink right = inkOf(decode(wmfText(2 | 24, 100, 50), "wmf"));   // TA_RIGHT
  EXPECT_NEAR(centred.meanX, 50, 2);
  EXPECT_NEAR((left.meanX + right.meanX) / 2, 50, 2);
  EXPECT_GT(right.meanX, left.meanX + 10);
  EXPECT_LE(centred.maxY, 51u);
  EXPECT_GT(centred.maxY, 40u);
}

TEST(Emf, ExtTextOutWDrawsUtf16Text) {
  EmfBuilder b;
  std::vector<uint8_t> font = ints({2, -30, 0, 0, 0, 400});
  font.insert(font.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  for (char c : std::string("DejaVu Serif"))
    font.push_back(static_cast<uint8_t>(c)), font.push_back(0);
  font.resize(4 + 92, 0);
  b.raw(82, font).select(2).rec(18, {1}).rec(24, {ref(0xFF0000)});
  // EMRTEXT: reference 10,10; 2 characters at offset 76; no rectangle; no advances.
  std::vector<uint8_t> text =
      withParams(bounds(), ints({1, 0, 0, 10, 10, 2, 76, 0, 0, 0, 0, 0, 0}));
  text.insert(text.end(), {'H', 0, 0x00, 0x01});  // "HĀ"
  b.raw(84, text);
  const Ink ink = inkOf(decode(b.build(100, 100), "emf"));
  EXPECT_GT(ink.count, 100u);
  EXPECT_LT(ink.maxY, 45u);
}

// --- malformed files --------------------------------------------------------------------------

TEST(Wmf, MalformedFilesSayWhatIsWrong) {
  struct Bad {
    std::vector<uint8_t> file;
    const char* error;
  };
  auto truncated = wmfCodec(0xFF0000, [](auto& b) { b.rectangle(1, 1, 5, 5); });
  truncated.resize(truncated.size() - 10);
  WmfBuilder zero;
  zero.rec(0x041B, {1, 1, 1, 1});
  auto zeroSize = zero.placeable(10, 10);
  std::fill_n(zeroSize.begin() + 40, 4, 0);
  const std::vector<Bad> cases = {
      {truncated, "The file ends before the image data"},
      {zeroSize, "Damaged WMF file: a record's size is 0 words"},
      {WmfBuilder().placeable(32000, 32000, 1), "Image too large: 3072000 x 3072000 pixels"},
      {WmfBuilder().placeable(100, 100, 0), "Damaged WMF file: the header gives 0 units per inch"},
      {WmfBuilder().select(50).placeable(10, 10), "Damaged WMF file: a record uses object 50 of 8"},
      {WmfBuilder().rec(0x041B, {1, 2}).placeable(10, 10),
       "Damaged WMF file: a record is shorter than its contents"},
      {WmfBuilder().rec(0x0324, {1000, 1, 1}).placeable(10, 10),
       "Damaged WMF file: a record is shorter than its contents"},
      {WmfBuilder().rectangle(0, 0, 5, 5).plain(),
       "Damaged WMF file: no window extent gives the picture size"},
      {std::vector<uint8_t>(30, 7), "Not a WMF file"},
  };
  for (const Bad& c : cases) EXPECT_EQ(errorOf(c.file, "wmf"), c.error);
}

TEST(Emf, MalformedFilesSayWhatIsWrong) {
  struct Bad {
    std::vector<uint8_t> file;
    const char* error;
  };
  auto truncated = emfCodec(0xFF0000, [](auto& b) { b.rectangle(1, 1, 5, 5); });
  truncated.resize(truncated.size() - 30);
  auto tiny = emfCodec(0xFF0000, [](auto& b) { b.rectangle(1, 1, 5, 5); });
  tiny[108 + 4] = 4;  // the first record's size
  auto huge = EmfBuilder().build(100, 100);
  for (size_t at : {32u, 36u})  // a frame one kilometre wide and high
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<uint8_t>(100000000 >> (8 * i));
  const std::vector<Bad> cases = {
      {truncated, "The file ends before the image data"},
      {tiny, "Damaged EMF file: a record's size is 4 bytes"},
      {huge, "Image too large: 3779528 x 3779528 pixels"},
      {EmfBuilder().select(20).build(10, 10), "Damaged EMF file: a record uses object 20 of 8"},
      {EmfBuilder().Brush(9, 0, 0).build(10, 10), "Damaged EMF file: a record uses object 9 of 8"},
      {EmfBuilder().raw(4, withParams(bounds(), ints({0x10000000, 1, 1}))).build(10, 10),
       "Damaged EMF file: a record is shorter than its contents"},
      {EmfBuilder()
           .raw(81, withParams(bounds(), ints({0, 0, 0, 0, 2, 2, 80, 40, 0x7FFFFFF0, 16, 0,
                                               0x00CC0020, 2, 2})))
           .build(10, 10),
       "Damaged EMF file: a record is shorter than its contents"},
      {EmfBuilder()
           .raw(70, ints({28, 0x2B464D45, 0x00004001, 28, 16, 0xDBC01002, 0, 96, 96}))
           .build(10, 10),
       "Unsupported EMF file: it draws with EMF+ records only"},
      {std::vector<uint8_t>(200, 1), "Not an EMF file"},
  };
  for (const Bad& c : cases) EXPECT_EQ(errorOf(c.file, "emf"), c.error);
}

TEST(Wmf, EndlessDrawingIsRefused) {
  WmfBuilder b;
  b.Brush(0, 0xFF0000).select(0);
  for (int i = 0; i < 30000; ++i) b.rectangle(0, 0, 100, 100);
  EXPECT_EQ(errorOf(b.placeable(100, 100), "wmf"), "The metafile asks for too much drawing");
}

}  // namespace
}  // namespace scenerist::imaging
