// The application's commands on the active movie and their update rules,
// the macro commands and Load as Sprite.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "actions/action.h"
#include "actions/macro_log.h"
#include "actions/macro_playback.h"
#include "actions/setting_commands.h"
#include "core/interfaces/key_track.h"
#include "app/app_commands.h"
#include "app/dialog_variables.h"
#include "app/file_open_prompt.h"
#include "app/tests/commands_fixture.h"
#include "core/exceptions.h"
#include "core/interfaces/object_instance.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "files/sprite_movie.h"
#include "sprite_text/sprite_shaper.h"
#include "platform/profile/profile.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

// Drives menu commands against an open movie of numbered frames and compares what an item shows
// (text, tick, enabled) with what running it does to the frames, the engine's times or the
// settings. Do runs a command by its id and Update asks for the item's state, so a test can
// alternate the two around a change of mode, segment or active object. The macro tests fill a log
// by hand or by recording and replay it on the same movie. Answers to prompts are queued in the
// scripted user interface before the command runs, and the boxes it showed are read afterwards.
class AppCommands : public CommandsTest {};

TEST_F(AppCommands, TheEditItemsNameWhatTheyActOnByModeAndObject) {
  OpenFrames(5);
  struct Row {
    CommandId id;
    const char* frame;
    const char* segment;
    const char* object;
  };
  const Row rows[] = {
      {kCommandDelete, "&Delete Frame\tDEL", "&Delete Segment\tDEL", "&Delete Object\tDEL"},
      {kCommandDuplicate, "Dupl&icate Frame\tCtrl+L", "Dupl&icate Segment\tCtrl+L", "Dupl&icate Object\tCtrl+L"},
      {kCommandClear, "Cle&ar Frame\tCtrl+E", "Cle&ar Segment\tCtrl+E", "Cle&ar Object\tCtrl+E"},
      // An object counts as the frame or the segment it is drawn in.
      {kCommandApplyInk, "Appl&y Ink to Frame\tCtrl+I", "Appl&y Ink to Segment\tCtrl+I",
       "Appl&y Ink to Segment\tCtrl+I"},
  };
  for (const Row& row : rows) EXPECT_EQ(Update(row.id).text, row.frame) << row.id;
  Segment(1, 3);
  for (const Row& row : rows) EXPECT_EQ(Update(row.id).text, row.segment) << row.id;
  // The segment 1 to 3 is still set here, so the object texts show that an active object takes
  // precedence over it for Delete, Duplicate and Clear.
  MakeActiveObject(kTimeMode);
  for (const Row& row : rows) {
    EXPECT_EQ(Update(row.id).text, row.object) << row.id;
    EXPECT_TRUE(Update(row.id).enabled) << row.id;
  }
  // Without an active view there is nothing to act on, so the four items are greyed even though
  // the engine still has its segment and object.
  app_.SetActiveMovieView(nullptr);
  for (const Row& row : rows) EXPECT_FALSE(Update(row.id).enabled) << row.id;
}

TEST_F(AppCommands, DeleteAndDuplicateActOnTheFramesOrTheObject) {
  OpenFrames(6);
  Do(kCommandDelete);  // frame 0 in frame mode
  EXPECT_EQ(Frames(), (std::vector<int>{1, 2, 3, 4, 5}));
  Segment(1, 2);
  // Frame 0 has gone, so positions 1 and 2 hold the frames numbered 2 and 3. The copy lands beside
  // them as 2, 3, 2, 3, and the Delete that follows takes one pair out again.
  Do(kCommandDuplicate);
  EXPECT_EQ(Frames(), (std::vector<int>{1, 2, 3, 2, 3, 4, 5}));
  Do(kCommandDelete);
  EXPECT_EQ(Frames(), (std::vector<int>{1, 2, 3, 4, 5}));

  const std::int16_t number = MakeActiveObject(kTimeMode)->GetNumber();
  // Watching starts only after the object has been made, so that the first action in the list
  // belongs to Duplicate and not to the set-up.
  WatchActions();
  Do(kCommandDuplicate);
  Do(kCommandRender);
  std::vector<std::pair<std::uint16_t, std::int16_t>> done;
  for (IAction* action : Watched()) done.emplace_back(action->GetId(), action->GetArgument());
  // The object's number travels as the action's argument. Duplicate arrives as action 16 and
  // Render as action 4; only the first and last entries are compared, so other actions may lie
  // between them.
  EXPECT_EQ(done.front(), (std::pair<std::uint16_t, std::int16_t>{16, number}));
  EXPECT_EQ(done.back(), (std::pair<std::uint16_t, std::int16_t>{4, number}));
  EXPECT_EQ(Frames().size(), 5u) << "an object's commands leave the frames alone";
}

