/*
 * Combines pictures byte by byte, blends a colour into a picture through weights, and makes
 * checkerboards as filters or finished pictures. Combine does the clipping, access and conversion
 * for the matte, add and subtract operations, which supply only the arithmetic for one byte.
 * BlendColorByWeights goes row by row through BlendColorRow, which picks a wide or narrow version
 * by what the processor can run. Both checker filters take their rows from CheckerRows, which
 * prepares two rows at construction and afterwards only chooses between them.
 */
#include "platform/picture/picture_ops.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "core/exceptions.h"
#include "platform/imaging/filters.h"
#include "platform/picture/blend_rows.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// Applies op(destination byte, source byte) over the clipped rectangle, the
// source converted to the destination's kind (to a matte for a selection).
template <class Op>
HRESULT Combine(IPict* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, IPict* source,
                std::int32_t sx, std::int32_t sy, bool as_matte, Op op) {
  if (!dest || !source || w < 0 || h < 0) return E_INVALIDARG;
  // Clip the destination, then the source, moving the other rectangle along.
  std::int32_t dx = x, dy = y, cw = w, ch = h;
  // The result is left untested: ClipRect writes the sizes even when nothing is left, and a zero
  // size makes the source's ClipRect return 0.
  dest->ClipRect(&dx, &dy, &cw, &ch);
  std::int32_t ssx = sx + dx - x, ssy = sy + dy - y;
  std::int32_t ox = ssx, oy = ssy;
  if (!source->ClipRect(&ssx, &ssy, &cw, &ch)) return S_OK;
  // Example for x: 5 columns from sx = -1 to x = 8, in a destination 10 wide. Its clip leaves cw =
  // 2 and ssx = -1; the source's clip moves ssx to 0 with cw = 1, so dx becomes 8 + 0 + 1 = 9.
  dx += ssx - ox, dy += ssy - oy;
  ComPtr<IPictAccess> to, from;
  if (HRESULT hr = dest->OpenAccess(dest->GetKind(), kPictAccessWrite, to.Out()); Failed(hr)) return hr;
  if (HRESULT hr = source->OpenAccess(source->GetKind(), kPictAccessRead, from.Out()); Failed(hr)) return hr;
  const Guid dest_kind = dest->GetKind(), src_kind = source->GetKind();
  const std::int32_t bpp = dest->GetBytesPerPixel();
  try {
    // Four bytes a pixel is enough for any kind. Each source row passes through this buffer, even
    // when the kinds agree.
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(cw) * 4);
    for (std::int32_t j = 0; j < ch; ++j) {
      const std::uint8_t* src = from->GetRunPointer(ssx, ssy + j, cw);
      std::uint8_t* dst = to->GetRunPointerForWrite(dx, dy + j, cw);
      // The rectangle is already inside both pictures and the modes fit, so a null pointer is
      // reported as lack of memory. Rows done before it stay changed.
      if (!src || !dst) return E_OUTOFMEMORY;
      if (as_matte) {
        // One matte byte serves all bytes of a pixel, alpha included, so premultiplied colours
        // stay in step with their alpha. A colour source gives its alpha here.
        ConvertPictPixels(src_kind, src, kPictKindMatte, converted.data(), cw);
        for (std::int32_t i = 0; i < cw; ++i)
          for (std::int32_t c = 0; c < bpp; ++c) dst[i * bpp + c] = op(dst[i * bpp + c], converted[static_cast<std::size_t>(i)]);
      } else {
        ConvertPictPixels(src_kind, src, dest_kind, converted.data(), cw);
        // Here each destination byte has a source byte of its own, so the alpha is combined like
        // the colours.
        for (std::int32_t i = 0; i < cw * bpp; ++i) dst[i] = op(dst[i], converted[static_cast<std::size_t>(i)]);
      }
    }
    to->EndRun();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The two rows of a checkerboard: the one whose first cell has the first
// colour, and its opposite; every row of the board is one of them.
class CheckerRows {
 public:
  CheckerRows(VXPOINT start, std::int32_t width, std::int32_t cw, std::int32_t ch, PictColor a, PictColor b)
      : start_(start), ch_(ch) {
    width = std::max(width, 0);
    // Columns are numbered from the cell that holds start.x, so cx is 0 in the first column and
    // rows_[0] begins with colour a.
    const std::int64_t first_cell = FloorDiv(start.x, cw);
    for (int parity = 0; parity < 2; ++parity) {
      std::vector<std::uint8_t>& row = rows_[parity];
      row.resize(static_cast<std::size_t>(width) * 4);
      for (std::int32_t x = 0; x < width; ++x) {
        const std::int64_t cx = FloorDiv(static_cast<std::int64_t>(start.x) + x, cw) - first_cell;
        const PictColor& c = ((cx + parity) & 1) == 0 ? a : b;
        std::uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
        p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = c.alpha;
      }
    }
    // Puts back the parity taken out above. The colour then depends on the cell's absolute column
    // plus row, a when the sum is even, so boards drawn from different starts line up. With cw = 8
    // and start.x = -3 the first cell is -1 and the parity 1.
    first_parity_ = static_cast<int>(first_cell & 1);
  }
  // Row y of the board (counted from the start position's row).
  const std::vector<std::uint8_t>& Row(std::int32_t y) const {
    const std::int64_t cy = FloorDiv(static_cast<std::int64_t>(start_.y) + y, ch_);
    // The sum can be negative, but & 1 still gives 0 or 1, so the index is valid.
    return rows_[(cy + first_parity_) & 1];
  }

 private:
  // Rounds down for negative positions too, where plain division would give cell 0 twice the
  // width: FloorDiv(-3, 8) is (-3 - 8 + 1) / 8 = -1. d must be above 0, which the create functions
  // check.
  static std::int64_t FloorDiv(std::int64_t v, std::int64_t d) { return (v >= 0 ? v : v - d + 1) / d; }
  VXPOINT start_;
  std::int32_t ch_;
  std::vector<std::uint8_t> rows_[2];
  int first_parity_ = 0;
};

class CheckerFilter final : public VXBANDFILTER {
 public:
  CheckerFilter(VXPOINT start, VXSIZE size, std::int32_t cw, std::int32_t ch, PictColor a, PictColor b)
      : VXBANDFILTER(0, 0), rows_(start, size.x, cw, ch, a, b) {
    INIT(size, kVxRgba, CSRGB);
  }
  // ReadRows only reads rows_, which does not change after construction, so several bands can be
  // made at the same time.
  bool ConcurrentRows() const override { return true; }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    for (std::int32_t j = 0; j < count; ++j) {
      const std::vector<std::uint8_t>& row = rows_.Row(y + j);
      std::memcpy(out + j * stride, row.data(), row.size());
    }
  }

 private:
  CheckerRows rows_;
};

