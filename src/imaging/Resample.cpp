// Separable fixed-point resampler: weights per axis once, SSE2 inner loops, two threads.
#include "imaging/Resample.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "imaging/ImageError.h"

namespace scenerist::imaging {
namespace {

// Weights carry 14 fraction bits: a pixel (8 bits) times a pair of weights still fits the
// 32-bit sums of pmaddwd, and a Lanczos centre weight (up to about 1.2) fits 16 bits.
constexpr int kFracBits = 14;
constexpr int kOne = 1 << kFracBits;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= M_PI;
  return std::sin(x) / x;
}

double lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// The two-parameter cubic family of Mitchell and Netravali, "Reconstruction Filters in
// Computer Graphics" (SIGGRAPH 1988). B = C = 1/3 is their recommended filter; B = 1, C = 0
// is the cubic B-spline.
double cubic(double x, double b, double c) {
  x = std::fabs(x);
  const double x2 = x * x, x3 = x2 * x;
  if (x < 1.0) return ((12 - 9 * b - 6 * c) * x3 + (-18 + 12 * b + 6 * c) * x2 + (6 - 2 * b)) / 6.0;
  if (x < 2.0)
    return ((-b - 6 * c) * x3 + (6 * b + 30 * c) * x2 + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) /
           6.0;
  return 0.0;
}

double mitchell(double x) { return cubic(x, 1.0 / 3.0, 1.0 / 3.0); }
double bSpline(double x) { return cubic(x, 1.0, 0.0); }

struct Kernel {
  double (*fn)(double);
  double support;
};

Kernel kernelFor(ResampleFilter f) {
  switch (f) {
    case ResampleFilter::Mitchell:
      return {mitchell, 2.0};
    case ResampleFilter::Spline:
      return {bSpline, 2.0};
    default:
      return {lanczos3, 3.0};
  }
}

// For every output pixel of one axis: the first source pixel and its weights (stride apart).
struct Axis {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  std::vector<int16_t> weights;
  uint32_t stride = 0;
  bool gather = false;  // every output is one source pixel with weight one: plain copies
  // The same weights for the AVX2 pass: windows padded with zero weights to whole groups of
  // four source pixels (moved left where they would run past the row's end), each group as
  // 16 values (w0 w1 four times, then w2 w3 four times) ready for one multiply.
  std::vector<uint32_t> first4;
  std::vector<int16_t> wide;
  uint32_t wideStride = 0;
};

void makeWide(Axis& a, uint32_t in) {
  uint32_t maxGroups = 0;
  for (uint32_t n : a.count) maxGroups = std::max(maxGroups, (n + 3) / 4);
  if (a.gather || maxGroups * 4 > in) return;  // tiny rows: the SSE2 pass does them
  const size_t out = a.first.size();
  a.wideStride = maxGroups * 16;
  a.first4.resize(out);
  a.wide.assign(out * a.wideStride, 0);
  std::vector<int16_t> padded(maxGroups * 4);
  for (size_t j = 0; j < out; ++j) {
    // Every window gets the same number of groups, so the loops can be unrolled.
    const uint32_t n = a.count[j], g = maxGroups;
    uint32_t first = a.first[j], lead = 0;
    if (first + g * 4 > in) {
      lead = first + g * 4 - in;
      first -= lead;
    }
    std::fill(padded.begin(), padded.end(), int16_t{0});
    std::copy_n(&a.weights[j * a.stride], n, padded.begin() + lead);
    a.first4[j] = first;
    int16_t* w = &a.wide[j * a.wideStride];
    for (uint32_t k = 0; k < g; ++k)
      for (int i = 0; i < 8; ++i) {
        const uint32_t t = k * 4 + (i < 4 ? 0 : 2);
        w[k * 16 + i * 2] = padded[t];
        w[k * 16 + i * 2 + 1] = padded[t + 1];
      }
  }
}

// Rounds normalised weights so that they sum to exactly kOne, which keeps a constant image
// exactly constant; the rounding error goes to the largest weight.
void quantise(const double* w, uint32_t n, int16_t* out) {
  int sum = 0;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>(std::lround(w[i] * kOne));
    sum += out[i];
    if (std::fabs(w[i]) > std::fabs(w[largest])) largest = i;
  }
  out[largest] = static_cast<int16_t>(out[largest] + (kOne - sum));
}

