#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "platform/imaging/filters.h"
#include "test_helpers.h"

namespace mosaro {
namespace {

using Px = std::vector<std::uint8_t>;
using test::Pull;
using test::Read;

TEST(VxArithmetic, Div255RoundsExactly) {
  for (std::uint32_t x = 0; x <= 65025; ++x)
    ASSERT_EQ(VxDiv255(x), static_cast<std::uint32_t>(std::floor(x / 255.0 + 0.5))) << x;
  EXPECT_EQ(VxLuma(255, 255, 255), 255);
  EXPECT_EQ(VxLuma(255, 0, 0), 77);
}

TEST(VxRead, RegionsAndPixelsOutsideTheImage) {
  VXIMG img = test::MakeImage(kVxGray, 3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Pull(NEWVXFREAD(img)), (Px{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Pull(NEWVXFREAD(img, {1, 1}, {2, 1})), (Px{5, 6}));
  EXPECT_EQ(Pull(NEWVXFREAD(img, {2, 1}, {2, 2})), (Px{6, 0, 0, 0}));
  EXPECT_EQ(Pull(NEWVXFREAD(img, {-1, 0}, {2, 1})), (Px{0, 1}));
}

TEST(VxConst, ValuesForEachType) {
  struct Case {
    VXPIXTYP type;
    VXPIXEL pixel;
    Px bytes;
  } cases[] = {
      {kVxGray, VXPIXEL(7), {7}},
      {kVxRgba, VXPIXEL(1, 2, 3, 4), {1, 2, 3, 4}},
      {kVxRgba, VXPIXEL(1, 2, 3), {1, 2, 3, 255}},
      {kVxRgb24, VXPIXEL(1, 2, 3, 4), {1, 2, 3}},
      {kVxRgba, VXPIXEL(300, -5, 3, 0), {255, 0, 3, 0}},
      {kVxBit, VXPIXEL(1), {0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pull(NEWVXFCONST({1, 1}, c.type, c.type.ColorSpace(), c.pixel)), c.bytes);
  EXPECT_EQ(NEWVXFCONST({1, 1}, kVxGray, CSGRAY, VXPIXELNULL), nullptr);
}

// A constant lends its one row to every row it is read for: each consumer
// gives the same pixels as over an image of that constant, whole and in
// bands.
TEST(VxConst, ConsumersReadTheOneRowForEveryRow) {
  constexpr std::int32_t kW = 13, kH = 9;
  const VXPIXEL pixel(90, 40, 200, 220);
  const Px bytes = Pull(NEWVXFCONST({kW, kH}, kVxRgba, CSRGB, pixel));
  Px noise(static_cast<std::size_t>(4 * kW * kH)), weights(static_cast<std::size_t>(kW * kH));
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 97 + i / 5 * 31) % 256);
  for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<std::uint8_t>(i * 41 % 256);
  struct Case {
    const char* name;
    std::function<VXFilterPtr(VXFilterPtr)> consumer;
  };
  for (const Case& c : {
           Case{"over", [&](VXFilterPtr in) { return NEWVXFALPHACOMPOSITE(0, std::move(in), Read(kVxRgba, kW, kH, noise)); }},
           Case{"under", [&](VXFilterPtr in) { return NEWVXFALPHACOMPOSITE(0, Read(kVxRgba, kW, kH, noise), std::move(in)); }},
           Case{"masked over", [&](VXFilterPtr in) {
                  return NEWVXFALPHACOMPOSITE(5, std::move(in), Read(kVxRgba, kW, kH, noise), Read(kVxGray, kW, kH, weights));
                }},
           Case{"box", [](VXFilterPtr in) { return NEWVXFLOWPASS(std::move(in), kVxLowPassBox, 4); }},
           Case{"bilinear", [](VXFilterPtr in) { return NEWVXFSCALE(std::move(in), 1.5, 0.5, 2); }},
           Case{"grey", [](VXFilterPtr in) { return NEWVXFCONVERT(std::move(in), CSGRAY, kVxGray); }},
       }) {
    VXFilterPtr want = c.consumer(Read(kVxRgba, kW, kH, bytes));
    VXFilterPtr got = c.consumer(NEWVXFCONST({kW, kH}, kVxRgba, CSRGB, pixel));
    ASSERT_TRUE(want && got) << c.name;
    EXPECT_EQ(Pull(got), Pull(want)) << c.name;
    EXPECT_EQ(test::Bytes(VXIMG(std::move(got))), test::Bytes(VXIMG(std::move(want)))) << c.name;
  }
}

TEST(VxConvert, BetweenTypes) {
  struct Case {
    VXPIXTYP from;
    Px in;
    VXPIXTYP to;
    Px out;
  } cases[] = {
      {kVxRgba, {255, 0, 0, 255}, kVxGray, {77}},
      {kVxGray, {9}, kVxRgba, {9, 9, 9, 255}},
      {kVxGray, {127}, kVxBit, {0x00}},
      {kVxGray, {128}, kVxBit, {0x80}},
      {kVxBit, {0x80}, kVxGray, {255}},
      {kVxRgba, {10, 20, 30, 40}, kVxRgb24, {10, 20, 30}},
      {kVxRgba, {10, 20, 30, 40}, kVxRgb32, {10, 20, 30, 40}},
      {kVxRgb32, {10, 20, 30, 40}, kVxRgba, {10, 20, 30, 255}},
      {kVxRgb24, {10, 20, 30}, kVxRgb32, {10, 20, 30, 255}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Pull(NEWVXFCONVERT(Read(c.from, 1, 1, c.in), c.to.ColorSpace(), c.to)), c.out)
        << c.from.GetCode() << " to " << c.to.GetCode();
}

TEST(VxAlphaUnary, ScalesEveryPremultipliedByte) {
  EXPECT_EQ(Pull(NEWVXFALPHAUNARY(17, Read(kVxRgba, 1, 1, {200, 100, 0, 255}), 128)), (Px{100, 50, 0, 128}));
  EXPECT_EQ(Pull(NEWVXFALPHAUNARY(17, Read(kVxGray, 1, 1, {255}), 0)), Px{0});
  EXPECT_EQ(NEWVXFALPHAUNARY(16, Read(kVxGray, 1, 1, {255}), 1), nullptr);
}

TEST(VxComposite, Modes) {
  auto s = [] { return Read(kVxRgba, 2, 1, {100, 0, 0, 128, 0, 0, 0, 0}); };
  auto d = [] { return Read(kVxRgba, 2, 1, {0, 200, 0, 255, 10, 20, 30, 255}); };
  // Over: s + d x (255 - sa) / 255.
  EXPECT_EQ(Pull(NEWVXFALPHACOMPOSITE(0, s(), d())), (Px{100, 100, 0, 255, 10, 20, 30, 255}));
  // Mode 5: over where the mask is set, the second input elsewhere.
  EXPECT_EQ(Pull(NEWVXFALPHACOMPOSITE(5, s(), d(), Read(kVxGray, 2, 1, {255, 0}))),
            (Px{100, 100, 0, 255, 10, 20, 30, 255}));
  EXPECT_EQ(Pull(NEWVXFALPHACOMPOSITE(5, s(), d(), Read(kVxGray, 2, 1, {0, 0}))),
            (Px{0, 200, 0, 255, 10, 20, 30, 255}));
  EXPECT_EQ(Pull(NEWVXFALPHACOMPOSITE(5, s(), d(), Read(kVxGray, 2, 1, {128, 0}))),
            (Px{50, 150, 0, 255, 10, 20, 30, 255}));
  // Mode 6: the two weighted layers added, clamped.
  EXPECT_EQ(Pull(NEWVXFALPHACOMPOSITE(6, s(), d())), (Px{100, 200, 0, 255, 10, 20, 30, 255}));
  EXPECT_EQ(NEWVXFALPHACOMPOSITE(5, s(), d()), nullptr);
  EXPECT_EQ(NEWVXFALPHACOMPOSITE(1, s(), d()), nullptr);
}

// Mode 5 over rows of every width past two eight-pixel steps, with every
// kind of alpha and weight: each pixel as the rule says (s over d, then
// weighted over d by the mask).
TEST(VxComposite, MaskedOverRowsOfEveryWidth) {
  for (std::int32_t w = 1; w <= 40; ++w) {
    Px s(4 * w), d(4 * w), m(w);
    for (std::int32_t i = 0; i < w; ++i) {
      const int a = (i * 73 + w) % 256;
      for (int c = 0; c < 3; ++c) s[4 * i + c] = static_cast<std::uint8_t>(a * (c + 1) / 4);
      s[4 * i + 3] = static_cast<std::uint8_t>(a);
      for (int c = 0; c < 4; ++c) d[4 * i + c] = static_cast<std::uint8_t>(i * 37 + c * 61 + w);
      m[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : (i * 29) % 256);
    }
    const Px out = Pull(NEWVXFALPHACOMPOSITE(5, Read(kVxRgba, w, 1, s), Read(kVxRgba, w, 1, d), Read(kVxGray, w, 1, m)));
    ASSERT_EQ(out.size(), s.size());
    for (std::int32_t i = 0; i < w; ++i) {
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t over = std::min<std::uint32_t>(255, s[4 * i + c] + VxDiv255(d[4 * i + c] * (255u - s[4 * i + 3])));
        const std::uint32_t want = VxDiv255(over * m[i] + d[4 * i + c] * (255u - m[i]));
        ASSERT_EQ(out[4 * i + c], want) << "width " << w << " pixel " << i << " byte " << c;
      }
    }
  }
}

// Mode 5 of a constant colour (as the view's tint is), over rows of every
// width past two eight-pixel steps: each pixel as the rule says, for
// colours clear, partly and fully opaque and one whose colour passes its
// alpha (the over saturates).
TEST(VxComposite, MaskedOverOfAConstantColourFollowsTheRule) {
  const std::array<std::array<std::uint8_t, 4>, 5> colours = {{{170, 0, 0, 170}, {0, 0, 0, 0}, {255, 40, 9, 255},
                                                               {200, 250, 3, 100}, {1, 2, 3, 4}}};
  for (const auto& colour : colours) {
    for (std::int32_t w = 1; w <= 40; ++w) {
      constexpr std::int32_t kH = 3;
      Px d(4 * w * kH), m(w * kH);
      for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 37 + i / 7 * 61 + w);
      for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<std::uint8_t>(i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : (i * 29 + w) % 256);
      const VXPIXEL pixel(colour[0], colour[1], colour[2], colour[3]);
      const Px out = Pull(NEWVXFALPHACOMPOSITE(5, NEWVXFCONST({w, kH}, kVxRgba, CSRGB, pixel), Read(kVxRgba, w, kH, d),
                                               Read(kVxGray, w, kH, m)));
      ASSERT_EQ(out.size(), d.size());
      for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
          const std::uint32_t under = d[4 * i + c];
          const std::uint32_t over = std::min<std::uint32_t>(255, colour[c] + VxDiv255(under * (255u - colour[3])));
          const std::uint32_t want = VxDiv255(over * m[i] + under * (255u - m[i]));
          ASSERT_EQ(out[4 * i + c], want) << "colour alpha " << int(colour[3]) << " width " << w << " pixel " << i
                                          << " byte " << c;
        }
      }
    }
  }
}

TEST(VxComposite, OtherInputsReadOverTheFirstsSize) {
  // The second input is smaller: its missing pixels read as 0.
  auto s = Read(kVxRgba, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  auto d = Read(kVxRgba, 1, 1, {9, 9, 9, 9});
  auto f = NEWVXFALPHACOMPOSITE(6, std::move(s), std::move(d));
  EXPECT_EQ(f->SIZE(), VXSIZE(2, 2));
  EXPECT_EQ(Pull(f), (Px{9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(VxComposite, FadeByTwoAlphaScalesAndAnAdd) {
  // colour x level / 255 + frame x (255 - level) / 255, each term rounded.
  const int level = 64;
  auto colour = NEWVXFALPHAUNARY(17, NEWVXFCONST({1, 1}, kVxRgba, CSRGB, VXPIXEL(255, 0, 0, 255)), level);
  auto frame = NEWVXFALPHAUNARY(17, Read(kVxRgba, 1, 1, {0, 0, 200, 255}), 255 - level);
  EXPECT_EQ(Pull(NEWVXFALPHACOMPOSITE(6, std::move(frame), std::move(colour))), (Px{64, 0, 150, 255}));
}

TEST(VxBitwise, NotOrAndNot) {
  auto a = [] { return Read(kVxGray, 3, 1, {0, 255, 200}); };
  auto b = [] { return Read(kVxGray, 3, 1, {255, 0, 8}); };
  EXPECT_EQ(Pull(NEWVXFBITWISE(a(), nullptr, 3)), (Px{255, 0, 55}));
  EXPECT_EQ(Pull(NEWVXFBITWISE(a(), b(), 4)), (Px{255, 255, 200}));
  EXPECT_EQ(Pull(NEWVXFBITWISE(a(), b(), 9)), (Px{0, 255, 192}));
  EXPECT_EQ(NEWVXFBITWISE(a(), nullptr, 4), nullptr);
  EXPECT_EQ(NEWVXFBITWISE(a(), b(), 1), nullptr);
}

TEST(VxLut, MapsColourBytesOnly) {
  VXLUT table;
  for (int i = 0; i < 256; ++i) table.entries[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
  EXPECT_EQ(Pull(NEWVXFLUT(Read(kVxGray, 2, 1, {0, 10}), table)), (Px{255, 245}));
  EXPECT_EQ(Pull(NEWVXFLUT(Read(kVxRgb32, 1, 1, {0, 10, 20, 30}), table)), (Px{255, 245, 235, 30}));
  EXPECT_EQ(NEWVXFLUT(Read(kVxRgba, 1, 1, {0, 0, 0, 0}), table), nullptr);
}

TEST(VxLut, EveryValueAtEveryPlaceOfLongRows) {
  // A table with no pattern, and rows of every value at every offset from a
  // 64-byte block, with lengths around whole blocks, read from an image and
  // from a filter.
  VXLUT table;
  for (int i = 0; i < 256; ++i) table.entries[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 167 + 59) ^ (i >> 3));
  for (std::int32_t width : {1, 63, 64, 65, 300}) {
    Px pixels(static_cast<std::size_t>(width) * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    for (VXPIXTYP type : {kVxGray, kVxRgb24}) {
      const std::int32_t pixel_width = type == kVxGray ? 3 * width : width;
      Px expected(pixels.size());
      for (std::size_t i = 0; i < pixels.size(); ++i) expected[i] = table.entries[pixels[i]];
      EXPECT_EQ(Pull(NEWVXFLUT(Read(type, pixel_width, 1, pixels), table)), expected) << width;
      // An input that computes its rows (a box of one pixel) gives them
      // straight into the table's output.
      EXPECT_EQ(Pull(NEWVXFLUT(NEWVXFLOWPASS(Read(type, pixel_width, 1, pixels), kVxLowPassBox, 0), table)), expected)
          << width;
    }
  }
}

TEST(VxMatteBlend, FirstWhereSetSecondWhereClear) {
  auto blend = [](std::uint8_t m) {
    return Pull(NEWVXFMATTEBLEND(Read(kVxGray, 1, 1, {200}), Read(kVxGray, 1, 1, {100}), Read(kVxGray, 1, 1, {m})));
  };
  EXPECT_EQ(blend(255), Px{200});
  EXPECT_EQ(blend(0), Px{100});
  EXPECT_EQ(blend(128), Px{150});  // (200 x 128 + 100 x 127) / 255 = 150.2
  // A 1-bit matte reads as 0 or 255.
  EXPECT_EQ(Pull(NEWVXFMATTEBLEND(Read(kVxRgba, 2, 1, {9, 9, 9, 9, 9, 9, 9, 9}), NEWVXFCONST({2, 1}, kVxRgba, CSRGB, VXPIXEL(0, 0, 0, 0)),
                                  Read(kVxBit, 2, 1, {0x40}))),
            (Px{0, 0, 0, 0, 9, 9, 9, 9}));
}

// The reference: mean over the clamped box, rounded.
Px BoxReference(const Px& in, int w, int h, int r) {
  Px out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) sum += in[static_cast<std::size_t>(std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1))];
      int n = (2 * r + 1) * (2 * r + 1);
      out[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((2 * sum + n) / (2 * n));
    }
  return out;
}

TEST(VxLowPass, BoxMeanWithRepeatedEdges) {
  const int w = 37, h = 23;
  Px in(static_cast<std::size_t>(w * h));
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>((i * 97 + i / 7 * 31) % 256);
  for (int size : {0, 2, 5, 6, 20}) {
    auto f = NEWVXFLOWPASS(Read(kVxGray, w, h, in), 3, size);
    ASSERT_TRUE(f);
    EXPECT_EQ(Pull(f), BoxReference(in, w, h, size / 2)) << size;
    // Bands agree with the row-by-row pull.
    Px band(static_cast<std::size_t>(w * 5));
    f->ReadRows(9, 5, band.data(), w);
    EXPECT_TRUE(std::equal(band.begin(), band.end(), BoxReference(in, w, h, size / 2).begin() + 9 * w)) << size;
  }
  // A square of 255 in a field of 0, radius 1: the corner sees 4 of 9.
  Px sq(25, 0);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) sq[static_cast<std::size_t>(y * 5 + x)] = 255;
  Px blurred = Pull(NEWVXFLOWPASS(Read(kVxGray, 5, 5, sq), 3, 2));
  EXPECT_EQ(blurred[0], 28);   // 255 / 9 = 28.3
  EXPECT_EQ(blurred[12], 255);
  EXPECT_EQ(blurred[6], 113);  // 4 x 255 / 9 = 113.3
  EXPECT_EQ(NEWVXFLOWPASS(Read(kVxGray, 5, 5, sq), 2, 2), nullptr);
}

// A mask's rows come in runs of like rows: runs shorter and longer than the
// box, of three kinds of row, give the mean of each box too.
TEST(VxLowPass, RunsOfLikeRowsAgreeWithTheMean) {
  const int w = 45;
  Px kinds[3] = {Px(w, 0), Px(w, 0), Px(w, 0)};
  for (int x = 0; x < w; ++x) {
    kinds[1][static_cast<std::size_t>(x)] = x > 5 && x < 30 ? 255 : 0;
    kinds[2][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 53 % 256);
  }
  Px in;
  int kind = 0;
  for (int run : {1, 3, 25, 2, 11, 1, 17, 4}) {
    for (int k = 0; k < run; ++k) in.insert(in.end(), kinds[kind].begin(), kinds[kind].end());
    kind = (kind + 1) % 3;
  }
  const int h = static_cast<int>(in.size()) / w;
  for (int size : {2, 6, 20, 40}) {
    auto f = NEWVXFLOWPASS(Read(kVxGray, w, h, in), kVxLowPassBox, size);
    ASSERT_TRUE(f);
    const Px expected = BoxReference(in, w, h, size / 2);
    EXPECT_EQ(Pull(f), expected) << size;
    for (const auto& [y, rows] : {std::pair{7, 40}, std::pair{30, 1}, std::pair{0, h}}) {
      Px band(static_cast<std::size_t>(w * rows));
      f->ReadRows(y, rows, band.data(), w);
      EXPECT_TRUE(std::equal(band.begin(), band.end(), expected.begin() + y * w)) << size << " rows from " << y;
    }
  }
}

TEST(VxLowPass, ChannelsApart) {
  Px in = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Pull(NEWVXFLOWPASS(Read(kVxRgba, 3, 1, in), 3, 2)), (Px{170, 0, 0, 170, 85, 0, 0, 85, 0, 0, 0, 0}));
}

// Every type the filter takes, images narrower and shorter than the box,
// and radii on both sides of where the row sums leave 16 bits and the box
// sums a float's mantissa: each channel the rounded mean of its clamped box,
// for the whole image and for a band inside it.
TEST(VxLowPass, TypesSizesAndRadiiAgreeWithTheMean) {
  struct Case {
    VXPIXTYP type;
    int w, h, size;
  };
  const Case cases[] = {{kVxGray, 53, 9, 20},  {kVxGray, 7, 40, 20},    {kVxGray, 1, 1, 6},
                        {kVxRgb24, 33, 12, 4},  {kVxRgba, 35, 14, 10},   {kVxRgb32, 17, 5, 2},
                        {kVxGray, 23, 17, 180}, {kVxRgba, 23, 17, 182}, {kVxGray, 200, 3, 510}};
  for (const Case& k : cases) {
    const int c = k.type.BytesPerPixel(), r = k.size / 2, n = (2 * r + 1) * (2 * r + 1);
    Px in(static_cast<std::size_t>(k.w * k.h * c));
    std::uint32_t seed = static_cast<std::uint32_t>(k.w * 31 + k.size);
    for (auto& v : in) v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    Px expect(in.size());
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x)
        for (int ch = 0; ch < c; ++ch) {
          std::int64_t sum = 0;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
              sum += in[static_cast<std::size_t>((std::clamp(y + dy, 0, k.h - 1) * k.w + std::clamp(x + dx, 0, k.w - 1)) * c + ch)];
          expect[static_cast<std::size_t>((y * k.w + x) * c + ch)] = static_cast<std::uint8_t>((2 * sum + n) / (2 * n));
        }
    auto f = NEWVXFLOWPASS(Read(k.type, k.w, k.h, in), kVxLowPassBox, k.size);
    ASSERT_TRUE(f);
    EXPECT_EQ(Pull(f), expect) << k.w << "x" << k.h << " size " << k.size << " bytes " << c;
    if (k.h < 3) continue;
    const int rows = k.h - 2, bytes = k.w * c;
    Px band(static_cast<std::size_t>(rows * bytes));
    f->ReadRows(1, rows, band.data(), bytes);
    EXPECT_TRUE(std::equal(band.begin(), band.end(), expect.begin() + bytes)) << k.w << "x" << k.h << " size " << k.size;
  }
}

// Blocks of black and white swapping sides down the image: where the box
// passes from one block into the next, the row entering and the row leaving
// differ by 255 across the whole box, for the widest boxes on either side of
// where those differences' sums leave 16 signed bits (127 and 129 rows).
TEST(VxLowPass, BlackAndWhiteBlocksUnderTheWidestBoxes) {
  const int w = 160, h = 400;
  Px in(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in[static_cast<std::size_t>(y * w + x)] = ((y / 150) % 2 == 0) == (x < 130) ? 255 : 0;
  for (int size : {126, 128}) {
    const int r = size / 2, n = (2 * r + 1) * (2 * r + 1);
    // Sums along the rows, then down them, over the clamped box.
    std::vector<std::int64_t> along(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int dx = -r; dx <= r; ++dx) along[static_cast<std::size_t>(y * w + x)] += in[static_cast<std::size_t>(y * w + std::clamp(x + dx, 0, w - 1))];
    Px expect(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::int64_t sum = 0;
        for (int dy = -r; dy <= r; ++dy) sum += along[static_cast<std::size_t>(std::clamp(y + dy, 0, h - 1) * w + x)];
        expect[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((2 * sum + n) / (2 * n));
      }
    auto f = NEWVXFLOWPASS(Read(kVxGray, w, h, in), kVxLowPassBox, size);
    ASSERT_TRUE(f);
    EXPECT_EQ(Pull(f), expect) << size;
    Px band(static_cast<std::size_t>(w * 60));
    f->ReadRows(120, 60, band.data(), w);
    EXPECT_TRUE(std::equal(band.begin(), band.end(), expect.begin() + 120 * w)) << size;
  }
}

TEST(VxScale, ReplicationAndBilinear) {
  EXPECT_EQ(Pull(NEWVXFSCALE(Read(kVxGray, 2, 1, {10, 20}), 2.0, 1.0, 1)), (Px{10, 10, 20, 20}));
  auto half = NEWVXFSCALE(Read(kVxGray, 4, 2, {0, 100, 200, 50, 40, 60, 0, 250}), 0.5, 0.5, 2);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->SIZE(), VXSIZE(2, 1));
  EXPECT_EQ(Pull(half), (Px{50, 125}));  // means of the 2 x 2 blocks
  // Enlargement by 2 bilinear: quarter steps between centres, edges clamped.
  EXPECT_EQ(Pull(NEWVXFSCALE(Read(kVxGray, 2, 1, {0, 100}), 2.0, 1.0, 2)), (Px{0, 25, 75, 100}));
  EXPECT_EQ(NEWVXFSCALE(Read(kVxGray, 2, 1, {0, 100}), 2.0, 1.0, 3), nullptr);
}

TEST(VxPerspective, IdentityIsAByteCopy) {
  Px in(4 * 5 * 3);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 13);
  VXIMG img = test::MakeImage(kVxRgba, 5, 3, in);
  for (int mode : {0, 3}) {
    auto f = NEWVXFPERSPECTIVE(img, {{{0, 0}, {5, 0}, {5, 3}, {0, 3}}}, mode, VXPIXELZERO);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->SIZE(), VXSIZE(5, 3));
    EXPECT_EQ(Pull(f), in) << mode;
  }
}

TEST(VxPerspective, MirrorAndBackground) {
  VXIMG img = test::MakeImage(kVxGray, 2, 1, {10, 20});
  // Corners swapped left to right: a mirror.
  EXPECT_EQ(Pull(NEWVXFPERSPECTIVE(img, {{{2, 0}, {0, 0}, {0, 1}, {2, 1}}}, 0, VXPIXELZERO)), (Px{20, 10}));
  // Stretched to twice the width.
  EXPECT_EQ(Pull(NEWVXFPERSPECTIVE(img, {{{0, 0}, {4, 0}, {4, 1}, {0, 1}}}, 0, VXPIXELZERO)), (Px{10, 10, 20, 20}));
  // Squeezed into the right half of the output: the left half is background.
  auto right = NEWVXFPERSPECTIVE(img, {{{2, 0}, {4, 0}, {4, 1}, {2, 1}}}, 0, VXPIXEL(99));
  EXPECT_EQ(right->SIZE(), VXSIZE(4, 1));
  EXPECT_EQ(Pull(right), (Px{99, 99, 10, 20}));
}

TEST(VxPerspective, FourBytePixelsMixLikeEachOfTheirChannelsAlone) {
  // Colour pixels are mixed four bytes at a time; each byte must come out as
  // that channel resampled on its own, for turned, scaled and perspective
  // quads with corners off the pixel grid.
  constexpr std::int32_t w = 23, h = 17;
  Px rgba(4 * w * h);
  std::uint32_t state = 7;
  for (auto& v : rgba) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  const std::array<VXREALPOINT, 4> quads[] = {
      {{{12.3, 0.4}, {40.1, 16.2}, {23.9, 44.7}, {0.2, 28.9}}},
      {{{0.5, 0.25}, {35.0, 0.25}, {35.0, 26.0}, {0.5, 26.0}}},
      {{{3.1, 1.7}, {30.6, 6.2}, {28.4, 31.3}, {0.7, 22.8}}},
  };
  for (const auto& quad : quads) {
    const Px colour = Pull(NEWVXFPERSPECTIVE(test::MakeImage(kVxRgba, w, h, rgba), quad, 3, VXPIXEL(1, 2, 3, 4)));
    for (int k = 0; k < 4; ++k) {
      Px channel(static_cast<std::size_t>(w) * h);
      for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = rgba[4 * i + static_cast<std::size_t>(k)];
      const Px alone = Pull(NEWVXFPERSPECTIVE(test::MakeImage(kVxGray, w, h, channel), quad, 3, VXPIXEL(k + 1)));
      ASSERT_EQ(colour.size(), 4 * alone.size());
      for (std::size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(colour[4 * i + static_cast<std::size_t>(k)], alone[i]) << "pixel " << i << " channel " << k;
    }
  }
}

TEST(VxPixelSelect, RgbHueAndGreyWithToleranceAndSense) {
  Px rgb = {10, 20, 30, 0, 12, 20, 30, 0, 20, 20, 30, 0, 0, 200, 0, 0, 100, 100, 100, 0};
  std::uint32_t seed = 10 | 20 << 8 | 30 << 16;
  EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), &seed, 1, 0.0, 1)), (Px{255, 0, 0, 0, 0}));
  // 2 / 255 rounds to 2 steps: 12 is inside, 20 is not.
  EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), &seed, 1, 2.0 / 255, 1)), (Px{255, 255, 0, 0, 0}));
  EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), &seed, 1, 2.0 / 255, 0)), (Px{0, 0, 255, 255, 255}));
  // Many seeds and a wide tolerance go through the colour table's other paths.
  std::vector<std::uint32_t> many(40, seed);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint32_t>(i * 6);
  EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), many.data(), 40, 0.5, 1)), (Px{255, 255, 255, 0, 255}));
  // One seed (its box tested directly) answers as the table does: the seed
  // with a second one that matches nothing here, and the seed given twice.
  const std::uint32_t pair[] = {seed, 250 | 250 << 8 | 250 << 16};
  const std::uint32_t twice[] = {seed, seed};
  for (double t : {0.0, 2.0 / 255, 0.4}) {
    const Px table = Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), pair, 2, t, 1));
    EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), &seed, 1, t, 1)), table) << t;
    EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(kVxRgb32, 5, 1, rgb), twice, 2, t, 1)), table) << t;
  }

  // Hue: red at 0; a darker red matches at tolerance 0, green does not; grey only matches grey.
  Px hues = {255, 0, 0, 0, 100, 0, 0, 0, 0, 255, 0, 0, 50, 50, 50, 0};
  std::uint32_t red = 200;
  EXPECT_EQ(Pull(NEWVXPIXSELHUE(Read(kVxRgb32, 4, 1, hues), &red, 1, 0.0, 1)), (Px{255, 255, 0, 0}));
  std::uint32_t grey = 9 | 9 << 8 | 9 << 16;
  EXPECT_EQ(Pull(NEWVXPIXSELHUE(Read(kVxRgb32, 4, 1, hues), &grey, 1, 1.0, 1)), (Px{0, 0, 0, 255}));
  // A third of the circle (green is 510 of 1530 away) at tolerance 2/3.
  EXPECT_EQ(Pull(NEWVXPIXSELHUE(Read(kVxRgb32, 4, 1, hues), &red, 1, 2.0 / 3, 1)), (Px{255, 255, 255, 0}));

  std::uint8_t g = 100;
  EXPECT_EQ(Pull(NEWVXPIXSELGRAY(Read(kVxGray, 4, 1, {100, 102, 103, 0}), &g, 1, 2.0 / 255, 1)), (Px{255, 255, 0, 0}));
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

