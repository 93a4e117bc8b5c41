// The masks each kind asks the renderer for, their bounds and extents, the
// clipping of a mask to the drawing area, and what the ink is given.

#include "core/interfaces/extent.h"
#include "core/path_geometry.h"
#include "shapes/geom_shaper.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/shape_kinds.h"
#include "shapes/shape_paint.h"
#include "shapes/tests/shape_fixture.h"

namespace mosaro::test {
namespace {

std::vector<int> RectOf(const IntRect& r) { return {r.left, r.top, r.right, r.bottom}; }

class ShapeMasks : public ShapeTest {
 protected:
  // The hot spot comes from the brush in force, so a test must call SetTip before it asks for
  // this.
  BrushTipSize Hot() { return GetBrushTipPicture()->GetHotSpot(); }
  // Gives the extent at time 0 as left, top, right, bottom. A shaper that returns no extent gives
  // an empty vector, so a comparison with four expected numbers fails instead of dereferencing
  // null.
  std::vector<int> ExtentOf(IShaper* shaper, IObjectInstance* object) {
    ComPtr<IExtent> extent(shaper->GetExtent(object, 0.0));
    return extent ? RectOf(extent->GetRect()) : std::vector<int>{};
  }
  // The outline's samples back in image coordinates.
  static std::vector<RealPoint> Placed(const MaskCall& call, const std::vector<int>& bounds) {
    // Offset shifts a list in place, so the shift is made on a copy. The recorded call keeps its
    // mask coordinates for later checks.
    CPointListPtr copy = call.points->CopyRange(0, -1);
    copy->Offset({double(bounds[0]), double(bounds[1])}, 0.0, 0.0);
    return SamplesOf(*copy);
  }
};

TEST_F(ShapeMasks, OpenShapesStrokeTheOutlineWithTheTipInTheTipBounds) {
  SetTip(5);
  const BrushTipSize hot = Hot();
  // The points lie at 50 ± 10 and 50 ± 5, so the outline spans 40 to 60 and 45 to 55. The tip
  // reaches back by its hot spot and forward by the rest of its 5 pixels. The mask is therefore 25
  // x 15 wherever the hot spot lies.
  const std::vector<int> bounds = {40 - hot.width, 45 - hot.height, 60 + 5 - hot.width, 55 + 5 - hot.height};
  for (auto factory : {CreateLineSegmentShaper, CreatePolylineShaper}) {
    // The renderer double's log is static and outlives each shaper, so it is emptied before every
    // case to let the count of one below refer to this case alone.
    Masks().clear();
    ComPtr<IShaper> shaper = Kind(factory);
    auto object = ObjectOf(shaper, Record({{-10, -5}, {10, 5}}, {50, 50}));
    EXPECT_EQ(ExtentOf(shaper, object), bounds);
    // The stroke that Render returns goes into a temporary that lets go of it at once. The test
    // wants only the calls which the drawing leaves in the renderer's log.
    ComPtr<IStroke>(shaper->Render(nullptr, object, 0.0));
    ASSERT_EQ(Masks().size(), 1u);
    const MaskCall& call = Masks()[0];
    EXPECT_EQ(call.op, "outline");
    EXPECT_EQ(call.mode, kOutlinePath);
    EXPECT_EQ(call.size, IntPoint(bounds[2] - bounds[0], bounds[3] - bounds[1]));
    EXPECT_EQ(Placed(call, bounds), (std::vector<RealPoint>{{40, 45}, {60, 55}}));
  }
}

TEST_F(ShapeMasks, ClosedShapesFillOrStrokeTheClosedOutlineByPaintStyle) {
  SetTip(5);
  const BrushTipSize hot = Hot();
  // The triangle placed at (100, 100) covers 100 to 120 and 100 to 110. A fill keeps just these
  // bounds, while a stroke adds the tip around them, as for the open shapes.
  const std::vector<int> filled = {100, 100, 120, 110};
  const std::vector<int> stroked = {100 - hot.width, 100 - hot.height, 125 - hot.width, 115 - hot.height};
  struct Case {
    IUnknown* (*factory)();
    const char* style_key;
    std::int16_t style;
    const char* op;
    std::int32_t mode;
  };
  // Styles 1 and 2 both lead to a fill and 0 to a stroke. The mode -1 is what the double notes for
  // operations that take no outline mode. The ellipse strokes in a different mode from the two
  // polygon kinds.
  const Case cases[] = {
      {CreatePolygonShaper, "polygonPaintStyle", 1, "polygon", -1},
      {CreatePolygonShaper, "polygonPaintStyle", 0, "outline", kOutlinePath},
      {CreateRegularPolygonShaper, "regularPolygonPaintStyle", 0, "outline", kOutlinePath},
      {CreateStarShaper, "starPaintStyle", 2, "polygon", -1},
      {CreateEllipseShaper, "ellipsePaintStyle", 1, "polygon", -1},
      {CreateEllipseShaper, "ellipsePaintStyle", 0, "outline", kOutlinePathCapped},
  };
  for (const Case& c : cases) {
    Masks().clear();
    ComPtr<IShaper> shaper = Kind(c.factory);
    // The kinds all get the same three points, the star and the ellipse too. Their outline is
    // expected to be the stored points, not a figure worked out anew from the kind's parameters.
    CSettingsTablePtr record = Record({{0, 0}, {20, 0}, {10, 10}}, {100, 100});
    Set(record, c.style_key, CreateShortValue(c.style));
    auto object = ObjectOf(shaper, record);
    const std::vector<int>& bounds = c.style ? filled : stroked;
    EXPECT_EQ(ExtentOf(shaper, object), bounds) << c.style_key << c.style;
    ComPtr<IStroke>(shaper->Render(nullptr, object, 0.0));
    ASSERT_EQ(Masks().size(), 1u) << c.style_key;
    const MaskCall& call = Masks()[0];
    EXPECT_EQ(call.op, c.op) << c.style_key << c.style;
    EXPECT_EQ(call.mode, c.mode) << c.style_key << c.style;
    // Checked for fills and strokes alike: 20 x 10 for the fill and 25 x 15 for the stroke.
    EXPECT_EQ(call.size, IntPoint(bounds[2] - bounds[0], bounds[3] - bounds[1]));
    // The closing side is part of the outline.
    EXPECT_EQ(Placed(call, bounds), (std::vector<RealPoint>{{100, 100}, {120, 100}, {110, 110}, {100, 100}}))
        << c.style_key << c.style;
  }
}

TEST_F(ShapeMasks, CurvesDrawTheSplineSampledThroughTheTransformedControlPoints) {
  SetTip(1);
  struct Case {
    IUnknown* (*factory)();
    bool closed;
    const char* tension_key;
    const char* style_key;
  };
  for (const Case& c : {Case{CreateHermiteCurveShaper, false, "hermiteCurveTension", nullptr},
                        Case{CreateHermiteClosedCurveShaper, true, "hermiteClosedCurveTension",
                             "hermiteClosedCurvePaintStyle"}}) {
    // The stored tension is a whole number that is scaled by 0.2 for the sampler, so these two
    // values cover 0.0 and 1.0.
    for (std::int16_t tension : {0, 5}) {
      Masks().clear();
      ComPtr<IShaper> shaper = Kind(c.factory);
      CSettingsTablePtr record = Record({{0, 0}, {30, 0}, {30, 30}}, {40, 40});
      Set(record, c.tension_key, CreateShortValue(tension));
      auto object = ObjectOf(shaper, record);
      // The expectation samples control points that are already moved by (40, 40). It matches only
      // if the shaper transforms the control points first and samples the curve afterwards.
      CPointListPtr expected =
          SampleCurve(*Points({{40, 40}, {70, 40}, {70, 70}}), c.closed, tension * 0.2, 0.0, 0.0, 16);
      // There are 16 samples to a segment. Three control points make two segments when open, hence
      // 32, and a third one back to the start when closed, hence 48.
      ASSERT_EQ(expected->GetCount(), c.closed ? 48 : 32);
      CPointListPtr outline(shaper->GetTransformedPoints(object, 0.0, nullptr));
      EXPECT_EQ(SamplesOf(*outline), SamplesOf(*expected)) << c.tension_key << tension;
      if (tension == 5) {
        // No tangents: the first segment runs straight along y = 40.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(outline->GetPoint(i).y, 40.0, 1e-9) << i;
      }
      // The bounds are needed to take the drawn points back from mask coordinates to image
      // coordinates, so they are read before the drawn list is compared.
      const std::vector<int> bounds = ExtentOf(shaper, object);
      ComPtr<IStroke>(shaper->Render(nullptr, object, 0.0));
      ASSERT_EQ(Masks().size(), 1u);
      std::vector<RealPoint> drawn = Placed(Masks()[0], bounds);
      // A closed outline repeats its first sample at the end. That extra point is checked and then
      // removed, so that 48 drawn samples face 48 expected ones. No paint style is set in the
      // record, and the closed curve is then filled, with bounds that leave the tip out.
      if (c.closed) {
        ASSERT_EQ(drawn.back(), drawn.front());
        drawn.pop_back();
        EXPECT_EQ(Masks()[0].op, "polygon");
        EXPECT_EQ(bounds, RectOf(GetPointBounds(*expected)));
      } else {
        EXPECT_EQ(Masks()[0].op, "outline");
      }
      ASSERT_EQ(drawn.size(), SamplesOf(*expected).size());
      // The drawn samples were shifted into the mask and back, which can cost the last bits of a
      // double. They are compared with a tolerance, unlike the transformed points above, which
      // must match exactly.
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i].x, expected->GetPoint(i).x, 1e-9);
        EXPECT_NEAR(drawn[i].y, expected->GetPoint(i).y, 1e-9);
      }
    }
  }
}