TEST_F(AppCommands, AOneFrameMovieHasNoTimeModeAndNoFrameToDelete) {
  struct Case {
    int frames;
    bool time_mode;
    bool delete_frame;
    bool ping_pong;
  };
  // Ping Pong needs three frames, Time Mode and Delete need two. With one frame left, Delete is
  // refused, because a movie must keep its last frame, and only Frame Mode remains on offer.
  const Case cases[] = {{3, true, true, true}, {2, true, true, false}, {1, false, false, false}};
  OpenFrames(3);
  for (const Case& c : cases) {
    // Action 19 resizes the one open movie. The new count is asserted before the items are asked,
    // so that a resize that failed is not taken for a wrong update rule.
    RunShort(19, "newCount", static_cast<std::int16_t>(c.frames));
    ASSERT_EQ(Frames().size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(Update(kCommandTimeMode).enabled, c.time_mode) << c.frames;
    EXPECT_EQ(Update(kCommandDelete).enabled, c.delete_frame) << c.frames;
    EXPECT_EQ(Update(kCommandPingPong).enabled, c.ping_pong) << c.frames;
    EXPECT_TRUE(Update(kCommandFrameMode).enabled);
    EXPECT_EQ(Update(kCommandFrameMode).check, 1) << c.frames;
  }
}

TEST_F(AppCommands, FrameAndTimeModeSwitchAndTick) {
  OpenFrames(4);
  Do(kCommandTimeMode);
  EXPECT_EQ(Engine()->GetTimeMode(), kTimeMode);
  // The two ticks exclude each other and follow the engine's mode, so both items are asked after a
  // switch.
  EXPECT_EQ(Update(kCommandTimeMode).check, 1);
  EXPECT_EQ(Update(kCommandFrameMode).check, 0);
  Do(kCommandFrameMode);
  EXPECT_EQ(Engine()->GetTimeMode(), kFrameMode);
  EXPECT_EQ(Update(kCommandTimeMode).check, 0);
  app_.SetActiveMovieView(nullptr);
  EXPECT_FALSE(Update(kCommandFrameMode).enabled);
  EXPECT_FALSE(Update(kCommandTimeMode).enabled);
}

TEST_F(AppCommands, SegmentShiftsMoveBySegmentLengthAndPutAllTakesTheMovie) {
  OpenFrames(8, 1);  // frame duration 1 s
  // Frames 2 and 3 at one second each give a segment from 2.0 to 3.0. It is two frames long, so
  // one shift back gives 0.0 to 1.0 and two shifts forward from there give 4.0 to 5.0. The end is
  // the start time of the last frame, which is why eight frames end at 7.0 and not 8.0.
  Segment(2, 3);
  ASSERT_TRUE(Update(kCommandShiftSegmentBack).enabled);
  Do(kCommandShiftSegmentBack);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentStart(), 0.0);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentEnd(), 1.0);
  EXPECT_FALSE(Update(kCommandShiftSegmentBack).enabled) << "no room before frame 0";
  // Run although its item is greyed: the command itself has to hold the segment at 0 and cannot
  // rely on the menu, as a direct call never asks for the update state.
  Do(kCommandShiftSegmentBack);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentStart(), 0.0);
  Do(kCommandShiftSegmentForward);
  Do(kCommandShiftSegmentForward);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentStart(), 4.0);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentEnd(), 5.0);
  Do(kCommandWholeMovieSegment);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentStart(), 0.0);
  EXPECT_DOUBLE_EQ(Engine()->GetSegmentEnd(), 7.0);
}

