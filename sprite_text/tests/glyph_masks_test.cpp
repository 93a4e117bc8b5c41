// Glyph masks at a sub-pixel phase against the renderer's fill of the same
// outline at its place, and the cache that keeps them.

#include "sprite_text/glyph_masks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/fonts/font_faces.h"
#include "platform/picture/picture.h"
#include "strokes/brush_stroke_renderer.h"

namespace mosaro {
namespace {

// Renders glyph outlines through the brush stroke renderer and compares the resulting masks, keys
// and cache contents with values worked out by hand or by a second route. The fixture installs the
// renderer factory, creates one renderer and gives back both the factory and the antialias level
// when a test ends. Tests change the level and the factory freely in between, because keys and
// pixels depend on both. The cache tests need no rendering: they insert masks of chosen byte sizes
// and look at what survives.
std::shared_ptr<const OutlineFont> Sans(double size, int weight = 400, bool italic = false) {
  return OutlineFont::Open({FindFaceByName("Liberation Sans"), weight, italic, size});
}

class GlyphMaskTest : public ::testing::Test {
 protected:
  ~GlyphMaskTest() override {
    renderer->SetAntialiasLevel(level_);
    SetBrushStrokeRendererFactory(previous_);
  }

 private:
  // Members initialise in declaration order, and that order matters: the factory is installed
  // first, then the renderer is created, then level_ reads the level that the destructor puts
  // back.
  BrushStrokeRendererFactory previous_ = SetBrushStrokeRendererFactory(&NewBrushStrokeRenderer);

 protected:
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();

 private:
  std::int16_t level_ = renderer->GetAntialiasLevel();
};

// Drawn at floor(place), the mask made at the place's phase is the mask the
// renderer gives for the outline placed at the place itself, to the pixel.
TEST_F(GlyphMaskTest, AMaskAtItsPhaseIsTheRenderersFillOfTheOutlineAtItsPlace) {
  const auto font = Sans(30.0);
  ASSERT_TRUE(font);
  // The places cover whole pixels, plain fractions, a negative coordinate, one just short of the
  // next pixel, and 1/64 steps on either side of a whole pixel.
  const RealPoint places[] = {{100.0, 50.0}, {37.3, 12.71}, {-3.9, 7.123456}, {0.999999, 0.5}, {250.015625, 80.984375}};
  for (std::int16_t level : {1, 3}) {
    renderer->SetAntialiasLevel(level);
    for (std::uint32_t glyph : {0u, 40u, 74u, 90u}) {
      GlyphOutline outline;
      ASSERT_TRUE(font->GetGlyphOutline(glyph, &outline) && !outline.contours.empty()) << glyph;
      for (const RealPoint place : places) {
        CPointListPtr list = GlyphContours(outline);
        list->Offset(place, 0.0, 0.0);
        const IntRect g = FloorBounds(*list);
        // Moves the outline to the origin of its own small window, since the mask picture starts
        // at (0, 0). Passing g.left and g.top to TrimmedMask puts the result back in place.
        list->Offset({-double(g.left), -double(g.top)}, 0.0, 0.0);
        const std::shared_ptr<const GlyphMask> expected =
            TrimmedMask(*renderer->RenderWindingMask(*list, g.Width() + 2, g.Height() + 2), g.left, g.top);

        // Floor, not a cast: -3.9 gives pixel -4 and phase 0.1, while truncation would give -3 and
        // a negative phase of -0.9.
        const IntPoint pixel{static_cast<std::int32_t>(std::floor(place.x)),
                             static_cast<std::int32_t>(std::floor(place.y))};
        const std::shared_ptr<const GlyphMask> mask =
            RenderGlyphMask(*renderer, outline, {place.x - pixel.x, place.y - pixel.y});
        ASSERT_TRUE(expected && mask);
        ASSERT_GT(expected->width, 0);
        const std::string at = std::to_string(level) + " " + std::to_string(glyph) + " " + std::to_string(place.x);
        // The mask's left and top count from the glyph's pixel, the expected ones from the
        // picture's origin, so the pixel is added before they are compared.
        EXPECT_EQ(pixel.x + mask->left, expected->left) << at;
        EXPECT_EQ(pixel.y + mask->top, expected->top) << at;
        EXPECT_EQ(mask->width, expected->width) << at;
        EXPECT_EQ(mask->height, expected->height) << at;
        EXPECT_EQ(mask->values, expected->values) << at;
      }
    }
  }
}

TEST_F(GlyphMaskTest, AMaskIsTrimmedToItsInkAndAnEmptyPictureGivesAnEmptyMask) {
  ComPtr<IPict> picture;
  ASSERT_EQ(CreatePicture(kPictKindMatte, 6, 5, picture.Out()), S_OK);
  // A picture without ink still gives a mask object, of width 0 and without values, so callers can
  // tell it from a null result.
  const std::shared_ptr<const GlyphMask> empty = TrimmedMask(*picture, 3, 4);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->width, 0);
  EXPECT_TRUE(empty->values.empty());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
  const std::uint8_t row[3] = {9, 0, 200};
  // Row 2 gets 9, 0, 200 in columns 1 to 3 and row 3 gets 200 in column 2. The ink box is then 3
  // by 2 at (1, 2), which the origin (3, 4) moves to (4, 6). The zero between the inked pixels
  // stays in the values, as do those beside the 200.
  access->WriteRun(row, 1, 2, 3);
  access->WriteRun(row + 2, 2, 3, 1);
  const std::shared_ptr<const GlyphMask> mask = TrimmedMask(*picture, 3, 4);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->left, 4);
  EXPECT_EQ(mask->top, 6);
  EXPECT_EQ(mask->width, 3);
  EXPECT_EQ(mask->height, 2);
  EXPECT_EQ(mask->values, (std::vector<std::uint8_t>{9, 0, 200, 0, 200, 0}));
}

