/*
 * Drives the two path editing modes with pointer and key events and checks what they send to the
 * host as settings tables. The fixture builds an active object from a table, begins a mode on a
 * recording view and draws it into a memory context, while the host callback stores the parameters
 * of each executed action. Tests read commits back from that list and read the mode's own path,
 * transform and outline for the state in mid-drag. MakeObject comes before the mode is begun,
 * except in the test for a missing object.
 */
#include "shapers/path_edit_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/interfaces/action.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "platform/ui/device_context.h"
#include "shapers/edit_modes.h"
#include "shapers/object_keys.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_view_site.h"
#include "tests/support/table_keys.h"

namespace mosaro {
namespace {

using test::OutlinedKind;
using test::Points;
using test::Set;

// A view that snaps to an 8-pixel grid when asked to.
class SnappingView final : public test::RecordingViewSite {
 public:
  // Rounds down to a multiple of 8 rather than to the nearest one: (213, 123) becomes (208, 120),
  // although 216 is closer to 213.
  RealPoint ClientToImageSnapped(IntPoint p) override {
    if (!snap) return RecordingViewSite::ClientToImageSnapped(p);
    return {std::floor(p.x / 8.0) * 8.0, std::floor(p.y / 8.0) * 8.0};
  }
  bool IsSnapToGrid() override { return snap; }
  bool snap = false;
};

// Keeps the prompt ids in the order they are set and drops the other status output. Tests look at
// the last id after a pointer move, which is when the hover prompt is chosen.
class PromptRecorder final : public EditorStatus {
 public:
  void SetPrompt(int id) override { prompts.push_back(id); }
  void SetValueText(int, const std::string&) override {}
  void ShowXY(int, int, int) override {}
  void ShowDegrees(int, int, int, int) override {}
  void ClearValue(int) override {}
  std::vector<int> prompts;
};

struct PathPoint {
  RealPoint p;
  double time;
  double pressure;
};

CPointListPtr PathOf(std::initializer_list<PathPoint> points) {
  CPointListPtr list(CreatePointList());
  for (const PathPoint& p : points) list->Append(p.p, p.time, p.pressure);
  return list;
}

// A null list gives an empty vector, so a missing key in a committed table shows up as a size
// mismatch in ExpectPath and not as a crash.
std::vector<PathPoint> SamplesOf(IPointList* list) {
  std::vector<PathPoint> out;
  for (std::int32_t i = 0; list && i < list->GetCount(); ++i)
    out.push_back({list->GetPoint(i), list->GetTime(i), list->GetPressure(i)});
  return out;
}

// The object's box: 40 x 20 about its position on the path.
constexpr std::initializer_list<RealPoint> kBox = {{-20, -10}, {20, -10}, {20, 10}, {-20, 10}};

class PathModeTest : public ::testing::Test {
 protected:
  PathModeTest() {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1));
    document->host = host.get();
    // Shares ownership of the parameters table, so that it can still be read after the action
    // itself is gone. The change is stored but not applied to the object.
    host->execute = [this](IAction* action) {
      tables.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    view->document = document.get();
    view->dc = &dc;
    SetEditorStatus(&status);
  }
  // The status pointer is global and points at a member of this fixture, so it has to be cleared
  // before that member is destroyed.
  ~PathModeTest() override { SetEditorStatus(nullptr); }