TEST_F(ShapeMasks, TheRectangleFillsItsCornersOrStrokesThemClosedWithTheExtentGrownByTheTip) {
  SetTip(5);
  const BrushTipSize hot = Hot();
  ComPtr<IShaper> shaper = Kind(CreateRectangleShaper);
  // Half sizes 5 and 3 around the centre (10, 8) give the corners (5, 5) and (15, 11).
  auto object = ObjectOf(shaper, Record({{-5, -3}, {5, -3}, {5, 3}, {-5, 3}}, {10, 8}));
  EXPECT_EQ(ExtentOf(shaper, object), (std::vector<int>{5, 5, 15, 11}));
  ComPtr<IStroke>(shaper->Render(nullptr, object, 0.0));
  ASSERT_EQ(Masks().size(), 1u);
  EXPECT_EQ(Masks()[0].op, "polygon");
  EXPECT_EQ(Masks()[0].size, IntPoint(10, 6));
  // The fill gets the four corners relative to the extent's top left, without the repeated first
  // corner that the polygon kinds add.
  EXPECT_EQ(SamplesOf(*Masks()[0].points), (std::vector<RealPoint>{{0, 0}, {10, 0}, {10, 6}, {0, 6}}));

  Masks().clear();
  auto outlined = ObjectOf(shaper, Record({{-5, -3}, {5, -3}, {5, 3}, {-5, 3}}, {10, 8}));
  Set(outlined->GetSettings(), "rectangleOutlineMode", CreateShortValue(1));
  // The rectangle grows by the hot spot on all four sides and by one more pixel at the right and
  // bottom. The open shapes instead add the tip size less the hot spot there. With a hot spot of 2
  // this gives 3, 3, 18, 14 and a mask of 15 x 11.
  const std::vector<int> grown = {5 - hot.width, 5 - hot.height, 15 + hot.width + 1, 11 + hot.height + 1};
  EXPECT_EQ(ExtentOf(shaper, outlined), grown);
  ComPtr<IStroke>(shaper->Render(nullptr, outlined, 0.0));
  ASSERT_EQ(Masks().size(), 1u);
  const MaskCall& call = Masks()[0];
  EXPECT_EQ(call.op, "outline");
  EXPECT_EQ(call.mode, kOutlinePath);
  EXPECT_EQ(call.size, IntPoint(grown[2] - grown[0], grown[3] - grown[1]));
  // Closed, and placed so that the tip's centre runs along the corners.
  const double cx = 5 / 2, cy = 5 / 2;
  // The divisions are between integers, so cx and cy are 2 and not 2.5. The expected path is (2,
  // 2), (12, 2), (12, 8), (2, 8) and back to (2, 2).
  EXPECT_EQ(SamplesOf(*call.points),
            (std::vector<RealPoint>{{cx, cy}, {cx + 10, cy}, {cx + 10, cy + 6}, {cx, cy + 6}, {cx, cy}}));
}