// RGBA rows are read as they stand: the fourth byte (any alpha) takes no part
// in the colour keys, which answer as for the same colours in RGB32 rows.
TEST(VxPixelSelect, RgbaRowsAnswerAsTheirColours) {
  const Px rgb32 = {10, 20, 30, 0, 12, 20, 30, 0, 20, 20, 30, 0, 255, 0, 0, 0, 100, 0, 0, 0, 9, 9, 9, 0};
  Px rgba = rgb32;
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(i * 40);
  const std::uint32_t seed = 10 | 20 << 8 | 30 << 16, red = 200;
  const std::uint32_t pair[] = {seed, 250 | 250 << 8 | 250 << 16};
  struct Case {
    const char* name;
    std::function<VXFilterPtr(VXFilterPtr)> make;
  };
  const Case cases[] = {
      {"box", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), &seed, 1, 2.0 / 255, 1); }},
      {"table", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), pair, 2, 2.0 / 255, 1); }},
      {"unselected", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), &seed, 1, 0.0, 0); }},
      {"hue", [&](VXFilterPtr in) { return NEWVXPIXSELHUE(std::move(in), &red, 1, 0.0, 1); }},
  };
  for (const Case& c : cases) {
    const Px expected = Pull(c.make(Read(kVxRgb32, 6, 1, rgb32)));
    EXPECT_EQ(Pull(c.make(Read(kVxRgba, 6, 1, rgba))), expected) << c.name;
  }
  EXPECT_EQ(Pull(cases[0].make(Read(kVxRgba, 6, 1, rgba))), (Px{255, 255, 0, 0, 0, 0}));
}

