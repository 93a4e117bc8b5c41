/*
 * Drives the rotate and stretch edit modes with simulated mouse and key input and checks the
 * preview on a memory image and the settings they commit. The fixture wires a shaper, document,
 * host and view together. A mode begins on the view, draws its handle box, follows the pointer and
 * finally sends an action to the host, which only stores the parameters. The object itself
 * therefore never changes through a commit, and a further drag starts from the same box.
 */
#include "shapers/edit_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/interfaces/action.h"
#include "core/point_list.h"
#include "platform/ui/device_context.h"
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
constexpr double kPi = std::numbers::pi;


class EditModeTest : public ::testing::Test {
 protected:
  EditModeTest() {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, 0.1));
    document->host = host.get();
    host->execute = [this](IAction* action) {
      // Takes a reference of its own, because the action keeps ownership of its parameters and is
      // gone by the time a test looks at them.
      tables.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    view->document = document.get();
    view->dc = &dc;
  }
  // The active object: points about its position (100, 80) on its path.
  void MakeObject(std::initializer_list<RealPoint> points, RealPoint scale = {1, 1}, double z_rotation = 0.0) {
    settings = test::FrameModeTable(0.0);
    Set(settings, "points", CreatePointListValue(Points(points)));
    // The path has a single sample, so the object's position is (100, 80) at its frame; the points
    // are offsets from there.
    Set(settings, "path", CreatePointListValue(Points({{100, 80}})));
    Set(settings, "xScale", CreateDoubleValue(scale.x));
    Set(settings, "yScale", CreateDoubleValue(scale.y));
    Set(settings, "zRotation", CreateDoubleValue(z_rotation));
    document->engine->SetActiveObject(true);
    document->engine->active_object->Init(settings, 1, shaper.get(), document.get());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 1);
  }
  ComPtr<CEditMode> Begin(const char* name) {
    ComPtr<CEditMode> mode(static_cast<CEditMode*>(CreateEditMode(name)));
    mode->BeginEdit(view.get());
    // The recording view only notes what should be repainted, so the first feedback has to be
    // drawn by hand. Later previews erase and redraw on top of this one.
    mode->Draw(dc);
    return mode;
  }
  void Drag(CEditMode* mode, IntPoint from, IntPoint to) {
    mode->OnButtonDown(from, kKeyLeftButton, 0, 1.0);
    mode->OnMouseMove(to, kKeyLeftButton, 1.0);
    mode->OnButtonUp(to, 0);
  }
  // 666 is what a missing key answers, far from the values the tests expect. Asking for a commit
  // that did not happen throws from the bounds check.
  double Committed(std::string_view key, std::size_t i = 0) const { return DoubleIn(tables.at(i).get(), key, 666.0); }
  std::vector<std::string> CommittedKeys(std::size_t i = 0) const { return test::KeysOf(tables.at(i).get()); }

  ui::MemoryDC dc{400, 300};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>()};
  ComPtr<IShaper> shaper = CShaper::NewShaper<OutlinedKind>();
  CSettingsTablePtr settings;
  std::vector<ComPtr<ISettingsTable>> tables;
};

// Corners of the 40 x 20 object at (100, 80): 0 (80, 70), 2 (120, 70),
// 4 (120, 90), 6 (80, 90); middles 1 (100, 70), 3 (120, 80), 5 (100, 90),
// 7 (80, 80).
constexpr std::initializer_list<RealPoint> kBox = {{-20, -10}, {20, -10}, {20, 10}, {-20, 10}};

TEST_F(EditModeTest, TheShaperMakesTheEditModesByName) {
  const struct {
    const char* name;
    bool made;
  } cases[] = {{"rotate", true}, {"stretch", true}, {"modify", false}, {"edit path", true},
                 {"center point", true}, {nullptr, false}};
  for (const auto& c : cases) {
    // An unknown name and a null name both answer no editor and do not fail.
    ComPtr<IEditor> editor(QueryAs<IShaperEdit>(shaper.get())->CreateEditor(c.name));
    EXPECT_EQ(editor != nullptr, c.made) << (c.name ? c.name : "null");
  }
}

