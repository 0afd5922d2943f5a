// The resampler: invariants, tiny cases worked by hand, and agreement with ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BmpFile.h"
#include "imaging/ImageError.h"
#include "imaging/Render.h"
#include "imaging/Resample.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

using test::pattern;
using test::samePixels;

// Checks resample, its row-by-row form RowResampler, and Fill rendering in three ways: against
// exact expected pixels, against each other, and against reference pictures by signal-to-noise
// ratio. Sources come from pattern, gray or a fixture file, and properties that hold for all four
// filters loop over this array. A RowResampler is bound to its target bitmap when built, takes the
// source rows from top to bottom, and has filled the target once the last one is in.
constexpr ResampleFilter kAll[] = {ResampleFilter::Lanczos, ResampleFilter::Mitchell,
                                   ResampleFilter::Nearest, ResampleFilter::Spline};

std::string Fixture(const std::string& name) {
  return test::dataDir() + "/imaging/fixtures/resample/" + name;
}

// Values run along one axis and repeat along the other, so a test can aim at the horizontal or the
// vertical direction alone. The list needs at least w entries when alongX is set, otherwise at
// least h.
Bitmap gray(uint32_t w, uint32_t h, const std::vector<uint8_t>& values, bool alongX) {
  Bitmap bm(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t v = values[alongX ? x : y];
      uint8_t* p = bm.row(y) + x * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return bm;
}

TEST(Resample, ConstantImageStaysExactlyConstant) {
  const struct {
    // The sizes cover shrinking, strong enlarging, one side left as it is (64 wide to 64), and a
    // single pixel spread over 5 x 9.
    uint32_t iw, ih, ow, oh;
  } sizes[] = {{97, 61, 7, 5}, {13, 9, 200, 150}, {64, 64, 64, 17}, {3, 1, 1000, 2}, {1, 1, 5, 9}};
  for (const uint8_t v : {0, 1, 77, 254, 255})
    for (const auto& s : sizes)
      for (const ResampleFilter f : kAll) {
        Bitmap src(s.iw, s.ih);
        // Alpha takes the same value as the colours, so the loop below can compare every byte of a
        // row. Exact equality demands that the weights act as if they sum to one, also at the
        // borders, where part of a filter's window falls outside the image.
        src.fillShape(v, v, v, v);
        const Bitmap out = resample(src, s.ow, s.oh, f);
        for (uint32_t y = 0; y < out.height(); ++y)
          for (uint32_t x = 0; x < out.width() * 4; ++x)
            ASSERT_EQ(out.row(y)[x], v) << "filter " << int(f) << " value " << int(v) << " " << s.iw
                                        << "x" << s.ih << " to " << s.ow << "x" << s.oh;
      }
}

TEST(Resample, EqualSizeCopiesPixelsUnchanged) {
  // Mitchell's weight at its centre is 8/9, not 1, so running its kernel at equal size would blur.
  // An unchanged result means the kernel has no effect when the size stays the same.
  const Bitmap src = pattern(96, 64);
  for (const ResampleFilter f : kAll) EXPECT_TRUE(samePixels(resample(src, 96, 64, f), src));
}

TEST(Resample, MeanIsKept) {
  const Bitmap src = test::readBmpFile(Fixture("source-96x64.bmp"));
  // Averages one channel, with c as the byte offset inside the four-byte pixel; the calls below
  // pass 0 to 2 and so leave alpha out.
  auto mean = [](const Bitmap& bm, int c) {
    double sum = 0;
    for (uint32_t y = 0; y < bm.height(); ++y)
      for (uint32_t x = 0; x < bm.width(); ++x) sum += bm.row(y)[x * 4 + c];
    return sum / (double(bm.width()) * bm.height());
  };
  // Nearest keeps the mean only statistically, so it is left out.
  for (const ResampleFilter f :
       {ResampleFilter::Lanczos, ResampleFilter::Mitchell, ResampleFilter::Spline})
    for (const auto& [w, h] : {std::pair{40u, 30u}, {150u, 100u}, {17u, 11u}}) {
      const Bitmap out = resample(src, w, h, f);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean(out, c), mean(src, c), 1.0) << "filter " << int(f) << " " << w;
    }
}

