/*
 * Draws outlines, handles and the centre cross into a 64 x 64 memory context and judges them by
 * the pixels that turned black. The figures invert what is under them, so drawing one a second
 * time removes it, and the tests use this to clear the image between figures. Hit tests and
 * bounding rectangles are checked against the same handle size. That size is global, so the
 * fixture sets it to index 2 before and after each test.
 */
#include "shapers/path_outline_drawer.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/point_list.h"
#include "platform/ui/device_context.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

CPointListPtr Points(std::initializer_list<RealPoint> points) {
  CPointListPtr list(CreatePointList());
  for (RealPoint p : points) list->Append(p, 0.0, 0.0);
  return list;
}

class DrawerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetHandleSize(2); }
  void TearDown() override { SetHandleSize(2); }

  // Masks out alpha and counts black pixels, which works because the context has no black in it
  // before a figure is drawn.
  int Inverted() const {
    int n = 0;
    for (int y = 0; y < dc.Image().height(); ++y)
      for (int x = 0; x < dc.Image().width(); ++x) n += (dc.Image().pixel(x, y) & 0xFFFFFF) == 0;
    return n;
  }
  bool IsInverted(int x, int y) const { return (dc.Image().pixel(x, y) & 0xFFFFFF) == 0; }
  // The bounds of the inverted pixels, right and bottom exclusive.
  QRect InvertedBounds() const {
    // Starts as a null rectangle, which a union ignores, so the result begins at the first
    // inverted pixel instead of at the origin.
    QRect r;
    for (int y = 0; y < dc.Image().height(); ++y)
      for (int x = 0; x < dc.Image().width(); ++x)
        if (IsInverted(x, y)) r |= QRect(x, y, 1, 1);
    return r;
  }

  ui::MemoryDC dc{64, 64};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>()};
  PathOutlineDrawer drawer;
};

TEST_F(DrawerTest, EveryFigureDrawnTwiceLeavesTheImageAsItWas) {
  CPointListPtr points = Points({{10, 10}, {40, 12}, {30, 40}, {12, 30}});
  const QImage before = dc.Image().copy();
  const std::function<void()> figures[] = {
      [&] { drawer.DrawOutline(dc, view.get(), points.get(), true); },
      [&] { drawer.DrawOutline(dc, view.get(), points.get(), false); },
      [&] { drawer.DrawHandles(dc, view.get(), points.get()); },
      [&] { drawer.DrawRoundHandles(dc, view.get(), points.get()); },
      [&] { drawer.DrawDoubleSquareHandles(dc, view.get(), points.get()); },
      [&] { drawer.DrawCenterCross(dc, view.get(), {32, 32}); },
  };
  for (const auto& draw : figures) {
    draw();
    EXPECT_GT(Inverted(), 0);
    draw();
    EXPECT_EQ(dc.Image(), before);
  }
  // The context's mode and brush come back.
  EXPECT_EQ(dc.GetRop2(), ui::kR2CopyPen);
}

TEST_F(DrawerTest, HandleFiguresCoverTheirSquaresAtTheLargestSize) {
  CPointListPtr one = Points({{20, 20}});
  drawer.DrawHandles(dc, view.get(), one.get());
  EXPECT_EQ(InvertedBounds(), QRect(15, 15, 10, 10));
  drawer.DrawHandles(dc, view.get(), one.get());

  drawer.DrawRoundHandles(dc, view.get(), one.get());
  // With a half size of 5 about (20, 20), the round handle reaches pixel 25, while the plain
  // square above stops at 24.
  EXPECT_EQ(InvertedBounds(), QRect(15, 15, 11, 11));
  drawer.DrawRoundHandles(dc, view.get(), one.get());

  drawer.DrawDoubleSquareHandles(dc, view.get(), one.get());
  EXPECT_EQ(InvertedBounds(), QRect(13, 13, 15, 15));
  EXPECT_TRUE(IsInverted(15, 15));   // the inner square's corner
  EXPECT_TRUE(IsInverted(25, 25));
  EXPECT_FALSE(IsInverted(14, 14));  // between the two
}

