/*
 * Sends stroke edits through the shaper's action handler and checks what they leave in the active
 * object's settings. The fixture joins a document, an edit engine, a host with one ink and a time
 * edit that logs refreshes. Change wraps one key and value in a parameter table, and Run turns the
 * table into an action and executes it with the shared undo step and call list. The tests then
 * look at the settings, the recorded undo items and the labels of the refreshed tracks, which
 * spell out how each track was put together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/action.h"
#include "core/interface_list.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::ObjectOf;
using test::Pair;
using test::Points;
using test::Set;

// A track known by a label that names what was done to it.
class LabelledTrack final : public test::RecordingKeyTrack {
 public:
  using RecordingKeyTrack::RecordingKeyTrack;
  // The result is a new track whose label joins both, so a refresh of the old and new places reads
  // "before+after".
  IKeyTrack* UnionedWith(IKeyTrack* other) override {
    return NewComObject<LabelledTrack>(label + "+" + test::TrackLabel(other));
  }
  // std::to_string writes six decimals and the first three characters are kept, so 2.0 gives
  // "2.000000" and then "2.0". This suits times below 10 with one decimal.
  IKeyTrack* WithoutKeyAt(double time) override {
    return NewComObject<LabelledTrack>(label + " without " + std::to_string(time).substr(0, 3));
  }
  std::int32_t GetKeyCount() override { return 1; }
};

// Where the active object is: "before" until the edit, "after" from then on.
class ExtentEngine final : public test::RecordingEditEngine {
 public:
  // Only the first call answers "before", so a test that checks the labels of a second edit must
  // set calls back to 0 first. A call without an active object gives null and is not counted.
  IKeyTrack* GetActiveObjectExtents() override {
    if (!active_object) return nullptr;
    return NewComObject<LabelledTrack>(calls++ == 0 ? "before" : "after");
  }
  int calls = 0;
};

class RefreshLog final : public test::RecordingTimeEdit {
 public:
  // Keeps the list's address as well, so a test can tell that the handler passed on the very list
  // it was given.
  void FramesChanged(IKeyTrack* track, double, double, IInterfaceList* call_list) override {
    labels.push_back(test::TrackLabel(track));
    lists.push_back(call_list);
  }
  std::vector<std::string> labels;
  std::vector<IInterfaceList*> lists;
};

class StrokeOpHelperTest : public ::testing::Test {
 protected:
  // Builds an object halfway between two keyframes: they lie at 1.0 and 2.0 s and the current time
  // is 1.5 s. The active object has to exist before Init can hand it the settings, and the shaper
  // gets its host last, when document and host are joined.
  void SetUp() override {
    document.Reset(NewComObject<test::RecordingMovieDocument>("doc", "", false));
    document->engine.Reset(NewComObject<ExtentEngine>());
    engine = static_cast<ExtentEngine*>(document->engine.get());
    engine->document = document;
    engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>());
    engine->time_edit = &refreshes;
    engine->time_mode = 1;
    engine->scope = 3;
    engine->current_time = 1.5;
    engine->segment_start = 1.0;
    engine->segment_end = 2.0;
    engine->SetActiveObject(true);
    settings = test::TimeModeTable(1.0, 2.0);
    // Start 1 and end 3 make the object show 2 at 1.5 s, the value that scale edits are measured
    // against.
    Set(settings, "xScale", Pair(CreateDoubleValue(1.0), CreateDoubleValue(3.0)).Detach());
    Set(settings, "path", CreatePointListValue(Points({{0, 0}, {100, 0}})));
    // A stand-by entry whose disappearance tells the tests that an edit dropped the stored extent.
    Set(settings, "extent", CreatePointListValue(Points({{0, 0}, {1, 1}})));
    engine->active_object->Init(settings, 7, shaper, document);

    host.Reset(NewComObject<test::RecordingAppHost>());
    host->settings.Reset(CreateSettingsTable());
    CSettingsTablePtr inks(CreateSettingsTable());
    CSettingsTablePtr hue(CreateSettingsTable());
    // The value 40 is what the ink test expects to find once "Hue Ink" has been chosen.
    Set(hue, "intensity", CreateShortValue(40));
    Set(inks, "Hue Ink", CreateTableValue(hue));
    Set(host->settings, "inkSettings", CreateTableValue(inks));
    document->host = host;
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 7);
  }

  // Uses the same document and number 7 that SetUp gave to Init and SetHost. Undo items gather in
  // step and are not cleared between calls within one test.
  ActionStatus Run(std::uint16_t code, ISettingsTable* parameters) {
    ComPtr<IAction> action(CreateAction(code, document, 7, parameters));
    return QueryAs<IActionHandler>(shaper.get())->ExecuteAction(action, step, calls);
  }
  // Code 1 is the settings change; the table holds just this one key, so each call tests one key's
  // handling.
  ActionStatus Change(std::string_view key, ISettingValue* value) {
    CSettingsTablePtr parameters(CreateSettingsTable());
    Set(parameters, key, value);
    return Run(1, parameters);
  }
  // Looks the list up afresh on each call, because an edit may put a new value under "path".
  IPointList* Path() { return settings->Lookup("path")->GetPointList(); }

  ComPtr<IShaper> shaper = CShaper::NewShaper<test::FixtureKind>();
  ComPtr<test::RecordingMovieDocument> document;
  ExtentEngine* engine = nullptr;
  RefreshLog refreshes;
  ComPtr<test::RecordingAppHost> host;
  CSettingsTablePtr settings;
  ComPtr<test::RecordingUndoStep> step{NewComObject<test::RecordingUndoStep>()};
  ComPtr<IInterfaceList> calls{CreateInterfaceList()};
};

// The answer depends on the action code: a settings change (1) and code 4 are passed over as not
// handled, while the time mode change (7) fails outright.
TEST_F(StrokeOpHelperTest, WithoutAnActiveObjectNothingIsHandled) {
  engine->active_object = nullptr;
  EXPECT_EQ(Change("xScale", CreateDoubleValue(2.0)), kActionNotHandled);
  CSettingsTablePtr mode(CreateSettingsTable());
  Set(mode, "timeMode", CreateShortValue(0));
  EXPECT_EQ(Run(7, mode), kActionFailed);
  EXPECT_EQ(Run(4, mode), kActionNotHandled);
}

TEST_F(StrokeOpHelperTest, AnimatedKeysGoThroughTheEnvelopeAndRefreshWhereTheObjectWasAndIs) {
  // Holding the old tip keeps its memory in use, so the comparison of addresses below cannot be
  // fooled by a new tip at the same place.
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  // At 1.5 s between the keyframes the object shows xScale 2: 4 doubles both.
  EXPECT_EQ(Change("xScale", CreateDoubleValue(4.0)), kActionDone);
  // The factor is 4 / 2 = 2, so start goes from 1 to 2 and end from 3 to 6, and the ratio between
  // the keyframes stays.
  ISettingsTable* ends = settings->Lookup("xScale")->GetInterpolated();
  EXPECT_DOUBLE_EQ(ends->Lookup("start")->GetDouble(), 2.0);
  EXPECT_DOUBLE_EQ(ends->Lookup("end")->GetDouble(), 6.0);
  EXPECT_EQ(settings->Lookup("extent"), nullptr);
  EXPECT_EQ(refreshes.labels, std::vector<std::string>{"before+after"});
  EXPECT_EQ(refreshes.lists, std::vector<IInterfaceList*>{calls.get()});
  // The tip is made anew: the change may have been the brush.
  EXPECT_NE(GetBrushTipPicture().get(), tip.get());

  // Undone by the recorder.
  step->ApplyAll();
  // Applying the recorded items brings back both the end value 3 and the extent entry that the
  // edit removed.
  EXPECT_DOUBLE_EQ(settings->Lookup("xScale")->GetInterpolated()->Lookup("end")->GetDouble(), 3.0);
  EXPECT_NE(settings->Lookup("extent"), nullptr);
}

TEST_F(StrokeOpHelperTest, AKeyframeEditRefreshesWithoutTheOtherKeyframe) {
  struct Case {
    std::int16_t scope;
    const char* refreshed;
  };
  // Scope 1 edits the first keyframe and leaves out the key at 2.0; scope 2 edits the last and
  // leaves out the key at 1.0; scope 3 covers both and leaves out nothing.
  const Case cases[] = {{1, "before+after without 2.0"}, {2, "before+after without 1.0"}, {3, "before+after"}};
  for (const Case& c : cases) {
    engine->scope = c.scope;
    // Without this reset the second round would start with "after" and no label would match.
    engine->calls = 0;
    refreshes.labels.clear();
    Change("xScale", CreateDoubleValue(5.0));
    EXPECT_EQ(refreshes.labels, std::vector<std::string>{c.refreshed}) << c.scope;
  }
  // A change of a key that is not animated refreshes both keyframes.
  engine->scope = 1;
  engine->calls = 0;
  refreshes.labels.clear();
  Change("ink", CreateStringValue("Hue Ink"));
  EXPECT_EQ(refreshes.labels, std::vector<std::string>{"before+after"});
}

// The stored extent is still dropped, but the engine is not even asked for the object's extents,
// as the call count of 0 shows.
TEST_F(StrokeOpHelperTest, TimeAloneInTimeModeRefreshesNothing) {
  EXPECT_EQ(Change("time", CreateDoubleValue(1.2)), kActionDone);
  EXPECT_DOUBLE_EQ(settings->Lookup("time")->GetDouble(), 1.2);
  EXPECT_EQ(settings->Lookup("extent"), nullptr);
  EXPECT_TRUE(refreshes.labels.empty());
  EXPECT_EQ(engine->calls, 0);
}

TEST_F(StrokeOpHelperTest, InkAndBrushBringFreshSettings) {
  CSettingsTablePtr old_ink(CreateSettingsTable());
  // The old values 1 and 2 differ from the ink's 40, so anything left over from the old table
  // would show in the pair.
  Set(old_ink, "intensity", Pair(CreateShortValue(1), CreateShortValue(2)).Detach());
  Set(settings, "inkSettings", CreateTableValue(old_ink));
  engine->scope = 1;
  EXPECT_EQ(Change("ink", CreateStringValue("Hue Ink")), kActionDone);
  EXPECT_STREQ(settings->Lookup("ink")->GetString(), "Hue Ink");
  // The old table goes first, so both keyframes take the ink's settings.
  ISettingsTable* pair = settings->Lookup("inkSettings")->GetTable()->Lookup("intensity")->GetInterpolated();
  EXPECT_EQ(pair->Lookup("start")->GetShort(), 40);
  EXPECT_EQ(pair->Lookup("end")->GetShort(), 40);

  EXPECT_EQ(Change("brush", CreateStringValue("Round 5")), kActionDone);
  // The brush change leaves a settings table that is present but empty.
  EXPECT_EQ(settings->Lookup("brushSettings")->GetTable()->GetCount(), 0);
}

TEST_F(StrokeOpHelperTest, AnInkNoOneHasIsRefusedWithItsName) {
  test::ScriptedUi ui;
  // Declared after ui, so it is destroyed first and does not outlive the object it points to.
  ScopedUi scoped(&ui);
  EXPECT_EQ(Change("ink", CreateStringValue("Glitter Ink")), kActionFailed);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("Glitter Ink"), std::string::npos);
  // The refusal comes before anything is changed: no ink is stored and the undo step stays empty.
  EXPECT_EQ(settings->Lookup("ink"), nullptr);
  EXPECT_EQ(step->ItemCount(), 0);
}

TEST_F(StrokeOpHelperTest, APathOfOnePointMovesTheKeyframesOfTheScope) {
  // At 1.5 s the object sits on the path's curve; the change is measured from there.
  const RealPoint at = shaper->ProgressAlongPath(engine->active_object, 1.5, nullptr);
  // Taking the target from the object's own position makes the shift exactly (0, 10), whatever
  // point the curve gives at 1.5 s.
  const RealPoint target = at + RealPoint(0, 10);
  struct Case {
    std::int16_t scope;
    RealPoint first, last;
  };
  // Scope 1 moves the first point only and scope 2 the last only, while 0 and 3 move both: (0, 0)
  // becomes (0, 10) and (100, 0) becomes (100, 10).
  const Case cases[] = {
      {0, {0, 10}, {100, 10}}, {1, {0, 10}, {100, 0}}, {2, {0, 0}, {100, 10}}, {3, {0, 10}, {100, 10}}};
  for (const Case& c : cases) {
    // The path is put back for each case, since otherwise the shifts would add up from one scope
    // to the next.
    Set(settings, "path", CreatePointListValue(Points({{0, 0}, {100, 0}})));
    engine->scope = c.scope;
    Change("path", CreatePointListValue(Points({target})));
    EXPECT_EQ(Path()->GetPoint(0), c.first) << c.scope;
    EXPECT_EQ(Path()->GetPoint(1), c.last) << c.scope;
  }
}

TEST_F(StrokeOpHelperTest, LongerPathsReplaceAndEmptyListsChangeNothing) {
  Change("path", CreatePointListValue(Points({{5, 5}, {6, 6}, {7, 7}})));
  EXPECT_EQ(Path()->GetCount(), 3);
  // A single point under "fullPath" replaces the whole path, where the same list under "path"
  // would only move it.
  Change("fullPath", CreatePointListValue(Points({{1, 1}})));
  ASSERT_EQ(Path()->GetCount(), 1);
  EXPECT_EQ(Path()->GetPoint(0), RealPoint(1, 1));
  // An empty list has no point to move by or to store, so each of the four keys must leave the
  // path as it was.
  for (const char* key : {"path", "fullPath", "offsetPoints", "offsetStroke"}) {
    Change(key, CreatePointListValue(Points({})));
    EXPECT_EQ(Path()->GetPoint(0), RealPoint(1, 1)) << key;
  }
}

TEST_F(StrokeOpHelperTest, OffsetPointsMovesBothKeyframes) {
  Set(settings, "points", Pair(CreatePointListValue(Points({{0, 0}, {1, 0}})),
                               CreatePointListValue(Points({{10, 0}, {11, 0}})))
                              .Detach());
  Change("offsetPoints", CreatePointListValue(Points({{3, 4}})));
  ISettingsTable* ends = settings->Lookup("points")->GetInterpolated();
  // The offset (3, 4) is added to every point of both ends: (1, 0) becomes (4, 4) at the start and
  // (10, 0) becomes (13, 4) at the end.
  EXPECT_EQ(ends->Lookup("start")->GetPointList()->GetPoint(1), RealPoint(4, 4));
  EXPECT_EQ(ends->Lookup("end")->GetPointList()->GetPoint(0), RealPoint(13, 4));
  // A plain stroke list moves the same way.
  Set(settings, "stroke", CreatePointListValue(Points({{1, 1}})));
  Change("offsetStroke", CreatePointListValue(Points({{-1, 2}})));
  EXPECT_EQ(settings->Lookup("stroke")->GetPointList()->GetPoint(0), RealPoint(0, 3));
}

TEST_F(StrokeOpHelperTest, TheTimeModeChangeConvertsAndRefreshes) {
  CSettingsTablePtr mode(CreateSettingsTable());
  Set(mode, "timeMode", CreateShortValue(0));
  Set(settings, "time", CreateDoubleValue(1.5));
  EXPECT_EQ(Run(7, mode), kActionDone);
  EXPECT_EQ(settings->Lookup("timeMode")->GetShort(), 0);
  // Leaving the time mode folds the pair into one plain value, the one shown at 1.5 s: halfway
  // from 1 to 3 is 2.
  EXPECT_DOUBLE_EQ(settings->Lookup("xScale")->GetDouble(), 2.0);
  EXPECT_EQ(settings->Lookup("extent"), nullptr);
  EXPECT_EQ(refreshes.labels, std::vector<std::string>{"before+after"});
}

}  // namespace
}  // namespace mosaro