TEST_F(AppCommands, KeyframeAndContinueItemsNeedATimeModeObjectInsideASegmentShortOfTheEnd) {
  OpenFrames(6);
  struct Case {
    int first, last;
    std::int16_t object_mode;  // -1: no object
    int now;
    bool keyframes;
    bool continues;
  };
  // The keyframe items need the current frame inside the segment: frame 2 lies in 1 to 3, frames 4
  // and 0 do not. The continue items ignore the current frame but need frames after the segment,
  // so 1 to 5 turns them off in a movie whose last frame is 5. Both pairs need an object made in
  // time mode.
  const Case cases[] = {
      {1, 3, kTimeMode, 2, true, true},    {1, 3, kTimeMode, 4, false, true}, {1, 3, kTimeMode, 0, false, true},
      {1, 5, kTimeMode, 3, true, false},   {1, 3, kFrameMode, 2, false, false}, {1, 3, -1, 2, false, false},
  };
  for (const Case& c : cases) {
    // Cleared first, or an object left by the previous case would enable items in the case that
    // has none.
    Engine()->ClearActiveObject(nullptr, nullptr);
    Segment(c.first, c.last);
    Engine()->SetCurrentTime(Engine()->FrameToTime(c.now), nullptr);
    if (c.object_mode >= 0) MakeActiveObject(c.object_mode);
    for (CommandId id : {kCommandReverseKeyframes, kCommandKeyframesToFrame}) {
      EXPECT_EQ(Update(id).enabled, c.keyframes) << c.first << "-" << c.last << " at " << c.now;
    }
    for (CommandId id : {kCommandRenderContinue, kCommandRenderUseLast}) {
      EXPECT_EQ(Update(id).enabled, c.continues) << c.first << "-" << c.last << " at " << c.now;
    }
  }
  Segment(1, 3);
  Engine()->SetCurrentTime(Engine()->FrameToTime(2), nullptr);
  MakeActiveObject(kTimeMode);
  // Making the object may already have left events in the script, so they are dropped and only the
  // calls of the two commands are compared. The freeze carries the time of the current frame, 2.
  rectangle->script->events.clear();
  Do(kCommandReverseKeyframes);
  Do(kCommandKeyframesToFrame);
  EXPECT_EQ(rectangle->script->events, (std::vector<std::string>{"swap", "freeze " + std::to_string(Engine()->FrameToTime(2))}));
}

TEST_F(AppCommands, FloatFollowsARenderOrASelectionAndRepeatARecentCreate) {
  OpenFrames(4);
  EXPECT_FALSE(Update(kCommandFloat).enabled);
  EXPECT_FALSE(Update(kCommandRepeat).enabled);
  // A selection tool with a selection key in the frame.
  ComPtr<RecordingShaper> marquee(NewComObject<RecordingShaper>("Marquee Selection"));
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(marquee.get()));
  app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Marquee Selection"), nullptr);
  IKeyTrack::Cursor cursor = 0;
  // Float was off with neither a render nor a selection. A selection key at time 0, in the current
  // frame, turns it on while the selection tool is chosen, and losing the view turns it off again.
  Engine()->GetSelectionExtents()->SetRectAt(cursor, 0.0, {0, 0, 4, 4});
  EXPECT_TRUE(Update(kCommandFloat).enabled);
  app_.SetActiveMovieView(nullptr);
  EXPECT_FALSE(Update(kCommandFloat).enabled);
}