// Colour rows longer than the sixteen pixels compared at a time, against one
// seed's box: every channel's value in and out of range, at the range's ends,
// with and without a tolerance, in both senses, from RGB32 and RGBA rows.
TEST(VxPixelSelect, OneSeedColourRowsMatchTheToleranceRule) {
  const std::int32_t w = 53, h = 5;
  const std::uint8_t seed_bytes[3] = {100, 3, 250};
  const std::uint32_t seed = seed_bytes[0] | seed_bytes[1] << 8 | std::uint32_t{seed_bytes[2]} << 16;
  Px in(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::size_t c = i % 4;
    if (c == 3) {
      in[i] = static_cast<std::uint8_t>(i * 11);
      continue;
    }
    // Mostly near the seed (so that whole pixels match), now and then far off.
    in[i] = static_cast<std::uint8_t>(std::clamp<int>(seed_bytes[c] + static_cast<int>(i * 7 % 13) - 6, 0, 255));
    if (i % 37 == c) in[i] = static_cast<std::uint8_t>(seed_bytes[c] ^ 0x80);
  }
  for (double tolerance : {0.0, 3.0 / 255, 5.0 / 255}) {
    const int t = static_cast<int>(std::lround(tolerance * 255));
    for (int sense : {1, 0}) {
      Px expected(static_cast<std::size_t>(w * h));
      for (std::size_t p = 0; p < expected.size(); ++p) {
        bool inside = true;
        for (std::size_t c = 0; c < 3; ++c) inside = inside && std::abs(in[4 * p + c] - seed_bytes[c]) <= t;
        expected[p] = inside == (sense == 1) ? 255 : 0;
      }
      for (VXPIXTYP type : {kVxRgb32, kVxRgba})
        EXPECT_EQ(Pull(NEWVXPIXSELRGB(Read(type, w, h, in), &seed, 1, tolerance, sense)), expected)
            << t << " " << sense << " " << type.GetCode();
    }
  }
}

