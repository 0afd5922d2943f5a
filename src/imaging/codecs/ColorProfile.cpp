// ICC profiles through lcms2.
#include "imaging/codecs/ColorProfile.h"

#include <lcms2.h>

#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

namespace scenerist::imaging::codecs {
namespace {

// lcms2 reports damaged profiles through a global handler; a damaged profile only means that
// the picture stays as stored.
void quietErrors(cmsContext, cmsUInt32Number, const char*) {}

void quietOnce() {
  static const bool quiet = [] {
    cmsSetLogErrorHandler(quietErrors);
    return true;
  }();
  (void)quiet;
}

struct ProfileDeleter {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};

cmsToneCurve* srgbCurve() {
  const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

Profile srgbProfile() { return Profile(cmsCreate_sRGBProfile()); }

constexpr cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                           cmsSigBlueColorantTag};
constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
constexpr int kSamples = 15;

// What an sRGB profile holds, taken once from lcms2's own as plain numbers (profiles are not
// to be shared between threads).
struct Reference {
  cmsCIEXYZ colorants[3];
  float curves[3][kSamples];
};

const Reference& srgbReference() {
  static const Reference reference = [] {
    Reference r{};
    const Profile srgb = srgbProfile();
    for (int i = 0; i < 3; ++i) {
      r.colorants[i] = *static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), kColorants[i]));
      const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), kCurves[i]));
      for (int k = 0; k < kSamples; ++k)
        r.curves[i][k] = cmsEvalToneCurveFloat(curve, static_cast<float>(k + 1) / (kSamples + 1));
    }
    return r;
  }();
  return reference;
}

// Whether a matrix/curve profile describes sRGB: its colorants and curves within what an
// 8-bit pixel can show. Profiles built from tables are converted whatever they hold.
bool isSrgb(cmsHPROFILE profile) {
  const Reference& reference = srgbReference();
  for (int i = 0; i < 3; ++i) {
    const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kColorants[i]));
    const cmsCIEXYZ& b = reference.colorants[i];
    if (!a || std::fabs(a->X - b.X) > 0.002 || std::fabs(a->Y - b.Y) > 0.002 ||
        std::fabs(a->Z - b.Z) > 0.002)
      return false;
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurves[i]));
    if (!curve) return false;
    for (int k = 0; k < kSamples; ++k) {
      const float v = static_cast<float>(k + 1) / (kSamples + 1);
      if (std::fabs(cmsEvalToneCurveFloat(curve, v) - reference.curves[i][k]) > 0.5f / 255)
        return false;
    }
  }
  return true;
}

void* transformFrom(cmsHPROFILE source) {
  const Profile target = srgbProfile();
  return cmsCreateTransform(source, TYPE_BGRA_8, target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                            cmsFLAGS_COPY_ALPHA);
}

void convertRows(void* transform, uint8_t* data, size_t stride, uint32_t width, uint32_t rows) {
  cmsDoTransformLineStride(transform, data, data, width, rows, static_cast<cmsUInt32Number>(stride),
                           static_cast<cmsUInt32Number>(stride), 0, 0);
}

}  // namespace

SrgbConverter::SrgbConverter(std::span<const uint8_t> icc) {
  if (icc.size() < 132) return;  // shorter than the header and tag count
  quietOnce();
  const Profile profile(
      cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData) return;
  if (isSrgb(profile.get())) return;
  transform_ = transformFrom(profile.get());
}

SrgbConverter SrgbConverter::fromCodePoints(uint16_t primaries, uint16_t transfer) {
  quietOnce();
  SrgbConverter converter;
  cmsCIExyYTRIPLE xy;
  switch (primaries) {
    case 9:  // BT.2020
      xy = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
      break;
    case 12:  // Display P3
      xy = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
      break;
    default:  // BT.709, which sRGB shares, or unstated
      xy = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
      break;
  }
  cmsToneCurve* curve = nullptr;
  switch (transfer) {
    case 4:
      curve = cmsBuildGamma(nullptr, 2.2);
      break;
    case 5:
      curve = cmsBuildGamma(nullptr, 2.8);
      break;
    case 8:
      curve = cmsBuildGamma(nullptr, 1.0);
      break;
    default:  // sRGB, the BT.709 family shown as sRGB, or unstated
      if (primaries != 9 && primaries != 12) return converter;
      curve = srgbCurve();
      break;
  }
  if (!curve) return converter;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const Profile profile(cmsCreateRGBProfile(&kD65, &xy, curves));
  cmsFreeToneCurve(curve);
  if (profile) converter.transform_ = transformFrom(profile.get());
  return converter;
}

SrgbConverter::~SrgbConverter() {
  if (transform_) cmsDeleteTransform(transform_);
}

SrgbConverter::SrgbConverter(SrgbConverter&& other) noexcept
    : transform_(std::exchange(other.transform_, nullptr)) {}

SrgbConverter& SrgbConverter::operator=(SrgbConverter&& other) noexcept {
  if (this != &other) {
    if (transform_) cmsDeleteTransform(transform_);
    transform_ = std::exchange(other.transform_, nullptr);
  }
  return *this;
}

void SrgbConverter::convert(uint8_t* data, size_t stride, uint32_t width, uint32_t rows) const {
  if (!transform_ || width == 0 || rows == 0) return;
  // A photo's worth of pixels is split over two threads, as the flattening does.
  if (uint64_t{width} * rows < (1u << 20) || rows < 2)
    return convertRows(transform_, data, stride, width, rows);
  const uint32_t half = rows / 2;
  std::thread other;
  try {
    other = std::thread(convertRows, transform_, data + half * stride, stride, width, rows - half);
  } catch (const std::system_error&) {
    return convertRows(transform_, data, stride, width, rows);
  }
  convertRows(transform_, data, stride, width, half);
  other.join();
}

}  // namespace scenerist::imaging::codecs
