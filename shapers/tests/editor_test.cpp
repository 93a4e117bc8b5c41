/*
 * Drives the shape editor through a test subclass and checks what it shows, computes and sends
 * out: cursors, drag tests, canvas-to-shape coordinates, move actions and drag requests. The
 * fixture wires a recording document, host and view together and calls BeginEdit before the test
 * body runs, so the tests start with an editor already attached to a view. Setters on the subclass
 * put the editor directly into a state, and the recorded cursors, inputs and action tables are
 * then compared with literal values. The drag threshold and the shape dragger are shared by the
 * whole process, so the tests that change them put them back.
 */
#include "shapers/editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/interfaces/action.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "platform/ui/device_context.h"
#include "resources/program_resources.h"
#include "shapers/object_keys.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

// An editor whose state the test sets, recording the cursors it shows and
// the inputs it re-applies.
class TestEditor final : public CEditor {
 public:
  void ShowCursor(std::int16_t id) override { cursors.push_back(id); }
  // The base call comes first so that the editor really processes the point; the recording only
  // adds a trace. Direct calls from a test are recorded too, not just the editor's own
  // re-applications.
  void PointInput(RealPoint point, double time) override {
    CEditor::PointInput(point, time);
    inputs.push_back(point);
  }
  bool IsFilledShape() override { return filled; }
  void SetState(std::int16_t s) { state_ = s; }
  void SetOutline(CPointListPtr points) { outline_points_ = std::move(points); }
  void SetReference(RealPoint p) { reference_point_ = p; }
  void SetLastMouse(IntPoint p) { last_mouse_ = p; }

  std::vector<std::int16_t> cursors;
  std::vector<RealPoint> inputs;
  bool filled = true;
};

class EditorTest : public ::testing::Test {
 protected:
  // The image layer is 320 by 240, the same size the transform tests pass to TransformPointList.
  // Forward and inverse mapping agree only while these two stay equal.
  EditorTest() {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1));
    document->host = host.get();
    host->execute = [this](IAction* action) {
      ids.push_back(action->GetId());
      // The table is shared, not just pointed at, so it can still be read after the action that
      // carried it is gone.
      tables.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    view->document = document.get();
    // Runs after the document, host and engine are connected, because the editor reaches them
    // through the view.
    editor->BeginEdit(view.get());
  }
  // -2 means that no cursor was shown yet; it differs from the -1 that the state tables use for a
  // state without its own cursor.
  std::int16_t LastCursor() const { return editor->cursors.empty() ? -2 : editor->cursors.back(); }

  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>()};
  ComPtr<TestEditor> editor{NewComObject<TestEditor>()};
  std::vector<std::uint16_t> ids;
  std::vector<ComPtr<ISettingsTable>> tables;
};

// Checks which table wins. A handle under the point comes before the shape, the shape before the
// state cursors, and a busy state overrides a handle that is not captured. The outline spans 20 to
// 60 both ways, so (20, 20) is a corner handle, (40, 40) is inside and (200, 200) is empty canvas.
TEST_F(EditorTest, CursorsFollowCaptureScopeStateAndAlt) {
  static constexpr StateCursors kStates{200, 201, -1};
  static constexpr StateCursors kAlternate{300, 301, 302};
  editor->SetCursorTables(&kStates, &kAlternate, &GetHandleCursorTable(), &GetShapeCursorTable());
  editor->SetOutline(test::Points({{20, 20}, {60, 20}, {60, 60}, {20, 60}}));

  const struct {
    IntPoint point;
    bool captured;
    std::int16_t scope, state;
    std::int16_t cursor;
  } cases[] = {
      {{20, 20}, false, 0, 0, 116},  // over a handle: released row
      {{20, 20}, true, 3, 0, 113},   // captured row, scope 3
      {{40, 40}, false, 2, 0, 108},  // over the shape
      {{200, 200}, false, 0, 0, 200},
      {{200, 200}, false, 0, 1, 201},
      {{200, 200}, false, 0, 3, 201},  // state 3 without its own cursor: busy
      {{-32768, -32768}, true, 1, 2, 180},  // the "none" point: the shape cursor
  };
  for (const auto& c : cases) {
    document->engine->scope = c.scope;
    editor->SetState(c.state);
    // Scope and state are set before the call because UpdateCursor picks the cursor from their
    // current values.
    editor->UpdateCursor(c.point, c.captured);
    EXPECT_EQ(LastCursor(), c.cursor) << c.point.x << " state " << c.state;
  }
  // Busy over a handle shows the state cursor unless a handle is dragged.
  editor->SetState(1);
  editor->UpdateCursor({20, 20}, false);
  EXPECT_EQ(LastCursor(), 201);
  // A shape that is not filled takes the alternate table.
  editor->filled = false;
  // The table loop left the scope at 1, so it is reset to make this an idle editor in scope 0.
  document->engine->scope = 0;
  editor->SetState(0);
  editor->UpdateCursor({200, 200}, false);
  EXPECT_EQ(LastCursor(), 300);
  // Alt over empty canvas counts as over the shape.
  editor->SetModifierKeys(kModifierAlt);
  // Same point, scope and state as the call before. Only Alt differs, and it moves the choice from
  // the alternate state table (300) to the shape table (177).
  editor->UpdateCursor({200, 200}, false);
  EXPECT_EQ(LastCursor(), 177);
}