TEST_F(DrawerTest, TheCentreCrossInvertsItsCentreOnce) {
  drawer.DrawCenterCross(dc, view.get(), {30, 30});
  // If both arms of the cross inverted the centre, the second would undo the first and leave a
  // hole here.
  EXPECT_TRUE(IsInverted(30, 30));
  for (int d = 1; d <= 3; ++d) {
    EXPECT_TRUE(IsInverted(30 - d, 30));
    EXPECT_TRUE(IsInverted(30 + d, 30));
    EXPECT_TRUE(IsInverted(30, 30 - d));
    EXPECT_TRUE(IsInverted(30, 30 + d));
  }
  EXPECT_TRUE(IsInverted(30, 24));  // the diamond's top
  EXPECT_EQ(InvertedBounds(), QRect(24, 24, 13, 13));
  const IntRect r = drawer.GetCenterCrossRect(view.get(), {30, 30});
  EXPECT_EQ(r, (IntRect{24, 24, 37, 37}));
}

TEST_F(DrawerTest, AnOutlineOfOnePointDrawsNothingAndKeepsThePosition) {
  dc.MoveTo({5, 7});
  CPointListPtr one = Points({{20, 20}});
  drawer.DrawOutline(dc, view.get(), one.get(), true);
  EXPECT_EQ(Inverted(), 0);
  CPointListPtr two = Points({{20, 20}, {30, 20}});
  drawer.DrawOutline(dc, view.get(), two.get(), false);
  // The line from 20 to 30 leaves out its end pixel, so 10 pixels are inverted and not 11.
  EXPECT_EQ(Inverted(), 10);
  // MoveTo returns the previous position, which shows that both outline calls put it back.
  EXPECT_EQ(dc.MoveTo({0, 0}), QPoint(5, 7));
}

TEST_F(DrawerTest, HitTestsTakeTheLowerIndexAndBothEdges) {
  CPointListPtr points = Points({{20, 20}, {24, 20}, {50, 50}});
  // This x is within 5 pixels of both 20 and 24, so the lower index wins. At 26 the first handle
  // is 6 pixels away and the second is hit.
  EXPECT_EQ(drawer.HitTestHandle({22, 20}, view.get(), points.get()), 0);
  EXPECT_EQ(drawer.HitTestHandle({26, 20}, view.get(), points.get()), 1);
  EXPECT_EQ(drawer.HitTestHandle({45, 55}, view.get(), points.get()), 2);   // edges included: 11 x 11
  EXPECT_EQ(drawer.HitTestHandle({44, 50}, view.get(), points.get()), -1);
  EXPECT_EQ(drawer.HitTestHandle({50, 56}, view.get(), points.get()), -1);
  EXPECT_EQ(drawer.HitTestHandle({0, 0}, view.get(), nullptr), -1);
}

TEST_F(DrawerTest, TheOutlineRectCoversEveryHandle) {
  CPointListPtr points = Points({{10, 20}, {30.7, 5}});
  // The fraction is dropped: 30.7 counts as 30, and 30 + 5 + 1 gives the exclusive right edge 36.
  // Rounding would give 37.
  EXPECT_EQ(drawer.GetOutlineRect(view.get(), points.get()), (IntRect{5, 0, 36, 26}));
  CPointListPtr empty(CreatePointList());
  const IntRect none = drawer.GetOutlineRect(view.get(), empty.get());
  EXPECT_LE(none.right, none.left);
}

TEST_F(DrawerTest, HandleSizesByIndexAndOthersIgnored) {
  const struct {
    int index, pixels, answer;
  } cases[] = {{0, 3, 0}, {1, 4, 1}, {2, 5, 2}, {7, 5, 2}, {-1, 5, 2}};
  for (const auto& c : cases) {
    // Goes back to index 2 first, so an ignored index shows as 5 pixels and not as what the
    // previous case left behind.
    SetHandleSize(2);
    SetHandleSize(c.index);
    EXPECT_EQ(HandleHalfSize(), c.pixels) << c.index;
    EXPECT_EQ(GetHandleSize(), c.answer) << c.index;
  }
  SetHandleSize(0);
  // An ignored index keeps the current size, here 0, and does not fall back to the default.
  SetHandleSize(7);
  EXPECT_EQ(GetHandleSize(), 0);
}

TEST(OversizeRect, TheRendererLimits) {
  EXPECT_FALSE(IsOversizeRect({0, 0, 2000, 1500}));
  EXPECT_TRUE(IsOversizeRect({0, 0, 2001, 10}));
  // The right edge is within 2000 but the width is 2001, so the size is what counts, not the
  // coordinates. Exactly 2000 x 1500 is still allowed.
  EXPECT_TRUE(IsOversizeRect({-1, 0, 2000, 1}));
  EXPECT_TRUE(IsOversizeRect({0, 0, 10, 1501}));
}

}  // namespace
}  // namespace mosaro
