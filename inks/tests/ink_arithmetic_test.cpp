// Each ink's arithmetic on a fixture frame and mask, against the pixels its
// header's formulas give (worked out apart from the code).
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "inks/coverage.h"

#include "inks/brighten_ink.h"
#include "inks/color_ink.h"
#include "inks/darken_ink.h"
#include "inks/hue_ink.h"
#include "inks/sharpen_ink.h"

namespace mosaro::inks {
namespace {

using Pixel = std::array<int, 4>;
using Frame = std::vector<Pixel>;

// 3 x 2 premultiplied pixels: opaque orange, half-transparent violet,
// transparent, white, green, grey; the mask covers them from full to none.
const Frame kFrame = {{200, 100, 50, 255}, {60, 30, 90, 128}, {0, 0, 0, 0},
                      {255, 255, 255, 255}, {10, 200, 40, 255}, {128, 128, 128, 255}};
const std::vector<std::uint8_t> kMask = {255, 255, 255, 128, 64, 0};
constexpr std::int32_t kWidth = 3;
constexpr std::int32_t kHeight = 2;

// A frame's bytes and the views of one application over them.
struct Canvas {
  explicit Canvas(const Frame& frame, std::vector<std::uint8_t> mask_bytes = kMask, int mask_pixel_size = 1)
      : mask(std::move(mask_bytes)) {
    for (const Pixel& p : frame)
      for (int v : p) target.push_back(static_cast<std::uint8_t>(v));
    args.target = {target.data(), kWidth * 4, kWidth, kHeight, 4};
    args.mask = {mask.data(), kWidth * mask_pixel_size, kWidth, kHeight, mask_pixel_size};
  }
  Frame Pixels() const {
    Frame out;
    for (std::size_t i = 0; i < target.size(); i += 4)
      out.push_back({target[i], target[i + 1], target[i + 2], target[i + 3]});
    return out;
  }
  std::vector<std::uint8_t> target;
  std::vector<std::uint8_t> mask;
  InkApplyArgs args;
};

struct Case {
  const InkKind* ink;
  int intensity;
  Frame expected;
};

TEST(InkArithmetic, EachInkAtIntensities0And128And255) {
  const Case cases[] = {
      {&kColorInk, 0, kFrame},
      {&kColorInk, 128, {{100, 50, 153, 255}, {30, 15, 173, 192}, {0, 0, 128, 128}, {191, 191, 255, 255}, {9, 175, 67, 255}, {128, 128, 128, 255}}},
      {&kColorInk, 255, {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {127, 127, 255, 255}, {7, 150, 94, 255}, {128, 128, 128, 255}}},
      {&kDarkenInk, 0, kFrame},
      {&kDarkenInk, 128, {{100, 50, 25, 255}, {30, 15, 45, 128}, {0, 0, 0, 0}, {191, 191, 191, 255}, {9, 175, 35, 255}, {128, 128, 128, 255}}},
      {&kDarkenInk, 255, {{0, 0, 0, 255}, {0, 0, 0, 128}, {0, 0, 0, 0}, {127, 127, 127, 255}, {7, 150, 30, 255}, {128, 128, 128, 255}}},
      {&kBrightenInk, 0, kFrame},
      {&kBrightenInk, 128, {{228, 178, 153, 255}, {94, 79, 109, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}, {41, 207, 67, 255}, {128, 128, 128, 255}}},
      {&kBrightenInk, 255, {{255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}, {71, 214, 94, 255}, {128, 128, 128, 255}}},
      {&kHueInk, 0, kFrame},
      {&kHueInk, 128, {{125, 75, 125, 255}, {45, 30, 90, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}, {10, 176, 60, 255}, {128, 128, 128, 255}}},
      {&kHueInk, 255, {{50, 50, 200, 255}, {30, 30, 90, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}, {10, 152, 80, 255}, {128, 128, 128, 255}}},
      {&kSharpenInk, 0, kFrame},
      {&kSharpenInk, 128, {{220, 85, 25, 255}, {39, 15, 96, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}, {9, 207, 35, 255}, {128, 128, 128, 255}}},
      {&kSharpenInk, 255, {{240, 70, 0, 255}, {19, 0, 102, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}, {7, 214, 30, 255}, {128, 128, 128, 255}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(kFrame);
    c.ink->apply(canvas.args, {0, 0, 255, c.intensity});
    EXPECT_EQ(canvas.Pixels(), c.expected) << c.ink->name << " at " << c.intensity;
  }
}

TEST(InkArithmetic, TheDocumentMaskAndAFourByteMaskScaleTheCoverage) {
  // Full mask; the document mask opens the first pixel, half-opens the second
  // and protects the rest.
  Canvas framed(kFrame, std::vector<std::uint8_t>(6, 255));
  std::vector<std::uint8_t> document_mask = {255, 128, 0, 0, 0, 0};
  framed.args.mask_frame = {document_mask.data(), kWidth, kWidth, kHeight, 1};
  ApplyDarkenInk(framed.args, {0, 0, 0, 255});
  Frame expected = kFrame;
  expected[0] = {0, 0, 0, 255};
  expected[1] = {30, 15, 45, 128};
  EXPECT_EQ(framed.Pixels(), expected);

  // A four-byte mask (a floating selection) covers by its alpha byte only.
  std::vector<std::uint8_t> rgba_mask;
  for (std::uint8_t m : kMask) rgba_mask.insert(rgba_mask.end(), {255, 255, 255, m});
  Canvas four(kFrame, rgba_mask, 4);
  Canvas one(kFrame);
  ApplyColorInk(four.args, {0, 0, 255, 128});
  ApplyColorInk(one.args, {0, 0, 255, 128});
  EXPECT_EQ(four.Pixels(), one.Pixels());
}

TEST(InkArithmetic, ColorInkLaysAPictureWithItsOwnColoursOverTheTarget) {
  // Premultiplied: opaque red, half-transparent green, transparent, opaque
  // blue, a quarter white, opaque black.
  const std::vector<std::uint8_t> picture = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0,
                                             0, 0, 255, 255, 64, 64, 64, 64, 0, 0, 0, 255};
  Canvas full(kFrame, picture, 4);
  full.args.flag = kInkApplyPicture;
  ApplyColorInk(full.args, {9, 9, 9, 255});
  // d = s + d (255 - s.alpha) / 255, rounded; the current colour plays no part.
  const Frame over = {{255, 0, 0, 255}, {30, 143, 45, 192}, {0, 0, 0, 0},
                      {0, 0, 255, 255}, {71, 214, 94, 255}, {0, 0, 0, 255}};
  EXPECT_EQ(full.Pixels(), over);

  // At intensity 128 the picture is laid at half strength; a protecting
  // document mask keeps the target.
  Canvas half(kFrame, picture, 4);
  half.args.flag = kInkApplyPicture;
  std::vector<std::uint8_t> document_mask = {255, 255, 255, 0, 255, 255};
  half.args.mask_frame = {document_mask.data(), kWidth, kWidth, kHeight, 1};
  ApplyColorInk(half.args, {9, 9, 9, 128});
  const Frame halved = {{228, 50, 25, 255}, {45, 86, 67, 160}, {0, 0, 0, 0},
                        {255, 255, 255, 255}, {41, 207, 67, 255}, {64, 64, 64, 255}};
  EXPECT_EQ(half.Pixels(), halved);
}

TEST(InkArithmetic, SharpenWorksFromTheSourceWhenThereIsOne) {
  // The target was already painted; the source holds the frame from before the
  // stroke, which is what gets sharpened and mixed into the target.
  Canvas canvas(Frame(6, {0, 0, 0, 255}));
  Canvas before(kFrame);
  canvas.args.source = before.args.target;
  ApplySharpenInk(canvas.args, {0, 0, 0, 255});
  Frame expected = {{240, 70, 0, 255}, {19, 0, 102, 255}, {0, 0, 0, 255},
                    {128, 128, 128, 255}, {0, 64, 0, 255}, {0, 0, 0, 255}};
  EXPECT_EQ(canvas.Pixels(), expected);
}

TEST(InkArithmetic, ColorInkPaintsEachPixelByTheFormulaWhateverTheRowLength) {
  // Rows of every length up to past three 32-pixel blocks and some long ones
  // (whose first pixels go one by one up to an aligned block, and whose last
  // block overlaps blocks already painted), their masks made of runs of
  // none, full and partial coverage (so that whole blocks are empty, full or
  // mixed), with and without a document mask, at several intensities: every
  // pixel must be Mix(target, colour, coverage), mixed once.
  std::mt19937 random(36);
  std::uniform_int_distribution<int> byte(0, 255);
  const InkParameters colour{30, 200, 90, 255};
  const std::uint8_t wanted[4] = {30, 200, 90, 255};
  std::vector<std::int32_t> widths;
  for (std::int32_t width = 1; width <= 100; ++width) widths.push_back(width);
  for (std::int32_t width : {127, 128, 129, 131, 159, 160, 161, 190, 1201}) widths.push_back(width);
  for (std::int32_t width : widths)
    for (int intensity : {255, 128, 1, 0})
      for (bool framed : {false, true}) {
        const std::int32_t height = 3;
        std::vector<std::uint8_t> target(static_cast<std::size_t>(width) * height * 4);
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height);
        std::vector<std::uint8_t> frame(mask.size());
        for (auto& v : target) v = static_cast<std::uint8_t>(byte(random));
        for (std::size_t i = 0; i < mask.size();) {
          const int kind = byte(random) % 3;
          const std::size_t run = std::min<std::size_t>(mask.size() - i, 1 + byte(random) % 40);
          for (std::size_t k = 0; k < run; ++k, ++i)
            mask[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint8_t>(byte(random));
        }
        for (auto& v : frame) v = byte(random) % 4 == 0 ? static_cast<std::uint8_t>(byte(random)) : 255;
        InkApplyArgs args;
        args.target = {target.data(), width * 4, width, height, 4};
        args.mask = {mask.data(), width, width, height, 1};
        if (framed) args.mask_frame = {frame.data(), width, width, height, 1};
        std::vector<std::uint8_t> expected = target;
        for (std::int32_t y = 0; y < height; ++y)
          for (std::int32_t x = 0; x < width; ++x) {
            const int c = CoverageAt(args, intensity, x, y);
            std::uint8_t* px = &expected[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int k = 0; k < 4; ++k) px[k] = Mix(px[k], wanted[k], c);
          }
        ApplyColorInk(args, {colour.red, colour.green, colour.blue, intensity});
        ASSERT_EQ(target, expected) << "width " << width << " intensity " << intensity << " framed " << framed;
      }
}

TEST(InkArithmetic, AGreyColourGivesNoHue) {
  Canvas canvas(kFrame);
  ApplyHueInk(canvas.args, {90, 90, 90, 255});
  EXPECT_EQ(canvas.Pixels(), kFrame);
}

}  // namespace
}  // namespace mosaro::inks
