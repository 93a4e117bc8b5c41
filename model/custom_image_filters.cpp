/*
 * Row filters that derive a mask from an image, or rewrite an image through a mask. Each Init
 * fixes the output format, connects the inputs and allocates one row buffer, which ProduceRow then
 * refills and returns for every row. The two mask-driven filters share that row handling and
 * differ only in the per-pixel step, Apply. Colours are treated as premultiplied, so a channel's
 * full value is the pixel's alpha.
 */
#include "model/custom_image_filters.h"

#include <algorithm>
#include <cstring>

#include "model/image_engine_glue.h"

namespace mosaro {
namespace {

// This module's hold on the engine.
const ColorSpaceLibInit g_color_space_guard;
// Declared second, so it is constructed after the colour space guard and destroyed before it.
const ImageEngineLibInit g_image_engine_guard;

std::uint8_t Byte(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

}  // namespace

CForegroundKeyFilter::CForegroundKeyFilter() : VXFILTER(0, 1) {}

HRESULT CForegroundKeyFilter::Init(VXFilterPtr input, std::uint32_t key) {
  if (!input) return E_INVALIDARG;
  // The size must be read here, before the next statement moves the input away.
  INIT(input->SIZE(), kVxGray, CSGRAY);
  CONNECTINPUT(0, std::move(input), kVxRgb32, CSRGB);
  buffer_ = NEWVXBUFFER(BYTESPERROW(), 0, 0);
  if (!buffer_) return E_OUTOFMEMORY;
  pixels_ = BYTESPERROW();
  // The top byte is dropped; the low byte is compared with a pixel's first byte, so key 0x0000FF
  // matches 255, 0, 0.
  key_ = key & 0xFFFFFF;
  return S_OK;
}

const std::uint8_t* CForegroundKeyFilter::ProduceRow() {
  const std::uint8_t* in = GETNEXTINPUTROW(0, 0);
  std::uint8_t* out = buffer_->Row();
  const std::uint8_t r = key_ & 0xFF, g = (key_ >> 8) & 0xFF, b = (key_ >> 16) & 0xFF;
  for (std::int32_t i = 0; i < pixels_; ++i) {
    const std::uint8_t* p = in + 4 * i;
    out[i] = p[0] == r && p[1] == g && p[2] == b ? 0 : 255;
  }
  return out;
}

CImageFromMaskFilter::CImageFromMaskFilter() : VXFILTER(0, 2) {}

HRESULT CImageFromMaskFilter::Init(VXFilterPtr image, VXFilterPtr mask) {
  if (!image || !mask) return E_INVALIDARG;
  INIT(image->SIZE(), kVxRgba, CSRGB);
  CONNECTINPUT(0, std::move(image), kVxRgba, CSRGB);
  CONNECTINPUT(1, std::move(mask), kVxGray, CSGRAY);
  buffer_ = NEWVXBUFFER(BYTESPERROW(), 0, 0);
  if (!buffer_) return E_OUTOFMEMORY;
  pixels_ = BYTESPERROW() / 4;
  return S_OK;
}

const std::uint8_t* CImageFromMaskFilter::ProduceRow() {
  const std::uint8_t* image = GETNEXTINPUTROW(0, 0);
  const std::uint8_t* mask = GETNEXTINPUTROW(1, 0);
  std::uint8_t* out = buffer_->Row();
  // The input row is read-only, so Apply edits a copy.
  std::memcpy(out, image, static_cast<std::size_t>(BYTESPERROW()));
  Apply(out, mask, pixels_);
  return out;
}

void CAlphaFromMaskFilter::Apply(std::uint8_t* row, const std::uint8_t* mask, std::int32_t pixels) const {
  for (std::int32_t i = 0; i < pixels; ++i) {
    std::uint8_t* p = row + 4 * i;
    std::uint32_t a = mask[i], b = p[3];
    // Rescales the colour from old alpha b to new alpha a, rounded: 64 at alpha 64 becomes 255 at
    // alpha 255. With b at 0 there is nothing to divide by and the colour stays.
    if (b != 0)
      for (int c = 0; c < 3; ++c) p[c] = Byte((a * p[c] + (b >> 1)) / b);
    p[3] = static_cast<std::uint8_t>(a);
  }
}

// Gives the pixel the luma c while keeping its hue, and leaves alpha alone. For 200, 100, 50 at
// alpha 255 and mask 64, h is 153 and l is 51, the stretched colour is 204, 102, 51 with luma 127,
// and scaling by 64/127 yields 103, 51, 26.
void LightnessFromMask(std::uint8_t* px, std::uint8_t mask) {
  const std::int64_t A = px[3], c = mask;
  std::int64_t x[3] = {px[0], px[1], px[2]};
  auto set_all = [&](std::int64_t v) { px[0] = px[1] = px[2] = Byte(v); };
  if (c == 0) return set_all(0);
  // Also catches alpha 0, so A is positive below.
  if (c >= A) return set_all(A);
  const std::int64_t m = std::min({x[0], x[1], x[2]}), M = std::max({x[0], x[1], x[2]}), diff = M - m;
  if (diff == 0) return set_all(c);
  const std::int64_t L = M + m;
  const std::int64_t g = L > A ? 2 * A - L : L;
  if (g <= 0) return set_all(0);
  const std::int64_t h = ((diff * A + (g >> 1)) / g) & 0xFF;
  const std::int64_t l = (A - h) >> 1;
  for (auto& v : x) v = (h * (v - m) + (diff >> 1)) / diff + l;
  const std::int64_t u = (77 * x[0] + 150 * x[1] + 29 * x[2] + 128) >> 8;
  // Lightening moves towards A and darkening towards 0. Neither divisor can be zero: u < c < A in
  // the first branch, u > c > 0 in the second.
  if (u < c) {
    for (auto& v : x) v = A - ((A - c) * (A - v) + ((A - u) >> 1)) / (A - u);
  } else if (c < u) {
    for (auto& v : x) v = (c * v + (u >> 1)) / u;
  }
  for (int i = 0; i < 3; ++i) px[i] = Byte(x[i]);
}

void CLightnessFromMaskFilter::Apply(std::uint8_t* row, const std::uint8_t* mask, std::int32_t pixels) const {
  for (std::int32_t i = 0; i < pixels; ++i) LightnessFromMask(row + 4 * i, mask[i]);
}

}  // namespace mosaro
