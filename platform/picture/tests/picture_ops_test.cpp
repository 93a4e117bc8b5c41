/*
 * Exercises the picture arithmetic, the weighted colour blend and its row kernels, the
 * checkerboard filters, the chroma key and the DIB reader, comparing exact bytes. Make builds a
 * picture from packed bytes, Pixels reads one back, and Pull drains a filter into the same packed
 * form, so results of pictures and filters can be compared directly. Expected values are either
 * small hand-worked numbers or come from a second route to the same result: a plain formula, or a
 * chain of simpler filters. Filters are handed over by move, so a test that needs the same input
 * twice makes it twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/imaging/filters.h"
#include "platform/picture/blend_rows.h"
#include "platform/picture/chroma_filter.h"
#include "platform/picture/dib_read_filter.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"

namespace mosaro {
namespace {

using Px = std::vector<std::uint8_t>;

// The row offset uses the picture's own bytes per pixel, so one helper serves one-byte mattes and
// four-byte colour pictures; bytes must hold h packed rows of that size.
ComPtr<IPict> Make(const Guid& kind, std::int32_t w, std::int32_t h, const Px& bytes) {
  ComPtr<IPict> p;
  EXPECT_EQ(CreatePicture(kind, w, h, p.Out()), S_OK);
  ComPtr<IPictAccess> a;
  p->OpenAccess(kind, kPictAccessWrite, a.Out());
  for (std::int32_t y = 0; y < h; ++y) a->WriteRun(bytes.data() + static_cast<std::size_t>(y * w * p->GetBytesPerPixel()), 0, y, w);
  return p;
}

// Copies row by row through Row(y), so the result is packed whatever distance the image keeps
// between its rows.
Px Pixels(IPict* p) {
  VXIMG img;
  p->GetImage(0, 0, p->GetWidth(), p->GetHeight(), 0, &img);
  Px out;
  for (std::int32_t y = 0; y < p->GetHeight(); ++y)
    out.insert(out.end(), img.Row(y), img.Row(y) + p->GetWidth() * p->GetBytesPerPixel());
  return out;
}

// RESTORE comes before the first GETNEXTROW so that the pull starts at the top row; a null row
// ends it. The result is BYTESPERROW bytes for each row, without padding.
Px Pull(VXFILTER& f) {
  Px out;
  f.RESTORE();
  while (const std::uint8_t* row = f.GETNEXTROW()) out.insert(out.end(), row, row + f.BYTESPERROW());
  return out;
}

TEST(PictureOps, AddAndSubtractClamp) {
  ComPtr<IPict> d = Make(kPictKindMatte, 3, 1, {10, 200, 100});
  ComPtr<IPict> s = Make(kPictKindMatte, 3, 1, {20, 100, 0});
  EXPECT_EQ(AddPicture(d, 0, 0, 3, 1, s, 0, 0), S_OK);
  // 200 + 100 stops at 255, and that loss is lasting: the subtraction below gives 255 - 100 = 155,
  // not the original 200.
  EXPECT_EQ(Pixels(d), (Px{30, 255, 100}));
  EXPECT_EQ(SubtractPicture(d, 0, 0, 3, 1, s, 0, 0), S_OK);
  EXPECT_EQ(Pixels(d), (Px{10, 155, 100}));
  EXPECT_EQ(SubtractPicture(d, 0, 0, 3, 1, s, 0, 0), S_OK);
  // The first byte would be 10 - 20 and stops at 0 instead of wrapping to 246.
  EXPECT_EQ(Pixels(d), (Px{0, 55, 100}));
  // Offsets and clipping: the source's second pixel onto the destination's first.
  EXPECT_EQ(AddPicture(d, 0, 0, 5, 1, s, 1, 0), S_OK);
  // From source pixel 1 only two pixels remain, so the width of 5 is cut to 2: 0 + 100 and 55 + 0,
  // and the third byte is left as it was.
  EXPECT_EQ(Pixels(d), (Px{100, 55, 100}));
  EXPECT_EQ(AddPicture(nullptr, 0, 0, 1, 1, s, 0, 0), E_INVALIDARG);
}

TEST(PictureOps, SelectionMatteKeepsWhatTheSelectionCovers) {
  ComPtr<IPict> p = Make(kPictKindColor, 3, 1, {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255});
  ComPtr<IPict> sel = Make(kPictKindMatte, 3, 1, {255, 128, 0});
  EXPECT_EQ(ApplySelectionMatte(p, 0, 0, 3, 1, sel, 0, 0), S_OK);
  // Alpha is scaled along with the colours, which keeps the pixel premultiplied: at 128, 200 gives
  // 100, 100 gives 50, 50 gives 25 and 255 gives 128.
  EXPECT_EQ(Pixels(p), (Px{200, 100, 50, 255, 100, 50, 25, 128, 0, 0, 0, 0}));
}

TEST(PictureOps, MaskedMergeWeights) {
  // Old frame where the mask is set, the new picture where it is clear.
  struct Case {
    // The middle case is div255(200 x 128 + 100 x 127) = 38300 / 255, rounded to 150; the end
    // values must return one input exactly.
    std::uint8_t mask, out;
  } cases[] = {{255, 200}, {128, 150}, {0, 100}};
  for (auto c : cases) {
    auto merged = CreateMaskedMergeFilter(NEWVXFCONST({1, 1}, kVxRgba, CSRGB, VXPIXEL(200, 200, 200, 200)),
                                          NEWVXFCONST({1, 1}, kVxRgba, CSRGB, VXPIXEL(100, 100, 100, 100)),
                                          NEWVXFCONST({1, 1}, kVxGray, CSGRAY, VXPIXEL(c.mask)));
    ASSERT_TRUE(merged);
    EXPECT_EQ(Pull(*merged), (Px{c.out, c.out, c.out, c.out})) << int{c.mask};
  }
  // Missing inputs give a null filter, not one that fails when it is pulled.
  EXPECT_EQ(CreateMaskedMergeFilter(nullptr, nullptr, nullptr), nullptr);
}

TEST(PictureOps, BlendColorByWeightsEqualsTheMaskedMerge) {
  // 7 pixels: the wide lanes and the tail both run; every weight and byte value.
  const std::int32_t w = 7, h = 2;
  Px bytes, weights;
  for (int i = 0; i < w * h * 4; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  for (int i = 0; i < w * h; ++i) weights.push_back(static_cast<std::uint8_t>(i * 53 % 256));
  // The two ends of the range sit side by side: pixel 3 must become the colour exactly, and pixel
  // 4 must keep its bytes.
  weights[3] = 255;
  weights[4] = 0;
  const std::uint8_t colour[4] = {10, 200, 255, 128};
  ComPtr<IPict> blended = Make(kPictKindColor, w, h, bytes);
  ComPtr<IPict> matte = Make(kPictKindMatte, w, h, weights);
  ASSERT_EQ(BlendColorByWeights(blended, 0, 0, w, h, matte, colour), S_OK);
  // The blend has overwritten its picture, so the merge needs a fresh copy of the starting bytes.
  ComPtr<IPict> original = Make(kPictKindColor, w, h, bytes);
  std::unique_ptr<VXFILTER> old_pixels, mask;
  original->CreateReadFilter(0, 0, w, h, 0, &old_pixels);
  matte->CreateReadFilter(0, 0, w, h, 0, &mask);
  // The colour takes the old frame's place because a set mask selects the first input; swapping
  // the two would invert the weights.
  auto merged = CreateMaskedMergeFilter(NEWVXFCONST({w, h}, kVxRgba, CSRGB, VXPIXEL(10, 200, 255, 128)),
                                        std::move(old_pixels), std::move(mask));
  EXPECT_EQ(Pixels(blended), Pull(*merged));

  // A rectangle outside either picture is refused and changes nothing.
  const Px after = Pixels(blended);
  // Three pixels wide against a rectangle of seven: the weights do not cover it, so the call is
  // refused even though the colour picture does.
  ComPtr<IPict> small = Make(kPictKindMatte, 3, 2, Px(6, 255));
  EXPECT_EQ(BlendColorByWeights(blended, 0, 0, w, h, small, colour), E_INVALIDARG);
  // A negative origin is refused here, not clipped as in AddPicture.
  EXPECT_EQ(BlendColorByWeights(blended, -1, 0, 2, 1, matte, colour), E_INVALIDARG);
  EXPECT_EQ(Pixels(blended), after);
}

// div255(colour x w + byte x (255 - w)) byte by byte: what every kernel must give.
void BlendByFormula(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width, const std::uint8_t colour[4]) {
  // Works in place, which is sound because each byte depends only on its own old value. One weight
  // serves all four bytes of its pixel, alpha included.
  for (std::int32_t i = 0; i < width; ++i)
    for (int c = 0; c < 4; ++c)
      dst[4 * i + c] = static_cast<std::uint8_t>(VxDiv255(colour[c] * std::uint32_t{weights[i]} + dst[4 * i + c] * (255u - weights[i])));
}

TEST(PictureOps, BlendColorKernelsMatchTheFormulaExactly) {
  using Kernel = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, const std::uint8_t*);
  std::vector<std::pair<const char*, Kernel>> kernels = {{"dispatched", BlendColorRow}, {"narrow", BlendColorRowNarrow}};
  // The wide kernel joins only where BlendColorRowWideRuns returns true; elsewhere the test still
  // covers the other two.
  if (BlendColorRowWideRuns()) kernels.emplace_back("wide", BlendColorRowWide);
  // Zero and full bytes in colour and alpha push the products to both ends of their range, where a
  // narrow or signed intermediate would go wrong.
  const std::uint8_t colours[][4] = {{40, 90, 200, 255}, {0, 255, 0, 255}, {255, 0, 128, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}};
  // Weight rows: the edge values mixed, runs of 0 and of 255 long enough to
  // cover whole groups of either kernel, and runs broken by one near value.
  const std::uint8_t edges[] = {0, 1, 127, 128, 254, 255};
  // Builds one row of weights; the pattern number picks the shape, and the default case spreads
  // distinct values, since 53 is odd and the width stays below 256.
  auto weight_row = [&](int pattern, std::int32_t width) {
    Px w(static_cast<std::size_t>(width));
    for (std::int32_t i = 0; i < width; ++i) {
      switch (pattern) {
        case 0: w[i] = edges[i % 6]; break;
        // Nine weights of 0, then nine of 255, and so on, so the change falls at a different place
        // within successive groups of eight.
        case 1: w[i] = (i / 9) % 2 ? 255 : 0; break;
        // A lone 254 among 255s must not be taken for a solid run: colour 0 over byte 255 gives 1
        // at weight 254, but 0 at weight 255.
        case 2: w[i] = i % 11 == 5 ? 254 : 255; break;
        // The opposite trap, a lone 1 among zeros: colour 255 over byte 0 must give 1, so the
        // group cannot be skipped as empty.
        case 3: w[i] = i % 13 == 7 ? 1 : 0; break;
        default: w[i] = static_cast<std::uint8_t>(i * 53 + 7); break;
      }
    }
    return w;
  };
  for (const auto& [name, kernel] : kernels) {
    for (const auto& colour : colours) {
      for (int pattern = 0; pattern < 5; ++pattern) {
        // Running through 1 to 64 gives rows shorter than a group, exact multiples of it and the
        // tail lengths between.
        for (std::int32_t width = 1; width <= 64; ++width) {
          const Px w = weight_row(pattern, width);
          // A guard pixel each side of the row catches a kernel writing past it.
          Px row(static_cast<std::size_t>(width + 2) * 4);
          // The bytes change with the width as well as the position, so successive rows do not
          // repeat the same data.
          for (std::size_t k = 0; k < row.size(); ++k) row[k] = static_cast<std::uint8_t>(k * 29 + width + (k % 5 == 0 ? 255 : 0));
          Px expected = row;
          // Adding 4 steps over the left guard pixel. The comparison below takes the whole row, so
          // both guards must come out unchanged.
          BlendByFormula(expected.data() + 4, w.data(), width, colour);
          kernel(row.data() + 4, w.data(), width, colour);
          ASSERT_EQ(row, expected) << name << " width " << width << " pattern " << pattern << " colour "
                                   << int{colour[0]} << "," << int{colour[1]} << "," << int{colour[2]} << "," << int{colour[3]};
        }
      }
    }
  }
}

TEST(PictureOps, BlendColorByWeightsTouchesOnlyItsRectangle) {
  // Odd rectangles at every alignment, some reaching the picture's right and
  // bottom edges: inside, the formula with the weights at the same point;
  // outside, the bytes as they were.
  const std::int32_t w = 37, h = 9;
  Px bytes(static_cast<std::size_t>(w) * h * 4), weights(static_cast<std::size_t>(w) * h);
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 71 + 3);
  // Multiples of 7 are tested first, so 35 gets 0 and not 255; the solid weights lie scattered
  // among mixed ones.
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = k % 7 == 0 ? 0 : k % 5 == 0 ? 255 : static_cast<std::uint8_t>(k * 13);
  const std::uint8_t colour[4] = {0, 255, 90, 255};
  struct Case {
    // The last case has no width: it must succeed and change nothing. {3, 2, 34, 7} ends exactly
    // at the right and bottom edges (3 + 34 = 37, 2 + 7 = 9), and {36, 8, 1, 1} is the last pixel
    // alone.
    std::int32_t x, y, width, height;
  } cases[] = {{0, 0, w, h}, {1, 1, 35, 7}, {3, 2, 34, 7}, {7, 0, 1, 9}, {36, 8, 1, 1}, {5, 4, 19, 3}, {2, 0, 0, 4}};
  ComPtr<IPict> matte = Make(kPictKindMatte, w, h, weights);
  for (const Case& c : cases) {
    ComPtr<IPict> picture = Make(kPictKindColor, w, h, bytes);
    ASSERT_EQ(BlendColorByWeights(picture, c.x, c.y, c.width, c.height, matte, colour), S_OK);
    // Starts as the untouched bytes, so a write outside the rectangle shows up as a difference.
    Px expected = bytes;
    for (std::int32_t j = 0; j < c.height; ++j) {
      // Both pictures are w pixels wide, so one index serves both: at for the weights, 4 * at for
      // the colour bytes.
      const std::size_t at = static_cast<std::size_t>(c.y + j) * w + c.x;
      BlendByFormula(expected.data() + 4 * at, weights.data() + at, c.width, colour);
    }
    EXPECT_EQ(Pixels(picture), expected) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

TEST(PictureOps, CheckerCellsAndPatternPicture) {
  VXFilterPtr f;
  PictColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
  ASSERT_EQ(CreateCheckerFilter(&f, {0, 0}, 9, 1, 0x00040004, black, white), S_OK);
  Px row = Pull(*f);
  std::string cells;
  // The red byte is enough to tell black from white.
  for (int x = 0; x < 9; ++x) cells += row[static_cast<std::size_t>(4 * x)] ? 'W' : 'B';
  // Cells are four pixels wide, so pixel 8 opens a third cell and has the first colour again.
  EXPECT_EQ(cells, "BBBBWWWWB");
  // Starting at (2, 4): the second row of cells, two pixels in.
  ASSERT_EQ(CreateCheckerFilter(&f, {2, 4}, 4, 1, 0x00040004, black, white), S_OK);
  row = Pull(*f);
  cells.clear();
  for (int x = 0; x < 4; ++x) cells += row[static_cast<std::size_t>(4 * x)] ? 'W' : 'B';
  // Plane row 4 lies in the second row of cells, where the colours swap: columns 2 and 3 finish a
  // white cell, and 4 and 5 begin a black one.
  EXPECT_EQ(cells, "WWBB");
  EXPECT_EQ(CreateCheckerFilter(&f, {0, 0}, 4, 1, 0, black, white), E_INVALIDARG);
  ComPtr<IPict> pattern;
  ASSERT_EQ(CreatePatternPicture(8, 1, {0, 0}, 0x00040004, black, white, pattern.Out()), S_OK);
  // Byte 16 is the red of pixel 4, the first of the white cell; byte 3 below is the alpha of a
  // black pixel, which must be opaque.
  EXPECT_EQ(Pixels(pattern)[16], 255);
  EXPECT_EQ(Pixels(pattern)[3], 255);
}

// Rows laid over the board in place give the pixels of the board filter
// under an over: inputs read from an image and made by a filter, boards
// starting anywhere (before the origin too), whole and in bands.
TEST(PictureOps, OverCheckerIsTheInputOverTheBoard) {
  constexpr std::int32_t w = 21, h = 11;
  Px bytes(4 * w * h);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const auto a = static_cast<std::uint8_t>(i * 13 % 256);
    // No colour byte exceeds alpha, as premultiplied pixels require; the over would otherwise have
    // to deal with sums beyond 255.
    bytes[i] = static_cast<std::uint8_t>(a / 2), bytes[i + 1] = static_cast<std::uint8_t>(a / 3);
    bytes[i + 2] = static_cast<std::uint8_t>(i % 7 == 0 ? a : 0), bytes[i + 3] = a;
  }
  const PictColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
  struct Input {
    const char* name;
    std::function<VXFilterPtr()> make;
  };
  // Returns a new filter at each call, because the expected chain and the tested filter both take
  // their input over.
  const auto read = [&] {
    VXIMG img({w, h}, CSRGB, kVxRgba);
    for (std::int32_t y = 0; y < h; ++y) std::memcpy(img.MutableRow(y), &bytes[static_cast<std::size_t>(4 * w * y)], 4 * w);
    return NEWVXFREAD(img);
  };
  // The grey input is not of type 4, so it also covers the conversion that the filter under test
  // has to make.
  const Input inputs[] = {{"read", read},
                          {"made", [&] { return NEWVXFALPHAUNARY(kVxAlphaScale, read(), 200); }},
                          {"grey", [&] { return NEWVXFCONVERT(read(), CSGRAY, kVxGray); }}};
  // For the negative start, cells must be counted by rounding down: with cells of four, column -3
  // is in cell -1, while a division that truncates would put it in cell 0 and give the wrong
  // colour.
  const VXPOINT starts[] = {{0, 0}, {2, 4}, {-3, -5}, {7, 1}};
  for (const Input& input : inputs) {
    for (const VXPOINT start : starts) {
      // The second cell is 5 wide and 3 high, so mixing up the two halves shows; the third changes
      // colour at every pixel.
      for (const std::uint32_t cell : {0x00040004u, 0x00030005u, 0x00010001u}) {
        VXFilterPtr board;
        ASSERT_EQ(CreateCheckerFilter(&board, start, w, h, cell, black, white), S_OK);
        VXFilterPtr want = NEWVXFALPHACOMPOSITE(0, input.make(), std::move(board));
        VXFilterPtr got;
        ASSERT_EQ(CreateOverCheckerFilter(&got, input.make(), start, cell, black, white), S_OK);
        ASSERT_TRUE(want && got);
        const Px expected = Pull(*want);
        EXPECT_EQ(Pull(*got), expected) << input.name << " at " << start.x << "," << start.y << " cell " << cell;
        // Bands of three rows from row 2 on, into rows further apart.
        const std::ptrdiff_t stride = 4 * w + 12;
        Px band(static_cast<std::size_t>(stride) * 3);
        // Starts at rows 2, 5 and 8, so bands begin inside cells of the board and not only at
        // their edges.
        for (std::int32_t y = 2; y < h; y += 3) {
          const std::int32_t rows = std::min(3, h - y);
          // Reads by row number after the filter has already been pulled to its end, so the result
          // must not depend on where the last pull stopped.
          got->ReadRows(y, rows, band.data(), stride);
          for (std::int32_t j = 0; j < rows; ++j)
            ASSERT_EQ(Px(&band[j * stride], &band[j * stride + 4 * w]),
                      Px(&expected[static_cast<std::size_t>(4 * w * (y + j))], &expected[static_cast<std::size_t>(4 * w * (y + j + 1))]))
                << input.name << " row " << y + j;
        }
      }
    }
  }
  VXFilterPtr f;
  EXPECT_EQ(CreateOverCheckerFilter(&f, nullptr, {0, 0}, 0x00040004, black, white), E_INVALIDARG);
  // A width of 4 with a height of 0 is refused too: one empty side is enough.
  EXPECT_EQ(CreateOverCheckerFilter(&f, read(), {0, 0}, 0x00000004, black, white), E_INVALIDARG);
  EXPECT_EQ(f, nullptr);
}

TEST(ChromaFilter, KeysByColourWithToleranceAndByIndex) {
  // Source pixels; the key source is the same colours as plain RGB.
  Px colours = {10, 20, 30, 255, 14, 20, 30, 255, 15, 20, 30, 255, 200, 0, 0, 255};
  auto source = [&] { return Make(kPictKindColor, 4, 1, colours); };
  // Reads the picture twice: one filter supplies the pixels to keep, the other, converted to plain
  // RGB, is what gets compared with the key.
  auto run = [&](std::int32_t tolerance) {
    ComPtr<IPict> p = source();
    VXFilterPtr a, b, out;
    p->CreateReadFilter(0, 0, 4, 1, 0, &a);
    p->CreateReadFilter(0, 0, 4, 1, 0, &b);
    EXPECT_EQ(MAKECHROMAFILTER(std::move(a), NEWVXFCONVERT(std::move(b), CSRGB, kVxRgb24), 0, 10, 20, 30, tolerance, 0, &out), S_OK);
    return Pull(*out);
  };
  // A keyed pixel loses its colour as well as its alpha, as premultiplied transparency needs.
  EXPECT_EQ(run(0), (Px{0, 0, 0, 0, 14, 20, 30, 255, 15, 20, 30, 255, 200, 0, 0, 255}));
  // 2 percent of 255 is 5 steps: 14 and 15 are within.
  EXPECT_EQ(run(2), (Px{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 255}));
  VXFilterPtr out;
  EXPECT_EQ(MAKECHROMAFILTER(nullptr, nullptr, 0, 0, 0, 0, 0, 0, &out), E_INVALIDARG);
  // Tolerance is a percentage, so 101 is refused although both inputs are valid.
  EXPECT_EQ(MAKECHROMAFILTER(NEWVXFCONST({1, 1}, kVxRgba, CSRGB, VXPIXELZERO), NEWVXFCONST({1, 1}, kVxRgb24, CSRGB, VXPIXELZERO),
                             0, 0, 0, 0, 101, 0, &out),
            E_INVALIDARG);

  // Colour-index mode: an 8-bit key source.
  VXFilterPtr indexed;
  ASSERT_EQ(MAKECHROMAFILTER(NEWVXFCONST({2, 1}, kVxRgba, CSRGB, VXPIXEL(9, 9, 9, 255)),
                             NEWVXFREAD(VXIMG(NEWVXFCONST({2, 1}, kVxGray, CSGRAY, VXPIXEL(3)))), 3, 0, 0, 0, 0, 0, &indexed),
            S_OK);
  // The one-byte source holds 3 in both pixels and the index asked for is 3, so both are cleared,
  // although the colour arguments do not match the picture's 9, 9, 9.
  EXPECT_EQ(Pull(*indexed), (Px{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ChromaFilter, SoftEdgeFadesTheRimInside) {
  // Key at the left pixel of a row of 5 white pixels, soft edge 1: the rim next
  // to the key fades to the mean of its 3 x 3 box (6 of 9 set), the rest stays.
  Px white(20, 255);
  // Turns pixel 0 into opaque black, the key colour passed below.
  for (int c = 0; c < 4; ++c) white[static_cast<std::size_t>(c)] = c == 3 ? 255 : 0;
  ComPtr<IPict> p = Make(kPictKindColor, 5, 1, white);
  VXFilterPtr a, b, out;
  p->CreateReadFilter(0, 0, 5, 1, 0, &a);
  p->CreateReadFilter(0, 0, 5, 1, 0, &b);
  ASSERT_EQ(MAKECHROMAFILTER(std::move(a), std::move(b), 0, 0, 0, 0, 0, 1, &out), S_OK);
  Px row = Pull(*out);
  Px alphas = {row[3], row[7], row[11], row[15], row[19]};
  // The single row also counts as the rows above and below it. For pixel 1 that makes three
  // cleared and six set, 255 x 6 / 9 = 170. Pixel 0 stays at 0 although its box is partly set,
  // since the fade works only inwards.
  EXPECT_EQ(alphas, (Px{0, 170, 255, 255, 255}));
  EXPECT_EQ(row[4], 170);  // colour scaled with alpha
}

TEST(DibReadFilter, DepthsAndPalettes) {
  auto dib = std::make_shared<Dib>(MakeDib(3, 2, 8, false));
  dib->palette[5] = {30, 20, 10, 0};  // blue, green, red
  dib->Row(0)[0] = 5;
  dib->Row(0)[1] = 200;
  dib->Row(1)[2] = 255;
  VXFilterPtr f;
  ASSERT_EQ(CreateDibReadFilter(dib, 24, 0, 0, 3, 2, &f), S_OK);
  // Index 5 goes through the changed entry and comes out as red, green, blue; 200 and 255 give
  // greys from the palette that MakeDib supplied.
  EXPECT_EQ(Pull(*f), (Px{10, 20, 30, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}));
  ASSERT_EQ(CreateDibReadFilter(dib, 8, 0, 0, 3, 1, &f), S_OK);
  // At depth 8 a paletted source gives its indices as they are: 5 stays 5 despite the changed
  // palette entry.
  EXPECT_EQ(Pull(*f), (Px{5, 200, 0}));
  ASSERT_EQ(CreateDibReadFilter(dib, 32, 1, 1, 3, 1, &f), S_OK);
  // The rectangle runs one column past the bitmap. Pixels inside get alpha 255, and the column
  // outside is fully transparent, not opaque black.
  EXPECT_EQ(Pull(*f), (Px{0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0}));

  auto mono = std::make_shared<Dib>(MakeDib(10, 1, 1, true));
  mono->Row(0)[0] = 0xA0;
  mono->Row(0)[1] = 0x40;
  ASSERT_EQ(CreateDibReadFilter(mono, 1, 0, 0, 10, 1, &f), S_OK);
  // Ten one-bit pixels fill one byte and the top two bits of the next, and they come back still
  // packed.
  EXPECT_EQ(Pull(*f), (Px{0xA0, 0x40}));

  auto colour = std::make_shared<Dib>(MakeDib(1, 1, 24, false));
  colour->Row(0)[0] = 0, colour->Row(0)[1] = 0, colour->Row(0)[2] = 255;  // red
  ASSERT_EQ(CreateDibReadFilter(colour, 8, 0, 0, 1, 1, &f), S_OK);
  // A 24-bit source has no indices to pass on, so depth 8 gives a grey level instead.
  EXPECT_EQ(Pull(*f), Px{77});
  // Four bits: two pixels a byte, the first in the high nibble; index 20 is past a short palette.
  auto nibbles = std::make_shared<Dib>(MakeDib(2, 1, 4, false));
  nibbles->palette.resize(3);
  // The high nibble, 2, is the last entry of the shortened palette; the low one, 15, lies past it
  // and must read as black, not from beyond the palette.
  nibbles->Row(0)[0] = 0x2F;
  ASSERT_EQ(CreateDibReadFilter(nibbles, 24, 0, 0, 2, 1, &f), S_OK);
  EXPECT_EQ(Pull(*f), (Px{nibbles->palette[2].red, nibbles->palette[2].green, nibbles->palette[2].blue, 0, 0, 0}));
  EXPECT_EQ(CreateDibReadFilter(dib, 16, 0, 0, 1, 1, &f), E_INVALIDARG);
}

}  // namespace
}  // namespace mosaro