// The input over a checkerboard of its size, each row laid straight over the
// board's row: the input's rows are made in the output and laid over there.
class OverCheckerFilter final : public VXBANDFILTER {
 public:
  OverCheckerFilter(VXFilterPtr input, VXPOINT start, std::int32_t cw, std::int32_t ch, PictColor a, PictColor b)
      : VXBANDFILTER(0, 1), rows_(start, input->SIZE().x, cw, ch, a, b) {
    // The size is read here and in the initialisers, before the input is moved away.
    INIT(input->SIZE(), kVxRgba, CSRGB);
    CONNECTINPUT(0, std::move(input), kVxRgba, CSRGB);
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    const std::int32_t bytes = BYTESPERROW();
    std::ptrdiff_t in_stride = 0;
    // Input rows already in memory are read where they lie, with their own stride. Otherwise they
    // are made in out and blended in place, so VxOverRow has to accept the same row as input and
    // output.
    const std::uint8_t* in = Input(0)->DirectRows(y, &in_stride);
    if (!in) {
      Input(0)->ReadRows(y, count, out, stride);
      in = out;
      in_stride = stride;
    }
    for (std::int32_t j = 0; j < count; ++j) VxOverRow(in + j * in_stride, rows_.Row(y + j).data(), out + j * stride, bytes);
  }