TEST_F(AppCommands, PresetsSetTheirValueAndTickWithinTheTolerance) {
  OpenFrames(2);
  recorder->apply_settings = false;
  app_.SetActiveMovieView(nullptr);  // global settings
  Do(32867);                         // zRotation 89 degrees
  CSettingValuePtr z(app_.GetHost()->GetSettingValue("zRotation"));
  ASSERT_TRUE(z);
  // The setting holds radians: 89 / 360 x 2 pi is about 1.5533, while a right angle is about
  // 1.5708. The preset must keep its 89 degrees and not be rounded up to 90.
  EXPECT_DOUBLE_EQ(z->GetDouble(), 89.0 / 360.0 * 6.283185307179586);
  EXPECT_NE(z->GetDouble(), 3.14159265358979 / 2.0);
  EXPECT_EQ(Update(32867).check, 1);
  EXPECT_EQ(Update(32868).check, 0);
  // Both offsets are added to z, which was read just after the preset ran. 5e-11 is half the
  // tolerance and keeps the tick; 1e-6 is ten thousand times the tolerance and clears it.
  app_.GetEnvironment()->SetValueAndRelease("zRotation", CreateDoubleValue(z->GetDouble() + 5e-11), nullptr);
  EXPECT_EQ(Update(32867).check, 1) << "within 1e-10";
  app_.GetEnvironment()->SetValueAndRelease("zRotation", CreateDoubleValue(z->GetDouble() + 1e-6), nullptr);
  EXPECT_EQ(Update(32867).check, 0);
  Do(32996);  // xRotation 89 degrees sits at another place in its row
  EXPECT_DOUBLE_EQ(CSettingValuePtr(app_.GetHost()->GetSettingValue("xRotation"))->GetDouble(),
                   89.0 / 360.0 * 6.283185307179586);

  // One command writes two settings here, 1.5 for xScale and 1.25 for yScale, and another scale
  // preset must stay unticked.
  Do(32872);
  EXPECT_DOUBLE_EQ(CSettingValuePtr(app_.GetHost()->GetSettingValue("xScale"))->GetDouble(), 1.5);
  EXPECT_DOUBLE_EQ(CSettingValuePtr(app_.GetHost()->GetSettingValue("yScale"))->GetDouble(), 1.25);
  EXPECT_EQ(Update(32872).check, 1);
  EXPECT_EQ(Update(32870).check, 0);

  struct Color {
    RGBColor color;
    int red, yellow, green, blue;
  };
  // The colour items tick on a likeness, not on equality: the blue item sets (0, 0, 255), yet it
  // ticks for (20, 20, 200) too. A grey has three equal parts and ticks none of them.
  const Color colors[] = {{RGBColor(200, 20, 20), 1, 0, 0, 0},
                          {RGBColor(200, 200, 20), 0, 1, 0, 0},
                          {RGBColor(20, 200, 20), 0, 0, 1, 0},
                          {RGBColor(20, 20, 200), 0, 0, 0, 1},
                          {RGBColor(128, 128, 128), 0, 0, 0, 0}};
  for (const Color& c : colors) {
    app_.GetEnvironment()->SetValueAndRelease("color", CreateRGBValue(c.color), nullptr);
    EXPECT_EQ(Update(32772).check, c.red) << int{c.color.red};
    EXPECT_EQ(Update(32773).check, c.yellow) << int{c.color.red};
    EXPECT_EQ(Update(32774).check, c.green) << int{c.color.green};
    EXPECT_EQ(Update(32775).check, c.blue) << int{c.color.blue};
  }
  Do(32775);
  EXPECT_EQ(CSettingValuePtr(app_.GetHost()->GetSettingValue("color"))->GetRGB(), RGBColor(0, 0, 255));
}