TEST_F(ShapeMasks, AMaskCoversOnlyThePartOfTheShapeInTheDrawingArea) {
  // An ellipse far larger than any mask the renderer makes.
  ComPtr<IShaper> shaper = Kind(CreateEllipseShaper);
  // With 240 points around the ellipse, point 120 lies half way round from point 0, at the left
  // end. The last check on the smaller target relies on this index.
  CPointListPtr ellipse = MakeEllipsePoints({-1500, -1000}, {1500, 1000}, 240);
  CSettingsTablePtr record = Record({}, {160, 120});
  Set(record, "points", CreatePointListValue(ellipse));
  auto object = ObjectOf(shaper, record);
  // The extent is not clipped: 160 - 1500 is -1340 and 120 + 1000 is 1120. Only the mask is cut
  // down, from 3000 x 2000 to the drawing area.
  EXPECT_EQ(ExtentOf(shaper, object), (std::vector<int>{-1340, -880, 1660, 1120}));

  // Onto the frame's own picture.
  ComPtr<IStroke>(shaper->Render(nullptr, object, 0.0));
  ASSERT_EQ(Masks().size(), 1u);
  EXPECT_EQ(Masks()[0].size, IntPoint(320, 240));
  ASSERT_EQ(ink->calls.size(), 1u);
  EXPECT_EQ(RectOf(ink->calls[0].rect), (std::vector<int>{0, 0, 320, 240}));

  // Onto a smaller target.
  ComPtr<IPict> target;
  // A target of another size than the frame shows that the drawing area is taken from the target
  // when there is one.
  ASSERT_EQ(CreatePicture(kPictKindColor, 100, 80, target.Out()), S_OK);
  ComPtr<IStroke>(shaper->Render(target, object, 0.0));
  ASSERT_EQ(Masks().size(), 2u);
  EXPECT_EQ(Masks()[1].size, IntPoint(100, 80));
  // The outline lies in the mask's own coordinates: its left end is 1340
  // pixels left of the target.
  EXPECT_NEAR(Masks()[1].points->GetPoint(120).x, -1340.0, 1e-6);

  // A shape wholly outside the area asks for no mask and paints nothing.
  Masks().clear();
  auto away = ObjectOf(shaper, Record({{0, 0}, {10, 0}, {10, 10}}, {5000, 5000}));
  EXPECT_FALSE(ComPtr<IStroke>(shaper->Render(nullptr, away, 0.0)));
  EXPECT_TRUE(Masks().empty());
  // The two applications are those of the ellipse above, so the shape outside has added none.
  EXPECT_EQ(ink->calls.size(), 2u);
}