TEST_F(EditModeTest, TheBaseOutlinesTheActiveObjectAndLeavesGivenPointsToTheKinds) {
  shaper = CShaper::NewShaper<test::FixtureKind>();
  MakeObject(kBox);
  // A deep copy is needed, since the device context goes on drawing into its own image.
  const QImage clean = dc.Image().copy();
  CPointListPtr given = Points({{0, 0}, {50, 50}});
  shaper->DrawOutline(dc, nullptr, view.get(), 0.0, given.get());
  EXPECT_EQ(dc.Image(), clean);
  shaper->DrawOutline(dc, nullptr, view.get(), 0.0, nullptr);
  EXPECT_NE(dc.Image(), clean);
  EXPECT_NE(dc.Image().pixel(80, 70), clean.pixel(80, 70));  // the object's corner
  shaper->DrawOutline(dc, nullptr, view.get(), 0.0, nullptr);
  // Drawing the same outline twice restores the picture, so the outline inverts pixels. Erasing a
  // preview relies on this: it must be drawn again with exactly the same geometry.
  EXPECT_EQ(dc.Image(), clean);
}

TEST_F(EditModeTest, TheHandleBoxAndItsPlaceInTheView) {
  MakeObject(kBox);
  ComPtr<CEditMode> mode = Begin("rotate");
  ASSERT_NE(mode->FeedbackOutline(), nullptr);
  const RealPoint expected[] = {{80, 70}, {100, 70}, {120, 70}, {120, 80}, {120, 90}, {100, 90}, {80, 90}, {80, 80}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mode->FeedbackOutline()->GetPoint(i), expected[i]) << i;
  // The snapshot asked for its feedback to be painted.
  ASSERT_EQ(view->invalidated.size(), 2u);
  // The box from (80, 70) to (120, 90), grown by 5 pixels to the left and top and by 6 to the
  // right and bottom to take in the handles.
  EXPECT_EQ(view->invalidated[0], (IntRect{75, 65, 126, 96}));
  // A single point: every handle on it, a press grabs the corner 0.
  MakeObject({{0, 0}});
  ComPtr<CEditMode> single = Begin("rotate");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(single->FeedbackOutline()->GetPoint(i), RealPoint(100, 80));
  single->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  single->OnMouseMove({100, 90}, kKeyLeftButton, 1.0);
  single->OnButtonUp({100, 90}, 0);
  ASSERT_EQ(tables.size(), 1u);
  // Only a corner turns the object about z; a middle handle would have tilted it and committed
  // another key.
  EXPECT_EQ(CommittedKeys(), std::vector<std::string>{"zRotation"});
}

TEST_F(EditModeTest, WithoutAnActiveObjectNothingHappens) {
  // The mode can begin without an object, but it has no outline, so a press grabs nothing,
  // captures nothing and a key is left unanswered.
  ComPtr<CEditMode> mode = Begin("stretch");
  EXPECT_EQ(mode->FeedbackOutline(), nullptr);
  Drag(mode.get(), {120, 90}, {140, 100});
  EXPECT_EQ(mode->OnKey(0x20, false, false), 0);
  EXPECT_TRUE(tables.empty());
  EXPECT_FALSE(view->captured);
}