// The window along the axis starts at offset and spans span source pixels (all of them when
// span is 0).
Axis makeAxis(uint32_t in, uint32_t out, ResampleFilter filter, double offset = 0,
              double span = 0) {
  if (span <= 0) {
    offset = 0;
    span = in;
  }
  Axis a;
  a.first.resize(out);
  a.count.resize(out);
  if (filter == ResampleFilter::Nearest) {
    // The source pixel under the output pixel's centre; no widening when reducing, or the
    // nearest neighbour would turn into a box filter.
    a.stride = 1;
    a.weights.assign(out, kOne);
    const bool whole = offset == 0 && span == in;
    for (uint32_t j = 0; j < out; ++j) {
      // Exact in integers for the whole axis; a window's centre is a fraction anyway.
      const double centre = offset + (j + 0.5) * span / out;
      const uint64_t x = whole ? (uint64_t{2} * j + 1) * in / (uint64_t{2} * out)
                               : static_cast<uint64_t>(std::max(centre, 0.0));
      a.first[j] = static_cast<uint32_t>(std::min<uint64_t>(x, in - 1));
      a.count[j] = 1;
    }
    a.gather = true;
    return a;
  }
  const Kernel k = kernelFor(filter);
  const double scale = span / out;
  const double fscale = std::max(scale, 1.0);  // widen by the reduction factor
  const double support = k.support * fscale;
  a.stride = static_cast<uint32_t>(std::ceil(support)) * 2 + 2;
  a.weights.assign(size_t{out} * a.stride, 0);
  std::vector<double> w(a.stride);
  for (uint32_t j = 0; j < out; ++j) {
    const double centre = offset + (j + 0.5) * scale;
    // The window is clamped to the image and its weights normalised over what is left.
    int64_t lo = static_cast<int64_t>(std::max(centre - support + 0.5, 0.0));
    int64_t hi = static_cast<int64_t>(std::min(centre + support + 0.5, double(in)));
    hi = std::min<int64_t>(hi, lo + a.stride);
    if (hi <= lo) {  // a window squeezed off the image: take the nearest pixel
      lo = std::clamp<int64_t>(static_cast<int64_t>(centre), 0, in - 1);
      hi = lo + 1;
    }
    double sum = 0.0;
    for (int64_t x = lo; x < hi; ++x) sum += w[x - lo] = k.fn((x + 0.5 - centre) / fscale);
    uint32_t n = static_cast<uint32_t>(hi - lo);
    if (sum == 0.0) {
      w[0] = 1.0;
      n = 1;
    } else {
      for (uint32_t i = 0; i < n; ++i) w[i] /= sum;
    }
    int16_t* q = &a.weights[size_t{j} * a.stride];
    quantise(w.data(), n, q);
    // Zero weights at either end only cost time.
    uint32_t skip = 0;
    while (skip + 1 < n && q[skip] == 0) ++skip;
    while (n > skip + 1 && q[n - 1] == 0) --n;
    if (skip) std::memmove(q, q + skip, (n - skip) * sizeof(int16_t));
    a.first[j] = static_cast<uint32_t>(lo) + skip;
    a.count[j] = n - skip;
  }
  makeWide(a, in);
  return a;
}

inline __m128i weightPair(int16_t w0, int16_t w1) {
  return _mm_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(w0) | (static_cast<uint32_t>(static_cast<uint16_t>(w1)) << 16)));
}