TEST_F(ShapeMasks, TheInkPaintsTheMaskWhereItLiesAndGetsTheMaskFrameOnlyWhileTheMaskIsOn) {
  ComPtr<IShaper> shaper = Kind(CreatePolygonShaper);
  auto object = ObjectOf(shaper, Record({{-5, -3}, {5, -3}, {5, 3}, {-5, 3}}, {10, 8}));
  ComPtr<IPict> frame, mask_frame;
  ASSERT_EQ(CreatePicture(kPictKindColor, 320, 240, frame.Out()), S_OK);
  ASSERT_EQ(CreatePicture(kPictKindMatte, 320, 240, mask_frame.Out()), S_OK);
  // The reader hands out a reference of its own at each call, so the local pointer stays valid for
  // the comparison below.
  engine->mask_reader->frame_at = [&](double) { return mask_frame.AddRef(); };

  ComPtr<IStroke>(shaper->Render(frame, object, 0.4));  // outside its time
  EXPECT_TRUE(ink->calls.empty());

  // The order of these three renders fixes the indices used below: 0 is with the mask off, 1 with
  // it on, and 2 with it on but without a target.
  ComPtr<IStroke>(shaper->Render(frame, object, 0.0));
  engine->mask_on = 1;
  ComPtr<IStroke>(shaper->Render(frame, object, 0.0));
  ComPtr<IStroke>(shaper->Render(nullptr, object, 0.0));
  ASSERT_EQ(ink->calls.size(), 3u);
  for (const InkCall& call : ink->calls) {
    EXPECT_TRUE(call.had_settings);
    // The recording ink notes -1 when its settings hold no time, so 0 shows that the render time
    // reached the settings before the ink was applied.
    EXPECT_EQ(call.time, 0.0);
    EXPECT_EQ(call.mask_at, IntPoint(0, 0));
    // The place in the mask frame is the shape's place in the image. It stays (5, 5) for the third
    // call too, although that one paints at the origin of its own picture.
    EXPECT_EQ(call.frame_at, IntPoint(5, 5));
    EXPECT_EQ(call.mask_size, IntPoint(10, 6));
  }
  EXPECT_EQ(ink->calls[0].target, frame.get());
  EXPECT_EQ(RectOf(ink->calls[0].rect), (std::vector<int>{5, 5, 15, 11}));
  EXPECT_EQ(ink->calls[0].mask_frame, nullptr);
  EXPECT_EQ(ink->calls[1].mask_frame, mask_frame.get());
  // Without a target the shape paints a picture of its own, of the mask's size.
  EXPECT_NE(ink->calls[2].target, frame.get());
  EXPECT_EQ(ink->calls[2].target->GetWidth(), 10);
  EXPECT_EQ(RectOf(ink->calls[2].rect), (std::vector<int>{0, 0, 10, 6}));
  // The settings are taken back after each application.
  EXPECT_FALSE(ink->settings);
}

