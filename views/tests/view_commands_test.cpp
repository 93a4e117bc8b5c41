// The movie view's display, time, playback and motion-preview commands over
// doubles of its document and application.

#include <gtest/gtest.h>

#include <map>

#include "platform/ui/window_timers.h"
#include "views/tests/view_fixture.h"

namespace mosaro::test {
namespace {

// Keeps the view's answers to an update query. It starts disabled and unticked, so a true value
// can only come from the view's handler.
class Update final : public CommandUpdate {
 public:
  explicit Update(CommandId id) : CommandUpdate(id) {}
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { checked = state; }
  void SetRadio(bool on) override { radio = on; }
  void SetText(const std::string&) override {}
  bool enabled = false;
  int checked = 0;
  bool radio = false;
};

// Timers that tick when the test says.
class ManualTimers final : public ui::ControlTimers {
 public:
  // The interval is dropped, as the test fires handlers by hand. Setting an id again replaces its
  // handler, and presence in the map means the timer runs.
  void Set(QObject*, int id, int, ui::TimerHandler handler) override { running[id] = std::move(handler); }
  void Kill(QObject*, int id) override { running.erase(id); }
  std::map<int, ui::TimerHandler> running;
};

class ViewCommands : public ViewFixture {
 protected:
  // Sends an update query and returns the recorded answer. An unhandled query fails the test here,
  // with the id in the message.
  Update Ask(CommandId id) {
    Update u(id);
    EXPECT_TRUE(view.OnCmdMsg(id, CommandCode::kUpdate, &u)) << id;
    return u;
  }
  void Run(CommandId id) { view.OnCmdMsg(id, CommandCode::kCommand, nullptr); }
  RecordingEditEngine& Engine() { return *document.movie->engine; }
};

TEST_F(ViewCommands, DisplayTogglesTickWhileOnAndSnappingShowsTheGrid) {
  struct Case {
    CommandId id;
    // A member pointer lets one loop check each command against its own getter.
    bool (CFrameView::*on)() const;
  };
  for (const Case c : {Case{views::kShowGrid, &CFrameView::IsGridShown},
                       Case{views::kShowOnionSkin, &CFrameView::IsOnionSkinShown},
                       Case{views::kShowAlpha, &CFrameView::IsAlphaShown},
                       Case{views::kSnapToGrid, &CFrameView::IsSnapToGrid}}) {
    SCOPED_TRACE(c.id);
    EXPECT_FALSE((view.*c.on)());
    EXPECT_EQ(Ask(c.id).checked, 0);
    // The toggles are not switched back between rows, so their effects add up, and the grid is
    // already on when the snapping row runs.
    EXPECT_TRUE(Ask(c.id).enabled);
    Run(c.id);
    EXPECT_TRUE((view.*c.on)());
    EXPECT_EQ(Ask(c.id).checked, 1);
  }
  // Snapping was turned on with the grid already shown; turning it off
  // hides the grid too.
  Run(views::kSnapToGrid);
  EXPECT_FALSE(view.IsSnapToGrid());
  EXPECT_FALSE(view.IsGridShown());
  // Now the grid is hidden beforehand, so its return must come from snapping itself.
  Run(views::kSnapToGrid);
  EXPECT_TRUE(view.IsGridShown());
  EXPECT_TRUE(actions.empty()) << "display commands change only the view";
}

TEST(ViewMaskItem, EnabledWithAChannelUnlessPaintedTickedWhenShownOrPainted) {
  struct Case {
    bool has, shown, painted;
    views::MaskItemState want;
  };
  // The first answer is "has and not painted", the second is "painted, or has and shown". So shown
  // without a channel gives neither, while painted gives a tick on a disabled item even with no
  // channel.
  for (const Case c : {Case{false, false, false, {false, false}}, Case{false, true, false, {false, false}},
                       Case{true, false, false, {true, false}}, Case{true, true, false, {true, true}},
                       Case{true, false, true, {false, true}}, Case{false, false, true, {false, true}}}) {
    EXPECT_EQ(views::MaskItem(c.has, c.shown, c.painted), c.want) << c.has << c.shown << c.painted;
  }
}

TEST_F(ViewCommands, TimeMovesRunActionFiveWithTheirChangeTypes) {
  Engine().segment_start = 0.3;
  Engine().segment_end = 0.6;
  // The time 0.5 lies apart from both segment ends. Were it equal to one, the matching keyframe
  // command would ask for a scope change in place of a time move.
  view.SetViewTime(0.5);
  Engine().current_time = 0.5;
  struct Case {
    CommandId id;
    std::string want;
  };
  // Frames are 0.1 apart in a movie of length 1, so the last one starts at 0.9 and the neighbours
  // of 0.5 are 0.4 and 0.6. Second Keyframe and Next Frame both reach 0.6 here, and only the
  // change type, 3 or 5, tells them apart.
  for (const Case& c : {Case{views::kGoToMovieStart, "5 a0 time=0 timeChangeType=0"},
                        Case{views::kGoToMovieEnd, "5 a0 time=0.9 timeChangeType=1"},
                        Case{views::kEditFirstKeyframe, "5 a0 time=0.3 timeChangeType=2"},
                        Case{views::kEditSecondKeyframe, "5 a0 time=0.6 timeChangeType=3"},
                        Case{views::kGoToPreviousFrame, "5 a0 time=0.4 timeChangeType=4"},
                        Case{views::kGoToNextFrame, "5 a0 time=0.6 timeChangeType=5"}}) {
    actions.clear();
    Run(c.id);
    EXPECT_EQ(actions, std::vector<std::string>{c.want}) << c.id;
  }
  // At the last frame, Next Frame asks for the movie's length (the view's
  // time rule makes that frame 0).
  actions.clear();
  view.SetViewTime(0.9);
  Run(views::kGoToNextFrame);
  EXPECT_EQ(actions, std::vector<std::string>{"5 a0 time=1 timeChangeType=5"});
}

TEST_F(ViewCommands, EditingAKeyframeAlreadyReachedSwitchesTheScopeInstead) {
  Engine().segment_start = 0.3;
  Engine().segment_end = 0.6;
  for (const bool first : {true, false}) {
    actions.clear();
    // The engine already stands on the keyframe asked for, so a time move would do nothing. Action
    // 58 arrives with scope 1 for the first keyframe or 2 for the second.
    Engine().current_time = first ? 0.3 : 0.6;
    Run(first ? views::kEditFirstKeyframe : views::kEditSecondKeyframe);
    EXPECT_EQ(actions, std::vector<std::string>{first ? "58 a0 scope=1" : "58 a0 scope=2"});
  }
  // Enabled over a segment of more than one frame; the bullet follows the scope.
  Engine().scope = 2;
  EXPECT_TRUE(Ask(views::kEditFirstKeyframe).enabled);
  EXPECT_FALSE(Ask(views::kEditFirstKeyframe).radio);
  EXPECT_TRUE(Ask(views::kEditSecondKeyframe).radio);
  // Start and end are both 0.3 now, a segment of a single frame, which has no second keyframe to
  // edit.
  Engine().segment_end = 0.3;
  EXPECT_FALSE(Ask(views::kEditSecondKeyframe).enabled);
}

TEST_F(ViewCommands, PlayMovieTwiceStopsAndPlayingDropsTheEditor) {
  // Gives the view an editor first, so that its loss when playback starts can be seen.
  view.RebuildEditor();
  ASSERT_NE(view.GetEditor(), nullptr);
  view.SetViewTime(0.2);
  Run(views::kPlayMovie);
  EXPECT_EQ(document.playing, &view);
  EXPECT_EQ(view.GetEditor(), nullptr);
  EXPECT_EQ(app.editor->calls.back(), "end 1");
  // Starting playback commits the image layer once, at the time the view showed (0.2), and passes
  // no recorder.
  ASSERT_EQ(Engine().image_layer->commits.size(), 1u);
  EXPECT_EQ(Engine().image_layer->commits[0].time, 0.2);
  EXPECT_EQ(Engine().image_layer->commits[0].recorder, nullptr);
  Run(views::kPlayMovie);
  EXPECT_EQ(document.playing, nullptr);
  // One entry shows that the second Play only stopped. The whole movie is asked for as 0 to -1,
  // whereas a segment passes its real ends, as below.
  EXPECT_EQ(document.plays, (std::vector<std::pair<double, double>>{{0.0, -1.0}}));

  Engine().segment_start = 0.3;
  Engine().segment_end = 0.6;
  Run(views::kPlaySegment);
  EXPECT_TRUE(view.IsPlayingSegment());
  // Any other command stops the playback first.
  Run(views::kShowGrid);
  EXPECT_EQ(document.playing, nullptr);
  EXPECT_EQ(document.plays.back(), (std::pair<double, double>{0.3, 0.6}));
}

TEST_F(ViewCommands, ATenFramePreviewEndsAfterASecondWithTheOutlineGoneAndTheEditorBack) {
  ManualTimers timers;
  view.SetTimers(timers);
  // A clock under the test's control makes the preview's length exact and independent of the
  // machine's speed.
  std::uint64_t now = 5000;
  view.SetClock([&now] { return now; });
  GiveActiveObject();
  Engine().time_mode = 1;
  Engine().segment_start = 0.0;
  Engine().segment_end = 0.9;
  view.RebuildEditor();
  EXPECT_TRUE(Ask(views::kPreviewMotion).enabled);
  // The event list belongs to the shaper that GiveActiveObject installed, which is why the cast is
  // valid. The reference stays in use for both previews below.
  auto& events = static_cast<RecordingShaper*>(Engine().active_object->shaper.get())->script->events;
  // Building the editor may have left events and calls, and the counts below must cover the
  // preview alone.
  events.clear();
  app.editor->calls.clear();
  Run(views::kPreviewMotion);
  EXPECT_EQ(view.GetEditor(), nullptr);
  EXPECT_EQ(view.GetPreviewTime(), 0.0);
  EXPECT_FALSE(Ask(views::kPreviewMotion).enabled);
  ASSERT_TRUE(timers.running.contains(CFrameView::kPreviewTimer));
  const std::uint64_t started = now;
  // The preview ends by killing its own timer. The 5000 ms limit keeps a preview that never ends
  // from hanging the test.
  while (timers.running.contains(CFrameView::kPreviewTimer) && now < started + 5000) {
    now += 10;
    timers.running[CFrameView::kPreviewTimer](CFrameView::kPreviewTimer);
  }
  // The frames from 0.0 to 0.9 are ten, at a tenth of a second each. The upper bound leaves 150 ms
  // for ticks that come in steps of 10 ms.
  EXPECT_GE(now - started, 1000u);
  EXPECT_LE(now - started, 1150u);
  EXPECT_EQ(view.GetPreviewTime(), -1.0);
  // Each outline drawn was drawn again: none is left.
  EXPECT_EQ(events.size() % 2, 0u);
  // Ten frames with one outline each, drawn once to show and once more to erase, make 20 events.
  EXPECT_EQ(events.size(), 20u);
  EXPECT_EQ(view.GetEditor(), app.editor.get());
  EXPECT_EQ(app.editor->calls.back().substr(0, 4), "mods");

  // Stop Playback ends a preview under way, outline and all.
  events.clear();
  Run(views::kPreviewMotion);
  // One late tick, halfway through, leaves an outline on screen for Stop to erase.
  now += 500;
  timers.running[CFrameView::kPreviewTimer](CFrameView::kPreviewTimer);
  Run(views::kStopPlayback);
  EXPECT_EQ(view.GetPreviewTime(), -1.0);
  EXPECT_FALSE(timers.running.contains(CFrameView::kPreviewTimer));
  EXPECT_EQ(events.size() % 2, 0u);
  EXPECT_EQ(view.GetEditor(), app.editor.get());
}

// An editor that notes the document's edit mode when asked to edit text.
class TextEditor final : public RecordingEditor {
 public:
  // The view calls this to start text editing. It notes the mode at that very moment, which a
  // check after the command could not see, and it needs the document pointer set beforehand.
  std::int16_t Reserved() override {
    modes.push_back(document->GetEditMode());
    return 1;
  }
  IMovieDocument* document = nullptr;
  std::vector<std::string> modes;
};

TEST_F(ViewCommands, EditTextWorksInModifyModeAndPutsTheModeBack) {
  ComPtr<TextEditor> editor(NewComObject<TextEditor>());
  editor->document = document.movie.get();
  // The editor is swapped before the rebuild, because the view takes the application's current
  // editor when it rebuilds.
  app.editor = ComPtr<RecordingEditor>::Share(editor.get());
  view.RebuildEditor();
  EXPECT_FALSE(Ask(views::kEditText).enabled) << "no active object";
  ComPtr<RecordingShaper> text(NewComObject<RecordingShaper>("Text"));
  Engine().SetActiveObject(true);
  Engine().active_object->shaper = ComPtr<IShaper>::Share(static_cast<IShaper*>(text.get()));
  EXPECT_TRUE(Ask(views::kEditText).enabled);
  // A mode other than "modify" is needed here, or neither the switch nor the return to the old
  // mode would show.
  document.movie->edit_mode = "rotate";
  Run(views::kEditText);
  EXPECT_EQ(editor->modes, std::vector<std::string>{"modify"});
  EXPECT_EQ(document.movie->edit_mode, "rotate");
}

}  // namespace
}  // namespace mosaro::test
