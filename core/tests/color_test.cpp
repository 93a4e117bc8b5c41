/*
 * Checks colour conversion between RGB and HLS, alpha premultiplication and the byte layout of
 * colour records. Components use the raw scale where 4080 is 1.0, and a full turn of hue is 4080
 * as well. Exact example colours pin the rounding in both directions, and a sweep over a grid of
 * colours checks that ranges hold and the round trip stays close.
 */
#include <gtest/gtest.h>

#include "core/color.h"

namespace mosaro {
namespace {

// The way back has its own expected values because rounding the hue can lose a little. Orange's
// hue is 2048 / 6 = 341.33, stored as 341, and 341 * 6 brings back green as 2046 instead of 2048.
struct HlsCase {
  // Also becomes the test's name suffix, so it must be unique and consist of letters, digits or
  // underscores.
  const char* name;
  int r, g, b;        // components in
  int h, l, s;        // RgbToHls
  int r2, g2, b2;     // HlsToRgb of that
};

ColorComponent C(int raw) { return ColorComponent::FromRaw(static_cast<std::int16_t>(raw)); }

class HlsConversionTest : public ::testing::TestWithParam<HlsCase> {};

TEST_P(HlsConversionTest, ConvertsAndBack) {
  const HlsCase& c = GetParam();
  const HlsComponents hls = RgbToHls({C(c.r), C(c.g), C(c.b)});
  EXPECT_EQ(hls, HlsComponents(C(c.h), C(c.l), C(c.s)))
      << c.name << ": got " << hls.h.raw() << " " << hls.l.raw() << " " << hls.s.raw();
  const RgbComponents rgb = HlsToRgb(hls);
  EXPECT_EQ(rgb, RgbComponents(C(c.r2), C(c.g2), C(c.b2)))
      << c.name << ": got " << rgb.r.raw() << " " << rgb.g.raw() << " " << rgb.b.raw();
}

// Brown worked through: lightness is (3200 + 800) / 2 = 2000, saturation 2400 / 4000 * 4080 =
// 2448, and hue (1600 - 800) / 2400 / 6 * 4080 = 226.67, so 227. Pure red has hue 4080, not 0,
// while colours without saturation have hue 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, HlsConversionTest,
    ::testing::Values(HlsCase{"red", 4080, 0, 0, 4080, 2040, 4080, 4080, 0, 0},
                      HlsCase{"green", 0, 4080, 0, 1360, 2040, 4080, 0, 4080, 0},
                      HlsCase{"blue", 0, 0, 4080, 2720, 2040, 4080, 0, 0, 4080},
                      HlsCase{"yellow", 4080, 4080, 0, 680, 2040, 4080, 4080, 4080, 0},
                      HlsCase{"orange", 4080, 2048, 0, 341, 2040, 4080, 4080, 2046, 0},
                      HlsCase{"brown", 3200, 1600, 800, 227, 2000, 2448, 3200, 1601, 800},
                      HlsCase{"grey", 2048, 2048, 2048, 0, 2048, 0, 2048, 2048, 2048},
                      HlsCase{"black", 0, 0, 0, 0, 0, 0, 0, 0, 0},
                      HlsCase{"white", 4080, 4080, 4080, 0, 4080, 0, 4080, 4080, 4080}),
    [](const auto& info) { return std::string(info.param.name); });

// Hue wraps at red. One channel step is 16, and 16 / 6 rounds to 3, so a trace of green gives 3
// and a trace of blue gives 4080 - 3 = 4077.
TEST(HlsConversionTest, RedSeamSidesAndMemberForms) {
  const HlsComponents blueish = RgbToHls(RgbComponents(RGBColor(255, 0, 1)));
  const HlsComponents greenish = RgbToHls(RgbComponents(RGBColor(255, 1, 0)));
  EXPECT_EQ(blueish.h.raw(), 4077);
  EXPECT_EQ(greenish.h.raw(), 3);

  HlsComponents hls;
  hls.SetFromRgb(RgbComponents(RGBColor(0, 255, 255)));
  EXPECT_EQ(hls.h.raw(), 2040);  // cyan
  RgbComponents back;
  hls.GetRgb(back);
  EXPECT_EQ(back, RgbComponents(RGBColor(0, 255, 255)));
  hls.SetFromRgb(RgbComponents(RGBColor(255, 0, 255)));
  EXPECT_EQ(hls.h.raw(), 3400);  // magenta
}

// Steps of 15 reach both 0 and 255 and give 18 values per channel, 5832 colours in all.
TEST(HlsConversionTest, EveryResultIsWithinRange) {
  for (int r = 0; r <= 255; r += 15) {
    for (int g = 0; g <= 255; g += 15) {
      for (int b = 0; b <= 255; b += 15) {
        const RgbComponents in(RGBColor(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                        static_cast<std::uint8_t>(b)));
        const HlsComponents hls = RgbToHls(in);
        const RgbComponents out = HlsToRgb(hls);
        for (ColorComponent v : {hls.h, hls.l, hls.s, out.r, out.g, out.b}) {
          // A value out of range ends the test at once, while the round-trip checks below report
          // and go on.
          ASSERT_GE(v.raw(), 0);
          ASSERT_LE(v.raw(), 4080);
        }
        // The round trip lands on the same byte give or take one step.
        EXPECT_NEAR(out.r.ToChannel(), r, 1) << r << "," << g << "," << b;
        EXPECT_NEAR(out.g.ToChannel(), g, 1) << r << "," << g << "," << b;
        EXPECT_NEAR(out.b.ToChannel(), b, 1) << r << "," << g << "," << b;
      }
    }
  }
}

// Each colour channel becomes channel * alpha / 255, rounded, and alpha stays: 128 * 128 / 255 is
// 64.25, so 64. Alpha 0 clears the colour and alpha 255 leaves it unchanged.
TEST(ColorRecordTest, PremultiplyTable) {
  struct Case {
    RGBAColor in, out;
  };
  const Case cases[] = {
      {{255, 128, 0, 128}, {128, 64, 0, 128}},
      {{10, 20, 30, 0}, {0, 0, 0, 0}},
      {{255, 1, 254, 255}, {255, 1, 254, 255}},
      {{0, 0, 0, 200}, {0, 0, 0, 200}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    RGBAColor v = c.in;
    v.Premultiply();
    EXPECT_EQ(v, c.out) << int{v.red} << " " << int{v.green} << " " << int{v.blue} << " " << int{v.alpha};
  }
}

// Pins the memory layout, not just the fields: RGBAColor is four bytes from red to alpha, and
// DibTriple is three without padding, though its constructor takes red first.
TEST(ColorRecordTest, FieldOrder) {
  const RGBAColor c(1, 2, 3, 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&c);
  EXPECT_EQ(sizeof(RGBAColor), 4u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
  const DibTriple t(1, 2, 3);
  EXPECT_EQ(sizeof(DibTriple), 3u);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&t)[0], 3);  // blue first
}

}  // namespace
}  // namespace mosaro