TEST_F(ShapeMasks, TheStampedOutlineFollowsThePixelPathOfTheOutlineClosedForClosedShapes) {
  SetTip(3);
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  struct Case {
    IUnknown* (*factory)();
    RealPoint last;
  };
  // Both kinds get the corners (10, 10), (20, 10) and (20, 20). The polyline ends at the third,
  // while the polygon runs back to the first.
  for (const Case& c : {Case{CreatePolylineShaper, {20, 20}}, Case{CreatePolygonShaper, {10, 10}}}) {
    Masks().clear();
    ComPtr<IShaper> shaper = Kind(c.factory);
    // The outline methods are called on the class and not through IShaper. The casts are
    // unchecked, so a factory added to the cases must make a shaper derived from CGeomShaper.
    auto* kind = static_cast<CGeomShaper*>(static_cast<CShaper*>(shaper.get()));
    CSettingsTablePtr record = Record({{0, 0}, {10, 0}, {10, 10}}, {10, 10});
    auto object = ObjectOf(shaper, record);
    IntRect bounds;
    CPointListPtr path = kind->GetOutlinePath(record, *tip, &bounds, 0.0, object);
    // Two opposite corners are enough here, since they span the same box as the whole path.
    EXPECT_EQ(RectOf(bounds), RectOf(GetTipBounds(*Points({{10, 10}, {20, 20}}), *tip)));
    // One pixel apart all the way, ending where the outline ends.
    ASSERT_GT(path->GetCount(), 20);
    EXPECT_EQ(path->GetPoint(0), RealPoint(10, 10));
    EXPECT_EQ(path->GetPoint(path->GetCount() - 1), c.last);
    ComPtr<IPict> mask = kind->RenderStampedOutline(record, 0.0, &bounds, object);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetWidth(), bounds.Width());
    // The double makes a blank mask picture without logging it, so the stamp is the only entry.
    ASSERT_EQ(Masks().size(), 1u);
    EXPECT_EQ(Masks()[0].op, "stamp");
    EXPECT_EQ(Masks()[0].points->GetCount(), path->GetCount());
  }
}

}  // namespace
}  // namespace mosaro::test