 private:
  CheckerRows rows_;
};

}  // namespace

// Moves each pixel toward the colour by its weight, all four channels alike: (colour x w + dst x
// (255 - w)) / 255, rounded. Colour 200 over 100 at weight 128 gives 38300 / 255, so 150.
void BlendColorRowNarrow(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width,
                         const std::uint8_t colour[4]) {
  std::int32_t i = 0;
#if defined(__SSE2__)
  std::uint32_t fill_word;
  std::memcpy(&fill_word, colour, 4);
  const __m128i fill = _mm_set1_epi32(static_cast<int>(fill_word));
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128), m257 = _mm_set1_epi16(257);
  // The low half is enough, because fill repeats the same pixel.
  const __m128i tint = _mm_unpacklo_epi8(fill, zero);
  // Every 16-bit sum fits: 255 x 255 + 128 < 65536; t x 257 >> 16 is
  // VxDiv255's rounding.
  auto blend = [&](__m128i d, __m128i w) {
    const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(tint, w), _mm_mullo_epi16(d, _mm_sub_epi16(full, w))), half);
    return _mm_mulhi_epu16(t, m257);
  };
  for (; i + 4 <= width; i += 4) {
    std::uint32_t four;
    std::memcpy(&four, weights + i, 4);
    // Weights of all 0 or all 255 need no arithmetic: the formula would give back the old pixels
    // or the plain colour. Both are common where a mask is wholly outside or inside a shape.
    if (four == 0) continue;
    std::uint8_t* p = dst + 4 * i;
    if (four == 0xFFFFFFFFu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), fill);
      continue;
    }
    __m128i w8 = _mm_cvtsi32_si128(static_cast<int>(four));
    // Weights a b c d become aabbccdd, then aaaabbbbccccdddd, one copy for each channel.
    w8 = _mm_unpacklo_epi8(w8, w8);
    w8 = _mm_unpacklo_epi16(w8, w8);  // each weight four times
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(w8, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(w8, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
  }
#endif
  // Does the last 0 to 3 pixels after the loop above, or the whole row where SSE2 is not built in.
  // The rounding is the same, so results do not depend on the path.
  for (; i < width; ++i) {
    const std::uint32_t w = weights[i];
    for (int c = 0; c < 4; ++c) dst[4 * i + c] = static_cast<std::uint8_t>(VxDiv255(colour[c] * w + dst[4 * i + c] * (255 - w)));
  }
}

#if defined(__x86_64__)
namespace {

// The narrow version's blend on sixteen channels. It carries the target attribute itself so that
// it can be inlined into BlendColorRowWide.
__attribute__((target("avx2"))) inline __m256i BlendSixteenBits(__m256i tint, __m256i d, __m256i w) {
  const __m256i t = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(tint, w), _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), w))),
      _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

}  // namespace

// The processor is asked once and the answer kept. BlendColorRowWide may be called only when this
// is true, since it contains AVX2 instructions.
bool BlendColorRowWideRuns() {
  static const bool runs = __builtin_cpu_supports("avx2");
  return runs;
}

