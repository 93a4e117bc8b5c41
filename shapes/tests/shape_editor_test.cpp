// The drawing tools as event scripts on a fake view over a real backing
// image: what each script executes, what it stores, and that the inverted
// feedback is gone from the image when the script ends.

#include "shapes/shape_editors.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/interfaces/action.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapers/object_keys.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "core/path_geometry.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

// Stands in for the status display and keeps only the prompt ids, in the order they were set.
// Tests read prompts.back() to see which prompt is showing; the value and coordinate calls are
// ignored.
class RecordingStatus : public EditorStatus {
 public:
  void SetPrompt(int id) override { prompts.push_back(id); }
  void SetValueText(int, const std::string&) override {}
  void ShowXY(int, int, int) override {}
  void ShowDegrees(int, int, int, int) override {}
  void ClearValue(int) override {}
  std::vector<int> prompts;
};

constexpr std::uint16_t kLeft = kKeyLeftButton, kRight = kKeyRightButton;

// One step of a script.
struct Step {
  // kDown and kDouble are both presses and end in OnButtonDown; they are kept apart because a
  // double-click passes 1 as the third argument where a plain press passes 0.
  enum Kind { kDown, kDouble, kMove, kUp, kKey, kModifiers } kind;
  IntPoint at{0, 0};
  std::uint16_t value = 0;  // buttons, key or modifiers
};
Step Down(int x, int y, std::uint16_t buttons = kLeft) { return {Step::kDown, {x, y}, buttons}; }
Step Double(int x, int y) { return {Step::kDouble, {x, y}, kLeft}; }
Step Move(int x, int y) { return {Step::kMove, {x, y}}; }
Step Up(int x, int y) { return {Step::kUp, {x, y}}; }
Step Key(std::uint16_t key) { return {Step::kKey, {}, key}; }
Step Modifiers(std::uint16_t modifiers) { return {Step::kModifiers, {}, modifiers}; }

// Wires an editor to a fake view, document and host, and lets it draw on a real QImage. A test
// creates an editor with Begin(), feeds it a script with Run(), then looks at the recorded actions
// and compares the image with its first state.
class ShapeEditorTest : public ::testing::Test {
 protected:
  ShapeEditorTest() : backing(320, 240, QImage::Format_RGB32), dc(&backing) {
    backing.fill(qRgb(40, 90, 160));
    // Taken after the fill and before any editor exists, so comparing backing with start shows a
    // single leftover feedback pixel. copy() makes a separate image, so drawing on backing does
    // not reach it.
    start = backing.copy();
    // The 0.1 is the value that a new shape's "frameDuration" entry is expected to carry later on.
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1));
    document->host = host.get();
    host->settings.Reset(CreateSettingsTable());
    // Records the action's id and parameter table, then reports success without applying anything
    // to the document. The active object therefore keeps the points it was given, even after a
    // reshape has been recorded. The ComPtr lets a test read the table once the editor is done
    // with the action.
    host->execute = [this](IAction* action) {
      ids.push_back(action->GetId());
      tables.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    view->document = document.get();
    view->dc = &dc;
    SetEditorStatus(&status);
  }
  // The status pointer is set globally and points at a member of this fixture, so it is cleared
  // before that member is destroyed; otherwise the next editor to set a prompt could reach a dead
  // object.
  ~ShapeEditorTest() override { SetEditorStatus(nullptr); }

  // Feeds the steps to the editor in order. Modifier keys are steps of their own and the editor
  // holds on to them, so a Modifiers step must stand before the moves it should affect. A script
  // may be split over several calls to look at the state in between.
  void Run(CGeomEditor& editor, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::kDown: editor.OnButtonDown(s.at, s.value, 0, 1.0); break;
        case Step::kDouble: editor.OnButtonDown(s.at, s.value, 1, 1.0); break;
        case Step::kMove: editor.OnMouseMove(s.at, 0, 1.0); break;
        case Step::kUp: editor.OnButtonUp(s.at, 0); break;
        // Only key steps have a result worth keeping: 0 means that the editor did not use the key.
        // The results pile up over successive calls.
        case Step::kKey: handled.push_back(editor.OnKey(s.value, false, false)); break;
        case Step::kModifiers: editor.SetModifierKeys(s.value); break;
      }
    }
  }
  template <class Editor>
  ComPtr<Editor> Begin() {
    // Settings, time mode and the active object have to be in place before this call, because
    // BeginEdit may already choose a mode and build handles from them. The editor is returned
    // while still editing; a test that wants EndEdit calls it itself.
    ComPtr<Editor> editor(NewComObject<Editor>());
    editor->BeginEdit(view.get());
    return editor;
  }
  // The points of the last action in image coordinates (the centre added back).
  std::vector<RealPoint> LastPoints() const {
    // Needs at least one recorded action, since back() on an empty vector is undefined. The tests
    // therefore assert the number of ids before they read points.
    ISettingsTable* t = tables.back().get();
    IPointList* points = PointListIn(t, "points");
    IPointList* path = PointListIn(t, "path");
    // New shapes store their points relative to the centre and the centre as the first path point.
    // A stored (-10.5, -1.5) with a path at (20.5, 11.5) gives back the pressed (10, 10). Without
    // a path the points are returned as stored.
    const RealPoint at = path ? path->GetPoint(0) : RealPoint(0, 0);
    std::vector<RealPoint> out;
    for (std::int32_t i = 0; points && i < points->GetCount(); ++i) out.push_back(points->GetPoint(i) + at);
    return out;
  }
  IntRect LastBox() const {
    const std::vector<RealPoint> p = LastPoints();
    // Starts inside out, so the first point replaces all four sides. With no points the box stays
    // inverted and matches none of the expected boxes.
    IntRect r{32767, 32767, -32767, -32767};
    for (const RealPoint& q : p) {
      r.left = std::min<int>(r.left, std::lround(q.x));
      r.top = std::min<int>(r.top, std::lround(q.y));
      r.right = std::max<int>(r.right, std::lround(q.x));
      r.bottom = std::max<int>(r.bottom, std::lround(q.y));
    }
    return r;
  }

  // Members are built in the order of declaration: dc takes the address of backing, so backing has
  // to stay above it.
  QImage backing, start;
  ui::DeviceContext dc;
  RecordingStatus status;
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>()};
  // ids and tables grow together, one entry for each executed action, so ids[0] belongs to
  // tables[0]. Loops over cases clear both before a new editor starts.
  std::vector<std::uint16_t> ids;
  std::vector<ComPtr<ISettingsTable>> tables;
  std::vector<std::int16_t> handled;
};

