// Playing macros: recorded, saved and loaded into a fresh application, and
// records of every kind made by hand.
#include "actions/macro_file.h"
#include "actions/setting_commands.h"
#include "actions/tests/macro_fixture.h"
#include "core/exceptions.h"

namespace mosaro::test {
namespace {

using MacroPlaybackTest = MacroTest;

// Runs macros through RunMacro and checks what reaches the settings, the document's engine and the
// recording host. A run takes the records in order: markers, notes and commands go to the host,
// while actions are made from their records and sent to the fixture's handlers. A failing action
// or a document that is not open ends the run at that record and leaves earlier effects in place.
// However a run ends, it must give back the wait cursor, the mouse and the pinned view. Play
// clears failed_ first, so that it tells about the latest run only.
TEST_F(MacroPlaybackTest, ASavedMacroRunOnAFreshStartGivesTheRecordedEnvironment) {
  // Without an active document the macro notes none, so the later run depends on no open document.
  app_.Activate(nullptr);
  StartRecording();
  ChangeColor(app_.host, {255, 16, 0});
  ChangeIntSetting(app_.host, "paintSampleTime", 35);
  ChangeShaper(app_.host, "Ellipse");
  ChangeRealSetting(app_.host, "textSize", 36.0);
  ChangeTwoIntSettings(app_.host, "starPoints", 7, "starSteepness", 40);
  road_.Undo();
  StopRecording();
  // Taken after the undo, so the star settings are back at their earlier values and the run must
  // play the undo marker to match.
  const std::vector<std::uint8_t> recorded = Environment();
  const std::filesystem::path file = TempFile("fresh.omm");
  macro_->WriteFile(file);

  ResetEnvironment();
  // Guards against an empty success: the reset table must differ, or the comparison after the run
  // would prove nothing.
  ASSERT_NE(Environment(), recorded);
  CMacroLog& loaded = NewLog();
  loaded.ReadFile(file);
  EXPECT_EQ(Play(loaded), kActionDone);
  EXPECT_EQ(Environment(), recorded);
  EXPECT_FALSE(failed_);
  std::filesystem::remove(file);
}

TEST_F(MacroPlaybackTest, ANextFrameMacroStepsThroughTheMovieAndWrapsToFrameZero) {
  RecordingEditEngine* engine = doc_->engine.get();
  ASSERT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 10);
  StartRecording();
  // Type 5 is a step to the next frame. Recording it already moves the engine to frame 1.
  ChangeTime(doc_, engine->GetCurrentTime() + engine->GetFrameDuration(), 5);
  StopRecording();