  // Can be called again within one test to replace the object. Tests that need further keys, such
  // as a time span or floater offsets, set them on settings afterwards but before they begin the
  // mode.
  void MakeObject(CPointListPtr path, RealPoint scale = {1, 1}, double z_rotation = 0.0,
                  std::initializer_list<RealPoint> points = kBox) {
    settings = test::FrameModeTable(0.0);
    Set(settings, "points", CreatePointListValue(Points(points)));
    Set(settings, "path", CreatePointListValue(path));
    Set(settings, "xScale", CreateDoubleValue(scale.x));
    Set(settings, "yScale", CreateDoubleValue(scale.y));
    Set(settings, "zRotation", CreateDoubleValue(z_rotation));
    document->engine->SetActiveObject(true);
    document->engine->active_object->Init(settings, 1, shaper.get(), document.get());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 1);
  }
  // Draws once into the shared context, so the feedback is already on the image when this returns.
  // A test that wants a clean image for comparison has to copy it before calling this.
  template <class Mode>
  ComPtr<Mode> Begin(const char* name) {
    ComPtr<Mode> mode(dynamic_cast<Mode*>(CreateEditMode(name)));
    mode->BeginEdit(view.get());
    mode->Draw(dc);
    return mode;
  }
  ComPtr<CEditPathEditMode> EditPath() { return Begin<CEditPathEditMode>("edit path"); }
  ComPtr<CCenterPointEditMode> CenterPoint() { return Begin<CCenterPointEditMode>("center point"); }
  // Sends a single move between press and release. The release carries no pressure, so the
  // pressure that ends up in the path comes from the press or the move.
  static void Drag(CEditMode* mode, IntPoint from, IntPoint to) {
    mode->OnButtonDown(from, kKeyLeftButton, 0, 1.0);
    mode->OnMouseMove(to, kKeyLeftButton, 1.0);
    mode->OnButtonUp(to, 0);
  }
  // Uses at() so that a test in which nothing was committed fails with an exception instead of
  // reading past the end of the list.
  std::vector<PathPoint> CommittedPath(std::size_t i = 0) const {
    return SamplesOf(PointListIn(tables.at(i).get(), "fullPath"));
  }
  // Returns (666, 666) when the key is missing or the list does not hold exactly one point. A zero
  // point would not do as the fallback, because an offset of (0, 0) is a valid expected result.
  RealPoint CommittedPoint(std::string_view key, std::size_t i = 0) const {
    IPointList* list = PointListIn(tables.at(i).get(), key);
    return list && list->GetCount() == 1 ? list->GetPoint(0) : RealPoint(666, 666);
  }
  std::vector<std::string> CommittedKeys(std::size_t i = 0) const { return test::KeysOf(tables.at(i).get()); }

  ui::MemoryDC dc{400, 300};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<SnappingView> view{NewComObject<SnappingView>()};
  ComPtr<IShaper> shaper = CShaper::NewShaper<OutlinedKind>();
  CSettingsTablePtr settings;
  PromptRecorder status;
  std::vector<ComPtr<ISettingsTable>> tables;
};

// The size check leaves this helper at once on a mismatch, which keeps the loop from indexing past
// the shorter vector. The calling test carries on after it.
void ExpectPath(const std::vector<PathPoint>& got, const std::vector<PathPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].p.x, want[i].p.x, 1e-9) << i;
    EXPECT_NEAR(got[i].p.y, want[i].p.y, 1e-9) << i;
    EXPECT_NEAR(got[i].time, want[i].time, 1e-9) << i;
    EXPECT_NEAR(got[i].pressure, want[i].pressure, 1e-9) << i;
  }
}

TEST_F(PathModeTest, AnObjectThatDoesNotMoveGrowsAPathFromAClickElsewhere) {
  MakeObject(PathOf({{{100, 80}, 0.0, 1.0}, {{100, 80}, 0.0, 1.0}}));
  ComPtr<CEditPathEditMode> mode = EditPath();
  // Two equal points are one point, shown as one handle.
  ASSERT_EQ(mode->EditPath()->GetCount(), 1);
  mode->OnMouseMove({150, 150}, 0, 1.0);
  EXPECT_EQ(status.prompts.back(), CEditPathEditMode::kPromptNoExtent);
  // The click adds a point one time unit later and drags it at once.
  mode->OnButtonDown({200, 150}, kKeyLeftButton, 0, 1.0);
  EXPECT_EQ(mode->state(), 2);
  EXPECT_TRUE(view->captured);
  EXPECT_TRUE(CEditPathEditMode::HasPathExtent(mode->EditPath()));
  mode->OnMouseMove({210, 155}, kKeyLeftButton, 1.0);
  mode->OnButtonUp({210, 155}, 0);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(CommittedKeys(), std::vector<std::string>{"fullPath"});
  ExpectPath(CommittedPath(), {{{100, 80}, 0.0, 1.0}, {{210, 155}, 1.0, 1.0}});
  EXPECT_FALSE(view->captured);
  // The object with that path hovers with the other prompt.
  MakeObject(PointListIn(tables[0].get(), "fullPath")->CopyRange(0, -1));
  mode = EditPath();
  mode->OnMouseMove({150, 150}, 0, 1.0);
  EXPECT_EQ(status.prompts.back(), CEditPathEditMode::kPromptExtent);
}