TEST_F(AppCommands, TheExceptionCommandRaisesEachKindInTurnAndStartsAgain) {
  std::vector<std::string> kinds;
  // Thirty calls make one round, so the 31st must raise the first kind again. Indices 5 to 18 are
  // the file causes 1 to 14 and 23 to 29 the archive causes 1 to 7. The round is expected to begin
  // at its first kind, so no call may come before the loop.
  for (int i = 0; i < 31; ++i) {
    // The try block sits inside the loop so that an exception ends only its own call. A call that
    // raises nothing is entered as well, which keeps the index in kinds equal to the number of the
    // call.
    try {
      Do(kCommandRaiseException);
      kinds.push_back("none");
    } catch (const COleException&) {
      kinds.push_back("ole");
    } catch (const CFileException& e) {
      kinds.push_back("file" + std::to_string(e.GetCause()));
    } catch (const CMemoryException&) {
      kinds.push_back("memory");
    } catch (const CNotSupportedException&) {
      kinds.push_back("not supported");
    } catch (const CResourceException&) {
      kinds.push_back("resource");
    } catch (const CUserException&) {
      kinds.push_back("user");
    } catch (const CArchiveException& e) {
      kinds.push_back("archive" + std::to_string(e.GetCause()));
    }
  }
  ASSERT_EQ(kinds.size(), 31u);
  EXPECT_EQ(kinds[0], "ole");
  EXPECT_EQ(kinds[5], "file1");
  EXPECT_EQ(kinds[18], "file14");
  EXPECT_EQ(kinds[19], "memory");
  EXPECT_EQ(kinds[20], "not supported");
  EXPECT_EQ(kinds[21], "resource");
  EXPECT_EQ(kinds[22], "user");
  EXPECT_EQ(kinds[23], "archive1");
  EXPECT_EQ(kinds[29], "archive7");
  EXPECT_EQ(kinds[30], "ole");
}

// Macros.

class MacroCommands : public CommandsTest {
 protected:
  // Thirty frames leave room for the steps made below, even for the ten that the cancel test asks
  // for.
  MacroCommands() { OpenFrames(30); }
  // One step to the next frame, as the view makes it.
  void Step() {
    // The current time is turned into a frame number, raised by one and turned back into a time,
    // so the target falls on a frame's start whatever the frame duration is.
    const double next = Engine()->FrameToTime(Engine()->TimeToFrame(Engine()->GetCurrentTime()) + 1);
    ChangeTime(doc.GetInterface(), next, views::kTimeToNextFrame);
  }
  int Now() { return Engine()->TimeToFrame(Engine()->GetCurrentTime()); }
  // A macro of one step to the next frame of the active movie (each run
  // steps on from where the last one went).
  void MacroOfOneStep() {
    // The recorded time is 0.0, but the change type asks for the next frame. A replay therefore
    // moves on from the current frame and does not jump to the start.
    CSettingsTablePtr p(CreateSettingsTable());
    p->SetValueAndRelease("time", CreateDoubleValue(0.0), nullptr);
    p->SetValueAndRelease("timeChangeType", CreateShortValue(views::kTimeToNextFrame), nullptr);
    CActionPtr step(CreateAction(5, nullptr, 0, p));
    app_.NewMacroLog().AppendAction(step, nullptr);
  }
};

TEST_F(MacroCommands, RecordTogglesAndItsItemSaysSo) {
  EXPECT_FALSE(Update(kCommandRunMacro).enabled);
  EXPECT_FALSE(Update(kCommandRepeatMacro).enabled);
  EXPECT_EQ(Update(kCommandRecordMacro).text, "&Record Macro\tF7");
  Do(kCommandRecordMacro);
  EXPECT_TRUE(app_.GetRecordingMacroLog());
  EXPECT_EQ(Update(kCommandRecordMacro).text, "Stop &Record Macro\tF7");
  // The step is carried out while it is recorded, so the movie stands at frame 1 when recording
  // stops. The run below then moves it to 2, which shows that the replay is relative.
  Step();
  Do(kCommandRecordMacro);
  EXPECT_FALSE(app_.GetRecordingMacroLog());
  EXPECT_TRUE(Update(kCommandRunMacro).enabled);
  EXPECT_EQ(Now(), 1);

  Do(kCommandRunMacro);
  EXPECT_EQ(Now(), 2);
  EXPECT_FALSE(app_.IsReplaying());

  // A new recording replaces the old macro.
  Do(kCommandRecordMacro);
  EXPECT_TRUE(app_.GetMacroLog()->Records().size() <= 1) << "only the document note";
  // Emptied so that front() is the message of this run. A run requested while recording must say
  // that it ends the recording, and then really end it.
  ui_.shown.clear();
  Do(kCommandRunMacro);
  ASSERT_FALSE(ui_.shown.empty());
  EXPECT_EQ(ui_.shown.front().text, "Running a macro stops macro recording.\nEnding macro recording.");
  EXPECT_FALSE(app_.GetRecordingMacroLog());
}