TEST_F(EditModeTest, AClickWithoutADragPlacesTheHandleUntilTheNextClick) {
  MakeObject(kBox);
  ComPtr<CEditMode> mode = Begin("stretch");
  mode->OnButtonDown({121, 91}, kKeyLeftButton, 0, 1.0);  // corner 4, one pixel off its centre
  EXPECT_TRUE(view->captured);
  mode->OnMouseMove({123, 92}, kKeyLeftButton, 1.0);     // within the threshold
  mode->OnButtonUp({123, 92}, 0);
  // Releasing within the threshold does not commit. The mode goes to the state in which the handle
  // hangs on the pointer until another press.
  EXPECT_EQ(mode->state(), 3);
  EXPECT_TRUE(tables.empty());
  mode->OnMouseMove({141, 101}, 0, 1.0);  // the handle follows without a button
  // The press was one pixel right of and below the corner's centre. That offset is kept, so a
  // pointer at (141, 101) puts the corner at (140, 100).
  EXPECT_EQ(mode->FeedbackOutline()->GetPoint(4), RealPoint(140, 100));
  mode->OnButtonDown({141, 101}, kKeyLeftButton, 0, 1.0);
  ASSERT_EQ(tables.size(), 1u);
  // The corner moved from (20, 10) to (40, 20) relative to the centre, a factor of 2 both ways.
  EXPECT_DOUBLE_EQ(Committed("xScale"), 2.0);
  EXPECT_DOUBLE_EQ(Committed("yScale"), 2.0);
  EXPECT_EQ(mode->state(), 0);
  EXPECT_FALSE(view->captured);
}

TEST_F(EditModeTest, TheRightButtonOrEscapeCancelsInEveryBusyState) {
  MakeObject(kBox);
  // The reference picture: the idle feedback alone. The probe ends its edit before returning,
  // which takes its own feedback off the image again.
  const QImage shown = [&] {
    ComPtr<CEditMode> probe = Begin("rotate");
    QImage image = dc.Image().copy();
    probe->EndEdit(1);
    return image;
  }();
  // State 1 is a press without movement, 2 a running drag and 3 a handle following the pointer
  // after a click.
  for (int busy = 1; busy <= 3; ++busy) {
    for (bool escape : {false, true}) {
      ComPtr<CEditMode> mode = Begin("rotate");
      mode->OnButtonDown({120, 90}, kKeyLeftButton, 0, 1.0);
      if (busy >= 2) mode->OnMouseMove({100, 110}, kKeyLeftButton, 1.0);
      // State 3 cannot follow from a drag, as a release after a drag commits. So the drag is
      // finished first, which gives one commit in either pass of the inner loop, and a click then
      // starts the placing.
      if (busy == 3) {
        mode->OnButtonUp({100, 110}, 0);
        mode->OnButtonDown({120, 90}, kKeyLeftButton, 0, 1.0);  // a fresh press to place it by a click
        mode->OnButtonUp({120, 90}, 0);
        mode->OnMouseMove({100, 110}, 0, 1.0);
      }
      // The braces keep the assertion macro's own if and else from pairing with this condition.
      if (busy == 2) {
        ASSERT_EQ(mode->state(), 2);
      }
      if (escape) {
        // Escape answers 0 even when it cancels something, unlike the keys that commit, which
        // answer 1.
        EXPECT_EQ(mode->OnKey(0x1B, false, false), 0);
      } else {
        mode->OnButtonDown({100, 110}, kKeyRightButton, 0, 1.0);
      }
      EXPECT_EQ(mode->state(), 0);
      EXPECT_FALSE(view->captured);
      // The feedback is the unchanged object's once the view has repainted it.
      EXPECT_EQ(mode->FeedbackOutline()->GetPoint(4), RealPoint(120, 90));
      // The cancel resets the outline but leaves the painting to the view, so the test draws once
      // in its place.
      mode->Draw(dc);
      EXPECT_EQ(dc.Image(), shown) << busy << escape;
      mode->EndEdit(1);
    }
  }
  // busy 3 committed its first drag; nothing else was committed.
  EXPECT_EQ(tables.size(), 2u);
}

TEST_F(EditModeTest, KeysInTheIdleStateAnswerZeroAndSpaceCommitsAsAButtonUpWould) {
  MakeObject(kBox);
  ComPtr<CEditMode> idle = Begin("rotate");
  for (std::uint16_t key : {0x1B, 0x20, 0x0D}) EXPECT_EQ(idle->OnKey(key, false, false), 0) << key;
  EXPECT_TRUE(tables.empty());
  idle->EndEdit(1);

  // 0 stands for an ordinary button release, the result the two keys are compared with.
  for (std::uint16_t key : {0x20, 0x0D, 0}) {
    ComPtr<CEditMode> mode = Begin("rotate");
    mode->OnButtonDown({121, 92}, kKeyLeftButton, 0, 1.0);
    mode->OnMouseMove({91, 113}, kKeyLeftButton, 1.0);
    if (key) {
      EXPECT_EQ(mode->OnKey(key, false, false), 1);
    } else {
      mode->OnButtonUp({91, 113}, 0);
    }
    mode->EndEdit(1);
  }
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(Committed("zRotation", 0), Committed("zRotation", 2));
  EXPECT_EQ(Committed("zRotation", 1), Committed("zRotation", 2));
  // Makes sure that the three commits agree on a real turn and not merely on zero.
  EXPECT_GT(Committed("zRotation", 2), 0.5);
}