inline __m128i load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// One row along x: every output pixel sums its source pixels two at a time, the four
// channels side by side in one register.
void horizontalRowSse2(const uint8_t* src, uint8_t* dst, const Axis& a, uint32_t outWidth) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kOne / 2);
  for (uint32_t j = 0; j < outWidth; ++j) {
    const uint8_t* s = src + size_t{a.first[j]} * 4;
    const int16_t* w = &a.weights[size_t{j} * a.stride];
    const uint32_t n = a.count[j];
    __m128i acc = half;
    uint32_t k = 0;
    for (; k + 1 < n; k += 2) {
      // b0 b1 g0 g1 r0 r1 a0 a1 as 16-bit values, times the pair (w0, w1)
      const __m128i p =
          _mm_unpacklo_epi8(_mm_unpacklo_epi8(load32(s + k * 4), load32(s + k * 4 + 4)), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(p, weightPair(w[k], w[k + 1])));
    }
    if (k < n) {
      const __m128i p = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load32(s + k * 4), zero), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(p, weightPair(w[k], 0)));
    }
    acc = _mm_srai_epi32(acc, kFracBits);
    acc = _mm_packs_epi32(acc, acc);
    const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(acc, acc));
    std::memcpy(dst + j * 4, &v, 4);
  }
}

// One output row from n source rows: four pixels at a time, two rows per multiply.
void verticalRowSse2(const uint8_t* const* rows, const int16_t* w, uint32_t n, uint8_t* dst,
                     uint32_t width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kOne / 2);
  const size_t bytes = size_t{width} * 4;
  size_t x = 0;
  for (; x + 16 <= bytes; x += 16) {
    __m128i a0 = half, a1 = half, a2 = half, a3 = half;
    uint32_t k = 0;
    for (; k < n; k += 2) {
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
      const __m128i r1 =
          k + 1 < n ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x)) : zero;
      const __m128i ww = weightPair(w[k], k + 1 < n ? w[k + 1] : 0);
      const __m128i lo = _mm_unpacklo_epi8(r0, r1);
      const __m128i hi = _mm_unpackhi_epi8(r0, r1);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), ww));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), ww));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), ww));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), ww));
    }
    const __m128i p01 =
        _mm_packs_epi32(_mm_srai_epi32(a0, kFracBits), _mm_srai_epi32(a1, kFracBits));
    const __m128i p23 =
        _mm_packs_epi32(_mm_srai_epi32(a2, kFracBits), _mm_srai_epi32(a3, kFracBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(p01, p23));
  }
  for (; x < bytes; ++x) {
    int32_t acc = kOne / 2;
    for (uint32_t k = 0; k < n; ++k) acc += rows[k][x] * w[k];
    dst[x] = static_cast<uint8_t>(std::clamp(acc >> kFracBits, 0, 255));
  }
}

// The AVX2 passes: the same sums, twice as wide.

// Four pixels in both halves; the low half widens pixels 0 and 1, the high half 2 and 3,
// each channel's two values side by side for one multiply by a weight pair.
#define SCENERIST_SPREAD                                                                         \
  _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 8, -1, 12, -1, 9, -1, \
                   13, -1, 10, -1, 14, -1, 11, -1, 15, -1)

// The sums of one output pixel, taps 0 and 1 of each group in the low half, 2 and 3 in the
// high half. G > 0 fixes the group count so the loop unrolls; G = 0 reads it.
template <int G>
__attribute__((target("avx2"), always_inline)) inline __m256i pixelSums(const uint8_t* src,
                                                                        const Axis& a, uint32_t j) {
  const __m256i spread = SCENERIST_SPREAD;
  const uint8_t* s = src + size_t{a.first4[j]} * 4;
  const __m256i* w = reinterpret_cast<const __m256i*>(&a.wide[size_t{j} * a.wideStride]);
  const uint32_t g = G ? G : a.wideStride / 16;
  __m256i acc = _mm256_setr_epi32(kOne / 2, kOne / 2, kOne / 2, kOne / 2, 0, 0, 0, 0);
  for (uint32_t k = 0; k < g; ++k) {
    const __m256i p = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * 16))),
        spread);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(p, _mm256_loadu_si256(w + k)));
  }
  return acc;
}