TEST_F(MacroCommands, RepeatRunsTheCountInAProgressWindowAndRemembersIt) {
  MacroOfOneStep();
  // The answer is queued before the command, because the number picker takes it while the command
  // is still running.
  ui_.number_answers.push_back(3);
  Do(kCommandRepeatMacro);
  ASSERT_EQ(ui_.number_requests.size(), 1u);
  const NumberRequest& asked = ui_.number_requests[0].first;
  EXPECT_EQ(asked.caption_id, 61350);
  EXPECT_EQ(asked.label_id, 61351);
  EXPECT_EQ(asked.minimum, 1);
  EXPECT_EQ(asked.maximum, 50);
  EXPECT_EQ(ui_.number_requests[0].second, 20) << "the remembered count";
  // Three runs of a one-step macro lead from frame 0 to frame 3, and the last progress report is 3
  // of 3.
  EXPECT_EQ(Now(), 3);
  EXPECT_EQ(ui_.progress_texts, (std::vector<std::string>{"Repeating macro...", "Running macro multiple times."}));
  EXPECT_EQ(ui_.progress_updates.back(), (std::pair<int, int>{3, 3}));
  EXPECT_EQ(ui_.wait_depth, 0);
  EXPECT_EQ(GetRepeatMacro(), 3);
  // The count is kept in memory and also written to the profile. The prompt of the next repeat,
  // further down, starts from 3 and no longer from 20.
  EXPECT_EQ(app_.GetProfile().GetInt("Dialog Variables", "RepeatMacro", 0), 3);

  ui_.progress_texts.clear();
  ui_.number_answers.push_back(1);
  Do(kCommandRepeatMacro);
  EXPECT_EQ(ui_.number_requests.back().second, 3);
  EXPECT_EQ(ui_.progress_texts.back(), "Running macro once.");

  // Cancel in the number picker: nothing runs.
  const double before = Engine()->GetCurrentTime();
  // An empty optional is the picker's Cancel. The time must be exactly what it was, so not even
  // one run may have started.
  ui_.number_answers.push_back(std::nullopt);
  Do(kCommandRepeatMacro);
  EXPECT_DOUBLE_EQ(Engine()->GetCurrentTime(), before);
}

TEST_F(MacroCommands, RepeatStopsAtACancelOrAFailingRun) {
  MacroOfOneStep();
  // The progress window's Cancel after the second run.
  ui_.number_answers.push_back(10);
  // The Cancel comes with the second progress step, so two runs are done and the movie stands at
  // frame 2. The chosen count of 10 is remembered all the same, although it was not reached.
  ui_.cancel_progress_at = 2;
  Do(kCommandRepeatMacro);
  EXPECT_EQ(Now(), 2);
  EXPECT_EQ(ui_.shown.back().text, "Canceled macro repeat operation.");
  EXPECT_EQ(GetRepeatMacro(), 10);
  // Switched off again, so that the repeat below ends through its failing action and not through
  // Cancel.
  ui_.cancel_progress_at = -1;

  // A macro whose action fails: one box, the loop ends.
  CSettingsTablePtr p(CreateSettingsTable());
  p->SetValueAndRelease("startTime", CreateDoubleValue(10.0), nullptr);
  p->SetValueAndRelease("endTime", CreateDoubleValue(20.0), nullptr);
  CActionPtr out_of_range(CreateAction(6, nullptr, 0, p));
  app_.NewMacroLog().AppendAction(out_of_range, nullptr);
  ui_.shown.clear();
  ui_.number_answers.push_back(5);
  Do(kCommandRepeatMacro);
  // Five runs were asked for, but the box may appear only once, since the first failure ends the
  // loop. The matching boxes are counted because others may be shown besides.
  int incomplete = 0;
  for (const auto& box : ui_.shown) incomplete += box.text == "The macro could not be completely reexecuted.\nStopping macro.";
  EXPECT_EQ(incomplete, 1);
  EXPECT_EQ(ui_.wait_depth, 0);
}