TEST(EditorCursors, EveryCursorOfTheTablesAndTheEditModesLoads) {
  std::vector<int> ids;
  for (const CursorTable* table : {&GetHandleCursorTable(), &GetShapeCursorTable()})
    for (const auto& row : *table) ids.insert(ids.end(), row.begin(), row.end());
  for (int id = 125; id <= 172; ++id) ids.push_back(id);  // the rotate and stretch handles
  for (int id : ids) {
    // Each table entry is looked up as a resource, so an entry that has no cursor image fails here
    // with its number printed.
    const QCursor cursor = ProgramResources().LoadCursor(ui::ResourceName(id));
    EXPECT_FALSE(cursor.pixmap().isNull()) << id;
  }
  EXPECT_EQ(ProgramResources().Strings().Load(58057), "Rotating...");
}

// Without SetCursorTables there is nothing to choose from, and the editor must stay silent instead
// of showing a default.
TEST_F(EditorTest, NoTablesNoCursor) {
  editor->UpdateCursor({1, 1}, false);
  EXPECT_TRUE(editor->cursors.empty());
}

// With a threshold of 4 around (100, 50), x from 96 to 103 and y from 46 to 53 count as within;
// 104 and 54 are already outside.
TEST_F(EditorTest, TheDragThresholdSquareExcludesRightAndBottom) {
  ASSERT_EQ(GetDragThreshold(), 4);
  editor->StartDragThreshold({100, 50});
  const struct {
    IntPoint p;
    bool within;
  } cases[] = {{{100, 50}, true}, {{96, 46}, true}, {{103, 53}, true}, {{104, 50}, false},
               {{100, 54}, false}, {{95, 50}, false}, {{100, 45}, false}};
  for (const auto& c : cases) EXPECT_EQ(editor->IsWithinDragThreshold(c.p), c.within) << c.p.x << "," << c.p.y;
  // The square is started again after the change. At 4 the point 107 would be outside; at 8 it is
  // inside.
  SetDragThreshold(8);
  editor->StartDragThreshold({100, 50});
  EXPECT_TRUE(editor->IsWithinDragThreshold({107, 50}));
  // Restores the value the ASSERT at the top relies on, since the threshold outlives this test.
  SetDragThreshold(4);
}

TEST_F(EditorTest, TransformPointWithoutRotationIsUnclampedAndZOnlyTurnsBack) {
  CEditor::Transform& t = editor->transform();
  t.position = {100, 100};
  t.scale = {2.0, 0.5};
  // Position is subtracted first, then the scale divided out: (10100 - 100) / 2 = 5000 and (110 -
  // 100) / 0.5 = 20. The result passes 2000, which shows that no limit applies without rotation.
  EXPECT_EQ(editor->TransformPoint({10100, 110}, false), RealPoint(5000, 20));
  t.scale = {1.0, 1.0};
  t.z_rotation = std::numbers::pi / 2;
  const RealPoint p = editor->TransformPoint({100, 110}, false);  // 10 below: (10, 0) turned a quarter
  // A tolerance is needed because the cosine of the rounded quarter turn is not exactly zero.
  EXPECT_NEAR(p.x, 10.0, 1e-12);
  EXPECT_NEAR(p.y, 0.0, 1e-12);
  t.z_rotation = 0.3;
  t.position = {0, 0};
  // With a rotation the result is held to 2000 in both directions. Turned back by 0.3 the point is
  // near (65980, -125090), so both coordinates hit their limit.
  EXPECT_EQ(editor->TransformPoint({100000, -100000}, false), RealPoint(2000, -2000));
}