// Colours near a seed (3, 128, 252) for the tolerance 5: each channel on
// either side of the box's edges, at them, at the seed, or anywhere, so
// that whole pixels fall in and out; the clamped ends of the box included.
std::array<std::uint8_t, 3> NearSeed(std::int32_t x, std::int32_t y) {
  static constexpr int kSeed[3] = {3, 128, 252};
  static constexpr int kSteps[] = {-6, -5, -4, -1, 0, 0, 1, 4, 5, 6, 99};
  std::array<std::uint8_t, 3> c{};
  for (int k = 0; k < 3; ++k) {
    const auto h = static_cast<std::uint32_t>(x * 7919 + y * 104729 + k * 31337) * 2654435761u >> 16;
    const int step = kSteps[h % std::size(kSteps)];
    c[static_cast<std::size_t>(k)] =
        static_cast<std::uint8_t>(step == 99 ? h >> 8 & 0xFF : std::clamp(kSeed[k] + step, 0, 255));
  }
  return c;
}

// The colour keys read a movie's blue, green, red rows where they lie and
// answer as for the RGBA rows made of them: every key, tolerance 0, the
// box's edges and the largest tolerance, both senses, widths on either side
// of the sixteen pixels compared at a time, single rows and columns, rows
// stored either way up, whole rows and parts of rows.
TEST(VxPixelSelect, HeldBgrRowsAnswerAsTheirRgbaPicture) {
  const std::uint32_t seed = 3 | 128 << 8 | 252u << 16;
  const std::uint32_t pair[] = {seed, 250 | 250 << 8 | 250 << 16};
  struct Case {
    const char* name;
    std::function<VXFilterPtr(VXFilterPtr)> make;
  };
  const Case cases[] = {
      {"exact colour", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), &seed, 1, 0.0, 1); }},
      {"box", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), &seed, 1, 5.0 / 255, 1); }},
      {"box unselected", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), &seed, 1, 5.0 / 255, 0); }},
      {"largest tolerance", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), &seed, 1, 1.0, 1); }},
      {"table", [&](VXFilterPtr in) { return NEWVXPIXSELRGB(std::move(in), pair, 2, 5.0 / 255, 1); }},
      {"hue", [&](VXFilterPtr in) { return NEWVXPIXSELHUE(std::move(in), &seed, 1, 0.05, 1); }},
  };
  const VXSIZE sizes[] = {{1, 1}, {1, 9}, {9, 1}, {16, 1}, {17, 2}, {31, 3}, {48, 2}, {300, 4}};
  for (const VXSIZE size : sizes)
    for (const bool bottom_up : {true, false}) {
      const test::TwoLayouts two = test::MakeTwoLayouts(size.x, size.y, bottom_up, NearSeed);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                     (bottom_up ? " bottom-up" : " top-down"));
        const Px expected = Pull(c.make(two.Rgba()));
        ASSERT_EQ(Pull(c.make(two.Bgr())), expected);
        // Parts of rows, as a fill computes them.
        VXFilterPtr held = c.make(two.Bgr());
        const std::int32_t x = size.x / 3, width = size.x - x;
        Px part(static_cast<std::size_t>(width * size.y), 7);
        ASSERT_TRUE(held->ReadColumns(0, size.y, x, width, part.data(), width));
        for (std::int32_t y = 0; y < size.y; ++y)
          EXPECT_TRUE(std::equal(part.begin() + y * width, part.begin() + (y + 1) * width,
                                 expected.begin() + y * size.x + x))
              << "row " << y;
      }
      // The box against its rule, so that the two layouts are not wrong alike.
      const Px box = Pull(cases[1].make(two.Bgr()));
      for (std::int32_t p = 0; p < size.x * size.y; ++p) {
        const auto colour = NearSeed(p % size.x, p / size.x);
        const bool inside = std::abs(colour[0] - 3) <= 5 && std::abs(colour[1] - 128) <= 5 && std::abs(colour[2] - 252) <= 5;
        EXPECT_EQ(box[static_cast<std::size_t>(p)], inside ? 255 : 0) << p;
      }
    }
}

