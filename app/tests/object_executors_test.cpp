// The document's executors of the active object: create, render, delete,
// clear, and moving the segment on after a render.

#include <gtest/gtest.h>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/undo_history.h"
#include "app/tests/movie_fixture.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/support/recording_shaper.h"

namespace mosaro::test {
namespace {

constexpr std::uint16_t kClear = 9, kRenderAndAdvance = 23;

class ObjectExecutors : public DocumentTest {
 protected:
  explicit ObjectExecutors(int frames = 10) {
    // The object paints its top-left 4 x 4 pixels white.
    script_->on_render = [](IPict* picture, double) -> IStroke* {
      ComPtr<IPictAccess> access;
      picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
      access->FillRect(0, 0, 4, 4, 255, 255, 255, 255);
      return nullptr;
    };
    for (const char* kind : {"Rectangle", "Floating Selection"}) {
      ComPtr<RecordingShaper> shaper(NewComObject<RecordingShaper>(kind, nullptr, script_));
      app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(shaper.get()));
    }
    app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
    EXPECT_TRUE(Open(WriteNumberedMovie(files, "movie.avi", frames, true)));
  }
  ActionStatus Create(ISettingsTable* parameters = nullptr) { return Run(kActionCreateObject, parameters); }
  // Frames whose pixel (1, 1) the object painted white, by number (-1).
  int Painted() {
    int painted = 0;
    for (int n : Frames()) painted += n == -1;
    return painted;
  }
  void TimeMode(double start, double end) {
    RunShort(kActionChangeTimeMode, "timeMode", 1);
    CSettingsTablePtr p(CreateSettingsTable());
    p->SetValueAndRelease("startTime", CreateDoubleValue(start), nullptr);
    p->SetValueAndRelease("endTime", CreateDoubleValue(end), nullptr);
    Run(kActionChangeSegment, p);
  }
  std::shared_ptr<ShaperScript> script_ = std::make_shared<ShaperScript>();
};

TEST_F(ObjectExecutors, ACreateWithoutAToolGetsTheCurrentOneAndFrameModeRendersAtOnce) {
  CSettingsTablePtr parameters(CreateSettingsTable());
  ASSERT_EQ(Create(parameters), kActionDone);
  EXPECT_STREQ(parameters->Lookup("shaper")->GetString(), "Rectangle");
  EXPECT_FALSE(Engine()->GetActiveObject());
  // A single frame goes to the frame being edited, then into the movie.
  Engine()->GetImageLayer()->CommitCachedFrame(0.0, nullptr);
  EXPECT_EQ(Painted(), 1);

  // A floating selection stays floating.
  CSettingsTablePtr floating(CreateSettingsTable());
  floating->SetValueAndRelease("shaper", CreateStringValue("Floating Selection"), nullptr);
  ASSERT_EQ(Create(floating), kActionDone);
  ASSERT_TRUE(Engine()->GetActiveObject());
  ComPtr<ISettingValue> tool(app_.GetHost()->GetSettingValue("shaper"));
  EXPECT_STREQ(tool->GetString(), "Floating Selection");
}

TEST_F(ObjectExecutors, InTimeModeTheObjectStaysAndOneUndoOfItsRenderBringsItBack) {
  TimeMode(0.2, 0.4);
  ASSERT_EQ(Create(), kActionDone);
  ASSERT_TRUE(Engine()->GetActiveObject());
  EXPECT_EQ(Painted(), 0);
  ASSERT_EQ(Run(kActionRenderObject), kActionDone);
  EXPECT_FALSE(Engine()->GetActiveObject());
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, -1, -1, -1, 5, 6, 7, 8, 9}));
  app_.Undo();
  EXPECT_TRUE(Engine()->GetActiveObject());
  EXPECT_EQ(Painted(), 0);
}

TEST_F(ObjectExecutors, ARedoneCreateGetsTheObjectNumberItHadSoLaterActionsFindIt) {
  TimeMode(0.2, 0.4);
  ASSERT_EQ(Create(), kActionDone);
  const std::int16_t number = Engine()->GetActiveObjectNumber();
  app_.Undo();
  EXPECT_FALSE(Engine()->GetActiveObject());
  app_.Redo();
  ASSERT_TRUE(Engine()->GetActiveObject());
  EXPECT_EQ(Engine()->GetActiveObjectNumber(), number);
}

