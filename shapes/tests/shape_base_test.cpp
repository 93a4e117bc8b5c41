// What every vector shape shares: bounds, the time test, edit-mode routing,
// the key lists of each kind, keyframe offsets that keep a shape's form, and
// records that cannot be drawn.

#include <cmath>
#include <limits>

#include "actions/action.h"
#include "core/interfaces/editor.h"
#include "core/interfaces/extent.h"
#include "shapers/edit_modes.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/shape_kinds.h"
#include "shapes/shape_paint.h"
#include "shapes/tests/shape_fixture.h"
#include "tests/support/recording_editor.h"

namespace mosaro::test {
namespace {

// Pairs a factory with a name, so that a failure inside a loop over the kinds can say which kind
// it came from.
struct KindEntry {
  const char* name;
  IUnknown* (*factory)();
};
// A kind missing from this table is not covered by the damaged record test, which loops over it.
// The key list test has its own table of factories.
const KindEntry kKinds[] = {
    {"Rectangle", CreateRectangleShaper},       {"LineSegment", CreateLineSegmentShaper},
    {"Polyline", CreatePolylineShaper},         {"Polygon", CreatePolygonShaper},
    {"HermiteClosedCurve", CreateHermiteClosedCurveShaper}, {"HermiteCurve", CreateHermiteCurveShaper},
    {"Ellipse", CreateEllipseShaper},           {"RegularPolygon", CreateRegularPolygonShaper},
    {"Star", CreateStarShaper},
};

// The rounding differs by side. A single point at (10.6, 3.5) has its minima floored to (10, 3)
// and its maxima rounded to (11, 4), so one point can span a pixel, while (10.4, 3.0) gives no
// extent at all. Below zero the floor still goes down, taking -0.5 to -1 and -2.2 to -3. A list
// without points gives the zero rectangle.
TEST(ShapeBounds, PointBoundsFloorTheMinimaAndRoundTheMaxima) {
  struct Case {
    std::vector<RealPoint> points;
    IntRect bounds;
  };
  const Case cases[] = {
      {{}, {0, 0, 0, 0}},
      {{{10.4, 3.0}}, {10, 3, 10, 3}},
      {{{10.6, 3.5}}, {10, 3, 11, 4}},
      {{{-0.5, -2.2}, {4.49, 7.0}}, {-1, -3, 4, 7}},
  };
  for (const Case& c : cases) {
    CPointListPtr list(CreatePointList());
    for (RealPoint p : c.points) list->Append(p, 0.0, 0.0);
    const IntRect r = GetPointBounds(*list);
    // Comparing the four edges as vectors makes one failure print them all together.
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int>{c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom}))
        << c.points.size();
  }
}

// One point has no size of its own here, since 10.4 both floors and rounds to 10. The width and
// height must therefore be exactly the tip's 9, placed so that the hot spot falls on the point.
TEST(ShapeBounds, TipBoundsWidenOnePointByTheTipAlone) {
  ShapeTest::SetTip(9);
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  const BrushTipSize hot = tip->GetHotSpot();
  const IntRect r = GetTipBounds(*Points({{10.4, 20.0}}), *tip);
  EXPECT_EQ(r.left, 10 - hot.width);
  EXPECT_EQ(r.top, 20 - hot.height);
  EXPECT_EQ(r.Width(), 9);
  EXPECT_EQ(r.Height(), 9);
  // This test runs without a fixture object, so it clears the current brush source itself;
  // otherwise the setting would outlast the test.
  SetCurrentBrushSource(nullptr);
}

TEST(ShapeBounds, TheEndsOfTheTimeCountWithinATolerance) {
  struct Case {
    double t;
    bool outside;
  };
  // The samples bracket the tolerance: 5e-11 past the end still counts as inside, while 0.001 past
  // either end is outside. Both ends belong to the range, as 1.0 itself shows.
  for (const Case& c : {Case{1.0, false}, Case{1.0 - 1e-11, false}, Case{2.0 + 5e-11, false}, Case{1.5, false},
                        Case{0.999, true}, Case{2.001, true}}) {
    EXPECT_EQ(CGeomShaper::IsOutsideTime(c.t, 1.0, 2.0), c.outside) << c.t;
  }
}

// Kinds whose own tool is a recording editor.
template <class Base>
class ToolKind final : public Base {
 public:
  // The editor test asks these kinds for editors and not for new instances, so null is enough.
  IUnknown* CreateInstance() override { return nullptr; }

 protected:
  // Replacing just the default editor leaves the choice by mode name to the real base class, which
  // is the part under test.
  IEditor* CreateDefaultEditor() override { return NewComObject<RecordingEditor>(); }
};