// Held rows read as plain RGB by anything else; no rows, no filter.
TEST(VxReadBgr, RowsReadAsRgbAndNoneWithoutRows) {
  const test::TwoLayouts two = test::MakeTwoLayouts(5, 3, true, NearSeed);
  Px rgb;
  for (std::size_t i = 0; i < two.rgba.size(); ++i)
    if (i % 4 != 3) rgb.push_back(two.rgba[i]);
  VXFilterPtr held = two.Bgr();
  EXPECT_EQ(held->PIXTYP(), kVxRgb24);
  EXPECT_EQ(Pull(held), rgb);
  std::ptrdiff_t stride = 0;
  EXPECT_EQ(held->DirectRows(0, &stride), nullptr);
  EXPECT_FALSE(NEWVXREADBGR(nullptr, 15, {5, 3}, nullptr));
  EXPECT_FALSE(NEWVXREADBGR(two.top, two.stride, {0, 3}, nullptr));
  EXPECT_FALSE(NEWVXREADBGR(two.top, two.stride, {5, 0}, nullptr));
}

// Grey rows longer than the sixteen pixels compared at a time: one run of
// values, runs at both ends of the scale, more runs than are compared at
// once, and no seed at all, in both senses.
TEST(VxPixelSelect, GreyRowsMatchTheToleranceRule) {
  const std::int32_t w = 53, h = 6;
  Px in(static_cast<std::size_t>(w * h));
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 5 % 256);
  struct Case {
    std::vector<std::uint8_t> seeds;
    int tolerance;  // in steps of 1/255
  };
  const Case cases[] = {{{100}, 9}, {{0, 255}, 3}, {{10, 50, 90, 130, 170, 210}, 4}, {{}, 10}, {{7}, 0}};
  for (const Case& k : cases)
    for (int sense : {0, 1}) {
      Px expect(in.size());
      for (std::size_t i = 0; i < in.size(); ++i) {
        bool match = false;
        for (std::uint8_t s : k.seeds) match = match || std::abs(in[i] - s) <= k.tolerance;
        expect[i] = match == (sense == 1) ? 255 : 0;
      }
      auto f = NEWVXPIXSELGRAY(Read(kVxGray, w, h, in), k.seeds.data(), static_cast<std::int32_t>(k.seeds.size()),
                               k.tolerance / 255.0, sense);
      EXPECT_EQ(Pull(f), expect) << k.seeds.size() << " seeds, tolerance " << k.tolerance << ", sense " << sense;
    }
}

