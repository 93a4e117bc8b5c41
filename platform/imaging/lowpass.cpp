// The box low-pass filter: running column sums down the rows, a running sum
// along each row of them, then the mean (see filters.h).
#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    auto row = [&](std::int32_t yy) { return rows + (std::clamp(yy, 0, h - 1) - first) * in_stride; };

    // Column sums over the box's rows, kept with r repeated edge columns on
    // either side so that the horizontal pass needs no clamping.
    const std::int32_t pad = r * c;
    std::vector<std::uint32_t> padded(static_cast<std::size_t>(bytes + 2 * pad + c), 0);
    std::uint32_t* col = padded.data() + pad;
    for (std::int32_t k = -r; k <= r; ++k) {
      const std::uint8_t* src = row(y + k);
      for (std::int32_t i = 0; i < bytes; ++i) col[i] += src[i];
    }
    const std::int32_t side = 2 * r + 1;
    const std::int64_t area = static_cast<std::int64_t>(side) * side;
    // The box count is odd, so a mean never lies on a half: rounding through
    // float is exact while the sums fit its mantissa, double beyond.
    const bool small = area * 255 < (std::int64_t{1} << 23);
    const float inv = 1.0f / static_cast<float>(area);
    const double inv_wide = 1.0 / static_cast<double>(area);
    // Box sums along the row: the first from scratch, each next one the
    // previous plus the column entering minus the column leaving (those
    // differences first, in a loop the compiler can vectorise).
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(bytes));
    std::vector<std::int32_t> step(static_cast<std::size_t>(bytes));
    for (std::int32_t j = 0; j < count; ++j) {
      for (std::int32_t k = 1; k <= r; ++k)
        for (std::int32_t ch = 0; ch < c; ++ch) {
          col[-k * c + ch] = col[ch];
          col[(w - 1 + k) * c + ch] = col[(w - 1) * c + ch];
        }
      for (std::int32_t ch = 0; ch < c; ++ch) {
        std::uint32_t sum = 0;
        for (std::int32_t k = -r; k <= r; ++k) sum += col[k * c + ch];
        sums[static_cast<std::size_t>(ch)] = sum;
      }
      const std::uint32_t* enter_col = col + (r + 1) * c;
      const std::uint32_t* leave_col = col - r * c;
      const std::int32_t n = bytes - c;
      for (std::int32_t i = 0; i < n; ++i)
        step[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(enter_col[i] - leave_col[i]);
      RunningSums(sums.data(), step.data(), n);
      std::uint8_t* dst = out + j * stride;
      if (small) {
        for (std::int32_t i = 0; i < bytes; ++i)
          dst[i] = static_cast<std::uint8_t>(static_cast<float>(static_cast<std::int32_t>(sums[static_cast<std::size_t>(i)])) * inv + 0.5f);
      } else {
        for (std::int32_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(sums[static_cast<std::size_t>(i)] * inv_wide + 0.5);
      }
      if (j + 1 == count) break;
      const std::uint8_t* leave = row(y + j - r);
      const std::uint8_t* enter = row(y + j + r + 1);
      for (std::int32_t i = 0; i < bytes; ++i) col[i] = col[i] + enter[i] - leave[i];
    }
  }

 private:
  // sums[i + c] = sums[i] + step[i] for i below n: one running sum a
  // channel. In SSE2 four sums at a time: a pixel's four channels, or for
  // one channel four neighbours added up in steps (a prefix sum).
  void RunningSums(std::uint32_t* sums, const std::int32_t* step, std::int32_t n) const {
    const std::int32_t c = channels_;
    std::int32_t i = 0;
#if defined(__SSE2__)
    if (c == 4) {
      __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
      for (; i + 4 <= n; i += 4) {
        acc = _mm_add_epi32(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 4), acc);
      }
    } else if (c == 1) {
      __m128i carry = _mm_set1_epi32(static_cast<int>(sums[0]));
      for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 1), v);
        carry = _mm_shuffle_epi32(v, 0xFF);
      }
    }
#endif
    for (; i < n; ++i) sums[i + c] = sums[i] + static_cast<std::uint32_t>(step[i]);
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