TEST(ShapeEditors, NoNameDefaultAndModifyGiveTheKindsToolOtherNamesTheBases) {
  const ComPtr<IShaper> kinds[] = {CShaper::NewShaper<ToolKind<CLineSegmentShaper>>(),
                                   CShaper::NewShaper<ToolKind<CEllipseShaper>>(),
                                   CShaper::NewShaper<ToolKind<CRectangleShaper>>()};
  for (const ComPtr<IShaper>& kind : kinds) {
    auto edit = QueryAs<IShaperEdit>(kind.get());
    // The cast is needed for the loop to compile: a bare nullptr has a type of its own, and the
    // braced list could not then be deduced as a list of const char*.
    for (const char* mode : {static_cast<const char*>(nullptr), "default", "modify"}) {
      ComPtr<IEditor> editor(edit->CreateEditor(mode));
      EXPECT_TRUE(editor) << (mode ? mode : "(none)");
    }
    // The edit modes come from the base.
    EXPECT_TRUE(dynamic_cast<CRotateEditMode*>(ComPtr<IEditor>(edit->CreateEditor("rotate")).get()));
    // The temporary ComPtr holds the editor until the whole expression ends, so the cast looks at
    // a live object. A null editor or one of another class both make the cast null and fail the
    // check.
    EXPECT_TRUE(dynamic_cast<CStretchEditMode*>(ComPtr<IEditor>(edit->CreateEditor("stretch")).get()));
  }
}

// Copies the keys in list order, duplicates included, so the comparisons below fail on a changed
// order as well as on a missing or extra key.
std::vector<std::string> Keys(IStringList* list) {
  std::vector<std::string> keys;
  for (int i = 0; i < list->GetCount(); ++i) keys.push_back(list->GetAt(i));
  return keys;
}