// Frames large enough to be rendered in parallel bands and through the
// vector paths, checked against the per-pixel formulas.
VXIMG Noise(VXPIXTYP type, std::int32_t w, std::int32_t h, std::uint32_t seed, bool premultiply) {
  VXIMG img({w, h}, type.ColorSpace(), type);
  std::int32_t bpp = type.BytesPerPixel();
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = img.MutableRow(y);
    for (std::int32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t a = static_cast<std::uint8_t>(seed >> 24);
      for (std::int32_t c = 0; c < bpp; ++c) {
        seed = seed * 1664525u + 1013904223u;
        auto v = static_cast<std::uint8_t>(seed >> 24);
        row[x * bpp + c] = premultiply ? (c == 3 ? a : static_cast<std::uint8_t>(v * a / 255)) : v;
      }
    }
  }
  return img;
}

TEST(VxBands, LargeRendersMatchThePixelFormulas) {
  const std::int32_t w = 301, h = 257;
  VXIMG s = Noise(kVxRgba, w, h, 1, true), d = Noise(kVxRgba, w, h, 2, true);
  VXIMG over(NEWVXFALPHACOMPOSITE(0, NEWVXFREAD(s), NEWVXFREAD(d)));
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t i = 0; i < 4 * w; ++i) {
      std::uint32_t expect = s.Row(y)[i] + VxDiv255(d.Row(y)[i] * (255u - s.Row(y)[i / 4 * 4 + 3]));
      ASSERT_EQ(over.Row(y)[i], std::min<std::uint32_t>(expect, 255)) << y << " " << i;
    }

  VXIMG g = Noise(kVxGray, w, h, 3, false);
  VXIMG blurred(NEWVXFLOWPASS(NEWVXFREAD(g), 3, 8));
  Px flat;
  for (std::int32_t y = 0; y < h; ++y) flat.insert(flat.end(), g.Row(y), g.Row(y) + w);
  Px expect = BoxReference(flat, w, h, 4);
  for (std::int32_t y = 0; y < h; ++y)
    ASSERT_TRUE(std::equal(blurred.Row(y), blurred.Row(y) + w, expect.begin() + y * w)) << y;

  // Half size of a colour frame: each output pixel the rounded mean of its 2 x 2 block.
  VXIMG even = Noise(kVxRgba, 300, 256, 4, true);
  VXIMG halved(NEWVXFSCALE(NEWVXFREAD(even), 0.5, 0.5, 2));
  for (std::int32_t y = 0; y < 128; ++y)
    for (std::int32_t i = 0; i < 4 * 150; ++i) {
      std::int32_t x = i / 4, c = i % 4;
      std::int32_t sum = even.Row(2 * y)[8 * x + c] + even.Row(2 * y)[8 * x + 4 + c] + even.Row(2 * y + 1)[8 * x + c] +
                         even.Row(2 * y + 1)[8 * x + 4 + c];
      ASSERT_EQ(halved.Row(y)[i], (sum + 2) / 4) << y << " " << i;
    }
}

