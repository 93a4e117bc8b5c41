/*
 * Checks three row filters that make a mask from a key colour, or put a mask into a picture's
 * alpha or lightness. Each test wraps literal bytes in an image reader, connects it through Init
 * and compares the bytes pulled out. The last test also reads rows out of order and from an input
 * of another pixel type.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/custom_image_filters.h"
#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

using Px = std::vector<std::uint8_t>;

// The bytes must fit one row of w pixels of the given type, since the copy has no bound of its
// own.
VXFilterPtr Read(VXPIXTYP type, std::int32_t w, const Px& bytes) {
  VXIMG img({w, 1}, type.ColorSpace(), type);
  std::memcpy(img.MutableRow(0), bytes.data(), bytes.size());
  return NEWVXFREAD(img);
}

Px Pull(VXFILTER& f) {
  Px out;
  while (const std::uint8_t* row = f.GETNEXTROW()) out.insert(out.end(), row, row + f.BYTESPERROW());
  return out;
}

TEST(ForegroundKeyFilter, ZeroOnTheKeyColour) {
  // The fourth byte is ignored in the pixel and in the key, so 0 and 99 both match. A blue of 31
  // against 30 is already a different colour.
  Px in = {10, 20, 30, 0, 10, 20, 30, 99, 10, 20, 31, 0};
  for (std::uint32_t key : {10u | 20u << 8 | 30u << 16, 0xFF000000u | 10u | 20u << 8 | 30u << 16}) {
    CForegroundKeyFilter f;
    ASSERT_EQ(f.Init(Read(kVxRgb32, 3, in), key), S_OK);
    EXPECT_EQ(f.PIXTYP(), kVxGray);
    EXPECT_EQ(Pull(f), (Px{0, 0, 255}));
  }
  CForegroundKeyFilter none;
  EXPECT_EQ(none.Init(nullptr, 0), E_INVALIDARG);
}

// Colour is scaled by mask / alpha: 100 x 100 / 200 = 50. Results are rounded, as 10 x 255 / 100 =
// 25.5 gives 26, and 200 x 255 / 100 = 510 is held at 255.
TEST(AlphaFromMaskFilter, RescalesPremultipliedColour) {
  struct Case {
    Px pixel;
    std::uint8_t mask;
    Px out;
  } cases[] = {
      {{100, 50, 0, 200}, 100, {50, 25, 0, 100}},
      {{0, 0, 0, 0}, 255, {0, 0, 0, 255}},
      {{129, 129, 129, 129}, 255, {255, 255, 255, 255}},
      {{7, 8, 9, 0}, 40, {7, 8, 9, 40}},          // no alpha: colour kept
      {{200, 10, 10, 100}, 255, {255, 26, 26, 255}},  // colour above alpha: clamped
  };
  for (const auto& c : cases) {
    CAlphaFromMaskFilter f;
    ASSERT_EQ(f.Init(Read(kVxRgba, 1, c.pixel), Read(kVxGray, 1, {c.mask})), S_OK);
    EXPECT_EQ(Pull(f), c.out);
  }
}

// Alpha passes through unchanged and limits the lightness: with alpha 128, masks of 128 and 200
// both give 128 in each colour byte. A grey pixel simply takes the mask value.
TEST(LightnessFromMaskFilter, KeepsHueAndSaturation) {
  struct Case {
    Px pixel;
    std::uint8_t mask;
    Px out;
  } cases[] = {
      {{200, 100, 50, 255}, 128, {204, 103, 53, 255}},
      {{255, 0, 0, 255}, 200, {255, 176, 176, 255}},
      {{90, 90, 90, 255}, 30, {30, 30, 30, 255}},
      {{200, 100, 50, 255}, 0, {0, 0, 0, 255}},
      {{100, 50, 20, 128}, 128, {128, 128, 128, 128}},
      {{100, 50, 20, 128}, 200, {128, 128, 128, 128}},
      // Colour bytes far above alpha make the saturation divisor negative:
      // the empty mask's value.
      {{255, 250, 0, 100}, 50, {0, 0, 0, 100}},
  };
  for (const auto& c : cases) {
    CLightnessFromMaskFilter f;
    ASSERT_EQ(f.Init(Read(kVxRgba, 1, c.pixel), Read(kVxGray, 1, {c.mask})), S_OK);
    EXPECT_EQ(Pull(f), c.out) << int{c.pixel[0]} << "," << int{c.pixel[1]} << "," << int{c.pixel[2]} << " mask " << int{c.mask};
  }
}

TEST(CustomFilters, RowsFollowTheInputsInOrder) {
  // Two rows and an input of another type: connected through a conversion.
  VXIMG img({2, 2}, CSRGB, kVxRgb24);
  Px bytes = {10, 20, 30, 1, 2, 3, 10, 20, 30, 10, 20, 30};
  // The rows are copied one at a time, as image rows need not follow each other directly in
  // memory.
  std::memcpy(img.MutableRow(0), bytes.data(), 6);
  std::memcpy(img.MutableRow(1), bytes.data() + 6, 6);
  CForegroundKeyFilter f;
  ASSERT_EQ(f.Init(NEWVXFREAD(img), 10 | 20 << 8 | 30 << 16), S_OK);
  EXPECT_EQ(Pull(f), (Px{0, 255, 0, 0}));
  // Rendered into an image through the sequential path.
  f.RESTORE();
  std::vector<std::uint8_t> band(4);
  f.ReadRows(1, 1, band.data(), 2);
  EXPECT_EQ(band[0], 0);
  // Goes back to row 0 after row 1 was read. The buffer held 0 in both bytes, so 255 can only come
  // from this read.
  f.ReadRows(0, 1, band.data(), 2);
  EXPECT_EQ(band[1], 255);
}

}  // namespace
}  // namespace mosaro