TEST_F(PathModeTest, APathOfOnePointIsStoredAsTwoPointsOneTimeUnitApart) {
  MakeObject(PathOf({{{100, 80}, 2.0, 0.5}}));
  ComPtr<CEditPathEditMode> mode = EditPath();
  // The press is one pixel off the point in both directions. A drag that kept that gap would end
  // at (120, 90), not at the pointer's (121, 91). The pressure of 0.5 gives way to the drag's 1.0,
  // while the time of 2.0 stays and the second point gets 3.0.
  Drag(mode.get(), {101, 81}, {121, 91});
  ASSERT_EQ(tables.size(), 1u);
  // The moved point follows the pointer itself.
  ExpectPath(CommittedPath(), {{{121, 91}, 2.0, 1.0}, {{121, 91}, 3.0, 1.0}});
}

TEST_F(PathModeTest, WhereAClickBesideThePointsInsertsAndWithWhatTimeAndPressure) {
  // Three points on a line; a segment runs 100 pixels.
  const auto path = [] {
    return PathOf({{{50, 50}, 0.0, 0.2}, {{150, 50}, 2.0, 0.6}, {{250, 50}, 4.0, 1.0}});
  };
  const struct {
    IntPoint click;
    std::int32_t index;
    PathPoint inserted;
    // Time and pressure are interpolated by d1 / (d1 + d2), the distances from the click to the
    // segment's two ends. For (75, 51) these are about 25.02 and 75.01, a fraction slightly above
    // 0.25, hence the wider tolerance. For (150, 90) they are 40 and 107.7, so the fraction is
    // 0.2708: time 2 + 0.5416 and pressure 0.6 + 0.1083. A click at equal distances gives exactly
    // one half.
    double tolerance;
  } cases[] = {
      {{100, 53}, 1, {{100, 53}, 1.0, 0.4}, 1e-9},    // halfway along the first segment, 3 pixels off
      {{75, 51}, 1, {{75, 51}, 0.5, 0.3}, 2e-3},      // a quarter of the way
      {{200, 47}, 2, {{200, 47}, 3.0, 0.8}, 1e-9},    // the second segment
      {{10, 50}, 0, {{10, 50}, 0.0, 0.2}, 1e-9},      // beyond the first point
      {{290, 80}, 3, {{290, 80}, 5.0, 1.0}, 1e-9},    // after the end
      {{150, 90}, 2, {{150, 90}, 2.5416, 0.7083}, 1e-3},  // far from the curve: after the nearest point
  };
  for (const auto& c : cases) {
    MakeObject(path());
    ComPtr<CEditPathEditMode> mode = EditPath();
    mode->OnButtonDown(c.click, kKeyLeftButton, 0, 1.0);
    ASSERT_EQ(mode->EditPath()->GetCount(), 4) << c.click.x;
    EXPECT_EQ(mode->PathIndex(), c.index) << c.click.x;
    const std::vector<PathPoint> got = SamplesOf(mode->EditPath());
    // The new point lies at the click and is not projected onto the segment, so (100, 53) keeps
    // its 3 pixels of distance from the line. That is why the position is compared exactly.
    EXPECT_EQ(got[c.index].p, c.inserted.p) << c.click.x;
    EXPECT_NEAR(got[c.index].time, c.inserted.time, c.tolerance) << c.click.x;
    EXPECT_NEAR(got[c.index].pressure, c.inserted.pressure, c.tolerance) << c.click.x;
    // Ends the mode with the button still down, so the next case starts from a new object and a
    // new mode.
    mode->EndEdit(1);
  }
}