// Rows just under and over the length stored past the cache (1024 pixels)
// and longer ones starting on and off the store boundary (odd widths shift
// every other row), on the band pool.
TEST(VxBands, OverOfLongRowsMatchesTheFormula) {
  for (std::int32_t w : {1023, 1024, 1025, 1100, 1101, 1103}) {
    const std::int32_t h = 24;
    VXIMG s = Noise(kVxRgba, w, h, 6, true), d = Noise(kVxRgba, w, h, 7, true);
    VXIMG over(NEWVXFALPHACOMPOSITE(0, NEWVXFREAD(s), NEWVXFREAD(d)));
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t i = 0; i < 4 * w; ++i) {
        std::uint32_t expect = s.Row(y)[i] + VxDiv255(d.Row(y)[i] * (255u - s.Row(y)[i / 4 * 4 + 3]));
        ASSERT_EQ(over.Row(y)[i], std::min<std::uint32_t>(expect, 255)) << w << " " << y << " " << i;
      }
  }
}

// The row function on its own: rows shorter than a vector step, just under
// and over the length stored past the cache (1024 pixels), at every output
// offset within a 32-byte step (those not a pixel's multiple of 4 too), and
// in place over d. The source has runs of opaque pixels, transparent ones and
// every alpha between; the bytes beside the row are left alone.
TEST(VxBands, OverRowAtEveryWidthAndOutputOffset) {
  constexpr std::int32_t kGuard = 64;
  for (std::int32_t w : {1, 3, 7, 8, 9, 15, 1023, 1024, 1025, 1031}) {
    Px s(4 * static_cast<std::size_t>(w)), d(s.size());
    for (std::int32_t i = 0; i < w; ++i) {
      const int run = (i / 8) % 4;
      const int a = run == 0 ? 255 : run == 1 ? 0 : (i * 73 + w) % 256;
      for (int c = 0; c < 3; ++c) s[4 * i + c] = static_cast<std::uint8_t>(a * ((i * 31 + c * 17) % 256) / 255);
      s[4 * i + 3] = static_cast<std::uint8_t>(a);
      for (int c = 0; c < 4; ++c) d[4 * i + c] = static_cast<std::uint8_t>(i * 37 + c * 61 + w);
    }
    Px want(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
      want[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, s[i] + VxDiv255(d[i] * (255u - s[i / 4 * 4 + 3]))));
    Px buffer(s.size() + 2 * kGuard + 64);
    const auto base = static_cast<std::size_t>((64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64) + kGuard;
    for (std::size_t offset = 0; offset < 36; ++offset) {
      for (bool in_place : {false, true}) {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xA5});
        std::uint8_t* out = buffer.data() + base + offset;
        if (in_place) std::copy(d.begin(), d.end(), out);
        VxOverRow(s.data(), in_place ? out : d.data(), out, 4 * w);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), out))
            << "width " << w << " offset " << offset << (in_place ? " in place" : "");
        ASSERT_TRUE(std::all_of(buffer.data(), out, [](std::uint8_t b) { return b == 0xA5; })) << w << " " << offset;
        ASSERT_TRUE(std::all_of(out + want.size(), buffer.data() + buffer.size(),
                                [](std::uint8_t b) { return b == 0xA5; }))
            << w << " " << offset;
      }
    }
  }
}