// Takes the base by value, so the shared lists stay unchanged from case to case. The additions go
// at the end, which means a kind's own keys are expected after all the base ones.
std::vector<std::string> Plus(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

TEST(ShapeKeys, EachKindsListsAreTheBaseListsWithItsOwnKeys) {
  const std::vector<std::string> animated = {
      "points",         "xScale",         "yScale",         "xRotation",     "yRotation",
      "zRotation",      "color",          "inkSettings",    "brushSettings", "center point x",
      "center point y", "origin point x", "origin point y", "gradientLeft",  "gradientRight"};
  const std::vector<std::string> fixed = {"ink",  "colorInterpolationHls", "colorInterpolationClockwise", "brush",
                                          "path", "action envelope",       "gradientType"};
  const std::vector<std::string> environment = {
      "ink",           "colorInterpolationHls", "colorInterpolationClockwise", "brush",           "inkSettings",
      "brushSettings", "color",                 "backgroundColor",             "rectOutlineMode", "gradientLeft",
      "gradientRight", "gradientType",          "action envelope"};
  const std::vector<std::string> geometry = {"points",    "xScale",    "yScale", "xRotation",
                                             "yRotation", "zRotation", "path"};
  const std::vector<std::string> open_curve = {"hermiteCurveTension", "hermiteCurveContinuity", "hermiteCurveBias"};
  const std::vector<std::string> closed_curve = {"hermiteClosedCurveTension", "hermiteClosedCurveContinuity",
                                                 "hermiteClosedCurveBias"};
  struct Case {
    IUnknown* (*factory)();
    std::vector<std::string> animated, fixed, environment, geometry;
  };
  // The rectangle's first three lists are written out in full because they are not the base lists
  // with keys added at the end. For example, "frameDuration" stands before the gradient keys, and
  // "rectangleOutlineMode" appears in the environment list where the others have
  // "rectOutlineMode".
  const Case cases[] = {
      {CreateLineSegmentShaper, animated, fixed, environment, geometry},
      {CreatePolylineShaper, animated, fixed, environment, geometry},
      {CreateHermiteCurveShaper, Plus(animated, open_curve), fixed, Plus(environment, open_curve),
       Plus(geometry, open_curve)},
      {CreatePolygonShaper, animated, Plus(fixed, {"polygonPaintStyle"}), Plus(environment, {"polygonPaintStyle"}),
       geometry},
      {CreateHermiteClosedCurveShaper, Plus(animated, closed_curve),
       Plus(fixed, {"closedPathPaintStyle", "hermiteClosedCurvePaintStyle"}),
       Plus(Plus(environment, {"closedPathPaintStyle", "hermiteClosedCurvePaintStyle"}), closed_curve),
       Plus(geometry, closed_curve)},
      {CreateEllipseShaper, animated, Plus(fixed, {"ellipsePaintStyle", "ellipseCenterCreate"}),
       Plus(environment, {"ellipsePaintStyle", "ellipseCenterCreate"}), geometry},
      {CreateRegularPolygonShaper, animated,
       Plus(fixed, {"regularPolygonPaintStyle", "regularPolygonCenterCreate", "regularPolygonSides"}),
       Plus(environment, {"regularPolygonPaintStyle", "regularPolygonCenterCreate", "regularPolygonSides"}),
       geometry},
      {CreateStarShaper, animated, Plus(fixed, {"starPaintStyle", "starCenterCreate", "starPoints", "starSteepness"}),
       Plus(environment, {"starPaintStyle", "starCenterCreate", "starPoints", "starSteepness"}), geometry},
      {CreateRectangleShaper,
       {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "color", "inkSettings", "brushSettings",
        "center point x", "center point y", "origin point x", "origin point y", "frameDuration", "gradientLeft",
        "gradientRight"},
       {"ink", "colorInterpolationHls", "colorInterpolationClockwise", "brush", "path", "rectangleOutlineMode",
        "rectangleCenterCreate", "action envelope", "gradientType"},
       {"ink", "brush", "inkSettings", "brushSettings", "color", "backgroundColor", "colorInterpolationHls",
        "colorInterpolationClockwise", "rectangleOutlineMode", "rectangleCenterCreate", "gradientLeft",
        "gradientRight", "gradientType", "action envelope"},
       geometry},
  };
  for (const Case& c : cases) {
    ComPtr<IUnknown> made(c.factory());
    auto info = QueryAs<IShaperInfo>(made.get());
    // Stops the test here, because every check below goes through this pointer.
    ASSERT_TRUE(info);
    const std::string name = info->GetKindName();
    EXPECT_EQ(Keys(info->GetAnimatedKeys()), c.animated) << name;
    EXPECT_EQ(Keys(info->GetFixedKeys()), c.fixed) << name;
    EXPECT_EQ(Keys(info->GetEnvironmentKeys()), c.environment) << name;
    EXPECT_EQ(Keys(info->GetGeometryKeys()), c.geometry) << name;
    // The edit keys have no column of their own: for each kind they must equal the geometry keys,
    // order included.
    EXPECT_EQ(Keys(info->GetEditKeys()), c.geometry) << name;
    // An instance is a new shaper of the kind with the same lists.
    ComPtr<IUnknown> other(info->CreateInstance());
    auto other_info = QueryAs<IShaperInfo>(other.get());
    ASSERT_TRUE(other_info) << name;
    EXPECT_NE(other.get(), made.get());
    EXPECT_STREQ(other_info->GetKindName(), name.c_str());
    // This compares the list pointers and not their contents, so two instances of a kind must hand
    // out the very same list object.
    EXPECT_EQ(other_info->GetFixedKeys(), info->GetFixedKeys()) << name;
  }
}

TEST(ShapeOffsets, ALineOrRectangleMovedOntoOneLineKeepsOnePixel) {
  CLineSegmentShaper line;
  CRectangleShaper rectangle;
  // The change from "from" to "to" is applied point by point to "base". In the third line case the
  // ends change by (3, 0) and (0, 3), so (0, 0) and (10, 20) become (3, 0) and (10, 23).
  struct Case {
    CShaper* kind;
    CPointListPtr base, from, to;
    std::vector<RealPoint> expected;
  };
  const Case cases[] = {
      // Both ends onto x = 5: the second end goes 1.0 right.
      {&line, Points({{0, 0}, {10, 20}}), Points({{0, 0}, {10, 20}}), Points({{5, 0}, {5, 20}}),
       {{5, 0}, {6, 20}}},
      // Onto one y.
      {&line, Points({{0, 0}, {10, 20}}), Points({{0, 0}, {10, 20}}), Points({{0, 7}, {10, 7}}),
       {{0, 7}, {10, 8}}},
      // Otherwise each end moves by its own change.
      {&line, Points({{0, 0}, {10, 20}}), Points({{1, 1}, {2, 2}}), Points({{4, 1}, {2, 5}}), {{3, 0}, {10, 23}}},
      // A rectangle squeezed to no width keeps a width of 1.0.
      {&rectangle, Points({{0, 0}, {10, 0}, {10, 6}, {0, 6}}), Points({{0, 0}, {10, 0}, {10, 6}, {0, 6}}),
       Points({{3, 0}, {3, 0}, {3, 6}, {3, 6}}), {{3, 0}, {4, 0}, {4, 6}, {3, 6}}},
  };
  // Exact comparison is fine here, since all the coordinates are small whole numbers that a double
  // holds without error.
  for (const Case& c : cases) {
    CPointListPtr out = c.kind->OffsetKindPoints(*c.base, *c.from, *c.to);
    EXPECT_EQ(SamplesOf(*out), c.expected);
  }
}

class DamagedRecords : public ShapeTest {};

TEST_F(DamagedRecords, RenderNothingAndHaveAnEmptyExtentForEveryKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The records cover no points, a single point, four points in one place, and values that are not
  // finite. The last one is finite, so a test for NaN and infinity alone would let it through, yet
  // 1e30 is far beyond what the integer edges of a rectangle can hold.
  const std::vector<std::vector<RealPoint>> records = {
      {},
      {{3, 3}},
      {{3, 3}, {3, 3}, {3, 3}, {3, 3}},
      {{0, 0}, {nan, 4}, {8, 8}, {0, 8}},
      {{0, 0}, {inf, 4}, {8, 8}, {0, 8}},
      {{0, 0}, {1e30, -1e30}, {8, 8}, {0, 8}},
  };
  for (const KindEntry& kind : kKinds) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Each record gets a fresh shaper and table, so nothing kept from one record can influence
      // the next.
      ComPtr<IShaper> shaper = Kind(kind.factory);
      CSettingsTablePtr table = FrameModeTable(0.0);
      CPointListPtr points(CreatePointList());
      for (RealPoint p : records[i]) points->Append(p, 0.0, 0.0);
      Set(table, "points", CreatePointListValue(points));
      auto object = ObjectOf(shaper, table);
      ComPtr<IExtent> extent(shaper->GetExtent(object, 0.0));
      // The extent object must exist even for a damaged record; it is its rectangle that is empty.
      // Render differs, and gives no stroke at all.
      ASSERT_TRUE(extent) << kind.name << " " << i;
      EXPECT_TRUE(extent->GetRect().IsEmpty()) << kind.name << " " << i;
      ComPtr<IStroke> stroke(shaper->Render(nullptr, object, 0.0));
      EXPECT_FALSE(stroke);
    }
  }
  // Checked once after both loops, so a single ink call or mask from any kind with any record
  // fails here.
  EXPECT_TRUE(ink->calls.empty());
  EXPECT_TRUE(Masks().empty());
}

}  // namespace
}  // namespace mosaro::test

