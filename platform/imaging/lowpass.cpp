// The box low-pass filter: horizontal sums per input row, then running
// vertical sums, then the mean (see filters.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

class BoxFilter final : public VXBANDFILTER {
 public:
  BoxFilter(VXFilterPtr input, std::int32_t radius) : VXBANDFILTER(0, 1), radius_(radius) {
    VXPIXTYP type = input->PIXTYP();
    INIT(input->SIZE(), type, input->COLORSPACE());
    channels_ = type.BytesPerPixel();
    CONNECTINPUT(0, std::move(input), type, type.ColorSpace());
  }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    const std::int32_t w = SIZE().x, h = SIZE().y, r = radius_, c = channels_;
    const std::int32_t bytes = w * c;
    // Input rows y - r .. y + count - 1 + r, clamped to the image.
    const std::int32_t first = std::max(0, y - r), last = std::min(h - 1, y + count - 1 + r);
    std::vector<std::uint8_t> scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), first, last - first + 1, scratch, &in_stride);

    // Horizontal box sums of each fetched row (at most 255 x 2r+1 a value).
    const std::int32_t n_rows = last - first + 1;
    std::vector<std::uint32_t> hsum(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(n_rows));
    for (std::int32_t k = 0; k < n_rows; ++k) HorizontalSums(rows + k * in_stride, &hsum[static_cast<std::size_t>(k) * bytes]);
    auto hrow = [&](std::int32_t yy) {
      return &hsum[static_cast<std::size_t>(std::clamp(yy, 0, h - 1) - first) * bytes];
    };

    std::vector<std::uint32_t> col(static_cast<std::size_t>(bytes), 0);
    for (std::int32_t k = -r; k <= r; ++k) {
      const std::uint32_t* src = hrow(y + k);
      for (std::int32_t i = 0; i < bytes; ++i) col[i] += src[i];
    }
    const std::int32_t side = 2 * r + 1;
    const std::int64_t area = static_cast<std::int64_t>(side) * side;
    // The box count is odd, so a mean never lies on a half: rounding through
    // float is exact while the sums fit its mantissa, double beyond.
    const bool small = area * 255 < (std::int64_t{1} << 23);
    const float inv = 1.0f / static_cast<float>(area);
    const double inv_wide = 1.0 / static_cast<double>(area);
    for (std::int32_t j = 0; j < count; ++j) {
      std::uint8_t* dst = out + j * stride;
      if (small) {
        for (std::int32_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(static_cast<float>(col[i]) * inv + 0.5f);
      } else {
        for (std::int32_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(col[i] * inv_wide + 0.5);
      }
      if (j + 1 == count) break;
      const std::uint32_t* leave = hrow(y + j - r);
      const std::uint32_t* enter = hrow(y + j + r + 1);
      for (std::int32_t i = 0; i < bytes; ++i) col[i] = col[i] + enter[i] - leave[i];
    }
  }

 private:
  void HorizontalSums(const std::uint8_t* src, std::uint32_t* dst) const {
    const std::int32_t w = SIZE().x, r = radius_, c = channels_;
    for (std::int32_t ch = 0; ch < c; ++ch) {
      auto at = [&](std::int32_t x) { return std::uint32_t{src[std::clamp(x, 0, w - 1) * c + ch]}; };
      std::uint32_t sum = 0;
      for (std::int32_t k = -r; k <= r; ++k) sum += at(k);
      for (std::int32_t x = 0; x < w; ++x) {
        dst[x * c + ch] = sum;
        sum = sum + at(x + r + 1) - at(x - r);
      }
    }
  }

  std::int32_t radius_;
  std::int32_t channels_ = 1;
};

}  // namespace

VXFilterPtr NEWVXFLOWPASS(VXFilterPtr input, int kind, int size) {
  if (!input || kind != kVxLowPassBox || size < 0) return nullptr;
  if (input->PIXTYP().GetCode() == 1) return nullptr;
  if (input->SIZE().x == 0 || input->SIZE().y == 0) return input;
  try {
    return VXFilterPtr(new BoxFilter(std::move(input), size / 2));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace mosaro
