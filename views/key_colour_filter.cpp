#include "views/key_colour_filter.h"

#include "platform/imaging/filters.h"
#include "platform/imaging/over_wide.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mosaro::views {

void KeyPixel(std::uint8_t* p, KeyColour key, std::uint16_t level) {
  if (p[0] != key.red || p[1] != key.green || p[2] != key.blue) return;
  if (level == 0) {
    p[0] = p[1] = p[2] = p[3] = 0;
    return;
  }
  const std::uint32_t a = p[3];
  if (a != 0) {
    // A colour above its alpha would pass the level (and wrap a byte).
    for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(level, (level * p[i] + a / 2) / a));
  }
  p[3] = static_cast<std::uint8_t>(std::min<std::uint16_t>(level, 255));
}

namespace {

// count pixels from src to dst through the rule, one by one (src may be dst).
void KeyRowNarrow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, KeyColour key,
                  std::uint16_t level) {
  if (src != dst) std::memcpy(dst, src, 4 * static_cast<std::size_t>(count));
  for (std::int32_t x = 0; x < count; ++x) KeyPixel(dst + 4 * x, key, level);
}

#if defined(__x86_64__)
// The rule eight pixels at a time: a step with no key-coloured pixel is kept,
// one whose key-coloured pixels are all opaque takes the keyed opaque key for
// them (all alike), any other goes pixel by pixel.
class WideKey {
 public:
  __attribute__((target("avx2"))) WideKey(KeyColour key, std::uint16_t level) : key_(key), level_(level) {
    std::uint8_t keyed[4] = {key.red, key.green, key.blue, 255};
    KeyPixel(keyed, key, level);
    std::uint32_t key_word = 0, keyed_word = 0;
    const std::uint8_t bytes[4] = {key.red, key.green, key.blue, 0};
    std::memcpy(&key_word, bytes, 4);
    std::memcpy(&keyed_word, keyed, 4);
    want_ = _mm256_set1_epi32(static_cast<int>(key_word));
    replacement_alpha_ = keyed[3];
    replacement_ = _mm256_set1_epi32(static_cast<int>(keyed_word));
  }
  // The eight pixels at src keyed.
  __attribute__((target("avx2"))) __m256i Eight(const std::uint8_t* src) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(v, colour), want_);
    if (_mm256_testz_si256(hit, hit)) return v;
    const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), alpha);
    if (_mm256_testc_si256(opaque, hit)) return _mm256_blendv_epi8(v, replacement_, hit);
    KeyRowNarrow(src, step_, 8, key_, level_);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(step_));
  }

  // The key's colour (alpha 0) and the keyed opaque key, in every pixel.
  __attribute__((target("avx2"))) __m256i Want() const { return want_; }
  __attribute__((target("avx2"))) __m256i Replacement() const { return replacement_; }
  std::uint8_t ReplacementAlpha() const { return replacement_alpha_; }

 private:
  KeyColour key_;
  std::uint16_t level_;
  __m256i want_, replacement_;
  std::uint8_t replacement_alpha_ = 0;
  alignas(32) std::uint8_t step_[32];
};

// Eight pixels a step, copied as they are keyed.
__attribute__((target("avx2"))) void KeyRowWide(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count,
                                                KeyColour key, std::uint16_t level) {
  WideKey wide(key, level);
  std::int32_t x = 0;
  for (; x + 8 <= count; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), wide.Eight(src + 4 * x));
  KeyRowNarrow(src + 4 * x, dst + 4 * x, count - x, key, level);
}
#endif

void KeyRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, KeyColour key, std::uint16_t level) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return KeyRowWide(src, dst, count, key, level);
#endif
  KeyRowNarrow(src, dst, count, key, level);
}

// count keyed pixels of src over those of under into out, through one keyed
// row (out may be under).
void KeyOverRowNarrow(const std::uint8_t* src, const std::uint8_t* under, std::uint8_t* out, std::int32_t count,
                      KeyColour key, std::uint16_t level, std::vector<std::uint8_t>& row) {
  row.resize(4 * static_cast<std::size_t>(count));
  KeyRowNarrow(src, row.data(), count, key, level);
  VxOverRow(row.data(), under, out, 4 * count);
}

#if defined(__x86_64__)
constexpr std::int32_t kFetchAhead = 1024;

// v (eight keyed pixels) laid over under into out as VxOverRow lays them:
// eight opaque pixels are stored as they are.
__attribute__((target("avx2"), always_inline)) inline void StoreOverEight(__m256i v, const std::uint8_t* under,
                                                                          std::uint8_t* out, __m256i alpha) {
  auto* to = reinterpret_cast<__m256i*>(out);
  if (_mm256_testc_si256(v, alpha)) {
    _mm256_storeu_si256(to, v);
  } else {
    _mm256_storeu_si256(to, VxOverEight(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under))));
  }
}

