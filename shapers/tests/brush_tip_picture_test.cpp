/*
 * Checks the brush tip pictures: their sizes, hot spots and masks, and the life of the one current
 * tip that is shared by all callers. Tips are made directly from a shape in the first tests and
 * fetched through the current brush source in the later ones. Circle tips get their stamps from an
 * installed maker, which a counting fake replaces here. The maker and the brush source are global
 * settings, so the fixture clears both after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/envelope_point_list.h"
#include "core/interfaces/pict.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "tests/support/recording_undo_step.h"

namespace mosaro {

// Stands in for the stroke code's cache: remembers what it was made for.
class StampCache {
 public:
  // Kept as the bare address, so the list passed to a tip has to outlive this entry; a test
  // compares the address to see that the same list arrived. The class stands outside the unnamed
  // namespace because it must be the very type that the maker interface names.
  const CEnvelopePointList* profile;
  std::int32_t diameter;
};

namespace {

std::vector<std::string> Rows(IPict* picture) {
  ComPtr<IPictAccess> access;
  // A non-fatal check, as the fatal kind cannot be used in a function that returns a value.
  EXPECT_EQ(picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < picture->GetHeight(); ++y) {
    std::string row;
    // Only a full 255 counts as set. Any lower value would print as a dot, so soft edges do not
    // show up in these rows.
    for (std::int32_t x = 0; x < picture->GetWidth(); ++x) row += *access->GetPixelPointer(x, y) == 255 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Counts what is made and freed and hands out one fixed 3 x 3 stamp whatever cache is passed, so
// the tests can recognise it by its address.
class FakeStampCacheMaker final : public IStampCacheMaker {
 public:
  FakeStampCacheMaker() { CreatePicture(kPictKindMask, 3, 3, stamp_.Out()); }
  StampCache* MakeStampCache(const CEnvelopePointList* profile, std::int32_t diameter) override {
    ++made;
    return new StampCache{profile, diameter};
  }
  void FreeStampCache(StampCache* cache) override {
    ++freed;
    delete cache;
  }
  IPict* GetStampPicture(StampCache*, double scale) override {
    // Remembered so that a test can see the scale arrive unchanged from the tip.
    last_scale = scale;
    return stamp_;
  }
  int made = 0;
  int freed = 0;
  double last_scale = 0.0;
  ComPtr<IPict> stamp_;
};

class BrushTipTest : public ::testing::Test {
 protected:
  // The maker is a local of one test and the brush source captures another test's local by
  // reference. Leaving either installed would let later tests call into objects that no longer
  // exist.
  void TearDown() override {
    SetStampCacheMaker(nullptr);
    SetCurrentBrushSource(nullptr);
  }
};

TEST_F(BrushTipTest, SizesAndHotSpotsByKind) {
  struct Case {
    BrushTipShape shape;
    BrushTipSize size, hot_spot;
  };
  // The hot spot is half the size with the fraction dropped: 9 x 10 gives (4, 5) and 5 x 3 gives
  // (2, 1). Lines get a margin of 2 in both directions, rectangles and circles none. An unknown
  // kind has no size.
  const Case cases[] = {
      // Upright: no width to thicken, so 0 + 2 wide and 10 + 2 high.
      {{kBrushTipLine, 10, 0}, {2, 12}, {1, 6}},
      // 45 degrees: 7 x 7, the height thickened by one.
      {{kBrushTipLine, 10, 45}, {9, 10}, {4, 5}},
      // Flat: 10 x 0, the height stays 0.
      {{kBrushTipLine, 10, 90}, {12, 2}, {6, 1}},
      {{kBrushTipRectangle, 5, 3}, {5, 3}, {2, 1}},
      {{kBrushTipCircle, 7, 0}, {7, 7}, {3, 3}},
      {{-1, 5, 5}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    ComPtr<IBrushTip> tip = CreateBrushTip(c.shape);
    EXPECT_EQ(tip->GetSize(), c.size) << "kind " << c.shape.kind << " angle " << c.shape.second;
    EXPECT_EQ(tip->GetHotSpot(), c.hot_spot) << "kind " << c.shape.kind << " angle " << c.shape.second;
  }
  ComPtr<IBrushTip> line = CreateBrushTip({kBrushTipLine, 10, 45});
  EXPECT_EQ(line->GetLength(), 10);
  EXPECT_EQ(line->GetAngle(), 45);
  ComPtr<IBrushTip> rectangle = CreateBrushTip({kBrushTipRectangle, 10, 45});
  // For a rectangle the two numbers are width and height, so they must not be answered as length
  // and angle.
  EXPECT_EQ(rectangle->GetLength(), 0);
  EXPECT_EQ(rectangle->GetAngle(), 0);
}

TEST_F(BrushTipTest, MasksOfLinesAndRectangles) {
  ComPtr<IBrushTip> upright = CreateBrushTip({kBrushTipLine, 4, 0});
  // A line of length 4 covers the rows 0 to 4, five in all. The last row and the right column are
  // the margin.
  ComPtr<IPict> mask(upright->GetMaskPicture());
  EXPECT_EQ(Rows(mask), (std::vector<std::string>{"#.", "#.", "#.", "#.", "#.", ".."}));
  // Kept: the second request answers the same picture.
  ComPtr<IPict> again(upright->GetMaskPicture());
  EXPECT_EQ(mask.get(), again.get());

  ComPtr<IBrushTip> slanted = CreateBrushTip({kBrushTipLine, 4, 45});
  ComPtr<IPict> slanted_mask(slanted->GetMaskPicture());
  // 3 x 3 rounded, the height thickened (5 x 6 with the margin): the slope
  // from the bottom left up, two pixels thick downwards.
  EXPECT_EQ(Rows(slanted_mask), (std::vector<std::string>{"..#..", ".##..", "##...", "#....", ".....", "....."}));

  ComPtr<IBrushTip> rectangle = CreateBrushTip({kBrushTipRectangle, 5, 3});
  BrushTipSize size, hot_spot;
  // 5 x 3 at a tenth would round to less than a pixel in height; the size is held at one pixel so
  // that something is still drawn.
  ComPtr<IPict> tiny(rectangle->RenderTip(0.1, &size, &hot_spot));
  EXPECT_EQ(size, (BrushTipSize{1, 1}));
  EXPECT_EQ(hot_spot, (BrushTipSize{0, 0}));
  EXPECT_EQ(Rows(tiny), (std::vector<std::string>{"#"}));
  // The hot spot pointer is null here, so a caller may ask for the size alone.
  ComPtr<IPict> doubled(rectangle->RenderTip(2.0, &size, nullptr));
  EXPECT_EQ(size, (BrushTipSize{10, 6}));
  EXPECT_EQ(Rows(doubled), std::vector<std::string>(6, "##########"));

  ComPtr<IBrushTip> none = CreateBrushTip({7, 5, 5});
  EXPECT_EQ(none->GetMaskPicture(), nullptr);
  EXPECT_FALSE(none->IsHardEdged());
}

TEST_F(BrushTipTest, CircleTipsOwnAStampCacheFromTheMaker) {
  // The first profile starts at 0.5 and so has a soft edge; the second stays at 1.0 over the whole
  // radius and counts as hard.
  const CEnvelopePointList soft{{0.0, 0.5}, {1.0, 1.0}};
  const CEnvelopePointList hard{{0.0, 1.0}, {1.0, 1.0}};
  // Without a maker a circle tip has no cache and no mask.
  ComPtr<IBrushTip> bare = CreateBrushTip({kBrushTipCircle, 9, 0, &soft});
  EXPECT_EQ(bare->GetStampCache(), nullptr);
  EXPECT_EQ(bare->GetMaskPicture(), nullptr);

  FakeStampCacheMaker maker;
  SetStampCacheMaker(&maker);
  {
    // The inner block ends the tips before the counts are compared, because a cache is freed when
    // its tip goes away.
    ComPtr<IBrushTip> tip = CreateBrushTip({kBrushTipCircle, 9, 0, &soft});
    ASSERT_NE(tip->GetStampCache(), nullptr);
    EXPECT_EQ(tip->GetStampCache()->profile, &soft);
    EXPECT_EQ(tip->GetStampCache()->diameter, 9);
    EXPECT_FALSE(tip->IsHardEdged());
    ComPtr<IPict> stamp(tip->RenderTip(0.5, nullptr, nullptr));
    EXPECT_EQ(stamp.get(), maker.stamp_.get());
    EXPECT_EQ(maker.last_scale, 0.5);
    EXPECT_TRUE(CreateBrushTip({kBrushTipCircle, 9, 0, &hard})->IsHardEdged());
    // Without a profile there is nothing to soften the edge, so the tip counts as hard.
    EXPECT_TRUE(CreateBrushTip({kBrushTipCircle, 9, 0, nullptr})->IsHardEdged());
  }
  // The tip in the block and the two temporaries make three. The bare tip was created before the
  // maker was installed and adds none.
  EXPECT_EQ(maker.made, 3);
  EXPECT_EQ(maker.freed, 3);
}

TEST_F(BrushTipTest, CurrentTipStaysUntilInvalidatedAndFollowsUndo) {
  ComPtr<IBrushTip> first = GetBrushTipPicture();
  // The one-pixel brush until the brush library says otherwise.
  EXPECT_EQ(first->GetKind(), kBrushTipRectangle);
  EXPECT_EQ(first->GetSize(), (BrushTipSize{1, 1}));
  ComPtr<IBrushTip> second = GetBrushTipPicture();
  EXPECT_EQ(first.get(), second.get());

  BrushTipShape brush{kBrushTipLine, 6, 90};
  // The shape is captured by reference, so later assignments to it change the current brush.
  // Installing the source also drops the tip kept so far, as the next request already answers the
  // line.
  SetCurrentBrushSource([&] { return brush; });
  ComPtr<IBrushTip> line = GetBrushTipPicture();
  EXPECT_EQ(line->GetKind(), kBrushTipLine);

  // A brush change made by an action: the recorded item drops the tip when it
  // is undone, so the next request sees the brush as it is then.
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  brush = {kBrushTipRectangle, 4, 4};
  // Changing the brush alone does not replace the kept tip; this call drops it and records an item
  // for the undo.
  InvalidateBrushTipPicture(step);
  ComPtr<IBrushTip> rectangle = GetBrushTipPicture();
  EXPECT_EQ(rectangle->GetSize(), (BrushTipSize{4, 4}));
  ASSERT_EQ(step->items.size(), 1u);
  EXPECT_EQ(step->items[0]->GetMemorySize(0), 1u);
  EXPECT_EQ(step->items[0]->GetDiskSize(0), 0u);
  // The recorded item does not restore the brush, it only drops the tip, so the test puts the
  // brush back by hand before applying it.
  brush = {kBrushTipLine, 6, 90};
  step->items[0]->Apply();
  ComPtr<IBrushTip> after_undo = GetBrushTipPicture();
  // The old tip is still held above, so its address cannot have been reused and a different
  // pointer proves a new tip.
  EXPECT_NE(after_undo.get(), rectangle.get());
  EXPECT_EQ(after_undo->GetKind(), kBrushTipLine);
}

TEST_F(BrushTipTest, SyncDropsTheTipOnlyWhenTheFlagFalls) {
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  SyncBrushTipPictureCache(0, nullptr);
  EXPECT_EQ(GetBrushTipPicture().get(), tip.get());
  // The call compares the flag with the one from the call before. Going from 0 to 1 keeps the tip;
  // only the step from 1 back to 0 drops it.
  SyncBrushTipPictureCache(1, nullptr);
  EXPECT_EQ(GetBrushTipPicture().get(), tip.get());
  SyncBrushTipPictureCache(0, nullptr);
  EXPECT_NE(GetBrushTipPicture().get(), tip.get());
}

}  // namespace
}  // namespace mosaro