namespace mosaro::test {
namespace {

class KeyframeEdits : public ShapeTest {};

TEST_F(KeyframeEdits, MovingBothEndsOfALineOntoOneXKeepsBothKeyframesOnePixelWide) {
  ComPtr<RecordingTimeEdit> time_edit(NewComObject<RecordingTimeEdit>());
  engine->time_edit = time_edit.get();
  engine->time_mode = 1;
  engine->scope = 3;
  // Halfway between the keyframes at 1.0 and 2.0, so the edited points belong to neither and the
  // change has to be carried over to both.
  engine->current_time = 1.5;
  engine->SetActiveObject(true);
  ComPtr<IShaper> line = Kind(CreateLineSegmentShaper);
  CSettingsTablePtr settings = TimeModeTable(1.0, 2.0);
  // Detach gives up the temporary's reference without releasing it, so the pair is still alive
  // when Set receives it.
  Set(settings, "points",
      Pair(CreatePointListValue(Points({{0, 0}, {10, 0}})), CreatePointListValue(Points({{20, 0}, {30, 0}})))
          .Detach());
  // The same 7 goes to the object, the host and the action, and has to be kept equal in all three
  // places. The host is set before the action is executed.
  engine->active_object->Init(settings, 7, line, document);
  QueryAs<IShaperEdit>(line.get())->SetHost(document, 7);

  // At 1.5 the line shows (10, 0) (20, 0); both ends go onto x = 15.
  CSettingsTablePtr parameters(CreateSettingsTable());
  Set(parameters, "points", CreatePointListValue(Points({{15, 0}, {15, 5}})));
  ComPtr<IAction> action(CreateAction(1, nullptr, 7, parameters));
  // The keyframes are worth reading only if the action was carried out, so any other result ends
  // the test.
  ASSERT_EQ(QueryAs<IActionHandler>(line.get())->ExecuteAction(action, nullptr, nullptr), kActionDone);
  ISettingsTable* ends = settings->Lookup("points")->GetInterpolated();
  // The ends change by (5, 0) and (-5, 5). Added to (0, 0) and (10, 0), that gives (5, 0) and (5,
  // 5), both on one x, so the second end is moved on to 6.
  EXPECT_EQ(SamplesOf(*ends->Lookup("start")->GetPointList()), (std::vector<RealPoint>{{5, 0}, {6, 5}}));
  // The same changes take (20, 0) and (30, 0) to (25, 0) and (25, 5), and the second end again
  // goes one further, to 26. The one pixel rule thus holds for each keyframe separately.
  EXPECT_EQ(SamplesOf(*ends->Lookup("end")->GetPointList()), (std::vector<RealPoint>{{25, 0}, {26, 5}}));
}

}  // namespace
}  // namespace mosaro::test