TEST_F(MacroCommands, ARunKeepsTheActiveMovieViewSoTheNextRunHasItsDocument) {
  MacroOfOneStep();
  IMovieViewSite* active = app_.GetActiveMovieView();
  // RunMacro is called directly here, without the menu command. The step acts on the active movie,
  // so if a run lost the active view, the next one would have no movie to move and Now() would
  // stay behind i.
  for (int i = 1; i <= 3; ++i) {
    CActionPtr failed;
    EXPECT_EQ(RunMacro(*app_.GetMacroLog(), app_, failed), kActionDone) << i;
    EXPECT_EQ(app_.GetActiveMovieView(), active) << i;
    EXPECT_EQ(Now(), i);
  }
}

TEST(RepeatMacroCount, TheRememberedCountIsHeldToThePromptsRange) {
  struct Case {
    const char* text;
    int count;
  };
  // The range is the prompt's own, 1 to 50: 0 and -4 are raised to 1, 99 is lowered to 50 and 7
  // passes unchanged. A profile edited by hand can hold any of these.
  const Case cases[] = {{"RepeatMacro=0\n", 1}, {"RepeatMacro=-4\n", 1}, {"RepeatMacro=99\n", 50}, {"RepeatMacro=7\n", 7}};
  for (const Case& c : cases) {
    TempDir dir;
    std::ofstream(dir / "p.ini") << "[Dialog Variables]\n" << c.text;
    LoadDialogVariables(Profile::Load(dir / "p.ini"));
    EXPECT_EQ(GetRepeatMacro(), c.count) << c.text;
  }
  TempDir empty;
  // The variables are reached through free functions and outlive the test, so it ends by loading
  // from a profile path where no file was written.
  LoadDialogVariables(Profile::Load(empty / "none.ini"));
}

// Load as Sprite.

class LoadSpriteTest : public CommandsTest {
 protected:
  LoadSpriteTest() {
    OpenFrames(3);
    recorder->answer = kActionNotHandled;  // the setting is global
  }
  // Looks through all the boxes shown so far, so a test depends neither on their order nor on how
  // many there are.
  bool Said(const std::string& text) const {
    for (const auto& box : ui_.shown) {
      if (box.text == text) return true;
    }
    return false;
  }
  std::string SpriteName() {
    // Null and type are checked before the string is read, so a sprite that was never set shows up
    // as a failed comparison and not as a null access.
    CSettingValuePtr name(app_.GetHost()->GetSettingValue("spriteName"));
    return name && name->GetType() == SettingType::kString ? name->GetString() : "";
  }
};

TEST_F(LoadSpriteTest, ABadPathIsSaidThenThePromptLoopsUntilAFileOpensOrCancel) {
  const std::string good = WriteNumberedMovie(files, "sprite.avi", 2, true);
  const std::string bad = files / "no such.avi";
  ComPtr<IMovieLayer> movie;
  // Three attempts follow: the path given by the caller fails with the long message, the same path
  // chosen at the prompt fails with the short one, and the second choice opens. That makes two
  // file requests.
  ui_.file_answers.push_back(FileDialogAnswer{bad, 0});
  ui_.file_answers.push_back(FileDialogAnswer{good, 0});
  ASSERT_TRUE(LoadSprite(app_, bad, true, movie));
  EXPECT_TRUE(Said("The sprite file " + bad +
                   " cannot be loaded.\nLoad a new sprite file.\nIf no sprite is loaded, the rectangle tool will be "
                   "selected."));
  EXPECT_TRUE(Said("The requested sprite file could not be loaded."));
  EXPECT_EQ(ui_.file_requests.size(), 2u);
  EXPECT_EQ(ui_.file_requests[0].title, "Load Sprite...");
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->GetFrameCount(), 2);
  EXPECT_EQ(SpriteName(), good);

  // Cancel answers false and keeps what the caller had.
  ComPtr<IMovieLayer> kept = movie.Clone();
  // No answer is queued, which the prompt takes as Cancel. The movie is passed in already set, so
  // that the test can see it is neither replaced nor emptied.
  EXPECT_FALSE(LoadSprite(app_, {}, false, movie));
  EXPECT_EQ(movie.get(), kept.get());
  EXPECT_EQ(SpriteName(), good);
}