TEST_F(EditorTest, TransformPointUndoesTheTiltedTransform) {
  CEditor::Transform& t = editor->transform();
  t = {{1.5, 0.75}, 0.8, -0.6, 1.0, {150, 110}};
  for (RealPoint local : {RealPoint(0, 0), RealPoint(30, -20), RealPoint(-45, 12.5)}) {
    CPointListPtr list = test::Points({local});
    // The forward transform supplies the canvas point, so the test needs no hand-computed values
    // and breaks if either direction changes its rotation order or projection alone.
    TransformPointList(*list, t.scale, t.x_rotation, t.y_rotation, t.z_rotation, t.position, {320, 240});
    const RealPoint back = editor->TransformPoint(list->GetPoint(0), false);
    EXPECT_NEAR(back.x, local.x, 1e-9);
    EXPECT_NEAR(back.y, local.y, 1e-9);
  }
  // The correction pulls toward the reference point by (cos a cos b)^2.
  editor->SetReference({0, 0});
  CPointListPtr list = test::Points({{30, -20}});
  TransformPointList(*list, t.scale, t.x_rotation, t.y_rotation, t.z_rotation, t.position, {320, 240});
  const RealPoint corrected = editor->TransformPoint(list->GetPoint(0), true);
  // For 0.8 and -0.6 the factor is about 0.331, so (30, -20) shrinks to about (9.9, -6.6). The
  // reference point is the origin, which reduces the pull to a plain multiplication.
  const double k = std::pow(std::cos(0.8) * std::cos(-0.6), 2);
  EXPECT_NEAR(corrected.x, 30 * k, 1e-9);
  EXPECT_NEAR(corrected.y, -20 * k, 1e-9);
}

TEST_F(EditorTest, ARayAlongThePlaneAndAZeroScaleStayFinite) {
  CEditor::Transform& t = editor->transform();
  // Turned edge-on about y: the plane holds the eye, every ray runs in it.
  t = {{1, 1}, 0.0, std::numbers::pi / 2, 0.0, {160, 120}};
  // The position is the centre of the 320 by 240 frame. No single intersection exists here, so the
  // test asks only for a finite value within the 2000 limit.
  const RealPoint edge = editor->TransformPoint({170, 120}, false);
  EXPECT_TRUE(std::isfinite(edge.x) && std::isfinite(edge.y));
  EXPECT_LE(std::abs(edge.x), 2000.0);
  // A zero scale maps its coordinate to 0, with and without rotation.
  for (double rotation : {0.0, 0.4}) {
    // Both the unrotated and the tilted path divide by the scale, so each needs its own guard for
    // zero.
    t = {{0.0, 2.0}, rotation, 0.0, 0.0, {0, 0}};
    const RealPoint p = editor->TransformPoint({0, 40}, false);
    EXPECT_EQ(p.x, 0.0) << rotation;
    EXPECT_TRUE(std::isfinite(p.y));
  }
}

// A move must reach the host as one action with the shifted path. Without an active object, or
// with a zero offset, no action may run.
TEST_F(EditorTest, MoveByShiftsTheActiveObjectThroughOneAction) {
  editor->MoveBy({1, 0});
  EXPECT_TRUE(ids.empty());  // no active object
  ComPtr<IShaper> shaper = CShaper::NewShaper<test::FixtureKind>();
  CSettingsTablePtr settings = test::FrameModeTable(0.0);
  test::Set(settings, "path", CreatePointListValue(test::Points({{40, 30}})));
  document->engine->SetActiveObject(true);
  document->engine->active_object->Init(settings, 1, shaper.get(), document.get());
  editor->MoveBy({0, 0});
  EXPECT_TRUE(ids.empty());
  editor->MoveBy({1, -1});
  // A single entry also proves that the two earlier calls sent nothing. The ASSERT protects the
  // access to tables[0] that follows.
  ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
  IPointList* path = PointListIn(tables[0].get(), "path");
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->GetCount(), 1);
  EXPECT_EQ(path->GetPoint(0), RealPoint(41, 29));
}