TEST_F(PathModeTest, ShiftClickDeletesAPointOnlyWhenOthersRemain) {
  // A two-point path loses its point and commits at once.
  MakeObject(PathOf({{{100, 80}, 0.0, 1.0}, {{200, 80}, 1.0, 1.0}}));
  ComPtr<CEditPathEditMode> mode = EditPath();
  // Taken after the mode has drawn, so it includes the feedback. Comparing with it shows that a
  // Shift press beside the points leaves the drawing as it was.
  const QImage before = dc.Image().copy();
  mode->SetModifierKeys(kModifierShift);
  mode->OnButtonDown({150, 120}, kKeyLeftButton, 0, 1.0);  // beside the points: nothing
  EXPECT_EQ(mode->state(), 0);
  EXPECT_TRUE(tables.empty());
  EXPECT_EQ(dc.Image(), before);
  // The deletion commits on the press, without a release. One point remains, at time 0, and it is
  // stored as a pair at times 0 and 1.
  mode->OnButtonDown({200, 80}, kKeyLeftButton, 0, 1.0);
  ASSERT_EQ(tables.size(), 1u);
  ExpectPath(CommittedPath(), {{{100, 80}, 0.0, 1.0}, {{100, 80}, 1.0, 1.0}});
  EXPECT_EQ(mode->state(), 0);

  // The only point is not deleted: the press is an ordinary one.
  MakeObject(PathOf({{{100, 80}, 0.0, 1.0}}));
  mode = EditPath();
  mode->SetModifierKeys(kModifierShift);
  mode->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  EXPECT_EQ(mode->state(), 1);
  EXPECT_EQ(mode->EditPath()->GetCount(), 1);
  // Still the one commit from the first half of the test; this press has sent nothing.
  EXPECT_EQ(tables.size(), 1u);
}

TEST_F(PathModeTest, ASnappedDragLandsOnTheGridAndTheCrossFollowsTheObject) {
  MakeObject(PathOf({{{100, 80}, 0.0, 1.0}, {{200, 80}, 1.0, 1.0}}));
  Set(settings, "timeMode", CreateShortValue(1));
  Set(settings, "startTime", CreateDoubleValue(0.0));
  Set(settings, "endTime", CreateDoubleValue(1.0));
  // At time 0.5 of a span from 0 to 1 the object is between the ends of its path, so dragging the
  // last point also moves the object. The time is set before the mode begins because the starting
  // centre is compared with it.
  view->time = 0.5;
  view->snap = true;
  ComPtr<CEditPathEditMode> mode = EditPath();
  IObjectInstance* object = document->engine->active_object.get();
  const RealPoint centre = mode->transform().position;
  EXPECT_EQ(centre, shaper->ProgressAlongPath(object, 0.5, nullptr));
  mode->OnButtonDown({200, 80}, kKeyLeftButton, 0, 1.0);
  mode->OnMouseMove({213, 123}, kKeyLeftButton, 1.0);
  EXPECT_EQ(mode->EditPath()->GetPoint(1), RealPoint(208, 120));
  // Passes the path being edited, which has not been committed yet; the call with nullptr above
  // gave the place on the object's present path.
  const RealPoint expected = shaper->ProgressAlongPath(object, 0.5, mode->EditPath());
  EXPECT_EQ(mode->transform().position, expected);
  EXPECT_NE(expected, centre);
  // The box went along with the cross.
  EXPECT_NEAR(mode->FeedbackOutline()->GetPoint(0).x, expected.x - 20, 1e-9);
  mode->OnButtonUp({213, 123}, 0);
  ExpectPath(CommittedPath(), {{{100, 80}, 0.0, 1.0}, {{208, 120}, 1.0, 1.0}});
}

TEST_F(PathModeTest, AModifierChangeDuringADragKeepsThePointsPressure) {
  MakeObject(PathOf({{{100, 80}, 0.0, 1.0}, {{200, 80}, 1.0, 0.3}}));
  ComPtr<CEditPathEditMode> mode = EditPath();
  mode->OnButtonDown({200, 80}, kKeyLeftButton, 0, 0.3);
  // The press has pressure 0.3 and the move 0.7, so the two can be told apart. A modifier change
  // brings no pressure of its own and must leave the 0.7 from the last move in place.
  mode->OnMouseMove({220, 90}, kKeyLeftButton, 0.7);
  EXPECT_DOUBLE_EQ(mode->EditPath()->GetPressure(1), 0.7);
  mode->SetModifierKeys(kModifierCtrl);
  EXPECT_DOUBLE_EQ(mode->EditPath()->GetPressure(1), 0.7);
  EXPECT_EQ(mode->EditPath()->GetPoint(1), RealPoint(220, 90));
  mode->OnButtonUp({220, 90}, 0);
  ExpectPath(CommittedPath(), {{{100, 80}, 0.0, 1.0}, {{220, 90}, 1.0, 0.7}});
}