// Four output pixels share the folding of halves, the shift and the packing.
template <int G>
__attribute__((target("avx2"))) void horizontalRowAvx2G(const uint8_t* src, uint8_t* dst,
                                                        const Axis& a, uint32_t outWidth) {
  uint32_t j = 0;
  for (; j + 4 <= outWidth; j += 4) {
    const __m256i p0 = pixelSums<G>(src, a, j), p1 = pixelSums<G>(src, a, j + 1);
    const __m256i p2 = pixelSums<G>(src, a, j + 2), p3 = pixelSums<G>(src, a, j + 3);
    const __m256i s01 = _mm256_add_epi32(_mm256_permute2x128_si256(p0, p1, 0x20),
                                         _mm256_permute2x128_si256(p0, p1, 0x31));
    const __m256i s23 = _mm256_add_epi32(_mm256_permute2x128_si256(p2, p3, 0x20),
                                         _mm256_permute2x128_si256(p2, p3, 0x31));
    // Halves after packing: (0, 2, 0, 2) and (1, 3, 1, 3).
    __m256i v =
        _mm256_packs_epi32(_mm256_srai_epi32(s01, kFracBits), _mm256_srai_epi32(s23, kFracBits));
    v = _mm256_packus_epi16(v, v);
    const __m128i out =
        _mm_unpacklo_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t{j} * 4), out);
  }
  for (; j < outWidth; ++j) {
    const __m256i acc = pixelSums<G>(src, a, j);
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_srai_epi32(sum, kFracBits);
    sum = _mm_packs_epi32(sum, sum);
    const int32_t px = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(dst + size_t{j} * 4, &px, 4);
  }
}

void horizontalRowAvx2(const uint8_t* src, uint8_t* dst, const Axis& a, uint32_t outWidth) {
  switch (a.wideStride / 16) {
    case 1:
      return horizontalRowAvx2G<1>(src, dst, a, outWidth);
    case 2:
      return horizontalRowAvx2G<2>(src, dst, a, outWidth);
    case 3:
      return horizontalRowAvx2G<3>(src, dst, a, outWidth);
    case 4:
      return horizontalRowAvx2G<4>(src, dst, a, outWidth);
    default:
      return horizontalRowAvx2G<0>(src, dst, a, outWidth);
  }
}

__attribute__((target("avx2"))) void verticalRowAvx2(const uint8_t* const* rows, const int16_t* w,
                                                     uint32_t n, uint8_t* dst, uint32_t width) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(kOne / 2);
  const size_t bytes = size_t{width} * 4;
  size_t x = 0;
  for (; x + 32 <= bytes; x += 32) {
    __m256i a0 = half, a1 = half, a2 = half, a3 = half;
    for (uint32_t k = 0; k < n; k += 2) {
      const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
      const __m256i r1 =
          k + 1 < n ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x)) : zero;
      const __m256i ww = _mm256_set1_epi32(
          static_cast<int32_t>(static_cast<uint16_t>(w[k]) |
                               uint32_t(static_cast<uint16_t>(k + 1 < n ? w[k + 1] : 0)) << 16));
      const __m256i lo = _mm256_unpacklo_epi8(r0, r1);
      const __m256i hi = _mm256_unpackhi_epi8(r0, r1);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), ww));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), ww));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), ww));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), ww));
    }
    // Unpacking and packing both work within each 128-bit half, so the order comes back.
    const __m256i p01 =
        _mm256_packs_epi32(_mm256_srai_epi32(a0, kFracBits), _mm256_srai_epi32(a1, kFracBits));
    const __m256i p23 =
        _mm256_packs_epi32(_mm256_srai_epi32(a2, kFracBits), _mm256_srai_epi32(a3, kFracBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_packus_epi16(p01, p23));
  }
  if (x < bytes) {
    const uint8_t* rest[256];
    for (uint32_t k = 0; k < n; ++k) rest[k] = rows[k] + x;
    verticalRowSse2(rest, w, n, dst + x, uint32_t((bytes - x) / 4));
  }
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

void horizontalRow(const uint8_t* src, uint8_t* dst, const Axis& a, uint32_t outWidth) {
  if (a.gather) {
    for (uint32_t j = 0; j < outWidth; ++j) std::memcpy(dst + j * 4, src + a.first[j] * 4, 4);
  } else if (kHaveAvx2 && a.wideStride) {
    horizontalRowAvx2(src, dst, a, outWidth);
  } else {
    horizontalRowSse2(src, dst, a, outWidth);
  }
}