// Every part of the key that the pixels depend on tells masks apart.
TEST_F(GlyphMaskTest, KeysDifferWithTheFontTheGlyphThePhaseTheLevelAndTheRenderer) {
  const auto regular = Sans(30.0), bold = Sans(30.0, 700), italic = Sans(30.0, 400, true), larger = Sans(31.0);
  ASSERT_TRUE(regular && bold && italic && larger);
  renderer->SetAntialiasLevel(1);
  const RealPoint phase{0.25, 0.5};
  std::vector<GlyphMaskKey> keys = {
      MakeGlyphMaskKey(*regular, 40, phase, *renderer),
      MakeGlyphMaskKey(*bold, 40, phase, *renderer),
      MakeGlyphMaskKey(*italic, 40, phase, *renderer),
      MakeGlyphMaskKey(*larger, 40, phase, *renderer),
      MakeGlyphMaskKey(*regular, 41, phase, *renderer),
      MakeGlyphMaskKey(*regular, 40, {std::nextafter(0.25, 1.0), 0.5}, *renderer),
      MakeGlyphMaskKey(*regular, 40, {0.25, 0.5 + 1.0 / 64}, *renderer),
  };
  renderer->SetAntialiasLevel(3);
  keys.push_back(MakeGlyphMaskKey(*regular, 40, phase, *renderer));
  // The lambda makes the same kind of renderer but is a different factory. The renderer object
  // passed in is unchanged, so this key can differ from keys[7] by nothing but the installed
  // factory.
  SetBrushStrokeRendererFactory([] { return NewBrushStrokeRenderer(); });
  keys.push_back(MakeGlyphMaskKey(*regular, 40, phase, *renderer));
  SetBrushStrokeRendererFactory(&NewBrushStrokeRenderer);
  EXPECT_EQ(MakeGlyphMaskKey(*regular, 40, phase, *renderer), keys[7]) << "the same parts, the same key";

  GlyphMaskCache cache(1 << 20);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    auto mask = std::make_shared<GlyphMask>();
    // Each mask's length marks its key: k + 1 values for keys[k]. If two keys were equal, the
    // later insert would replace the earlier mask and the count would fall short.
    mask->values.assign(k + 1, 1);
    cache.Insert(keys[k], mask);
  }
  ASSERT_EQ(cache.Count(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::shared_ptr<const GlyphMask> found = cache.Find(keys[k]);
    ASSERT_TRUE(found) << k;
    EXPECT_EQ(found->values.size(), k + 1) << k;
  }
}

TEST_F(GlyphMaskTest, TheCacheKeepsTheMostRecentlyUsedMasksWithinItsLimit) {
  // Keys that differ in the glyph alone; the other parts keep their defaults.
  auto key = [](std::uint32_t glyph) {
    GlyphMaskKey k;
    k.glyph = glyph;
    return k;
  };
  auto mask = [](std::size_t bytes) {
    auto m = std::make_shared<GlyphMask>();
    m->values.assign(bytes, 7);
    return m;
  };
  // Room for two masks of 1000 pixels with their fixed cost, not three.
  GlyphMaskCache cache(2600);
  cache.Insert(key(1), mask(1000));
  cache.Insert(key(2), mask(1000));
  // This lookup is part of the scenario, not just a check: Find renews the mask's age, so the next
  // insert drops 2 instead of 1.
  ASSERT_TRUE(cache.Find(key(1)));  // 1 is now the more recent
  cache.Insert(key(3), mask(1000));
  EXPECT_TRUE(cache.Find(key(1)));
  EXPECT_FALSE(cache.Find(key(2)));
  EXPECT_TRUE(cache.Find(key(3)));
  EXPECT_LE(cache.Bytes(), 2600u);

  // Kept again under the same key: replaced, not counted twice.
  cache.Insert(key(3), mask(500));
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.Find(key(3))->values.size(), 500u);
  // A mask larger than the whole limit is not kept and gives nothing up.
  cache.Insert(key(4), mask(5000));
  EXPECT_FALSE(cache.Find(key(4)));
  EXPECT_EQ(cache.Count(), 2u);
  // A lower limit gives up the oldest.
  cache.SetByteLimit(1200);
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(cache.Find(key(3)));
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Bytes(), 0u);
}

}  // namespace
}  // namespace mosaro
