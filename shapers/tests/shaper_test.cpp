/*
 * Checks how a CShaper turns an object's settings into places, points and bounds, and how a points
 * edit is spread over keyframes. The geometry tests build an object over a settings table and call
 * the shaper directly; the table is also where the shaper caches its extent, so tests read and
 * clear the cache there. The SpreadPointsTest fixture adds a recording document and edit engine,
 * whose time, mode and scope decide whether an edit moves both keyframes or is left to another
 * handler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "actions/action.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/undo.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"

namespace mosaro {
namespace {

using test::FixtureKind;
using test::ObjectOf;
using test::Points;
using test::Set;

ComPtr<IShaper> NewFixture(bool brush = false) {
  return CShaper::NewShaper<FixtureKind>(CShaper::EnvelopeKind::kPlain, brush);
}

// The cast holds because the shapers passed here come from NewFixture, which makes a class derived
// from CShaper.
CShaper& AsBase(IShaper* shaper) { return *static_cast<CShaper*>(shaper); }

TEST(ShaperTest, AnswersItsPartsAndTheEnvelopeAsOneObject) {
  ComPtr<IShaper> shaper = NewFixture();
  auto envelope = QueryAs<IActionEnvelope>(shaper.get());
  ASSERT_TRUE(envelope);
  // The envelope's identity is the shaper's.
  auto back = QueryAs<IShaperInfo>(envelope.get());
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->GetKindName(), "Fixture");
  EXPECT_TRUE(QueryAs<IShaperEdit>(shaper.get()));
  EXPECT_TRUE(QueryAs<IActionHandler>(shaper.get()));
  auto info = QueryAs<IShaperInfo>(shaper.get());
  // CreateInstance returns a reference the caller owns, and this pointer takes it over.
  ComPtr<IUnknown> other(info->CreateInstance());
  EXPECT_TRUE(QueryAs<IActionEnvelope>(other.get()));
  // Every list is built once and kept.
  EXPECT_EQ(info->GetAnimatedKeys(), QueryAs<IShaperInfo>(other.get())->GetAnimatedKeys());
}

TEST(ShaperTest, ProgressAlongThePath) {
  ComPtr<IShaper> shaper = NewFixture();
  CPointListPtr path = Points({{0, 0}, {100, 0}, {100, 100}});
  // Adds the path to the given table and asks for the place at t, so each case differs just in its
  // table and time.
  auto at = [&](CSettingsTablePtr table, double t) {
    Set(table, "path", CreatePointListValue(path));
    return shaper->ProgressAlongPath(ObjectOf(shaper, table), t, nullptr);
  };
  const RealPoint first{0, 0};
  // The end and the middle are taken from the shaper and not written as coordinates. The three
  // checks below make sure that they differ, since later cases use them as the expected answers.
  const RealPoint last = at(test::TimeModeTable(1.0, 2.0), 2.0);
  const RealPoint middle = at(test::TimeModeTable(1.0, 2.0), 1.5);
  EXPECT_NE(last, first);
  EXPECT_NE(middle, first);
  EXPECT_NE(middle, last);

  // Frame mode stays on the first point whatever the time.
  EXPECT_EQ(at(test::FrameModeTable(1.0), 1.0), first);
  EXPECT_EQ(at(test::FrameModeTable(1.0), 7.0), first);
  // A segment of no length.
  EXPECT_EQ(at(test::TimeModeTable(1.0, 1.0 + 1e-11), 1.0), first);
  // Before and after the segment.
  EXPECT_EQ(at(test::TimeModeTable(1.0, 2.0), 0.5), first);
  // Times past the end are held at the end: 9.0 lies far after 2.0 and still gives the last place.
  EXPECT_EQ(at(test::TimeModeTable(1.0, 2.0), 9.0), last);

  // An envelope that leaves 0..1 is clamped; one that is linear changes nothing.
  auto with_envelope = [&](CPointListPtr curve, double t) {
    CSettingsTablePtr table = test::TimeModeTable(1.0, 2.0);
    Set(table, "action envelope", CreatePointListValue(curve));
    return at(std::move(table), t);
  };
  // At 1.5 the object is half way, 0.5. This curve turns that into 1.5, which is clamped to 1 and
  // gives the end of the path. The next curve gives -1.5, which is clamped to 0 and gives its
  // start.
  EXPECT_EQ(with_envelope(Points({{0, 0}, {1, 3}}), 1.5), last);
  EXPECT_EQ(with_envelope(Points({{0, 0}, {1, -3}}), 1.5), first);
  // Here 0.5 stays 0.5, so the place is the same as without an envelope.
  EXPECT_EQ(with_envelope(Points({{0, 0}, {1, 1}}), 1.5), middle);
  // After the segment the curve is read at its end, not past it (past its last
  // point the curve reads 0, which sent an ended object back to its start).
  EXPECT_EQ(with_envelope(Points({{0, 0}, {1, 1}}), 9.0), last);

  // A path given by the caller; no path at all is the origin.
  EXPECT_EQ(shaper->ProgressAlongPath(ObjectOf(shaper, test::FrameModeTable(0)), 0, Points({{7, 8}})),
            RealPoint(7, 8));
  EXPECT_EQ(shaper->ProgressAlongPath(ObjectOf(shaper, test::FrameModeTable(0)), 0, nullptr), RealPoint(0, 0));
}

TEST(ShaperTest, TransformedPointsFollowScaleRotationAndPath) {
  ComPtr<IShaper> shaper = NewFixture();
  CSettingsTablePtr table = test::FrameModeTable(0.0);
  Set(table, "points", CreatePointListValue(Points({{1, 2}, {-3, 4}})));
  // A path of one point gives a constant offset, so (1, 2) is expected at (51, 62) and (-3, 4) at
  // (47, 64).
  Set(table, "path", CreatePointListValue(Points({{50, 60}})));
  // Without transform keys (neutral values) or with identity ones: the path offset.
  for (bool identity_keys : {false, true}) {
    if (identity_keys) {
      Set(table, "xScale", CreateDoubleValue(1.0));
      Set(table, "yScale", CreateDoubleValue(1.0));
      Set(table, "zRotation", CreateDoubleValue(0.0));
    }
    CPointListPtr moved(shaper->GetTransformedPoints(ObjectOf(shaper, table), 0.0, nullptr));
    // An assertion, because the reads below need both points to exist.
    ASSERT_EQ(moved->GetCount(), 2);
    EXPECT_EQ(moved->GetPoint(0), RealPoint(51, 62));
    EXPECT_EQ(moved->GetPoint(1), RealPoint(47, 64));
  }
  // A mistyped scale is neutral too.
  Set(table, "xScale", CreateStringValue("2"));
  // The text "2" for xScale is ignored and not converted, so x stays 1 + 50 = 51, while y becomes
  // 2 x 2 + 60 = 64.
  Set(table, "yScale", CreateDoubleValue(2.0));
  CPointListPtr scaled(shaper->GetTransformedPoints(ObjectOf(shaper, table), 0.0, nullptr));
  EXPECT_EQ(scaled->GetPoint(0), RealPoint(51, 64));
  // Not at the object's time: no points of its own.
  EXPECT_EQ(shaper->GetTransformedPoints(ObjectOf(shaper, table), 3.0, nullptr), nullptr);
}

TEST(ShaperTest, PerspectiveDepthIsHeldInFrontOfTheEye) {
  ComPtr<IShaper> shaper = NewFixture();
  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("doc"));
  // The frame size sets the centre of the perspective: 320 x 240 gives (160, 120).
  document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1));
  // The shaper reaches the frame size through its host, so this must come before the points are
  // transformed.
  QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
  CSettingsTablePtr table = test::FrameModeTable(0.0);
  Set(table, "points", CreatePointListValue(Points({{10, 1000}})));
  // A quarter turn about the x axis moves the whole y distance of 1000 into depth and leaves y at
  // 0.
  Set(table, "xRotation", CreateDoubleValue(std::numbers::pi / 2));
  CPointListPtr out(shaper->GetTransformedPoints(ObjectOf(shaper, table), 0.0, nullptr));
  // The point lands 1000 behind the picture plane: its depth is raised to
  // -288, which magnifies by 320 / 32 about the frame centre (160, 120).
  const RealPoint p = out->GetPoint(0);
  // The depth of -288 leaves 320 - 288 = 32, hence the factor 10: x becomes 160 - 1500 = -1340 and
  // y becomes 120 - 1200 = -1080. The tolerance covers the cosine of pi / 2, which is not exactly
  // zero in floating point.
  EXPECT_NEAR(p.x, 160 + (10 - 160) * 10.0, 1e-6);
  EXPECT_NEAR(p.y, 120 + (0 - 120) * 10.0, 1e-6);
}

TEST(ShaperTest, ExtentInsideTheObjectsTimeAndItsCache) {
  ComPtr<IShaper> shaper = NewFixture();
  CSettingsTablePtr table = test::TimeModeTable(1.0, 2.0);
  // Both keyframes hold the same points, so the interpolated bounds are equal at each time inside
  // the segment and one expected rectangle is enough.
  Set(table, "points", test::Pair(CreatePointListValue(Points({{10, 20}, {30, 40}})),
                                  CreatePointListValue(Points({{10, 20}, {30, 40}})))
                           .Detach());
  auto object = ObjectOf(shaper, table);
  const IntRect bounds = Points({{10, 20}, {30, 40}})->GetBounds();

  // The ends count within 1e-10; outside there is nothing and no cache.
  for (double t : {1.0 - 5e-11, 2.0 + 5e-11, 1.5}) {
    ComPtr<IExtent> extent(shaper->GetExtent(object, t));
    ASSERT_TRUE(extent) << t;
    EXPECT_EQ(extent->GetRect(), bounds) << t;
  }
  for (double t : {0.9, 2.1}) {
    // Clears what an earlier call cached, so that an entry found afterwards could have come just
    // from the call under test.
    table->RemoveValue("extent", nullptr);
    EXPECT_EQ(shaper->GetExtent(object, t), nullptr) << t;
    EXPECT_EQ(table->Lookup("extent"), nullptr) << t;
  }

  // A cached rectangle answers only within 1e-10 of its time.
  const IntRect marker{1, 2, 3, 4};
  // The marker differs from the real bounds, so getting it back proves that the cache answered and
  // nothing was computed.
  CShaper::SetCachedExtent(object, 1.5, marker);
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object, 1.5 + 5e-11))->GetRect(), marker);
  // 1.6 is too far from the cached 1.5, so the bounds are computed again and cached under the new
  // time, which replaces the marker.
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object, 1.6))->GetRect(), bounds);
  EXPECT_DOUBLE_EQ(table->Lookup("extentTime")->GetDouble(), 1.6);
  IntRect cached;
  // Asking for a time that does not match is more than a miss: it also removes the rectangle and
  // its time from the table. The two entries belong together and go together.
  EXPECT_FALSE(CShaper::GetCachedExtent(object, 1.5, &cached));
  EXPECT_EQ(table->Lookup("extent"), nullptr);
  EXPECT_EQ(table->Lookup("extentTime"), nullptr);
}

TEST(ShaperTest, BrushKindsGrowByTheTipsHotSpotAndOnePixel) {
  // Half of the 4 x 6 tip gives the hot spot (2, 3), which is the margin on each side.
  BrushTipShape brush{kBrushTipRectangle, 4, 6};
  // The source is shared beyond this test and refers to the local brush, so it has to be cleared
  // before the test ends.
  SetCurrentBrushSource([&] { return brush; });
  ComPtr<IShaper> shaper = NewFixture(true);
  CSettingsTablePtr table = test::FrameModeTable(0.0);
  Set(table, "points", CreatePointListValue(Points({{10, 20}, {30, 40}})));
  auto object = ObjectOf(shaper, table);
  const IntRect b = Points({{10, 20}, {30, 40}})->GetBounds();
  // The extent adds one pixel at the right and bottom beyond the hot spot: 2 + 1 = 3 and 3 + 1 =
  // 4. Left and top grow by 2 and 3 alone.
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object, 0.0))->GetRect(),
            (IntRect{b.left - 2, b.top - 3, b.right + 3, b.bottom + 4}));
  // ComputeBounds grows by the hot spot alone, without the additional pixel that GetExtent adds.
  EXPECT_EQ(ComPtr<IExtent>(shaper->ComputeBounds(object, 0.0))->GetRect(),
            (IntRect{b.left - 2, b.top - 3, b.right + 2, b.bottom + 3}));
  SetCurrentBrushSource(nullptr);
}

TEST(ShaperTest, OffsetPointsMovesEachSampleByItsChange) {
  CPointListPtr base(CreatePointList());
  base->Append({1, 1}, 5.0, 0.5);
  base->Append({2, 2}, 6.0, 0.7);
  // Each result is the base plus the new point minus the old one: (1, 1) + (3, 4) - (0, 0) = (4,
  // 5), and (2, 2) + (10, 0) - (10, 10) = (2, -8). The base sets the count, so the third pair is
  // ignored.
  CPointListPtr result =
      CShaper::OffsetPoints(*base, *Points({{0, 0}, {10, 10}, {99, 99}}), *Points({{3, 4}, {10, 0}, {0, 0}}));
  ASSERT_EQ(result->GetCount(), 2);
  EXPECT_EQ(result->GetPoint(0), RealPoint(4, 5));
  EXPECT_EQ(result->GetPoint(1), RealPoint(2, -8));
  // Times and pressures are not carried over: the base had 6.0 and 0.7 here.
  EXPECT_EQ(result->GetTime(1), 0.0);
  EXPECT_EQ(result->GetPressure(1), 0.0);
}

// Keeps the label of each changed track: the tracks die with the edit.
class LabelTimeEdit final : public test::RecordingTimeEdit {
 public:
  void FramesChanged(IKeyTrack* track, double, double, IInterfaceList*) override {
    labels.push_back(test::TrackLabel(track));
  }
  std::vector<std::string> labels;
};

class SpreadPointsTest : public ::testing::Test {
 protected:
  // Sets up an edit that will be spread: time mode, scope 3 and a current time strictly between
  // the keyframes. Tests then change one condition at a time.
  void SetUp() override {
    document.Reset(NewComObject<test::RecordingMovieDocument>("doc"));
    // A borrowed pointer; the engine lives as long as the document, which the fixture holds.
    engine = document->engine.get();
    engine->time_edit = &time_edit;
    engine->time_mode = 1;
    engine->scope = 3;
    // Half way between 1.0 and 2.0, so the object shows the mean of its keyframes: x values 0 and
    // 20 give 10, and 10 and 30 give 20.
    engine->current_time = 1.5;
    engine->SetActiveObject(true);
    settings = test::TimeModeTable(1.0, 2.0);
    Set(settings, "points", test::Pair(CreatePointListValue(Points({{0, 0}, {10, 0}})),
                                       CreatePointListValue(Points({{20, 0}, {30, 0}})))
                                .Detach());
    // Planted so that its removal can be observed; what it contains does not matter.
    Set(settings, "extent", CreatePointListValue(Points({{0, 0}, {1, 1}})));
    // The id 7 is repeated in SetHost and in the action made by Spread, so that all three name the
    // same object.
    engine->active_object->Init(settings, 7, shaper, document);
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 7);
  }
  ActionStatus Spread(ISettingsTable* parameters, IUndoStep* recorder = nullptr) {
    ComPtr<IAction> action(CreateAction(1, nullptr, 7, parameters));
    // Calls the edit step directly on the base class, without going through the shaper's action
    // handling. The recorder may be null, in which case nothing is kept for undoing.
    return AsBase(shaper).SpreadPointsEdit(action, recorder, nullptr);
  }
  CSettingsTablePtr PointsParameters(IPointList* points) {
    CSettingsTablePtr parameters(CreateSettingsTable());
    Set(parameters, "points", CreatePointListValue(points));
    return parameters;
  }
  IPointList* Keyframe(const char* end) {
    // Looks the list up anew on each call, because an edit may replace the stored value and a
    // pointer kept from before would then be out of date.
    return settings->Lookup("points")->GetInterpolated()->Lookup(end)->GetPointList();
  }

  ComPtr<IShaper> shaper = NewFixture();
  ComPtr<test::RecordingMovieDocument> document;
  test::RecordingEditEngine* engine = nullptr;
  LabelTimeEdit time_edit;
  CSettingsTablePtr settings;
};

TEST_F(SpreadPointsTest, MovesBothKeyframesByTheChangeAndRefreshes) {
  // At 1.5 the object shows (10, 0) (20, 0); the edit moves the first point by (1, 2).
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  // The shown first point goes from (10, 0) to (11, 2), a change of (1, 2) that is added to the
  // first point of both keyframes: (0, 0) becomes (1, 2) and (20, 0) becomes (21, 2). The second
  // point is unchanged, so its keyframes stay put.
  EXPECT_EQ(Spread(PointsParameters(Points({{11, 2}, {20, 0}})), step), kActionDone);
  EXPECT_EQ(Keyframe("start")->GetPoint(0), RealPoint(1, 2));
  EXPECT_EQ(Keyframe("start")->GetPoint(1), RealPoint(10, 0));
  EXPECT_EQ(Keyframe("end")->GetPoint(0), RealPoint(21, 2));
  EXPECT_EQ(settings->Lookup("extent"), nullptr);
  // Both keyframes move but a single track is reported.
  EXPECT_EQ(time_edit.labels, std::vector<std::string>{"object+object"});
  // Undone by the recorder.
  step->ApplyAll();
  EXPECT_EQ(Keyframe("start")->GetPoint(0), RealPoint(0, 0));
  EXPECT_EQ(Keyframe("end")->GetPoint(0), RealPoint(20, 0));
}

TEST_F(SpreadPointsTest, OtherEditsOnlyDropTheCachedExtent) {
  struct Case {
    const char* name;
    std::int16_t scope, mode;
    bool two_keys;
    CPointListPtr points;
  };
  // Each row differs from the fixture's working setup in one respect, which is then the reason the
  // edit is declined.
  const Case cases[] = {
      {"two keys", 3, 1, true, Points({{11, 2}, {20, 0}})},
      {"at the start keyframe", 1, 1, false, Points({{11, 2}, {20, 0}})},
      {"at the end keyframe", 2, 1, false, Points({{11, 2}, {20, 0}})},
      {"frame mode", 3, 0, false, Points({{11, 2}, {20, 0}})},
      // Fewer new points than a keyframe holds would read past the list.
      {"short edit", 3, 1, false, Points({{11, 2}})},
  };
  for (const Case& c : cases) {
    engine->scope = c.scope;
    engine->time_mode = c.mode;
    // The previous round removed the extent, so it has to be planted again for the check to mean
    // anything.
    Set(settings, "extent", CreatePointListValue(Points({{0, 0}, {1, 1}})));
    CSettingsTablePtr parameters = PointsParameters(c.points);
    // A second key makes this more than a change of points, and spreading does not apply.
    if (c.two_keys) Set(parameters, "xScale", CreateDoubleValue(2));
    // Not handled still has an effect: the cached extent is dropped, since whoever handles the
    // edit next will change the shape.
    EXPECT_EQ(Spread(parameters), kActionNotHandled) << c.name;
    EXPECT_EQ(settings->Lookup("extent"), nullptr) << c.name;
    EXPECT_EQ(Keyframe("start")->GetPoint(0), RealPoint(0, 0)) << c.name;
  }
  // No keyframe was touched, so no track may be reported as changed.
  EXPECT_TRUE(time_edit.labels.empty());
}

TEST_F(SpreadPointsTest, AKeyframeLongerThanTheObjectAtTheTimeIsLeftAlone) {
  // The end keyframe has a third sample; the object at 1.5 shows only two.
  Set(settings, "points", test::Pair(CreatePointListValue(Points({{0, 0}, {10, 0}})),
                                     CreatePointListValue(Points({{20, 0}, {30, 0}, {40, 0}})))
                              .Detach());
  // Three new points are enough for the end keyframe, but its third sample has no shown point to
  // measure a change from. The edit is declined as a whole and not applied to the first two
  // samples.
  EXPECT_EQ(Spread(PointsParameters(Points({{11, 2}, {20, 0}, {0, 0}}))), kActionNotHandled);
  EXPECT_EQ(Keyframe("end")->GetCount(), 3);
}

}  // namespace
}  // namespace mosaro