// Runs the rectangle tool through the ways a shape can be finished, cancelled or refused. The box
// is compared only where a shape is made; the other cases leave it empty.
TEST_F(ShapeEditorTest, ScriptsOfTheBaseMakeOneShapeOrNothingAndLeaveTheImageAsItWas) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool made;
    IntRect box;
  } cases[] = {
      {"drag", {Down(10, 10), Move(20, 15), Move(40, 30), Up(40, 30)}, true, {10, 10, 40, 30}},
      {"click, move, click", {Down(10, 10), Up(10, 10), Move(25, 20), Move(40, 30), Down(40, 30)}, true, {10, 10, 40, 30}},
      {"release away without a move", {Down(10, 10), Up(40, 30)}, true, {10, 10, 40, 30}},
      {"Enter mid-drag", {Down(10, 10), Move(40, 30), Key(13)}, true, {10, 10, 40, 30}},
      {"Escape mid-drag", {Down(10, 10), Move(40, 30), Key(27), Up(40, 30)}, false, {}},
      {"right button mid-drag", {Down(10, 10), Move(40, 30), Down(40, 30, kRight), Up(40, 30)}, false, {}},
      {"zero width", {Down(10, 10), Move(10, 30), Up(10, 30)}, false, {}},
      {"a click alone", {Down(10, 10), Up(10, 10)}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    ComPtr<CRectangleEditor> editor = Begin<CRectangleEditor>();
    Run(*editor, c.steps);
    ASSERT_EQ(ids.size(), c.made ? 1u : 0u);
    if (c.made) {
      // Action 2 is what a newly drawn shape executes; reshaping the active object executes action
      // 1 in the tests further down.
      EXPECT_EQ(ids[0], 2);
      EXPECT_EQ(LastBox(), c.box);
      EXPECT_EQ(editor->state(), 0);
    } else if (std::string(c.name) == "a click alone") {
      EXPECT_EQ(editor->state(), 3);  // waiting for the second click
      EXPECT_EQ(editor->mode(), 3);
    } else {
      // Cancelled or refused: idle again, ready to define once the mouse moves.
      EXPECT_EQ(editor->state(), 0);
      // After a cancel the editor goes back to its defining mode on the next mouse move, not at
      // once, so the move has to come before the mode is checked.
      editor->OnMouseMove({60, 60}, 0, 1.0);
      EXPECT_EQ(editor->mode(), 1);
    }
    // The mouse capture may be held while the editor waits for a second click, but it must be
    // given up once the editor is idle, or the view would go on sending it the mouse.
    EXPECT_FALSE(view->captured && editor->state() == 0);
    EXPECT_EQ(backing, start);
    // In the single-click case the shape is still open here, so this also checks that ending the
    // edit halfway leaves nothing on the image.
    editor->EndEdit(0);
    EXPECT_EQ(backing, start);
  }
}

TEST_F(ShapeEditorTest, KeysWhileIdleAreLeftToTheViewAndTheFeedbackFollowsTheDrag) {
  ComPtr<CRectangleEditor> editor = Begin<CRectangleEditor>();
  // Space, Enter and Escape with no shape begun: each returns 0, so the view is free to use them
  // itself.
  Run(*editor, {Key(32), Key(13), Key(27)});
  EXPECT_EQ(handled, (std::vector<std::int16_t>{0, 0, 0}));
  EXPECT_EQ(status.prompts.back(), 58025);
  // Stops in the middle of the drag on purpose. The image must differ from start here, which gives
  // meaning to the later checks that it is equal again.
  Run(*editor, {Down(10, 10), Move(40, 30)});
  EXPECT_NE(backing, start);  // the outline is on the image
  ASSERT_TRUE(editor->feedback());
  EXPECT_EQ(editor->feedback()->GetBounds(), (IntRect{10, 10, 40, 30}));
  EXPECT_EQ(status.prompts.back(), 58026);
  Run(*editor, {Up(40, 30)});
  EXPECT_EQ(backing, start);
}