TEST_F(PathModeTest, TheFeedbackIsTakenOffTheViewByEveryWayOut) {
  MakeObject(PathOf({{{100, 80}, 0.0, 1.0}, {{200, 80}, 1.0, 1.0}}));
  const QImage clean = dc.Image().copy();
  // Escape during a drag, a drag that commits, an insertion.
  for (int way = 0; way < 3; ++way) {
    ComPtr<CEditPathEditMode> mode = EditPath();
    EXPECT_NE(dc.Image(), clean);
    if (way == 0) {
      mode->OnButtonDown({200, 80}, kKeyLeftButton, 0, 1.0);
      mode->OnMouseMove({230, 120}, kKeyLeftButton, 1.0);
      mode->OnKey(0x1B, false, false);  // a fresh snapshot is shown again
      mode->Draw(dc);
    } else if (way == 1) {
      Drag(mode.get(), {200, 80}, {230, 120});
    } else {
      Drag(mode.get(), {150, 160}, {160, 170});
    }
    mode->EndEdit(1);
    EXPECT_EQ(dc.Image(), clean) << way;
  }
}

// MakeObject is not called, so the modes begin, draw and receive a whole drag with no object to
// work on. Neither may commit or capture the pointer.
TEST_F(PathModeTest, WithoutAnActiveObjectNothingHappens) {
  ComPtr<CEditPathEditMode> path = EditPath();
  EXPECT_EQ(path->EditPath(), nullptr);
  Drag(path.get(), {100, 80}, {140, 90});
  ComPtr<CCenterPointEditMode> centre = CenterPoint();
  Drag(centre.get(), {100, 80}, {140, 90});
  EXPECT_TRUE(tables.empty());
  EXPECT_FALSE(view->captured);
}

// Center point.

// Where the object's points land on the image with the committed change
// applied (or none).
std::vector<RealPoint> Placed(IPointList& points, RealPoint offset, RealPoint position, RealPoint scale,
                              double z_rotation) {
  // Works on a copy, since the caller places the same points twice. The offset is in object units
  // and so has to be added before scaling and rotation. With scale (2, 0.5) and the centre moved
  // by (10, 5), an offset of (-5, -10) scales to (-10, -5) and cancels the move.
  CPointListPtr copy = points.CopyRange(0, -1);
  copy->Offset(offset, 0.0, 0.0);
  TransformPointList(*copy, scale, 0.0, 0.0, z_rotation, position, {320, 240});
  std::vector<RealPoint> out;
  for (std::int32_t i = 0; i < copy->GetCount(); ++i) out.push_back(copy->GetPoint(i));
  return out;
}