// Worked by hand: a 0,0,255,255 step halved with Mitchell. Window of four (support 2 doubled),
// weights M(0.25), M(0.25), M(0.75), M(1.25) = 0.78212, 0.78212, 0.25608, -0.02344 over their
// sum 1.79688: (0.25608 - 0.02344) * 255 / 1.79688 = 33.0, and 222 by symmetry.
TEST(Resample, HalvedStepWithMitchell) {
  for (const bool alongX : {true, false}) {
    // The side of 5 keeps its size, so just one direction is filtered in each round: across for
    // alongX, down otherwise.
    const Bitmap src =
        alongX ? gray(4, 5, {0, 0, 255, 255}, true) : gray(5, 4, {0, 0, 255, 255}, false);
    const Bitmap out = resample(src, alongX ? 2 : 5, alongX ? 5 : 2, ResampleFilter::Mitchell);
    for (uint32_t y = 0; y < out.height(); ++y)
      for (uint32_t x = 0; x < out.width(); ++x) {
        const uint8_t expected = (alongX ? x : y) == 0 ? 33 : 222;
        EXPECT_EQ(out.row(y)[x * 4 + 1], expected) << x << "," << y;
        EXPECT_EQ(out.row(y)[x * 4 + 3], 255);
      }
  }
}

// Nearest takes the source pixel floor((j + 0.5) * in / out): 3 to 5 picks 0 0 1 2 2, and
// 5 to 2 picks 1 3.
TEST(Resample, NearestPicksPixelUnderCentre) {
  // For instance, pixel 1 gives 1.5 * 3 / 5 = 0.9, so source 0, and pixel 3 gives 3.5 * 3 / 5 =
  // 2.1, so source 2.
  const Bitmap up = resample(gray(3, 1, {10, 20, 30}, true), 5, 1, ResampleFilter::Nearest);
  const uint8_t wantUp[] = {10, 10, 20, 30, 30};
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(up.row(0)[x * 4], wantUp[x]);
  // One column this time, to test the vertical direction: 0.5 * 5 / 2 = 1.25 picks index 1 (value
  // 2), and 1.5 * 5 / 2 = 3.75 picks index 3 (value 4).
  const Bitmap down = resample(gray(1, 5, {1, 2, 3, 4, 5}, false), 1, 2, ResampleFilter::Nearest);
  EXPECT_EQ(down.row(0)[0], 2);
  EXPECT_EQ(down.row(1)[0], 4);
}

TEST(Resample, OtherFilterValuesActAsLanczos) {
  EXPECT_EQ(filterFromSetting(7), ResampleFilter::Lanczos);
  EXPECT_EQ(filterFromSetting(-1), ResampleFilter::Lanczos);
  EXPECT_EQ(filterFromSetting(3), ResampleFilter::Spline);
  const Bitmap src = pattern(31, 23);
  // The cast goes past filterFromSetting, so resample has to fall back to Lanczos by itself for an
  // unlisted value.
  EXPECT_TRUE(samePixels(resample(src, 50, 9, static_cast<ResampleFilter>(7)),
                         resample(src, 50, 9, ResampleFilter::Lanczos)));
}

TEST(Resample, ThreadCountDoesNotChangeResult) {
  // The last argument of resample is the thread count. The sizes change both sides, then the width
  // alone (203 rows stay), then the height alone (301 columns stay).
  const Bitmap src = pattern(301, 203, 5);
  for (const ResampleFilter f : kAll)
    for (const auto& [w, h] : {std::pair{157u, 99u}, {640u, 203u}, {301u, 480u}})
      EXPECT_TRUE(samePixels(resample(src, w, h, f, 1), resample(src, w, h, f, 3)))
          << int(f) << " " << w << "x" << h;
}