// Gives the same bytes as the narrow version, eight pixels at a time. The attribute limits AVX2
// code to this function, so the rest still runs on processors without it.
__attribute__((target("avx2"))) void BlendColorRowWide(std::uint8_t* dst, const std::uint8_t* weights,
                                                       std::int32_t width, const std::uint8_t colour[4]) {
  std::uint32_t fill_word;
  std::memcpy(&fill_word, colour, 4);
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(fill_word));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tint = _mm256_unpacklo_epi8(fill, zero);
  // The eight weights, each as four 16-bit words lined up with the pixels
  // the byte unpacking gives: pixels 0, 1, 4, 5 in the low words, 2, 3, 6, 7
  // in the high ones.
  const __m256i spread_lo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4, -1,
                                             4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i spread_hi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1, 6, -1,
                                             6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  std::int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, weights + i, 8);
    if (eight == 0) continue;
    std::uint8_t* p = dst + 4 * i;
    if (eight == ~std::uint64_t{0}) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), fill);
      continue;
    }
    // The shuffle cannot cross 128-bit halves, so the eight weights are repeated in both; the
    // upper half can then reach weights 4 to 7.
    const __m256i w = _mm256_set1_epi64x(static_cast<long long>(eight));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lo = BlendSixteenBits(tint, _mm256_unpacklo_epi8(d, zero), _mm256_shuffle_epi8(w, spread_lo));
    const __m256i hi = BlendSixteenBits(tint, _mm256_unpackhi_epi8(d, zero), _mm256_shuffle_epi8(w, spread_hi));
    // Packing works within the same halves as the unpacking did, so the pixels come back in their
    // order without a permute.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(lo, hi));
  }
  // The remaining 0 to 7 pixels: a row of 13 has 8 done here, then 4 in the narrow vector loop and
  // 1 in its last loop.
  BlendColorRowNarrow(dst + 4 * i, weights + i, width - i, colour);
}
#else
bool BlendColorRowWideRuns() { return false; }
// Keeps both names defined on other processors, where a direct call gives the same result by the
// narrow version.
void BlendColorRowWide(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width, const std::uint8_t colour[4]) {
  BlendColorRowNarrow(dst, weights, width, colour);
}
#endif

void BlendColorRow(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width, const std::uint8_t colour[4]) {
  if (BlendColorRowWideRuns())
    BlendColorRowWide(dst, weights, width, colour);
  else
    BlendColorRowNarrow(dst, weights, width, colour);
}

HRESULT ApplySelectionMatte(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            IPict* selection, std::int32_t sx, std::int32_t sy) {
  // A selection byte of 255 keeps the pixel and 0 clears it; 200 under 128 becomes 100. Pixels
  // outside the clipped rectangle are left as they are, not cleared.
  return Combine(picture, x, y, width, height, selection, sx, sy, true,
                 [](std::uint8_t v, std::uint8_t s) { return static_cast<std::uint8_t>(VxDiv255(std::uint32_t{v} * s)); });
}

HRESULT AddPicture(IPict* destination, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   IPict* source, std::int32_t sx, std::int32_t sy) {
  // The sum is made in int and held at 255: 200 + 100 gives 255, not the 44 of a wrapped byte.
  return Combine(destination, x, y, width, height, source, sx, sy, false,
                 [](std::uint8_t v, std::uint8_t s) { return static_cast<std::uint8_t>(std::min(255, v + s)); });
}

HRESULT SubtractPicture(IPict* destination, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        IPict* source, std::int32_t sx, std::int32_t sy) {
  // Held at 0, so 50 - 80 gives 0. The alpha of a colour picture is lowered too.
  return Combine(destination, x, y, width, height, source, sx, sy, false,
                 [](std::uint8_t v, std::uint8_t s) { return static_cast<std::uint8_t>(std::max(0, v - s)); });
}

VXFilterPtr CreateMaskedMergeFilter(VXFilterPtr old_frame, VXFilterPtr new_picture, VXFilterPtr mask) {
  return NEWVXFMATTEBLEND(std::move(old_frame), std::move(new_picture), std::move(mask));
}