// After every command the editor's idle update settles the edit scope at the
// time reached. The object is deleted on the segment's end (second keyframe),
// then the time goes by the middle back to the start: both keyframes. Redo runs
// those time moves in one command and must settle between them the same way.
TEST_F(ObjectExecutors, RedoingTimeMovesTogetherSettlesTheScopeBetweenThemAsTheEditorDoes) {
  const auto idle = [this] { Engine()->UpdateScope(); };
  const auto time = [&](double t) {
    CSettingsTablePtr p(CreateSettingsTable());
    p->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
    ASSERT_EQ(Run(kActionChangeTime, p), kActionDone);
    idle();
  };
  TimeMode(0.2, 0.4);
  ASSERT_EQ(Create(), kActionDone);
  idle();
  time(0.4);
  ASSERT_EQ(Engine()->UpdateScope(), kScopeSecondKeyframe);
  ASSERT_EQ(Run(kActionDeleteObject), kActionDone);
  idle();
  for (const double t : {0.3, 0.4, 0.2}) time(t);
  ASSERT_EQ(Engine()->UpdateScope(), kScopeBothKeyframes);

  CUndoHistory* history = doc.GetInterface()->GetUndoHistory();
  while (history->GetUndoGroupAction()) {
    app_.Undo();
    idle();
  }
  while (history->CanRedo()) {
    ASSERT_EQ(app_.Redo(), kActionDone);
    idle();
  }
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.2, 1e-9);
  EXPECT_EQ(Engine()->UpdateScope(), kScopeBothKeyframes);
}

TEST_F(ObjectExecutors, RenderingWithoutAnObjectFails) {
  ui_.shown.clear();
  EXPECT_EQ(Run(kActionRenderObject), kActionFailed);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "There is no active object.\nCanceling Render operation.");
}

TEST_F(ObjectExecutors, ClearingTheObjectPaintsItAwayInTheBackground) {
  TimeMode(0.2, 0.4);
  ASSERT_EQ(Create(), kActionDone);
  ASSERT_EQ(Run(kClear), kActionDone);
  EXPECT_FALSE(Engine()->GetActiveObject());
  int caption = 0, message = 0;
  // The texts of the long operation were the clear's (they stay until the
  // next outer action).
  ASSERT_TRUE(doc.GetInterface()->GetPendingProgressText(caption, message));
  EXPECT_EQ(caption, 60033);
  EXPECT_EQ(message, 60034);
  ComPtr<ISettingValue> ink(app_.GetHost()->GetSettingValue("ink"));
  EXPECT_STREQ(ink->GetString(), "Color Ink");
  EXPECT_EQ(Painted(), 3);
}

class LongMovie : public ObjectExecutors {
 protected:
  LongMovie() : ObjectExecutors(100) {}
};

TEST_F(LongMovie, RenderAndAdvanceMovesTheSegmentOnOrTellsWhenItMustShrink) {
  struct Case {
    double start, end;
    double new_start, new_end, time;
    bool message;
  };
  for (const Case& c : {Case{1.0, 2.0, 2.0, 3.0, 3.0, false}, Case{8.0, 9.5, 9.5, 9.9, 9.9, true},
                        Case{9.0, 9.9, 9.0, 9.9, -1, false}}) {
    TimeMode(c.start, c.end);
    ASSERT_EQ(Create(), kActionDone);
    const double before = Engine()->GetCurrentTime();
    ui_.shown.clear();
    ASSERT_EQ(Run(kRenderAndAdvance), kActionDone) << c.start;
    EXPECT_NEAR(Engine()->GetSegmentStart(), c.new_start, 1e-9) << c.start;
    EXPECT_NEAR(Engine()->GetSegmentEnd(), c.new_end, 1e-9) << c.start;
    EXPECT_NEAR(Engine()->GetCurrentTime(), c.time < 0 ? before : c.time, 1e-9) << c.start;
    EXPECT_EQ(ui_.shown.size(), c.message ? 1u : 0u) << c.start;
    Engine()->ClearActiveObject(nullptr, nullptr);
  }
}

}  // namespace
}  // namespace mosaro::test