TEST_F(EditModeTest, AModifierChangeRedrawsThePreviewWithThePointerStill) {
  MakeObject(kBox);
  ComPtr<CEditMode> mode = Begin("rotate");
  mode->OnButtonDown({120, 90}, kKeyLeftButton, 0, 1.0);
  // The corner's angle goes from atan2(10, 20), about 26.6 degrees, to atan2(12, 20), about 31.
  mode->OnMouseMove({120, 92}, kKeyLeftButton, 1.0);  // about 4 degrees on
  const RealPoint free = mode->FeedbackOutline()->GetPoint(4);
  const QImage before = dc.Image().copy();
  mode->SetModifierKeys(kModifierShift);  // snaps back to 0
  EXPECT_NE(mode->FeedbackOutline()->GetPoint(4), free);
  EXPECT_NE(dc.Image(), before);
  mode->SetModifierKeys(0);
  // The preview is worked out again from the press and the last pointer position, so taking the
  // modifier away gives the free position back exactly, without any drift.
  EXPECT_EQ(mode->FeedbackOutline()->GetPoint(4), free);
  EXPECT_EQ(dc.Image(), before);
}

TEST_F(EditModeTest, ACornerOnceRoundAddsAWholeTurnWithoutAJumpAtTheSeam) {
  MakeObject(kBox);
  ComPtr<CEditMode> mode = Begin("rotate");
  const double radius = std::hypot(20.0, 10.0), start = std::atan2(10.0, 20.0);
  const auto at = [&](double angle) {
    // The pointer circles at three times the corner's distance, about 67 pixels. Rounding to whole
    // pixels then shifts the angle by less than 0.02, the tolerance of the final check.
    return IntPoint{static_cast<std::int32_t>(std::lround(100 + radius * 3 * std::cos(angle))),
                    static_cast<std::int32_t>(std::lround(80 + radius * 3 * std::sin(angle)))};
  };
  mode->OnButtonDown({120, 90}, kKeyLeftButton, 0, 1.0);
  // Every step turns the box on by about 10 degrees, across the left side too.
  RealPoint last = mode->FeedbackOutline()->GetPoint(0);
  for (int step = 1; step <= 36; ++step) {
    mode->OnMouseMove(at(start + step * kPi / 18), kKeyLeftButton, 1.0);
    const RealPoint corner = mode->FeedbackOutline()->GetPoint(0);
    // Ten degrees at a radius of 22.4 move a corner by about 3.9 pixels, so 6 leaves room for
    // rounding. If the angle jumped where atan2 changes sign, on the left side, the step would be
    // far larger.
    EXPECT_LT(std::hypot(corner.x - last.x, corner.y - last.y), 6.0) << step;
    last = corner;
  }
  mode->OnButtonUp(at(start + 2 * kPi), 0);
  ASSERT_EQ(tables.size(), 1u);
  // The turn is added up and not reduced to one circle: a corner brought back to its start commits
  // a full turn and not 0.
  EXPECT_NEAR(Committed("zRotation"), 2 * kPi, 0.02);
}