// Dragging from (10, 10) to (31, 13) gives a centre with halves: (10 + 31) / 2 = 20.5 and (10 +
// 13) / 2 = 11.5. The short entries drop the fraction and hold 20 and 11, while the path keeps it.
// The origin is the pressed point.
TEST_F(ShapeEditorTest, ANewShapeStoresItsCentreOriginAndAStillPathTruncated) {
  ComPtr<CRectangleEditor> editor = Begin<CRectangleEditor>();
  Run(*editor, {Down(10, 10), Move(31, 13), Up(31, 13)});  // centre (20.5, 11.5)
  ASSERT_EQ(ids.size(), 1u);
  ISettingsTable* t = tables[0].get();
  EXPECT_EQ(ShortIn(t, "center point x"), 20);
  EXPECT_EQ(ShortIn(t, "center point y"), 11);
  EXPECT_EQ(ShortIn(t, "origin point x"), 10);
  EXPECT_EQ(ShortIn(t, "origin point y"), 10);
  EXPECT_DOUBLE_EQ(DoubleIn(t, "frameDuration"), 0.1);
  EXPECT_DOUBLE_EQ(DoubleIn(t, "xScale"), 1.0);
  IPointList* path = PointListIn(t, "path");
  ASSERT_TRUE(path);
  // Two equal path points describe a shape that stands still.
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(0), RealPoint(20.5, 11.5));
  EXPECT_EQ(path->GetPoint(1), RealPoint(20.5, 11.5));
  IPointList* points = PointListIn(t, "points");
  ASSERT_TRUE(points);
  // Corners are stored relative to the exact centre, not the truncated one: 10 - 20.5 = -10.5 and
  // 10 - 11.5 = -1.5. Index 2 is the opposite corner, 31 - 20.5 = 10.5 and 13 - 11.5 = 1.5.
  EXPECT_EQ(points->GetPoint(0), RealPoint(-10.5, -1.5));
  EXPECT_EQ(points->GetPoint(2), RealPoint(10.5, 1.5));
}

// Shift takes the shorter side, so 40 x 20 becomes 20 x 20 and a flat drag has no size left. Ctrl
// takes the proportions at the moment it is pressed and fits the largest such box inside the drag:
// 100 x 25 at 2:1 becomes 50 x 25, and 10 x 60 becomes 10 x 5. Centring mirrors the drag about the
// press, so (100, 100) to (140, 120) covers 60 to 140 and 80 to 120.
TEST_F(ShapeEditorTest, RectangleModifiers) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool centre_create;
    bool made;
    IntRect box;
  } cases[] = {
      {"Shift on a horizontal drag", {Modifiers(kModifierShift), Down(100, 100), Move(140, 100), Up(140, 100)}, false,
       false, {}},
      {"Shift makes a square", {Modifiers(kModifierShift), Down(100, 100), Move(140, 120), Up(140, 120)}, false, true,
       {100, 100, 120, 120}},
      {"Alt centres on the press", {Modifiers(kModifierAlt), Down(100, 100), Move(140, 120), Up(140, 120)}, false, true,
       {60, 80, 140, 120}},
      {"the centre-create setting centres", {Down(100, 100), Move(140, 120), Up(140, 120)}, true, true,
       {60, 80, 140, 120}},
      {"Alt with centre-create goes back to corner-out",
       {Modifiers(kModifierAlt), Down(100, 100), Move(140, 120), Up(140, 120)}, true, true, {100, 100, 140, 120}},
      {"Ctrl after a 40 x 20 drag keeps 2:1",
       {Down(100, 100), Move(140, 120), Modifiers(kModifierCtrl), Move(200, 125), Up(200, 125)}, false, true,
       {100, 100, 150, 125}},
      {"Ctrl keeps 2:1 the other way",
       {Down(100, 100), Move(140, 120), Modifiers(kModifierCtrl), Move(110, 160), Up(110, 160)}, false, true,
       {100, 100, 110, 105}},
      {"Ctrl with a flat reference pins y to the anchor",
       {Down(100, 100), Move(140, 100), Modifiers(kModifierCtrl), Move(150, 130), Up(150, 130)}, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    // Written for each case, with 0 as well as 1, because the host and its settings outlive a
    // single case.
    host->settings->SetValueAndRelease("rectangleCenterCreate", CreateShortValue(c.centre_create ? 1 : 0), nullptr);
    ComPtr<CRectangleEditor> editor = Begin<CRectangleEditor>();
    Run(*editor, c.steps);
    ASSERT_EQ(ids.size(), c.made ? 1u : 0u);
    if (c.made) {
      EXPECT_EQ(LastBox(), c.box);
    }
    // Alt reverses the setting, so the shape is centred when exactly one of the two is on. The
    // step's kind is tested too, because value holds buttons and not modifiers when the first step
    // is a press.
    if (c.made && c.centre_create != bool(c.steps[0].value == kModifierAlt && c.steps[0].kind == Step::kModifiers)) {
      // Centre-out: origin and centre both on the press.
      EXPECT_EQ(ShortIn(tables[0].get(), "origin point x"), 100);
      EXPECT_EQ(ShortIn(tables[0].get(), "center point x"), 100);
      EXPECT_EQ(ShortIn(tables[0].get(), "center point y"), 100);
    }
    EXPECT_EQ(backing, start);
  }
}