// Fed one row at a time, as a decoder delivers them, the resampler gives the same pixels.
TEST(Resample, RowByRowEqualsWholeImage) {
  // Stripes of black and white rows with noise: a row used in the wrong place shows.
  Bitmap src(173, 311);
  // A fixed start value gives the same noise on every run.
  uint32_t state = 12345;
  for (uint32_t y = 0; y < src.height(); ++y)
    for (uint32_t x = 0; x < src.width() * 4; ++x) {
      state = state * 1103515245u + 12345u;
      // Even rows hold 0 to 63 and odd rows 192 to 255, so neighbouring rows differ by at least
      // 129 in each colour byte. The noise is taken from bit 16 upwards because the lowest bits of
      // such a generator repeat after a few steps.
      src.row(y)[x] = x % 4 == 3 ? 255 : uint8_t((y % 2 ? 255 : 0) ^ ((state >> 16) & 0x3F));
    }
  // Besides changes on both sides, these keep the width, the height or both, shrink 311 rows to
  // one, and enlarge so far that a single source row must account for several output rows.
  const std::pair<uint32_t, uint32_t> sizes[] = {{61, 47},   {400, 900}, {173, 97},  {50, 311},
                                                 {173, 311}, {2, 1},     {173, 1000}};
  for (const ResampleFilter f : kAll)
    for (const auto& [w, h] : sizes) {
      Bitmap rows(w, h);
      // The resampler writes into rows as it is fed, so rows is declared first and outlives it.
      RowResampler resampler(src.width(), src.height(), rows, f);
      for (uint32_t y = 0; y < src.height(); ++y) {
        EXPECT_LE(resampler.rowsDone(), h);
        resampler.addRow(src.row(y));
      }
      // No closing call exists here: the last source row alone must complete the output, including
      // rows whose window reaches past the bottom edge.
      EXPECT_EQ(resampler.rowsDone(), h);
      EXPECT_TRUE(samePixels(rows, resample(src, w, h, f))) << int(f) << " " << w << "x" << h;
      // Exactly src.height() rows are accepted; one more raises an error.
      EXPECT_THROW(resampler.addRow(src.row(0)), ImageError);
    }
}