HRESULT BlendColorByWeights(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            IPict* weights, const std::uint8_t colour[4]) {
  // Unlike Combine, this does not clip: the rectangle has to lie inside both pictures, and the
  // same position is used in each.
  if (!picture || !weights || picture->GetBytesPerPixel() != 4 || weights->GetBytesPerPixel() != 1 || width < 0 ||
      height < 0 || x < 0 || y < 0 || x + width > std::min(picture->GetWidth(), weights->GetWidth()) ||
      y + height > std::min(picture->GetHeight(), weights->GetHeight()))
    return E_INVALIDARG;
  if (width == 0 || height == 0) return S_OK;
  ComPtr<IPictAccess> to, by;
  if (HRESULT hr = picture->OpenAccess(picture->GetKind(), kPictAccessWrite, to.Out()); Failed(hr)) return hr;
  // The matte id also opens gray and mask pictures, as one-byte kinds accept each other's ids;
  // their bytes are used as weights unchanged.
  if (HRESULT hr = weights->OpenAccess(kPictKindMatte, kPictAccessRead, by.Out()); Failed(hr)) return hr;
  for (std::int32_t j = 0; j < height; ++j) {
    std::uint8_t* dst = to->GetRunPointerForWrite(x, y + j, width);
    const std::uint8_t* m = by->GetRunPointer(x, y + j, width);
    if (!dst || !m) return E_INVALIDARG;
    BlendColorRow(dst, m, width, colour);
    to->EndRun();
  }
  return S_OK;
}

HRESULT CreateCheckerFilter(VXFilterPtr* out, VXPOINT start, std::int32_t width, std::int32_t height,
                            std::uint32_t cell, PictColor first, PictColor second) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The low 16 bits hold the cell's width and the high 16 its height: 0x00100008 is 8 wide and 16
  // high. A zero in either is refused, since CheckerRows divides by both.
  auto cw = static_cast<std::int32_t>(cell & 0xFFFF), ch = static_cast<std::int32_t>(cell >> 16);
  if (cw <= 0 || ch <= 0 || width < 0 || height < 0) return E_INVALIDARG;
  try {
    *out = std::make_unique<CheckerFilter>(start, VXSIZE{width, height}, cw, ch, first, second);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateOverCheckerFilter(VXFilterPtr* out, VXFilterPtr input, VXPOINT start, std::uint32_t cell,
                                PictColor first, PictColor second) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto cw = static_cast<std::int32_t>(cell & 0xFFFF), ch = static_cast<std::int32_t>(cell >> 16);
  // The size comes from the input, so only the input and the cell need checking.
  if (!input || cw <= 0 || ch <= 0) return E_INVALIDARG;
  try {
    *out = std::make_unique<OverCheckerFilter>(std::move(input), start, cw, ch, first, second);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreatePatternPicture(std::int32_t width, std::int32_t height, VXPOINT start, std::uint32_t cell,
                             PictColor first, PictColor second, IPict** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  VXFilterPtr checker;
  if (HRESULT hr = CreateCheckerFilter(&checker, start, width, height, cell, first, second); Failed(hr)) return hr;
  ComPtr<IPict> picture;
  if (HRESULT hr = CreatePicture(kPictKindColor, width, height, picture.Out()); Failed(hr)) return hr;
  // The filter has the picture's size and pixel type, so its output becomes the picture's whole
  // image. out is set only after this succeeds; until then ComPtr releases the picture on failure.
  if (HRESULT hr = picture->RenderFilter(std::move(checker), 0, 0, 0); Failed(hr)) return hr;
  *out = picture.Detach();
  return S_OK;
}

HRESULT DrawFilter(DrawTarget& target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   VXFilterPtr filter) {
  filter = NEWVXFCONVERT(std::move(filter), CSRGB, kVxRgba);
  if (!filter) return E_OUTOFMEMORY;
  try {
    // The whole output is rendered first and must live until DrawPixels returns, as the view only
    // points to it. The image's size and the target rectangle are passed separately and may
    // differ.
    VXIMG pixels(std::move(filter));
    target.DrawPixels({pixels.Row(0), pixels.GetSize().x, pixels.GetSize().y, pixels.Stride()}, {x, y, width, height});
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace mosaro