void verticalRow(const uint8_t* const* rows, const int16_t* w, uint32_t n, uint8_t* dst,
                 uint32_t width) {
  if (kHaveAvx2 && n <= 256)
    verticalRowAvx2(rows, w, n, dst, width);
  else
    verticalRowSse2(rows, w, n, dst, width);
}

struct Job {
  const Bitmap& src;
  Bitmap& dst;
  const Axis* h;  // null when the width stays
  const Axis* v;  // null when the height stays
};

// Output rows [y0, y1). Rows of the horizontal pass live in a ring as long as a vertical
// window needs them, so each is computed once and the pass needs no image-sized buffer.
void runRows(const Job& job, uint32_t y0, uint32_t y1) {
  const uint32_t outW = job.dst.width();
  if (!job.v) {
    for (uint32_t y = y0; y < y1; ++y) {
      if (job.h)
        horizontalRow(job.src.row(y), job.dst.row(y), *job.h, outW);
      else
        std::memcpy(job.dst.row(y), job.src.row(y), size_t{outW} * 4);
    }
    return;
  }
  const Axis& v = *job.v;
  uint32_t cap = 1;
  for (uint32_t y = y0; y < y1; ++y) cap = std::max(cap, v.count[y]);
  const size_t rowBytes = size_t{outW} * 4;
  std::vector<uint8_t> ring(job.h ? rowBytes * cap : 0);
  std::vector<int64_t> held(cap, -1);
  std::vector<const uint8_t*> rows(cap);
  for (uint32_t y = y0; y < y1; ++y) {
    const uint32_t first = v.first[y], n = v.count[y];
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t r = first + k;
      if (!job.h) {
        rows[k] = job.src.row(r);
        continue;
      }
      const uint32_t slot = r % cap;
      uint8_t* buf = ring.data() + slot * rowBytes;
      if (held[slot] != r) {
        horizontalRow(job.src.row(r), buf, *job.h, outW);
        held[slot] = r;
      }
      rows[k] = buf;
    }
    verticalRow(rows.data(), &v.weights[size_t{y} * v.stride], n, job.dst.row(y), outW);
  }
}

}  // namespace

ResampleFilter filterFromSetting(int value) {
  return value >= 0 && value <= 3 ? static_cast<ResampleFilter>(value) : ResampleFilter::Lanczos;
}