TEST_F(EditModeTest, ShiftKeepsASmallTurnAtZero) {
  MakeObject(kBox);
  // The two positions turn the corner by roughly 3.5 degrees in opposite directions; both have to
  // snap to zero.
  for (IntPoint to : {IntPoint{121, 89}, IntPoint{119, 91}}) {
    ComPtr<CEditMode> mode = Begin("rotate");
    mode->SetModifierKeys(kModifierShift);
    mode->OnButtonDown({120, 90}, kKeyLeftButton, 0, 1.0);
    mode->OnMouseMove(to, kKeyLeftButton, 1.0);
    EXPECT_EQ(mode->FeedbackOutline()->GetPoint(4), RealPoint(120, 90));
    mode->EndEdit(1);
  }
}

TEST_F(EditModeTest, AMiddleHandleOfATurnedObjectTiltsAlongItsOwnAxes) {
  MakeObject(kBox, {1, 1}, kPi / 2);
  ComPtr<CEditMode> mode = Begin("rotate");
  // The bottom middle, (0, 10) turned a quarter, lies at (90, 80).
  const RealPoint bottom = mode->FeedbackOutline()->GetPoint(5);
  // Compared with a tolerance because the cosine of a quarter turn is not exactly zero in floating
  // point.
  EXPECT_NEAR(bottom.x, 90, 1e-9);
  EXPECT_NEAR(bottom.y, 80, 1e-9);
  Drag(mode.get(), {90, 80}, {102, 80});  // sideways on the screen: up the object's own y axis
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(CommittedKeys(), std::vector<std::string>{"xRotation"});
  // One pixel along the object's axis is one degree. Its y axis points left on the screen after
  // the quarter turn, so 12 pixels to the right count as -12.
  EXPECT_NEAR(Committed("xRotation"), -12 * kPi / 180, 1e-9);
  // Shift: 15-pixel steps along the axis; 20 pixels give one step.
  mode->BeginEdit(view.get());
  mode->Draw(dc);
  mode->SetModifierKeys(kModifierShift);
  Drag(mode.get(), {90, 80}, {70, 80});
  // 20 pixels to the left are +20 along the axis; dropping the rest after one step of 15 gives 15
  // degrees.
  EXPECT_NEAR(Committed("xRotation", 1), 15 * kPi / 180, 1e-9);
}

TEST_F(EditModeTest, RotationReadoutsInWholeDegrees) {
  const struct {
    double degrees;
    int shown;
  } cases[] = {{-0.6, 0}, {0.5, 1}, {-1.6, -1}, {89.4, 89}, {360, 360}};
  // The expected numbers are what adding a half and cutting toward zero gives: -0.6 becomes -0.1
  // and shows 0, -1.6 becomes -1.1 and shows -1.
  for (const auto& c : cases) EXPECT_EQ(WholeDegrees(c.degrees * kPi / 180), c.shown) << c.degrees;
}

TEST_F(EditModeTest, TheTopMiddleStretchesOnlyTheHeightAndCommitsBothKeys) {
  MakeObject(kBox);
  ComPtr<CEditMode> mode = Begin("stretch");
  // The handle starts 10 above the centre and ends 20 above it, a factor of 2. The 7 pixels
  // sideways have no effect on a top handle, yet the unchanged width is committed too.
  Drag(mode.get(), {100, 70}, {107, 60});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(CommittedKeys(), (std::vector<std::string>{"xScale", "yScale"}));
  EXPECT_DOUBLE_EQ(Committed("xScale"), 1.0);
  EXPECT_DOUBLE_EQ(Committed("yScale"), 2.0);
}

TEST_F(EditModeTest, ACornerAcrossTheCentreMirrors) {
  MakeObject(kBox);
  ComPtr<CEditMode> mode = Begin("stretch");
  // The corner goes from (20, 10) to (-20, -10) relative to the centre, so both factors become -1
  // and the object is mirrored without changing its size.
  Drag(mode.get(), {120, 90}, {80, 70});
  EXPECT_DOUBLE_EQ(Committed("xScale"), -1.0);
  EXPECT_DOUBLE_EQ(Committed("yScale"), -1.0);
}