  std::vector<int> frames;
  for (int run = 0; run < 10; ++run) {
    // A step starts from the time stored in the parameters. The handler writes the settled time
    // back there, and this is what lets the same macro go on from 2 to 3 and so forth instead of
    // landing on frame 2 each time.
    ASSERT_EQ(Play(*macro_), kActionDone);
    frames.push_back(engine->TimeToFrame(engine->GetCurrentTime()));
  }
  // The movie has frames 0 to 9, so the step after 9 goes to 0.
  EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
}

TEST_F(MacroPlaybackTest, ChangeTimeIsRecomputedOnTheTargetEngine) {
  RecordingEditEngine* engine = doc_->engine.get();
  engine->segment_start = 0.2;
  engine->segment_end = 0.6;
  // Types 0 and 1 go to the first and last frame, 2 and 3 to the segment's ends, 4 and 5 one frame
  // of 0.1 back or on from the stored time, wrapping at the ends. Types 6 and 9 keep the stored
  // time. With type 4, a stored 0.0 gives 0.9 although the case before left the engine at 0.4.
  const struct {
    std::int16_t type;
    double stored;
    double expected;
  } cases[] = {
      {0, 0.5, 0.0}, {1, 0.5, 0.9}, {2, 0.5, 0.2}, {3, 0.5, 0.6}, {4, 0.5, 0.4},
      {4, 0.0, 0.9}, {5, 0.5, 0.6}, {5, 0.9, 0.0}, {6, 0.3, 0.3}, {9, 0.7, 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CMacroLog& log = NewLog();
    CSettingsTablePtr params(CreateSettingsTable());
    params->SetValueAndRelease("time", CreateDoubleValue(c.stored), nullptr);
    params->SetValueAndRelease("timeChangeType", CreateShortValue(c.type), nullptr);
    log.Records().push_back(ActionRecord(5, params));
    times_run_.clear();
    ASSERT_EQ(Play(log), kActionDone);
    ASSERT_EQ(times_run_.size(), 1u);
    // Steps add or take off 0.1, which a double cannot hold exactly, so the times are compared
    // with a tolerance.
    EXPECT_NEAR(times_run_[0], c.expected, 1e-12);
  }
}

TEST_F(MacroPlaybackTest, MarkersNotesAndCommandsGoToTheApplication) {
  RecordingMovieDocument* other = AddDocument("b.avi", "");
  ComPtr<RecordingViewSite> first(NewComObject<RecordingViewSite>(other, 0.0));
  ComPtr<RecordingViewSite> second(NewComObject<RecordingViewSite>(other, 0.4));
  macro_host_.AddView(other, first, "b.avi first");
  macro_host_.AddView(other, second, "b.avi second");
  CMacroLog& log = NewLog();
  log.Records().push_back(MarkerRecord(0));
  log.Records().push_back(MarkerRecord(1));
  log.Records().push_back(NoteRecord("***b.avi", 0.4));
  // Neither view of b.avi is at 0.7, so the note falls back to the first view; the 0.4 before it
  // matches the second.
  log.Records().push_back(NoteRecord("***b.avi", 0.7));
  log.Records().push_back(NoteRecord("", 0.0));
  log.Records().push_back(CommandRecord(kCommandFileNew));
  log.Records().push_back(CommandRecord(kCommandFileOpen));
  log.Records().push_back(CommandRecord(kCommandFileSave));
  log.Records().push_back(CommandRecord(kCommandFileClose));

  EXPECT_EQ(Play(log), kActionDone);  // no action record
  // New and Open go to the application, Save and Close to the active document. That is still
  // a.avi, as the notes for b.avi do not activate it in this host.
  EXPECT_EQ(macro_host_.events,
            (std::vector<std::string>{"undo", "redo", "pin b.avi second", "active line b.avi", "pin b.avi first",
                                      "active line b.avi", "active line none", "app command 57600", "app command 57601",
                                      "document command a.avi 57603", "close a.avi", "unpin", "unpin"}));
  EXPECT_EQ(ui_.wait_depth, 0);
  EXPECT_FALSE(ui_.main_window_captured);
}

TEST_F(MacroPlaybackTest, DocumentCommandsWithoutAnActiveDocumentAreSkipped) {
  app_.Activate(nullptr);
  CMacroLog& log = NewLog();
  log.Records().push_back(CommandRecord(kCommandFileSave));
  EXPECT_EQ(Play(log), kActionDone);
  // Save leaves no event and does not fail the run. The unpin at the end comes even though nothing
  // was pinned.
  EXPECT_EQ(macro_host_.events, std::vector<std::string>{"unpin"});
}

TEST_F(MacroPlaybackTest, AMissingDocumentEndsTheRunWithMessage60000) {
  const char* kNotOpen = "The document referenced by the running macro is not open.\nEnding macro execution.";
  const struct {
    const char* name;
    CMacroLogRecord (*record)();
    bool action_failed;
  } cases[] = {
      {"note", [] { return NoteRecord("/m/gone.avi", 0.0); }, false},
      {"action", [] { return ActionRecord(40, nullptr, "/m/gone.avi"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.shown.clear();
    CMacroLog& log = NewLog();
    log.Records().push_back(c.record());
    // Must not run: the text size checked below has to stay at its default of 24.
    log.Records().push_back(SettingRecord("textSize", CreateDoubleValue(30.0)));
    EXPECT_EQ(Play(log), kActionFailed);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].text, kNotOpen);
    // A note has no action to report. An action whose document is not open is reported as the
    // record's own action, unlike one that fails in its handler.
    EXPECT_EQ(failed_.get(), c.action_failed ? log.Records()[0].action.get() : nullptr);
    EXPECT_DOUBLE_EQ(app_.host->settings->Lookup("textSize")->GetDouble(), 24.0);
  }
}

TEST_F(MacroPlaybackTest, ActionsRunOnTheDocumentTheyNameOrTheActiveOne) {
  RecordingMovieDocument* other = AddDocument("b.avi", "/m/b.avi");
  doc_->engine->SetActiveObject(true);
  std::vector<std::pair<IMovieDocument*, std::int16_t>> runs;
  app_.Handle(40, [&runs](IAction* a, IUndoStep*, IInterfaceList*) {
    runs.emplace_back(a->GetTarget(), a->GetArgument());
    return kActionDone;
  });
  CMacroLog& log = NewLog();
  log.Records().push_back(ActionRecord(40, nullptr, "/m/b.avi"));
  log.Records().push_back(ActionRecord(40, nullptr));
  EXPECT_EQ(Play(log), kActionDone);
  // The records hold argument 0, so the 7 is worked out for the target when the action runs: doc_
  // has an active object, b.avi has none set.
  EXPECT_EQ(runs, (std::vector<std::pair<IMovieDocument*, std::int16_t>>{{other, 0}, {doc_, 7}}));
}

TEST_F(MacroPlaybackTest, AFailingActionEndsTheRunWithItsStatus) {
  app_.Handle(40, [](IAction*, IUndoStep*, IInterfaceList*) { return kActionFailed; });
  CMacroLog& log = NewLog();
  log.Records().push_back(SettingRecord("textSize", CreateDoubleValue(12.0)));
  log.Records().push_back(ActionRecord(40, nullptr));
  log.Records().push_back(SettingRecord("textSize", CreateDoubleValue(30.0)));
  EXPECT_EQ(Play(log), kActionFailed);
  ASSERT_TRUE(failed_);
  EXPECT_EQ(failed_->GetId(), 40);
  EXPECT_NE(failed_.get(), log.Records()[1].action.get());  // the action made from the record
  // The record before the failure keeps its effect, as the run does not roll back, and the one
  // after it never runs.
  EXPECT_DOUBLE_EQ(app_.host->settings->Lookup("textSize")->GetDouble(), 12.0);
}

TEST_F(MacroPlaybackTest, RelativeRecordsPlayFromTheCurrentValues) {
  app_.host->settings->SetValueAndRelease("color", CreateRGBValue({255, 0, 0}), nullptr);
  CMacroLog& log = NewLog();
  CMacroLogRecord record = SettingRecord("color", CreateRGBValue({9, 9, 9}));
  record.changes.Reset(CreateSettingsTable());
  record.changes->SetValueAndRelease("color", CreateRGBValue({0, 16, 0}), nullptr);
  // Set by hand, since loading a file gives mode 0. In this mode the changes are added to the
  // current values and the stored (9, 9, 9) is not used: (255, 0, 0) + (0, 16, 0) = (255, 16, 0).
  record.mode = 1;
  log.Records().push_back(std::move(record));
  EXPECT_EQ(Play(log), kActionDone);
  EXPECT_EQ(app_.host->settings->Lookup("color")->GetRGB(), RGBColor(255, 16, 0));

  log.Records()[0].changes->SetValueAndRelease("zRotation", CreateDoubleValue(1.0), nullptr);
  EXPECT_EQ(Play(log), kActionFailed);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text,
            "Cannot run macro to completion.\nMacro was recorded while in time mode and cannot be rerun in frame "
            "mode.\nCanceling running macro.");
  // A second run that applied the colour would have made green 32, so the refusal must come before
  // any part of the record takes effect.
  EXPECT_EQ(app_.host->settings->Lookup("color")->GetRGB(), RGBColor(255, 16, 0));
}

TEST_F(MacroPlaybackTest, AnExceptionReleasesTheMouseThePinAndTheWaitCursor) {
  // The return type is spelled out because a body that only throws would be deduced as void and
  // not fit a handler.
  app_.Handle(40, [](IAction*, IUndoStep*, IInterfaceList*) -> ActionStatus {
    throw CFileException(CFileException::kAccessDenied, "/m/x");
  });
  CMacroLog& log = NewLog();
  // Pins a view before the throw, so that there is a pin to release while the exception passes
  // through.
  log.Records().push_back(NoteRecord("/m/a.avi", 0.0));
  log.Records().push_back(ActionRecord(40, nullptr));
  EXPECT_THROW(Play(log), CUserException);
  EXPECT_EQ(ui_.wait_depth, 0);
  EXPECT_FALSE(ui_.main_window_captured);
  EXPECT_EQ(macro_host_.events.front(), "pin a.avi view");
  EXPECT_EQ(macro_host_.events.back(), "unpin");
}

}  // namespace
}  // namespace mosaro::test