void resample(const Bitmap& source, Bitmap& target, ResampleFilter filter, int threads,
              const SourceWindow& window) {
  if (source.empty() || target.empty()) throw ImageError("Cannot resample an empty image");
  filter = filterFromSetting(static_cast<int>(filter));
  Axis h, v;
  const bool cut = !window.whole();
  const bool needH = cut || source.width() != target.width();
  const bool needV = cut || source.height() != target.height();
  if (needH) h = makeAxis(source.width(), target.width(), filter, window.x, window.width);
  if (needV) v = makeAxis(source.height(), target.height(), filter, window.y, window.height);
  const Job job{source, target, needH ? &h : nullptr, needV ? &v : nullptr};

  const uint32_t outH = target.height();
  if (threads <= 0) {
    // Below about a quarter megapixel a second thread costs more than it saves.
    const uint64_t work =
        uint64_t{target.width()} * outH + uint64_t{target.width()} * (needV ? source.height() : 0);
    threads = work < (1u << 18) ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  }
  threads = std::clamp<int>(threads, 1, int(std::max<uint32_t>(outH, 1)));
  if (threads == 1) {
    runRows(job, 0, outH);
    return;
  }
  std::vector<std::thread> pool;
  std::vector<std::exception_ptr> errors(threads);
  auto run = [&job, &errors, outH, threads](int t) {
    try {
      runRows(job, uint32_t(uint64_t{outH} * t / threads),
              uint32_t(uint64_t{outH} * (t + 1) / threads));
    } catch (...) {
      errors[t] = std::current_exception();
    }
  };
  for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
  run(0);
  for (auto& t : pool) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

Bitmap resample(const Bitmap& source, uint32_t width, uint32_t height, ResampleFilter filter,
                int threads, const SourceWindow& window) {
  Bitmap target(width, height);
  resample(source, target, filter, threads, window);
  return target;
}

struct RowResampler::State {
  Bitmap& target;
  uint32_t sourceWidth, sourceHeight;
  Axis h, v;
  bool needH, needV;
  // Rows of the pass along x, the last `cap` of them, row r in slot r % cap.
  uint32_t cap = 1;
  std::vector<uint8_t> ring;
  // For each target row, the source row after which all its rows are in: target rows are
  // written in order, so that is the largest last row of its window and all before it.
  std::vector<uint32_t> ready;
  // For each target row, the first source row that it or any later target row reads.
  std::vector<uint32_t> firstNeeded;
  std::vector<const uint8_t*> rows;
  uint32_t nextIn = 0, nextOut = 0;

  State(uint32_t w, uint32_t hgt, Bitmap& t) : target(t), sourceWidth(w), sourceHeight(hgt) {}
};

RowResampler::RowResampler(uint32_t sourceWidth, uint32_t sourceHeight, Bitmap& target,
                           ResampleFilter filter, const SourceWindow& window) {
  if (sourceWidth == 0 || sourceHeight == 0 || target.empty())
    throw ImageError("Cannot resample an empty image");
  filter = filterFromSetting(static_cast<int>(filter));
  s_ = std::make_unique<State>(sourceWidth, sourceHeight, target);
  State& s = *s_;
  const bool cut = !window.whole();
  s.needH = cut || sourceWidth != target.width();
  s.needV = cut || sourceHeight != target.height();
  if (s.needH) s.h = makeAxis(sourceWidth, target.width(), filter, window.x, window.width);
  if (!s.needV) return;  // each source row makes its target row
  s.v = makeAxis(sourceHeight, target.height(), filter, window.y, window.height);
  s.ready.resize(target.height());
  uint32_t last = 0;
  for (uint32_t y = 0; y < target.height(); ++y) {
    last = std::max(last, s.v.first[y] + s.v.count[y] - 1);
    s.ready[y] = last;
    // When row y is written the ring ends at `last`; it must still hold the window's first.
    s.cap = std::max(s.cap, last - s.v.first[y] + 1);
  }
  s.firstNeeded.resize(target.height());
  uint32_t lowest = sourceHeight;
  for (uint32_t y = target.height(); y-- > 0;) {
    lowest = std::min(lowest, s.v.first[y]);
    s.firstNeeded[y] = lowest;
  }
  s.ring.resize(size_t{s.cap} * target.width() * 4);
  s.rows.resize(s.cap);
}

RowResampler::~RowResampler() = default;

uint32_t RowResampler::rowsDone() const { return s_->nextOut; }

void RowResampler::addRow(const uint8_t* row) {
  State& s = *s_;
  const uint32_t outW = s.target.width();
  const size_t rowBytes = size_t{outW} * 4;
  const uint32_t r = s.nextIn++;
  if (r >= s.sourceHeight) throw ImageError("More rows than the image has");
  if (!s.needV) {
    if (s.needH)
      horizontalRow(row, s.target.row(r), s.h, outW);
    else
      std::memcpy(s.target.row(r), row, rowBytes);
    s.nextOut = r + 1;
    return;
  }
  // Rows no target row reads (above and below a window) cost nothing more.
  if (s.nextOut >= s.target.height() || r < s.firstNeeded[s.nextOut]) return;
  uint8_t* held = s.ring.data() + size_t{r % s.cap} * rowBytes;
  if (s.needH)
    horizontalRow(row, held, s.h, outW);
  else
    std::memcpy(held, row, rowBytes);
  for (; s.nextOut < s.target.height() && s.ready[s.nextOut] <= r; ++s.nextOut) {
    const uint32_t y = s.nextOut, first = s.v.first[y], n = s.v.count[y];
    for (uint32_t k = 0; k < n; ++k)
      s.rows[k] = s.ring.data() + size_t{(first + k) % s.cap} * rowBytes;
    verticalRow(s.rows.data(), &s.v.weights[size_t{y} * s.v.stride], n, s.target.row(y), outW);
  }
}

}  // namespace scenerist::imaging