TEST_F(EditModeTest, CtrlKeepsTheProportionsOfThePress) {
  MakeObject(kBox, {2, 1});
  ComPtr<CEditMode> mode = Begin("stretch");
  EXPECT_EQ(mode->FeedbackOutline()->GetPoint(4), RealPoint(140, 90));
  mode->SetModifierKeys(kModifierCtrl);
  Drag(mode.get(), {140, 90}, {170, 93});
  ASSERT_EQ(tables.size(), 1u);
  // A free drag to (170, 93) would give 70 / 20 = 3.5 by 13 / 10 = 1.3. With the modifier the 2 to
  // 1 proportion at the press is kept instead.
  EXPECT_NEAR(Committed("xScale") / Committed("yScale"), 2.0, 1e-9);
  EXPECT_GT(Committed("xScale"), 2.5);
}

TEST_F(EditModeTest, FactorsAreHeldAndABoxTooLargeKeepsThePreviousStep) {
  MakeObject({{-1, -1}, {1, 1}});
  ComPtr<CEditMode> mode = Begin("stretch");
  Drag(mode.get(), {99, 79}, {-100, 79});  // every handle on the centre: the corner 0
  // The corner is one pixel from the centre and the pointer ends 200 away, which would be a factor
  // of 200; it is held at 100.
  EXPECT_DOUBLE_EQ(Committed("xScale"), 100.0);
  EXPECT_DOUBLE_EQ(Committed("yScale"), 1.0);

  // Handle 0 at one pixel from the centre, the far side 3000 pixels away.
  MakeObject({{-1, -1}, {3000, 1}});
  mode = Begin("stretch");
  mode->OnButtonDown({99, 79}, kKeyLeftButton, 0, 1.0);
  mode->OnMouseMove({98, 79}, kKeyLeftButton, 1.0);  // x 2: the far side at 6100
  mode->OnMouseMove({90, 79}, kKeyLeftButton, 1.0);  // x 10 would reach 30100
  EXPECT_DOUBLE_EQ(mode->FeedbackOutline()->GetPoint(2).x, 6100.0);
  mode->OnButtonUp({90, 79}, 0);
  // The release happens at the refused position, but the commit uses the last step that was
  // accepted.
  EXPECT_DOUBLE_EQ(Committed("xScale", 1), 2.0);
}

TEST_F(EditModeTest, CommittedFactorsStayAwayFromZeroAndReadoutsTruncate) {
  const struct {
    // Zero is stored on the negative side, as -0.01. Values nearer to zero than 0.01 are moved out
    // to it with their sign kept, so a committed object never collapses completely.
    double factor, stored;
  } commits[] = {{0.0, -0.01}, {0.004, 0.01}, {-0.004, -0.01}, {0.01, 0.01}, {-2.5, -2.5}};
  for (const auto& c : commits) EXPECT_DOUBLE_EQ(CommittedScale(c.factor), c.stored) << c.factor;
  EXPECT_EQ(ScaleReadout({1.999, 1.0}), "x:199% y:100%");
  // -0.5 percent is cut to 0 and shows no minus sign, and 199.9 above shows 199: the readout does
  // not round.
  EXPECT_EQ(ScaleReadout({-0.005, 1.5}), "x:0% y:150%");
  // Factors that already lie on the wanted proportion must pass through unchanged.
  EXPECT_EQ(CStretchEditMode::ConstrainToAspect({2, 1}, {2, 1}, std::atan2(1, 2)), RealPoint(2, 1));
}

TEST_F(EditModeTest, ADragLeavesExactlyOnePreviewOnTheScreen) {
  MakeObject(kBox);
  const QImage clean = dc.Image().copy();
  ComPtr<CEditMode> mode = Begin("stretch");
  mode->OnButtonDown({120, 90}, kKeyLeftButton, 0, 1.0);
  // Each move has to erase the preview before it; one left behind or erased with other geometry
  // would remain visible in the final comparison.
  for (int i = 1; i <= 10; ++i) mode->OnMouseMove({120 + 3 * i, 90 + i}, kKeyLeftButton, 1.0);
  // Ends the edit in the middle of a drag, with no release, so the last preview also has to be
  // taken off here.
  mode->EndEdit(1);
  EXPECT_EQ(dc.Image(), clean);
}

}  // namespace
}  // namespace mosaro