TEST_F(PathModeTest, ACentreMovedWithoutShiftLeavesTheObjectWhereItWas) {
  const struct {
    RealPoint scale;
    double z_rotation;
  } cases[] = {{{1, 1}, 0.0}, {{2, 0.5}, 0.0}, {{1, 1}, std::numbers::pi / 2}, {{1.5, 1}, 0.4}};
  for (const auto& c : cases) {
    tables.clear();
    MakeObject(PathOf({{{100, 80}, 0.0, 0.0}, {{100, 80}, 1.0, 0.0}}), c.scale, c.z_rotation);
    ComPtr<CCenterPointEditMode> mode = CenterPoint();
    const RealPoint box = mode->FeedbackOutline()->GetPoint(4);
    mode->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
    // Two moves make the offset add up over steps of (6, 3) and (4, 2). Keeping just the last step
    // would leave the box in the wrong place.
    mode->OnMouseMove({106, 83}, kKeyLeftButton, 1.0);
    mode->OnMouseMove({110, 85}, kKeyLeftButton, 1.0);
    // The box stays, the cross moves.
    EXPECT_NEAR(mode->FeedbackOutline()->GetPoint(4).x, box.x, 1e-9);
    EXPECT_NEAR(mode->FeedbackOutline()->GetPoint(4).y, box.y, 1e-9);
    EXPECT_EQ(mode->transform().position, RealPoint(110, 85));
    mode->OnButtonUp({110, 85}, 0);
    ASSERT_EQ(tables.size(), 1u);
    // Both keys are needed together: the path moves the centre and offsetPoints moves the points
    // back by the same amount. Sending one alone would shift the object.
    EXPECT_EQ(CommittedKeys(), (std::vector<std::string>{"path", "offsetPoints"}));
    const std::vector<PathPoint> path = SamplesOf(PointListIn(tables[0].get(), "path"));
    ExpectPath(path, {{{110, 85}, 0.0, 0.0}, {{110, 85}, 1.0, 0.0}});
    CPointListPtr points = Points(kBox);
    const std::vector<RealPoint> before = Placed(*points, {0, 0}, {100, 80}, c.scale, c.z_rotation);
    const std::vector<RealPoint> after =
        Placed(*points, CommittedPoint("offsetPoints"), {110, 85}, c.scale, c.z_rotation);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << i;
      EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << i;
    }
  }
}

TEST_F(PathModeTest, ShiftMovesTheObjectWithItsCentreForThePartOfTheDragItIsHeld) {
  // Held all along; pressed halfway.
  const struct {
    bool shift_from_start;
    RealPoint offset;
  } cases[] = {{true, {0, 0}}, {false, {-5, 0}}};
  // The centre moves 15 pixels in all. With Shift held throughout, the box's left edge goes from
  // 80 to 95. When Shift comes after the first 5 pixels, those stay in the offset as -5 and the
  // edge ends at 90.
  for (const auto& c : cases) {
    tables.clear();
    MakeObject(PathOf({{{100, 80}, 0.0, 0.0}}));
    ComPtr<CCenterPointEditMode> mode = CenterPoint();
    if (c.shift_from_start) mode->SetModifierKeys(kModifierShift);
    mode->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
    mode->OnMouseMove({105, 80}, kKeyLeftButton, 1.0);
    mode->SetModifierKeys(kModifierShift);
    mode->OnMouseMove({115, 80}, kKeyLeftButton, 1.0);
    // With Shift the box goes along with the cross.
    EXPECT_NEAR(mode->FeedbackOutline()->GetPoint(0).x, 95 + c.offset.x, 1e-9);
    mode->OnButtonUp({115, 80}, 0);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(CommittedPoint("offsetPoints"), c.offset);
    ExpectPath(SamplesOf(PointListIn(tables[0].get(), "path")), {{{115, 80}, 0.0, 0.0}});
  }
}

TEST_F(PathModeTest, APressWithoutAMovePlacesTheCentreByTheNextClick) {
  MakeObject(PathOf({{{100, 80}, 0.0, 0.0}}));
  ComPtr<CCenterPointEditMode> mode = CenterPoint();
  mode->OnButtonDown({40, 40}, kKeyLeftButton, 0, 1.0);
  mode->OnButtonUp({40, 40}, 0);
  // A press and release without a move starts placement by click: the centre now follows the
  // pointer with no button down, and the next press commits.
  EXPECT_EQ(mode->state(), 3);
  mode->OnMouseMove({90, 70}, 0, 1.0);
  EXPECT_EQ(status.prompts.back(), CCenterPointEditMode::kPromptClickAgain);
  EXPECT_EQ(mode->transform().position, RealPoint(90, 70));
  EXPECT_TRUE(tables.empty());
  mode->OnButtonDown({90, 70}, kKeyLeftButton, 0, 1.0);
  ASSERT_EQ(tables.size(), 1u);
  // The centre went from (100, 80) to (90, 70), so the points are offset by the opposite (10, 10)
  // to stay where they were. The first press at (40, 40) adds nothing to this.
  EXPECT_EQ(CommittedPoint("offsetPoints"), RealPoint(10, 10));
}