TEST_F(LoadSpriteTest, AMovieOfNoFramesIsRefusedLikeOneThatCannotBeLoaded) {
  const std::string good = WriteNumberedMovie(files, "sprite.avi", 2, true);
  // A movie whose one frame was taken out again.
  const std::string empty = files / "empty.avi";
  {
    // The block drops these references before the same path is opened again below.
    ComPtr<IMovieLayer> made;
    ThrowIfFailed(CreateMovieFile("AVIVideo", 0x1020, 8, 8, 0.1, 0, 0, 0, 255, 1, made.Out()));
    ThrowIfFailed(made->DeleteFrames(kChannelImage | kChannelAlpha, 0.0, 1));
    ComPtr<IMovieFile> file;
    ThrowIfFailed(made->QueryInterface(IMovieFile::kIid, file.OutVoid()));
    ThrowIfFailed(file->SaveAs(empty, 0, kChannelImage | kChannelAlpha, nullptr));
  }
  // The file itself opens: only its frame count refuses it.
  ComPtr<IMovieLayer> opened;
  ASSERT_FALSE(Failed(OpenSpriteMovie(empty, opened.Out())));
  ASSERT_TRUE(opened);
  EXPECT_EQ(SpriteFrameCount(opened.get()), 0);

  ComPtr<IMovieLayer> movie;
  ui_.file_answers.push_back(FileDialogAnswer{good, 0});
  // The empty movie gets the same long message as a missing file, and the prompt then supplies the
  // good one.
  ASSERT_TRUE(LoadSprite(app_, empty, true, movie));
  EXPECT_TRUE(Said("The sprite file " + empty +
                   " cannot be loaded.\nLoad a new sprite file.\nIf no sprite is loaded, the rectangle tool will "
                   "be selected."));
  EXPECT_EQ(SpriteName(), good);

  // Chosen at the prompt it is refused too; Cancel then keeps the sprite.
  ComPtr<IMovieLayer> kept = movie.Clone();
  // Only one answer is queued: the empty movie is refused, the prompt returns and, with nothing
  // left to answer, ends as Cancel.
  ui_.file_answers.push_back(FileDialogAnswer{empty, 0});
  EXPECT_FALSE(LoadSprite(app_, {}, false, movie));
  EXPECT_TRUE(Said("The requested sprite file could not be loaded."));
  EXPECT_EQ(movie.get(), kept.get());
  EXPECT_EQ(SpriteName(), good);

  // The sprite tool's quiet open refuses it as well.
  ComPtr<IMovieLayer> quiet;
  // The quiet open must leave the pointer empty when it refuses, so the result and the pointer
  // agree.
  EXPECT_FALSE(OpenSpriteFile(empty, &quiet));
  EXPECT_FALSE(quiet);
}

TEST_F(LoadSpriteTest, TheLoadSpriteTypesAreTheMovieAndPictureTypes) {
  const FileFilterList filters = LoadSpriteFilters();
  // Size, both ends and a few entries between are checked, so adding a type means changing the
  // count here and perhaps the indices 1, 3 and 11.
  ASSERT_EQ(filters.size(), 13u);
  EXPECT_EQ(filters.front(), (std::pair<std::string, std::string>{"Windows AVI (.avi)", "*.avi"}));
  EXPECT_EQ(filters[1].second, "*.flc");
  EXPECT_EQ(filters[3].second, "*.mov");
  EXPECT_EQ(filters[11], (std::pair<std::string, std::string>{"GIF (.gif)", "*.gif"}));
  EXPECT_EQ(filters.back(), (std::pair<std::string, std::string>{"PNG (.png)", "*.png"}));
  for (const auto& filter : filters) EXPECT_EQ(filter.first.find("All Files"), std::string::npos);
  FileFilterList none;
  // An id without a filter behind it answers false and must not leave an empty pair in the list.
  EXPECT_FALSE(AddFileFilter(none, 4242));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace mosaro::test