// Eight pixels a step, keyed as KeyRowWide keys them and laid over under as
// VxOverRow lays them, the keyed pixels kept in registers between the two
// (out may be under). The inner loop makes no call, so that its constants
// stay in registers; a step whose key-coloured pixels are not all opaque
// leaves it and is keyed pixel by pixel.
__attribute__((target("avx2"))) void KeyOverRowWide(const std::uint8_t* src, const std::uint8_t* under,
                                                    std::uint8_t* out, std::int32_t count, KeyColour key,
                                                    std::uint16_t level) {
  const WideKey wide(key, level);
  const __m256i want = wide.Want(), replacement = wide.Replacement();
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i ones = _mm256_set1_epi32(-1);
  // 255 - the keyed opaque key's alpha, for eight keyed pixels laid at once.
  const __m256i keyed_inv = _mm256_set1_epi16(static_cast<short>(255 - wide.ReplacementAlpha()));
  std::int32_t x = 0;
  while (x + 8 <= count) {
    for (; x + 8 <= count; x += 8) {
      // Frames come from memory: their rows are fetched well ahead (past a
      // row's end this fetches the next row's start, or nothing; a fetch
      // never faults).
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(src) + 4 * x + kFetchAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(under) + 4 * x + kFetchAhead), _MM_HINT_T0);
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
      const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(v, colour), want);
      if (!_mm256_testz_si256(hit, hit)) {
        const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), alpha);
        if (_mm256_testc_si256(_mm256_and_si256(hit, opaque), ones)) {
          // Eight opaque key pixels (the usual background): the one keyed
          // pixel over under.
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                              VxOverUniformEight(replacement, keyed_inv,
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + 4 * x))));
          continue;
        }
        if (!_mm256_testc_si256(opaque, hit)) break;
        v = _mm256_blendv_epi8(v, replacement, hit);
      }
      StoreOverEight(v, under + 4 * x, out + 4 * x, alpha);
    }
    if (x + 8 > count) break;
    alignas(32) std::uint8_t step[32];
    KeyRowNarrow(src + 4 * x, step, 8, key, level);
    StoreOverEight(_mm256_load_si256(reinterpret_cast<const __m256i*>(step)), under + 4 * x, out + 4 * x, alpha);
    x += 8;
  }
  if (x < count) {
    alignas(32) std::uint8_t rest[32];
    KeyRowNarrow(src + 4 * x, rest, count - x, key, level);
    VxOverRow(rest, under + 4 * x, out + 4 * x, 4 * (count - x));
  }
}
#endif

// The keyed top over under, both premultiplied RGBA of one size: the result
// of keying the top first and laying that over under, made in one pass.
class CKeyedOverFilter : public VXBANDFILTER {
 public:
  CKeyedOverFilter(KeyColour key, std::uint16_t level) : VXBANDFILTER(0, 2), key_(key), level_(level) {}

  HRESULT Connect(VXFilterPtr top, VXFilterPtr under) {
    HRESULT status = INIT(top->SIZE(), kVxRgba, CSRGB);
    if (Failed(status)) return status;
    status = CONNECTINPUT(0, std::move(top), kVxRgba, CSRGB);
    if (Failed(status)) return status;
    return CONNECTINPUT(1, std::move(under), kVxRgba, CSRGB);
  }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    VxScratch top_scratch, under_scratch;
    std::ptrdiff_t top_stride = 0, under_stride = 0;
    const std::uint8_t* top = VxFetchRows(*Input(0), y, count, top_scratch, &top_stride);
    const std::uint8_t* under = VxFetchRows(*Input(1), y, count, under_scratch, &under_stride);
    const std::int32_t width = SIZE().x;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
      for (std::int32_t j = 0; j < count; ++j)
        KeyOverRowWide(top + j * top_stride, under + j * under_stride, out + j * stride, width, key_, level_);
      return;
    }
#endif
    std::vector<std::uint8_t> row;
    for (std::int32_t j = 0; j < count; ++j)
      KeyOverRowNarrow(top + j * top_stride, under + j * under_stride, out + j * stride, width, key_, level_, row);
  }

 private:
  KeyColour key_;
  std::uint16_t level_;
};

class CKeyColourFilter : public VXBANDFILTER {
 public:
  CKeyColourFilter(KeyColour key, std::uint16_t level) : VXBANDFILTER(0, 1), key_(key), level_(level) {}

  HRESULT Connect(VXFilterPtr input) {
    const VXSIZE size = input->SIZE();
    HRESULT status = INIT(size, kVxRgba, CSRGB);
    if (Failed(status)) return status;
    return CONNECTINPUT(0, std::move(input), kVxRgba, CSRGB);
  }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    VxScratch scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), y, count, scratch, &in_stride);
    for (std::int32_t j = 0; j < count; ++j) KeyRow(rows + j * in_stride, out + j * stride, SIZE().x, key_, level_);
  }

 private:
  KeyColour key_;
  std::uint16_t level_;
};

}  // namespace

VXFilterPtr NewKeyColourFilter(VXFilterPtr input, KeyColour key, std::uint16_t level) {
  if (!input) return nullptr;
  auto filter = std::unique_ptr<CKeyColourFilter>(new (std::nothrow) CKeyColourFilter(key, level));
  if (!filter || Failed(filter->Connect(std::move(input)))) return nullptr;
  return filter;
}

VXFilterPtr NewKeyedOverFilter(VXFilterPtr top, VXFilterPtr under, KeyColour key, std::uint16_t level) {
  if (!top || !under) return nullptr;
  if (top->SIZE() != under->SIZE())
    return NEWVXFALPHACOMPOSITE(0, NewKeyColourFilter(std::move(top), key, level), std::move(under));
  auto filter = std::unique_ptr<CKeyedOverFilter>(new (std::nothrow) CKeyedOverFilter(key, level));
  if (!filter || Failed(filter->Connect(std::move(top), std::move(under)))) return nullptr;
  return filter;
}

}  // namespace mosaro::views