TEST_F(PathModeTest, ACentreBackWhereItBeganSendsNoPath) {
  MakeObject(PathOf({{{100, 80}, 0.0, 0.0}}));
  ComPtr<CCenterPointEditMode> mode = CenterPoint();
  mode->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  mode->OnMouseMove({130, 80}, kKeyLeftButton, 1.0);
  // The steps of +30 and -30 cancel. The path key is left out because the centre has not changed,
  // but the offset is still sent, as (0, 0).
  mode->OnMouseMove({100, 80}, kKeyLeftButton, 1.0);
  mode->OnButtonUp({100, 80}, 0);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(CommittedKeys(), std::vector<std::string>{"offsetPoints"});
  EXPECT_EQ(CommittedPoint("offsetPoints"), RealPoint(0, 0));
}

TEST_F(PathModeTest, ANearZeroScaleDividesTheStepByFiveUntilItIsAtMost1000) {
  // At scale 0.001 one pixel is 1000 object units. One pixel along x is at the limit and stays
  // 1000, and two give 2000, divided to 400. One pixel on both axes gives 1000 on each and is
  // still divided to 200, so the axes are measured together.
  const struct {
    IntPoint to;
    RealPoint offset;
  } cases[] = {{{101, 80}, {-1000, 0}}, {{101, 81}, {-200, -200}}, {{102, 80}, {-400, 0}}};
  for (const auto& c : cases) {
    tables.clear();
    MakeObject(PathOf({{{100, 80}, 0.0, 0.0}}), {0.001, 0.001});
    ComPtr<CCenterPointEditMode> mode = CenterPoint();
    Drag(mode.get(), {100, 80}, c.to);
    mode->OnButtonDown(c.to, kKeyLeftButton, 0, 1.0);  // a press within the threshold places it by a click
    ASSERT_EQ(tables.size(), 1u) << c.to.x;
    EXPECT_NEAR(CommittedPoint("offsetPoints").x, c.offset.x, 1e-6) << c.to.x << "," << c.to.y;
    EXPECT_NEAR(CommittedPoint("offsetPoints").y, c.offset.y, 1e-6) << c.to.x << "," << c.to.y;
  }
}

TEST_F(PathModeTest, AFloatingSelectionTakesNewReferenceOffsets) {
  // Scales that turn one pixel into (12.7, -3.2) object units.
  MakeObject(PathOf({{{100, 80}, 0.0, 0.0}}), {1 / 12.7, 1 / 3.2});
  Set(settings, "floaterXRefOffset", CreateShortValue(50));
  Set(settings, "floaterYRefOffset", CreateShortValue(40));
  ComPtr<CCenterPointEditMode> mode = CenterPoint();
  mode->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  mode->OnButtonUp({100, 80}, 0);
  mode->OnMouseMove({101, 79}, 0, 1.0);
  EXPECT_NEAR(mode->PointOffset().x, -12.7, 1e-9);
  EXPECT_NEAR(mode->PointOffset().y, 3.2, 1e-9);
  mode->OnButtonDown({101, 79}, kKeyLeftButton, 0, 1.0);
  ASSERT_EQ(tables.size(), 1u);
  // The offset is cut to whole units before it is applied: 50 + 12 = 62 and 40 - 3 = 37. Cutting
  // the sum instead would turn 36.8 into 36.
  EXPECT_EQ(ShortIn(tables[0].get(), "floaterXRefOffset"), 62);
  EXPECT_EQ(ShortIn(tables[0].get(), "floaterYRefOffset"), 37);
}

TEST_F(PathModeTest, TheCentreFeedbackIsTakenOffTheViewAtTheEnd) {
  MakeObject(PathOf({{{100, 80}, 0.0, 0.0}}));
  const QImage clean = dc.Image().copy();
  ComPtr<CCenterPointEditMode> mode = CenterPoint();
  EXPECT_NE(dc.Image(), clean);
  mode->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  mode->OnMouseMove({130, 100}, kKeyLeftButton, 1.0);
  mode->SetModifierKeys(kModifierShift);
  mode->OnMouseMove({140, 100}, kKeyLeftButton, 1.0);
  // Ends the mode in mid-drag, after the box has been drawn both standing still and moving with
  // the cross, so the last drawn state has to be the one taken off.
  mode->EndEdit(1);
  EXPECT_EQ(dc.Image(), clean);
}

}  // namespace
}  // namespace mosaro