TEST_F(EditorTest, AModifierChangeWhileBusyReappliesTheLastInput) {
  editor->PointInput({12, 34}, 0.5);
  // Drops the direct call above, leaving only what the editor re-applies by itself.
  editor->inputs.clear();
  editor->SetModifierKeys(kModifierShift);  // idle: nothing re-applied
  EXPECT_TRUE(editor->inputs.empty());
  editor->SetState(2);
  // Adding Ctrl in a busy state is the one change that counts, so exactly one input is expected
  // below.
  editor->SetModifierKeys(kModifierShift | kModifierCtrl);
  editor->SetModifierKeys(kModifierShift | kModifierCtrl);  // no change
  ASSERT_EQ(editor->inputs.size(), 1u);
  EXPECT_EQ(editor->inputs[0], RealPoint(12, 34));
}

class RecordingDragger final : public ShapeDragger {
 public:
  // Returns false unless a test sets dropped, which sends the editor down the path where editing
  // resumes.
  bool DragActiveObject(const ShapeDrag& d) override {
    drags.push_back(d);
    return dropped;
  }
  std::vector<ShapeDrag> drags;
  bool dropped = false;
};

TEST_F(EditorTest, DragShapeOffersCopyWithCtrlAndEditingGoesOnWithoutADrop) {
  RecordingDragger dragger;
  SetShapeDragger(&dragger);
  editor->DragShape({}, {50, 60});
  editor->SetModifierKeys(kModifierCtrl);
  editor->DragShape({}, {50, 60});
  // The registered dragger is a local object, so it is removed before any ASSERT can leave the
  // test and destroy it.
  SetShapeDragger(nullptr);
  ASSERT_EQ(dragger.drags.size(), 2u);
  // The default effect is 2 without Ctrl and 1 with it; the allowed value 3 combines both bits.
  EXPECT_EQ(dragger.drags[0].default_effect, 2);
  EXPECT_EQ(dragger.drags[1].default_effect, 1);
  EXPECT_EQ(dragger.drags[0].allowed_effects, 3);
  // The rectangle reaches 4 to the left and above (50, 60) and 5 to the right and below, so it is
  // nine pixels wide and high with the point in the middle.
  EXPECT_EQ(dragger.drags[0].drag_rect, (IntRect{46, 56, 55, 65}));
  // Not dropped: the editor began again on the same view.
  EXPECT_EQ(editor->view(), view.get());
  // Ctrl was set before the second drag, so zero shows that beginning again also resets the
  // modifiers.
  EXPECT_EQ(editor->modifiers(), 0);
}

TEST_F(EditorTest, EndEditErasesShownFeedbackOnceAndLeavesAnUndrawnOneAlone) {
  ui::MemoryDC dc(100, 100);
  view->dc = &dc;
  editor->SetOutline(test::Points({{20, 20}, {60, 20}, {60, 60}}));
  // The outline exists but was not drawn, so ending must not change the view's capture.
  editor->EndEdit(1);
  EXPECT_EQ(view->dc_depth, 0);
  EXPECT_EQ(view->capture_calls, 0);

  // A deep copy, so that later drawing into the device context cannot change the reference image.
  const QImage before = dc.Image().copy();
  editor->BeginEdit(view.get());
  editor->SetOutline(test::Points({{20, 20}, {60, 20}, {60, 60}}));
  editor->Draw(dc);
  // Proves that something was drawn; otherwise the comparison after EndEdit would pass without any
  // erasing.
  EXPECT_NE(dc.Image(), before);
  editor->SetCapture(true);
  editor->EndEdit(1);
  EXPECT_EQ(dc.Image(), before);
  EXPECT_FALSE(view->captured);
  // The editor has already ended, so a repeated call must leave the restored pixels as they are.
  editor->EndEdit(1);
  EXPECT_EQ(dc.Image(), before);
}

}  // namespace
}  // namespace mosaro