TEST_F(ShapeEditorTest, LineEndsAndConstraints) {
  // Length of the drag from (100, 100) to (150, 110), about 50.99. Snapping turns the line but
  // keeps this length.
  const double r = std::hypot(50.0, 10.0);
  // The drag lies at about 11.3 degrees, so the nearest multiple of 15 is 15 itself, and the end
  // is expected near (149.25, 113.20) instead of at the pointer.
  const double c15 = std::cos(15.0 * M_PI / 180.0) * r, s15 = std::sin(15.0 * M_PI / 180.0) * r;
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool made;
    // The end under the pointer is stored as point 0 and the pressed end as point 1. With Ctrl the
    // pointer offset (70, 40) is projected on the horizontal reference and gives (170, 100). With
    // Alt the reference length of 30 is kept and only the direction follows, which gives (100,
    // 130).
    RealPoint moving, fixed;
  } cases[] = {
      {"drag: the moving end first", {Down(100, 100), Move(150, 110), Up(150, 110)}, true, {150, 110}, {100, 100}},
      {"horizontal", {Down(100, 100), Move(150, 100), Up(150, 100)}, true, {150, 100}, {100, 100}},
      {"vertical", {Down(100, 100), Move(100, 150), Up(100, 150)}, true, {100, 150}, {100, 100}},
      {"coincident ends", {Down(100, 100), Up(100, 100), Down(100, 100)}, false, {}, {}},
      {"Shift snaps to 15 degrees",
       {Down(100, 100), Move(150, 110), Modifiers(kModifierShift), Move(150, 111), Up(150, 110)}, true,
       {100 + c15, 100 + s15}, {100, 100}},
      {"Ctrl keeps the direction",
       {Down(100, 100), Move(150, 100), Modifiers(kModifierCtrl), Move(170, 140), Up(170, 140)}, true, {170, 100},
       {100, 100}},
      {"Alt keeps the length",
       {Down(100, 100), Move(130, 100), Modifiers(kModifierAlt), Move(100, 180), Up(100, 180)}, true, {100, 130},
       {100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    ComPtr<CLineSegmentEditor> editor = Begin<CLineSegmentEditor>();
    Run(*editor, c.steps);
    ASSERT_EQ(ids.size(), c.made ? 1u : 0u);
    if (c.made) {
      const std::vector<RealPoint> p = LastPoints();
      ASSERT_EQ(p.size(), 2u);
      EXPECT_NEAR(p[0].x, c.moving.x, 1e-9);
      EXPECT_NEAR(p[0].y, c.moving.y, 1e-9);
      EXPECT_NEAR(p[1].x, c.fixed.x, 1e-9);
      EXPECT_NEAR(p[1].y, c.fixed.y, 1e-9);
    }
    EXPECT_EQ(backing, start);
  }
}

// An active object of a kind, centred on (100, 100), with its points.
class ReshapeTest : public ShapeEditorTest {
 protected:
  // Makes an object of the given kind active, with the points relative to its centre. Call it
  // before Begin(). A repeated call replaces the shaper and the settings, so one test can run
  // several cases.
  void Activate(const char* kind, CPointListPtr points) {
    // The position is the same at any time, so a stored point (x, y) lies at (x + 100, y + 100) in
    // the view. The scripts below rely on this when they press on handles.
    script->position_at = [](double) { return RealPoint(100, 100); };
    document->engine->SetActiveObject(true);
    test::RecordingObjectInstance& object = *document->engine->active_object;
    object.shaper = ComPtr<IShaper>(NewComObject<test::RecordingShaper>(kind, nullptr, script));
    object.settings.Reset(CreateSettingsTable());
    object.settings->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
    object.settings->SetValueAndRelease("points", CreatePointListValue(points.get()), nullptr);
  }
  // Returns the points as the action holds them, relative to the object's centre; a reshape is
  // checked in these coordinates. Like LastPoints, it needs a recorded action.
  std::vector<RealPoint> StoredPoints() const {
    IPointList* points = PointListIn(tables.back().get(), "points");
    std::vector<RealPoint> out;
    for (std::int32_t i = 0; points && i < points->GetCount(); ++i) out.push_back(points->GetPoint(i));
    return out;
  }
  std::shared_ptr<test::ShaperScript> script = std::make_shared<test::ShaperScript>();
};

// The line's ends lie at (80, 100) and (120, 100) in the view. A press at (121, 101) is off by (1,
// 1), so a release at (121, 141) puts the end at (120, 140), which is stored as (20, 40). The
// dragged end comes first, as it does for a new line.
TEST_F(ReshapeTest, DraggingALineEndMovesItFirstAndKeepsTheOtherEnd) {
  const struct {
    const char* name;
    IntPoint press, release;
    std::vector<RealPoint> points;
  } cases[] = {
      // Grabbed one pixel off the handle: the offset is taken off again.
      {"point 1 swaps the order", {121, 101}, {121, 141}, {{20, 40}, {-20, 0}}},
      {"point 0 keeps it", {80, 100}, {80, 60}, {{-20, -40}, {20, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    Activate("LineSegment", MakeLinePoints({-20, 0}, {20, 0}));
    ComPtr<CLineSegmentEditor> editor = Begin<CLineSegmentEditor>();
    // Mode 4 shows that the editor took up the active line for reshaping instead of waiting to
    // define a new one.
    EXPECT_EQ(editor->mode(), 4);
    editor->Draw(dc);  // the view paints the handles
    Run(*editor, {Down(c.press.x, c.press.y), Move(c.release.x, c.release.y), Up(c.release.x, c.release.y)});
    ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
    EXPECT_EQ(StoredPoints(), c.points);
    // ShortIn gives a false value for a missing entry. A reshape that also wrote a centre would
    // touch the object's position as well as its points.
    EXPECT_FALSE(ShortIn(tables[0].get(), "center point x"));  // only "points"
    EXPECT_EQ(backing, start);
  }
}

TEST_F(ReshapeTest, ARectangleCornerDragKeepsTheOppositeCornerAndAPressInsideDragsTheObject) {
  Activate("Rectangle", MakeRectanglePoints(-20, -10, 20, 10));
  ComPtr<CRectangleEditor> editor = Begin<CRectangleEditor>();
  EXPECT_EQ(status.prompts.back(), 58001);
  // Grabs the corner stored as (20, 10) and drops it at (30, 30). The opposite corner (-20, -10)
  // stays, and the two corners between them each take one new coordinate.
  Run(*editor, {Down(120, 110), Move(130, 130), Up(130, 130)});
  ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
  EXPECT_EQ(StoredPoints(), (std::vector<RealPoint>{{-20, -10}, {30, -10}, {30, 30}, {-20, 30}}));

  // Inside the handles, or anywhere with Alt: the object is dragged (no
  // drop target here), nothing is executed and editing goes on.
  ids.clear();
  // Goes on with the same editor to show that a finished reshape leaves it usable. The second
  // press is far outside the shape and drags the object only because Alt is held.
  Run(*editor, {Down(100, 100), Up(100, 100), Modifiers(kModifierAlt), Down(10, 10), Up(10, 10)});
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(editor->state(), 0);
}

TEST_F(ReshapeTest, AnActiveObjectOfAnotherKindShowsNoHandles) {
  Activate("Rectangle", MakeRectanglePoints(-20, -10, 20, 10));
  ComPtr<CLineSegmentEditor> editor = Begin<CLineSegmentEditor>();
  EXPECT_EQ(editor->feedback(), nullptr);
  // The press falls on a corner of the active rectangle, but the line tool has no handles for that
  // kind, so the drag draws a new line and executes action 2.
  Run(*editor, {Down(120, 110), Move(130, 130), Up(130, 130)});
  ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
}

// A click at a point: press and release.
std::vector<Step> Click(int x, int y) { return {Down(x, y), Up(x, y)}; }
// Joins click lists and single steps into one script. Each part is a list of its own, which is why
// loose steps stand in braces between the clicks.
std::vector<Step> Script(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Each click places a vertex and the next one follows the pointer until it is clicked. The ways of
// ending differ in what becomes of that moving vertex: a double-click or a click on the last
// vertex drops it, Enter or Space after a move keeps it at the pointer, and a polygon closed on
// its first vertex keeps the closing click, so (11, 11) is stored as a fourth point.
TEST_F(ShapeEditorTest, PolylinesAndPolygonsAreBuiltClickByClick) {
  // Leaves two vertices placed and a third following the pointer at (50, 50), not yet clicked.
  const auto two_placed = Script({Click(10, 10), {Move(50, 10)}, Click(50, 10), {Move(50, 50)}});
  const struct {
    const char* name;
    bool polygon;
    std::vector<Step> steps;
    std::vector<RealPoint> points;  // none: nothing made
  } cases[] = {
      {"a double-click ends at its point", false,
       Script({two_placed, Click(50, 50), {Double(50, 50), Up(50, 50)}}), {{10, 10}, {50, 10}, {50, 50}}},
      {"a click on the last placed vertex ends", false,
       Script({two_placed, Click(50, 50), {Move(52, 50)}, Click(50, 50)}), {{10, 10}, {50, 10}, {50, 50}}},
      {"a click on the first vertex ends a polygon with four points", true,
       Script({two_placed, Click(50, 50), {Move(11, 11)}, Click(11, 11)}), {{10, 10}, {50, 10}, {50, 50}, {11, 11}}},
      {"a polygon ended by a double-click keeps three", true,
       Script({two_placed, Click(50, 50), {Double(50, 50), Up(50, 50)}}), {{10, 10}, {50, 10}, {50, 50}}},
      {"Enter with the button down drops the moving vertex", false,
       Script({Click(10, 10), {Move(50, 10), Down(50, 10), Key(13)}}), {{10, 10}, {50, 10}}},
      {"Enter after a move keeps it at the pointer", false,
       Script({Click(10, 10), {Move(50, 10)}, Click(50, 10), {Move(50, 40), Key(13)}}), {{10, 10}, {50, 10}, {50, 40}}},
      {"Backspace takes back the last vertex", false,
       Script({two_placed, Click(50, 50), {Key(8), Move(60, 60), Key(32)}}), {{10, 10}, {50, 10}, {60, 60}}},
      {"a one-vertex end makes nothing", false, Script({Click(10, 10), {Double(10, 10), Up(10, 10)}}), {}},
      {"Escape drops the shape", true, Script({two_placed, Click(50, 50), {Key(27)}}), {}},
      {"the right button drops the shape", false, Script({two_placed, {Down(50, 50, kRight)}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    // Both tools are held through their common base, so one set of checks covers the open and the
    // closed shape.
    ComPtr<CVertexEditor> editor = c.polygon ? ComPtr<CVertexEditor>(Begin<CPolygonEditor>())
                                             : ComPtr<CVertexEditor>(Begin<CPolylineEditor>());
    Run(*editor, c.steps);
    ASSERT_EQ(ids.size(), c.points.empty() ? 0u : 1u);
    if (!c.points.empty()) {
      EXPECT_EQ(ids[0], 2);
      EXPECT_EQ(LastPoints(), c.points);
    }
    // Holds for cancelled shapes as well as finished ones: nothing is left under construction and
    // the mouse is free for the next shape.
    EXPECT_FALSE(editor->IsBuilding());
    EXPECT_EQ(editor->state(), 0);
    EXPECT_FALSE(view->captured);
    EXPECT_EQ(backing, start);
  }
}

// The square's corners lie at 80 and 120 in the view, so (120, 80) hits vertex 1. The click at
// (80, 100) lies between the last vertex and the first; its point (-20, 0) goes to the end of the
// list, since inserting it at the front would change which vertex is number 0.
TEST_F(ReshapeTest, CtrlShiftDeletesOrInsertsVerticesInFrameModeOnly) {
  const auto square = [] { return MakeRectanglePoints(-20, -20, 20, 20); };
  const auto triangle = [] { return MakeLinePoints({-20, -20}, {20, -20}); };
  const struct {
    const char* name;
    bool time_mode;
    bool with_triangle;
    IntPoint click;
    std::vector<RealPoint> points;  // none: a beep and nothing executed
  } cases[] = {
      {"a vertex of a square is deleted", false, false, {120, 80}, {{-20, -20}, {20, 20}, {-20, 20}}},
      {"a click on the closing segment inserts after the last", false, false, {80, 100},
       {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, 0}}},
      {"a click on the first side inserts after vertex 0", false, false, {100, 80},
       {{-20, -20}, {0, -20}, {20, -20}, {20, 20}, {-20, 20}}},
      {"time mode beeps", true, false, {120, 80}, {}},
      {"a triangle keeps its three", false, true, {120, 80}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    CPointListPtr points = c.with_triangle ? triangle() : square();
    // MakeLinePoints gives two points, and this third one completes the triangle. Its vertex 1
    // lies at (120, 80), the same spot as the square's, so the click does hit a vertex and is
    // refused for the count alone.
    if (c.with_triangle) points->Append({0, 20}, 0.0, 0.0);
    Activate("Polygon", std::move(points));
    document->engine->time_mode = c.time_mode ? 1 : 0;
    ComPtr<CPolygonEditor> editor = Begin<CPolygonEditor>();
    Run(*editor, {Modifiers(kModifierCtrl | kModifierShift), Down(c.click.x, c.click.y), Up(c.click.x, c.click.y)});
    if (c.points.empty()) {
      EXPECT_TRUE(ids.empty());
      // The counter belongs to the editor, and each case has a new one, so one refused click gives
      // exactly 1.
      EXPECT_EQ(editor->beeps(), 1);
    } else {
      ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
      EXPECT_EQ(StoredPoints(), c.points);
      EXPECT_EQ(editor->beeps(), 0);
    }
    EXPECT_EQ(backing, start);
  }
}

// The ellipse, regular polygon and star.

void SetShort(test::RecordingAppHost& host, const char* key, std::int16_t value) {
  host.settings->SetValueAndRelease(key, CreateShortValue(value), nullptr);
}

// A flat drag is refused by the ellipse but still executes for polygons and stars, with the
// vertices on one line. No side or point count is set in this test, so the 5 and 10 vertices are
// what the tools give without a setting.
TEST_F(ShapeEditorTest, EllipsesPolygonsAndStarsFromADraggedBox) {
  const auto drag = [](int x1, int y1, int x2, int y2) {
    // Passes through the midpoint first, so the shape is updated at least once before it reaches
    // its final size.
    return std::vector<Step>{Down(x1, y1), Move((x1 + x2) / 2, (y1 + y2) / 2), Move(x2, y2), Up(x2, y2)};
  };
  enum Kind { kEllipse, kPolygon, kStar };
  const struct {
    const char* name;
    Kind kind;
    std::vector<Step> steps;
    std::size_t count;  // 0: nothing made
    RealPoint first;
  } cases[] = {
      {"an ellipse of 240 points from the right of its box", kEllipse, drag(10, 10, 50, 30), 240, {50, 20}},
      {"a flat drag makes no ellipse", kEllipse, drag(10, 10, 50, 10), 0, {}},
      {"a pentagon starts at the top centre of its box", kPolygon, drag(10, 10, 50, 50), 5, {30, 10}},
      {"a flat drag makes a flat polygon", kPolygon, drag(10, 10, 50, 10), 5, {30, 10}},
      {"a star of five points has ten vertices", kStar, drag(10, 10, 50, 50), 10, {30, 10}},
      {"a flat drag makes a flat star", kStar, drag(10, 10, 50, 10), 10, {30, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    ComPtr<CGeomEditor> editor = c.kind == kEllipse   ? ComPtr<CGeomEditor>(Begin<CEllipseEditor>())
                                 : c.kind == kPolygon ? ComPtr<CGeomEditor>(Begin<CRegularPolygonEditor>())
                                                      : ComPtr<CGeomEditor>(Begin<CStarEditor>());
    Run(*editor, c.steps);
    ASSERT_EQ(ids.size(), c.count ? 1u : 0u);
    if (c.count) {
      EXPECT_EQ(ids[0], 2);
      const std::vector<RealPoint> p = LastPoints();
      ASSERT_EQ(p.size(), c.count);
      EXPECT_NEAR(p[0].x, c.first.x, 1e-6);
      EXPECT_NEAR(p[0].y, c.first.y, 1e-6);
      // Clockwise on screen: the next vertex lies right of the first.
      if (c.kind != kEllipse) {
        EXPECT_GT(p[1].x, p[0].x);
      }
    }
    EXPECT_EQ(backing, start);
  }
}

// When drawn from the centre, the first vertex follows the pointer, so the drag sets both the size
// and the rotation.
TEST_F(ShapeEditorTest, CentreCreatedStarsAndPolygonsStartAtThePointer) {
  SetShort(*host, "starCenterCreate", 1);
  SetShort(*host, "starPoints", 5);
  SetShort(*host, "starSteepness", 33);
  ComPtr<CStarEditor> star = Begin<CStarEditor>();
  Run(*star, {Down(100, 100), Move(120, 100), Move(140, 100), Up(140, 100)});
  ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
  std::vector<RealPoint> p = LastPoints();
  ASSERT_EQ(p.size(), 10u);
  EXPECT_NEAR(p[0].x, 140, 1e-6);
  EXPECT_NEAR(p[0].y, 100, 1e-6);
  // Vertices alternate between the outer and the inner radius. The outer one is the drag length of
  // 40, and a steepness of 33 puts the inner one at 33 percent of it, 13.2.
  EXPECT_NEAR(std::hypot(p[1].x - 100, p[1].y - 100), 40 * 0.33, 1e-6);

  // Shift turns the first vertex to the nearest 15 degrees.
  SetShort(*host, "regularPolygonCenterCreate", 1);
  SetShort(*host, "regularPolygonSides", 6);
  ComPtr<CRegularPolygonEditor> polygon = Begin<CRegularPolygonEditor>();
  Run(*polygon, {Down(100, 100), Move(120, 102), Modifiers(kModifierShift), Move(140, 105), Up(140, 105)});
  // The list was not cleared after the star, so the polygon is the second action and LastPoints
  // reads its table.
  ASSERT_EQ(ids.size(), 2u);
  p = LastPoints();
  ASSERT_EQ(p.size(), 6u);
  // The offset (40, 5) lies at about 7.1 degrees, just under the 7.5 where 15 would be nearer, so
  // the vertex turns to 0 degrees and keeps its distance of about 40.31.
  EXPECT_NEAR(p[0].x, 100 + std::hypot(40.0, 5.0), 1e-6);
  EXPECT_NEAR(p[0].y, 100, 1e-6);
  EXPECT_EQ(backing, start);
}

// Reshaping depends on the kind: an ellipse is rebuilt from its box when a corner moves, while a
// polygon moves the grabbed vertex and leaves the others alone.
TEST_F(ReshapeTest, EllipseCornersAndPolygonVerticesReshapeTheirShape) {
  Activate("Ellipse", MakeEllipsePoints({-20, -10}, {20, 10}, 240));
  ComPtr<CEllipseEditor> ellipse = Begin<CEllipseEditor>();
  ASSERT_NE(ellipse->feedback(), nullptr);
  EXPECT_EQ(ellipse->feedback()->GetCount(), 4);  // the box's corners are its handles
  ellipse->Draw(dc);
  Run(*ellipse, {Down(120, 110), Move(130, 130), Up(130, 130)});
  ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
  std::vector<RealPoint> p = StoredPoints();
  ASSERT_EQ(p.size(), 240u);
  // The expected ellipse is built from the kept corner (-20, -10) and the dragged one, now (30,
  // 30). Point 60 is a quarter of the way through the 240, well away from the starting point.
  CPointListPtr stored = MakeEllipsePoints({-20, -10}, {30, 30}, 240);
  EXPECT_NEAR(p[60].x, stored->GetPoint(60).x, 1e-6);
  EXPECT_NEAR(p[60].y, stored->GetPoint(60).y, 1e-6);
  EXPECT_EQ(backing, start);

  // A pentagon's vertex follows the drag alone.
  ids.clear();
  tables.clear();
  Activate("RegularPolygon", MakeRegularPolygonPoints({-20, -20}, {20, 20}, 5, false));
  ComPtr<CRegularPolygonEditor> polygon = Begin<CRegularPolygonEditor>();
  polygon->Draw(dc);
  Run(*polygon, {Down(100, 80), Move(100, 70), Move(100, 60), Up(100, 60)});
  ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
  p = StoredPoints();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_NEAR(p[0].x, 0, 1e-6);
  EXPECT_NEAR(p[0].y, -40, 1e-6);
  // The neighbour of the dragged vertex must be where it was, which rules out a pentagon scaled to
  // a taller box.
  EXPECT_NEAR(p[1].x, MakeRegularPolygonPoints({-20, -20}, {20, 20}, 5, false)->GetPoint(1).x, 1e-6);
  EXPECT_EQ(backing, start);
}

// Where the deletion is not allowed, the click falls through to an ordinary grab of the vertex.
// This differs from the clicked polygon above, which beeps and does nothing.
TEST_F(ReshapeTest, CtrlShiftDeletesAStarOrPolygonVertexInFrameModeAboveThree) {
  const struct {
    const char* name;
    std::int32_t sides;
    bool time_mode;
    bool deleted;
  } cases[] = {
      {"a pentagon loses its top vertex", 5, false, true},
      {"in time mode the vertex is grabbed instead", 5, true, false},
      {"a triangle keeps its three", 3, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    Activate("RegularPolygon", MakeRegularPolygonPoints({-20, -20}, {20, 20}, c.sides, false));
    document->engine->time_mode = c.time_mode ? 1 : 0;
    ComPtr<CRegularPolygonEditor> editor = Begin<CRegularPolygonEditor>();
    editor->Draw(dc);
    // The first vertex is stored at (0, -20), the top centre of the box, for three sides as well
    // as five, so the same click hits it in each case.
    Run(*editor, {Modifiers(kModifierCtrl | kModifierShift), Down(100, 80), Up(100, 80)});
    if (c.deleted) {
      ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
      EXPECT_EQ(StoredPoints().size(), static_cast<std::size_t>(c.sides - 1));
    } else {
      EXPECT_TRUE(ids.empty());
      EXPECT_EQ(editor->mode(), 6);  // the press grabbed the vertex: click again to complete
      // The grab is still waiting for its second click and its feedback may be on the image, so
      // Escape ends it before the image is compared.
      Run(*editor, {Key(27)});
    }
    EXPECT_EQ(backing, start);
  }
}

// The curves.

TEST_F(ShapeEditorTest, CurvesAreClickedAsTheirControlPointsAndShowTheSpline) {
  const std::vector<Step> steps =
      Script({Click(10, 10), {Move(60, 10)}, Click(60, 10), {Move(60, 60)}, Click(60, 60), {Double(60, 60), Up(60, 60)}});
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    ids.clear();
    tables.clear();
    ComPtr<CVertexEditor> editor = closed ? ComPtr<CVertexEditor>(Begin<CHermiteClosedCurveEditor>())
                                          : ComPtr<CVertexEditor>(Begin<CHermiteCurveEditor>());
    // The first six steps are click, move, click, move, which leaves two control points placed and
    // a third following the pointer. The rest of the script places it and ends with a
    // double-click.
    std::vector<Step> building(steps.begin(), steps.begin() + 6);
    Run(*editor, building);
    EXPECT_NE(backing, start) << "the curve is shown while it is built";
    Run(*editor, std::vector<Step>(steps.begin() + 6, steps.end()));
    ASSERT_EQ(ids, std::vector<std::uint16_t>{2});
    // What is stored are the three clicked control points, not the samples of the drawn curve, and
    // they are the same for the open and the closed curve.
    EXPECT_EQ(LastPoints(), (std::vector<RealPoint>{{10, 10}, {60, 10}, {60, 60}}));
    EXPECT_EQ(backing, start);
  }
}

TEST_F(ReshapeTest, ACtrlShiftClickOnTheCurveInsertsTheControlPointWhereItLies) {
  // A Catmull-Rom curve through (-80, 0), (0, 0), (120, 0), (120, 80) about
  // (100, 100), sampled as the search samples it.
  const auto control = [] {
    CPointListPtr points(CreatePointList());
    for (RealPoint q : {RealPoint(-80, 0), RealPoint(0, 0), RealPoint(120, 0), RealPoint(120, 80)})
      points->Append(q, 0, 0);
    return points;
  };
  // Eight steps to a segment put control point n at sample 8n. Sample 15 thus begins the last
  // eighth of segment 1, and sample 20 is halfway along segment 2, between control points 2 and 3.
  CPointListPtr curve = SampleCurve(*control(), false, 0, 0, 0, 8);
  // Multiplying two points works on x and y separately, so the weight is written as a point with
  // equal parts. The result lies on the straight piece between samples i and i + 1.
  const auto between = [&](int i, double f) { return curve->GetPoint(i) * RealPoint(1 - f, 1 - f) + curve->GetPoint(i + 1) * RealPoint(f, f); };
  const struct {
    const char* name;
    RealPoint on_curve;
    std::int32_t inserted_at;
  } cases[] = {
      // Clear of point 2's handle, on the last eighth of segment 1: before point 2.
      {"just before a control point", between(15, 0.25), 2},
      // Where the curve bulges 7 pixels off the straight side.
      {"where the curve leaves the straight side", between(20, 0.0), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ids.clear();
    tables.clear();
    Activate("HermiteCurve", control());
    ComPtr<CHermiteCurveEditor> editor = Begin<CHermiteCurveEditor>();
    // Mouse positions are whole pixels, so the curve point is moved by the object's centre and
    // rounded. The checks below therefore expect the rounded click and not the exact curve point.
    const IntPoint at{static_cast<int>(std::lround(c.on_curve.x + 100)), static_cast<int>(std::lround(c.on_curve.y + 100))};
    Run(*editor, {Modifiers(kModifierCtrl | kModifierShift), Down(at.x, at.y), Up(at.x, at.y)});
    ASSERT_EQ(ids, std::vector<std::uint16_t>{1});
    const std::vector<RealPoint> p = StoredPoints();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_NEAR(p[c.inserted_at].x, at.x - 100, 1e-6);
    EXPECT_NEAR(p[c.inserted_at].y, at.y - 100, 1e-6);
  }
}

}  // namespace
}  // namespace mosaro
