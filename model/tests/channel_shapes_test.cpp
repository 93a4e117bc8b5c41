/*
 * Checks the pixel routines that grow, outline, soften, threshold and measure a channel, and the
 * filter chain built from them. Small grey images are made from sets of coordinates and turned
 * back into sets, so shapes can be compared directly. Growing is also compared with a plain
 * stamping version on noise. The chain tests wrap an image in a matte picture, read it through a
 * filter and look at the resulting image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "model/channel_extent.h"
#include "model/channel_filter_chain.h"
#include "model/channel_shapes.h"
#include "model/matte_filters.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

using Points = std::set<std::pair<int, int>>;  // (x, y)

// Coordinates must lie inside w x h, as nothing here clips them. Pixels not in the set are
// expected to be 0.
VXIMG Grey(int w, int h, const Points& set, std::uint8_t value = 255) {
  VXIMG image({w, h}, CSGRAY, kVxGray);
  for (auto [x, y] : set) image.MutableRow(y)[x] = value;
  return image;
}

// Any nonzero byte counts as set, so the faint pixels of a softened edge are included.
Points SetPixels(const VXIMG& image) {
  Points set;
  for (int y = 0; y < image.GetSize().y; ++y) {
    for (int x = 0; x < image.GetSize().x; ++x) {
      if (image.Row(y)[x] != 0) set.insert({x, y});
    }
  }
  return set;
}

// Right and bottom are exclusive, so (1, 1, 3, 4) holds 2 x 3 = 6 pixels.
Points Rectangle(int left, int top, int right, int bottom) {
  Points set;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) set.insert({x, y});
  }
  return set;
}

// Growing as the routine's contract states it: the disc stamped at every set pixel.
VXIMG StampedDiscs(const VXIMG& source, int b) {
  const VXIMG kernel = MakeDiscKernel(b);
  const int w = source.GetSize().x;
  const int h = source.GetSize().y;
  VXIMG out({w, h}, CSGRAY, kVxGray);
  // Truncation goes toward zero: size 3 starts at -1, size 4 at -2 and size 5 at -2. Rounding down
  // would move the discs of odd size by one pixel.
  const int offset = static_cast<int>(std::trunc(-b / 2.0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (source.Row(y)[x] == 0) continue;
      for (int r = 0; r < b; ++r) {
        for (int s = 0; s < b; ++s) {
          const int ox = x + offset + s;
          const int oy = y + offset + r;
          // Parts of a disc beyond the picture are dropped. Writing to a separate image keeps
          // stamped pixels from being stamped again.
          if (kernel.Row(r)[s] != 0 && ox >= 0 && oy >= 0 && ox < w && oy < h) out.MutableRow(oy)[ox] = 255;
        }
      }
    }
  }
  return out;
}

// The disc isn't centred in its square: size 3 fills only the lower right 2 x 2 block, and size 1
// is empty. The shifts in the grow and contract results follow from this.
TEST(DiscKernel, SizesOneAndThree) {
  EXPECT_TRUE(SetPixels(MakeDiscKernel(1)).empty());
  EXPECT_EQ(SetPixels(MakeDiscKernel(3)), (Points{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
}

TEST(GrowChannel, OnePixelBySizeThreeIsShiftedToTheBottomRight) {
  VXIMG grown;
  GrowChannel(Grey(6, 6, {{2, 3}}), &grown, 3);
  EXPECT_EQ(SetPixels(grown), (Points{{2, 3}, {3, 3}, {2, 4}, {3, 4}}));
  // With an empty disc nothing is stamped, so even the source pixel disappears: size 1 erases the
  // channel and does not copy it.
  GrowChannel(Grey(6, 6, {{2, 3}}), &grown, 1);
  EXPECT_TRUE(SetPixels(grown).empty());
}

TEST(GrowChannel, SameAsStampingTheDiscOnNoise) {
  // Widths on both sides of the 64-pixel words the grow works in.
  for (int width : {61, 64, 65, 130}) {
    // The fixed seed repeats the same noise on each run, so a failing width and size can be
    // reproduced.
    std::mt19937 random(7);
    std::bernoulli_distribution noise(0.02);
    Points set;
    for (int y = 0; y < 47; ++y) {
      for (int x = 0; x < width; ++x) {
        if (noise(random)) set.insert({x, y});
      }
    }
    // The two opposite corners are set for certain, so discs get clipped at all four sides
    // whatever the noise gives.
    set.insert({0, 0});
    set.insert({width - 1, 46});
    const VXIMG source = Grey(width, 47, set);
    for (int b : {2, 3, 4, 5, 8, 11, 20, 21}) {
      VXIMG grown;
      GrowChannel(source, &grown, b);
      EXPECT_EQ(SetPixels(grown), SetPixels(StampedDiscs(source, b))) << "width " << width << " size " << b;
    }
  }
}

TEST(OutlineChannel, BorderOfWidthOneIsTheRectanglesFrame) {
  const Points filled = Rectangle(2, 1, 7, 5);
  VXIMG outline;
  OutlineChannel(*NEWVXFREAD(Grey(9, 7, filled)), &outline);
  Points frame = filled;
  // The 5 x 4 rectangle has 20 pixels; taking out the 3 x 2 inside leaves a border of 14.
  for (const auto& p : Rectangle(3, 2, 6, 4)) frame.erase(p);
  EXPECT_EQ(SetPixels(outline), frame);
  EXPECT_EQ(outline.GetPixelType(), kVxGray);
}

TEST(OutlineChannel, PixelsOnThePictureEdgeAreBorder) {
  VXIMG outline;
  OutlineChannel(*NEWVXFREAD(Grey(3, 3, Rectangle(0, 0, 3, 3))), &outline);
  // Beyond the picture counts as unset, so only the centre, with set pixels all round it, is left
  // out.
  EXPECT_EQ(SetPixels(outline), Points({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
}

TEST(ThresholdToBitonal, SetsBitsFromTheThresholdMostSignificantFirst) {
  VXIMG grey({10, 2}, CSGRAY, kVxGray);
  const std::uint8_t row0[10] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 200};
  std::copy(row0, row0 + 10, grey.MutableRow(0));
  grey.MutableRow(1)[8] = 1;
  VXIMG bits;
  ThresholdToBitonal(grey, &bits, 1);
  EXPECT_EQ(bits.GetPixelType(), kVxBit);
  // The threshold is inclusive: the values 1 and 2 at x = 1 and 2 set 0x40 and 0x20, together
  // 0x60. Pixel 9 is the second bit of the next byte, 0x40.
  EXPECT_EQ(bits.Row(0)[0], 0x60);
  EXPECT_EQ(bits.Row(0)[1], 0x40);
  EXPECT_EQ(bits.Row(1)[1], 0x80);
  ThresholdToBitonal(grey, &bits, 0x102);  // only the low byte counts: 2
  EXPECT_EQ(bits.Row(0)[0], 0x20);
}

// Takes over the filter and drains it. A null row marks the end, and each row is copied before the
// next one is requested.
std::vector<std::uint8_t> Pull(VXFilterPtr filter) {
  std::vector<std::uint8_t> out;
  while (const std::uint8_t* row = filter->GETNEXTROW()) out.insert(out.end(), row, row + filter->BYTESPERROW());
  return out;
}

TEST(SoftMatteFilter, TablesByMode) {
  // A constant input passes the blur unchanged, so each output is the table entry.
  struct Case {
    std::int32_t mode;
    int in;
    int out;
  };
  const Case cases[] = {
      {0x30000, 127, 0},   {0x30000, 128, 22},  {0x30000, 255, 255}, {0x30001, 0, 0},
      {0x30001, 32, 128},  {0x30001, 127, 255}, {0x30001, 128, 255}, {0x30002, 77, 77},
  };
  for (const Case& c : cases) {
    VXFilterPtr soft = SoftMatteFilter(NEWVXFREAD(Grey(3, 2, Rectangle(0, 0, 3, 2), c.in)), 2, c.mode);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(Pull(std::move(soft)), std::vector<std::uint8_t>(6, c.out)) << c.mode << " " << c.in;
  }
  // An unknown mode gives a null filter and not an exception, so a caller has to test the result.
  EXPECT_EQ(SoftMatteFilter(NEWVXFREAD(Grey(3, 2, {})), 2, 0x30003), nullptr);
}

ComPtr<IPict> MattePicture(int w, int h, const Points& set) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePictureFromImage(kPictKindMatte, Grey(w, h, set), picture.Out()), S_OK);
  return picture;
}

// Opens a reader over the whole picture, hands its ownership to the chain and renders the chain
// into an image. The parameter table is null here, which suits the types that need no settings.
VXIMG Filtered(std::int16_t type, std::int32_t pixels, IPict* picture) {
  std::unique_ptr<VXFILTER> reader;
  EXPECT_EQ(picture->CreateReadFilter(0, 0, picture->GetWidth(), picture->GetHeight(), 0, &reader), S_OK);
  return VXIMG(BuildChannelFilter(type, pixels, nullptr, picture, std::move(reader)));
}

TEST(ChannelFilterChain, InvertingTwiceGivesTheChannelBack) {
  ComPtr<IPict> picture = MattePicture(5, 4, Rectangle(1, 1, 3, 4));
  const VXIMG once = Filtered(kChannelInvert, 0, picture);
  EXPECT_EQ(SetPixels(once).size(), 20u - 6u);
  ComPtr<IPict> inverted;
  ASSERT_EQ(CreatePictureFromImage(kPictKindMatte, once, inverted.Out()), S_OK);
  EXPECT_EQ(SetPixels(Filtered(kChannelInvert, 0, inverted)), Rectangle(1, 1, 3, 4));
}

// The two directions keep different promises: inward may lower bytes inside the region but sets
// nothing outside it, while outward leaves the region at 255 and adds pixels around it.
TEST(ChannelFilterChain, SoftEdgeInwardStaysInsideAndOutwardKeepsTheInside) {
  const Points region = Rectangle(6, 5, 14, 12);
  ComPtr<IPict> picture = MattePicture(20, 16, region);
  const Points inward = SetPixels(Filtered(kChannelSoftEdgeIn, 3, picture));
  EXPECT_FALSE(inward.empty());
  for (const auto& p : inward) EXPECT_TRUE(region.count(p)) << p.first << "," << p.second;
  const VXIMG inward_image = Filtered(kChannelSoftEdgeIn, 3, picture);
  EXPECT_LT(inward_image.Row(5)[6], 255);  // the corner softened

  const VXIMG outward = Filtered(kChannelSoftEdgeOut, 3, picture);
  for (const auto& [x, y] : region) EXPECT_EQ(outward.Row(y)[x], 255);
  EXPECT_GT(SetPixels(outward).size(), region.size());
}

TEST(ChannelFilterChain, ExpandAndContractByTheGrownBorder) {
  const Points region = Rectangle(4, 4, 10, 9);
  ComPtr<IPict> picture = MattePicture(14, 13, region);
  // Contract by 1: the size-2 disc is (1, 0), (0, 1), (1, 1) from offset -1,
  // so the band is the border and the pixels left of and above it: the
  // right and bottom sides lose two pixels, the others one.
  EXPECT_EQ(SetPixels(Filtered(kChannelContract, 1, picture)), Rectangle(5, 5, 8, 7));
  const Points expanded = SetPixels(Filtered(kChannelExpand, 2, picture));
  for (const auto& p : region) EXPECT_TRUE(expanded.count(p));
  // Column 10 is the first one past the region's exclusive right edge, so the expansion must reach
  // it; (0, 0) is four pixels away in both directions and stays clear.
  EXPECT_TRUE(expanded.count({10, 6}));
  EXPECT_FALSE(expanded.count({0, 0}));
}

TEST(ChannelFilterChain, UnknownTypeOrMissingKeyParametersAreRefused) {
  ComPtr<IPict> picture = MattePicture(2, 2, {});
  EXPECT_THROW(Filtered(9, 0, picture), CNotSupportedException);
  EXPECT_THROW(Filtered(kChannelKeyColor, 0, picture), CNotSupportedException);
}

TEST(ChannelExtent, Table) {
  struct Case {
    int w, h;
    Points set;
    IntRect extent;
  };
  // Right and bottom are one past the last set pixel: (4, 0) and (1, 3) give left 1, top 0, right
  // 5 and bottom 4. With no pixel set the result is the picture size as left and top with 0 as
  // right and bottom, an inverted box that IsEmpty accepts as empty.
  const Case cases[] = {
      {4, 3, {{2, 1}}, {2, 1, 3, 2}},
      {4, 3, {}, {4, 3, 0, 0}},
      {4, 3, Rectangle(0, 0, 4, 3), {0, 0, 4, 3}},
      {6, 5, {{4, 0}, {1, 3}}, {1, 0, 5, 4}},
      {6, 5, {{0, 4}, {5, 4}}, {0, 4, 6, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChannelExtent(MattePicture(c.w, c.h, c.set)), c.extent);
  }
  EXPECT_TRUE(ChannelExtent(MattePicture(4, 3, {})).IsEmpty());
}

}  // namespace
}  // namespace mosaro