// Peak signal-to-noise ratio in dB over the three colour bytes. Sizes are not compared, so b must
// be at least as large as a. Equal pictures would divide by zero and get 99 instead. The 40 dB
// asked for below allows a mean squared error of about 6.5, or roughly 2.5 levels per channel.
double psnrOf(const Bitmap& a, const Bitmap& b) {
  double se = 0;
  for (uint32_t y = 0; y < a.height(); ++y)
    for (uint32_t x = 0; x < a.width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double(a.row(y)[x * 4 + c]) - b.row(y)[x * 4 + c];
        se += d * d;
      }
  const double mse = se / (3.0 * a.width() * a.height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// References made with ImageMagick 6 (which rounds when writing BMP):
//   convert source-96x64.bmp -filter F -resize WxH! -type TrueColor BMP3:f-WxH.bmp
TEST(Resample, AgreesWithImageMagick) {
  const Bitmap src = test::readBmpFile(Fixture("source-96x64.bmp"));
  const struct {
    ResampleFilter filter;
    const char* name;
  } kernels[] = {{ResampleFilter::Lanczos, "lanczos"},
                 {ResampleFilter::Mitchell, "mitchell"},
                 {ResampleFilter::Spline, "spline"},
                 {ResampleFilter::Nearest, "point"}};
  for (const auto& k : kernels)
    for (const auto& [w, h] : {std::pair{40u, 30u}, {150u, 100u}}) {
      const std::string name =
          std::string(k.name) + "-" + std::to_string(w) + "x" + std::to_string(h) + ".bmp";
      const Bitmap ref = test::readBmpFile(Fixture(name));
      const double psnr = psnrOf(resample(src, w, h, k.filter), ref);
      RecordProperty(name, std::to_string(psnr));
      std::printf("PSNR %-22s %.1f dB\n", name.c_str(), psnr);
      EXPECT_GE(psnr, 40.0) << name;
    }
}

// Fill Screen: resized to cover, the overflow cut off around the middle. References:
//   convert source-96x64.bmp -filter F -resize WxH^ -gravity center -extent WxH
//           -type TrueColor BMP3:fill-f-WxH.bmp
TEST(Resample, FillAgreesWithImageMagick) {
  const Bitmap src = test::readBmpFile(Fixture("source-96x64.bmp"));
  const struct {
    int filter;
    const char* name;
    uint32_t w, h;
  } cases[] = {
      {0, "lanczos", 40, 40},   {0, "lanczos", 150, 60}, {0, "lanczos", 60, 150},
      {0, "lanczos", 144, 96},  {0, "lanczos", 24, 10},  {1, "mitchell", 150, 60},
      {1, "mitchell", 60, 150}, {3, "spline", 150, 60},  {3, "spline", 60, 150},
      {2, "point", 150, 60},    {2, "point", 60, 150},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("fill-") + c.name + "-" + std::to_string(c.w) + "x" +
                             std::to_string(c.h) + ".bmp";
    // Going through renderWallpaper tests the choice of window along with the filter. For 40 x 40
    // the 96 x 64 source covers the screen at 60 x 40, so 10 columns are cut on each side, which
    // is a 64 x 64 window starting at x = 16. For 144 x 96 nothing is cut.
    RenderOptions o;
    o.style = WallpaperStyle::Fill;
    o.screenWidth = c.w;
    o.screenHeight = c.h;
    o.filter = c.filter;
    // src serves every case, so each rendering gets its own copy.
    const Bitmap out = renderWallpaper(src.clone(), o);
    ASSERT_EQ(out.width(), c.w) << name;
    ASSERT_EQ(out.height(), c.h) << name;
    const double psnr = psnrOf(out, test::readBmpFile(Fixture(name)));
    std::printf("PSNR %-24s %.1f dB\n", name.c_str(), psnr);
    EXPECT_GE(psnr, 40.0) << name;
  }
}

// A window resampled row by row equals the window resampled whole.
TEST(Resample, WindowRowByRowEqualsWholeImage) {
  const Bitmap src = pattern(173, 311, 3);
  // One window with fractional edges, one spanning the whole image, and one band of rows 100 to
  // 149.
  const SourceWindow windows[] = {{10.5, 20.25, 100.0, 200.5}, {0, 0, 173, 311}, {0, 100, 173, 50}};
  for (const ResampleFilter f : kAll)
    for (const SourceWindow& w : windows) {
      Bitmap rows(90, 70);
      RowResampler resampler(src.width(), src.height(), rows, f, w);
      // Every source row is fed, including those above and below the window; the caller does not
      // skip any.
      for (uint32_t y = 0; y < src.height(); ++y) resampler.addRow(src.row(y));
      EXPECT_EQ(resampler.rowsDone(), 70u);
      EXPECT_TRUE(samePixels(rows, resample(src, 90, 70, f, 0, w))) << int(f) << " " << w.y;
    }
}

TEST(Resample, EmptyBitmapsAreRefused) {
  Bitmap empty;
  Bitmap target(4, 4);
  // Both forms are covered: an empty source with a valid target, and a valid source with a
  // requested width of zero.
  EXPECT_THROW(resample(empty, target, ResampleFilter::Lanczos), ImageError);
  EXPECT_THROW(resample(pattern(4, 4), 0, 3, ResampleFilter::Lanczos), ImageError);
}

}  // namespace
}  // namespace scenerist::imaging