// One axis of the bilinear rule: the first source pixel and the weight of the
// next one in 1/128 steps.
std::pair<std::int32_t, std::int32_t> Tap(std::int32_t o, std::int32_t out, std::int32_t in) {
  double pos = std::clamp((o + 0.5) * (static_cast<double>(in) / out) - 0.5, 0.0, in - 1.0);
  auto base = static_cast<std::int32_t>(pos);
  auto w = static_cast<std::int32_t>(std::lround((pos - base) * 128));
  if (base >= in - 1) return {in - 1, 0};
  if (w == 128) return {base + 1, 0};
  return {base, w};
}

// Whether out is src scaled bilinearly by the rule, byte for byte.
void ExpectBilinearRule(const VXIMG& src, const VXIMG& out, const std::string& what) {
  const VXSIZE in = src.GetSize(), size = out.GetSize();
  for (std::int32_t y = 0; y < size.y; ++y) {
    auto [sy, wy] = Tap(y, size.y, in.y);
    const std::uint8_t* top = src.Row(sy);
    const std::uint8_t* bottom = src.Row(wy ? sy + 1 : sy);
    for (std::int32_t x = 0; x < size.x; ++x) {
      auto [sx, wx] = Tap(x, size.x, in.x);
      std::int32_t nx = wx ? sx + 1 : sx;
      for (std::int32_t c = 0; c < 4; ++c) {
        std::int32_t a = top[4 * sx + c] * (128 - wy) + bottom[4 * sx + c] * wy;
        std::int32_t b = top[4 * nx + c] * (128 - wy) + bottom[4 * nx + c] * wy;
        ASSERT_EQ(out.Row(y)[4 * x + c], (a * (128 - wx) + b * wx + 8192) / 16384) << what << " " << x << "," << y;
      }
    }
  }
}

TEST(VxBands, BilinearColourScalesMatchTheRule) {
  VXIMG src = Noise(kVxRgba, 203, 97, 5, true);
  for (double scale : {0.37, 0.5, 0.9, 1.7}) {
    VXIMG out(NEWVXFSCALE(NEWVXFREAD(src), scale, scale, 2));
    ExpectBilinearRule(src, out, std::to_string(scale));
  }
}

// Scalings one after another on one thread, of sources of several sizes to
// the same new size and back, each size seen again after more others than
// a few: each follows the rule for its own sizes, whatever came before.
TEST(VxBands, BilinearScalesInTurnEachFollowTheirOwnSizes) {
  struct Case {
    std::int32_t w, h, new_w, new_h;
  } cases[] = {{64, 48, 32, 24}, {80, 48, 32, 24}, {64, 60, 32, 24}, {33, 17, 32, 24}, {64, 48, 24, 32},
               {48, 64, 32, 24}, {101, 7, 32, 24}, {64, 48, 32, 24}, {80, 48, 32, 24}, {33, 17, 32, 24}};
  std::uint32_t seed = 11;
  for (const Case& c : cases) {
    VXIMG src = Noise(kVxRgba, c.w, c.h, ++seed, true);
    VXIMG out(NEWVXFSCALE(NEWVXFREAD(src), static_cast<double>(c.new_w) / c.w, static_cast<double>(c.new_h) / c.h, 2));
    ASSERT_EQ(out.GetSize().x, c.new_w);
    ASSERT_EQ(out.GetSize().y, c.new_h);
    ExpectBilinearRule(src, out, std::to_string(c.w) + "x" + std::to_string(c.h));
  }
}

}  // namespace
}  // namespace mosaro
