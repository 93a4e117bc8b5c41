// The time bar on a real document and view: placing the strip, redrawing
// only what changed, the mouse's frame and segment, auto-scroll and the
// bar's commands.

#include "views/time_bar.h"

#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <memory>
#include <optional>

#include "actions/undo_history.h"
#include "app/tests/movie_fixture.h"
#include "core/interfaces/action.h"
#include "core/interfaces/settings.h"
#include "platform/profile/profile.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/status_bar.h"
#include "views/stretch_scroll.h"

namespace mosaro::test {
namespace {

using views::CTimeBar;

// Plays the program's side of the bar. Each dialog request is logged in asked with the values it
// was offered, then answered from the matching optional; an empty optional acts as Cancel and
// leaves the caller's values untouched.
class ScriptedHost final : public views::TimeBarHost {
 public:
  ScriptedHost(CWispApp& app) : app_(app) {}
  Profile& GetProfile() override { return app_.GetProfile(); }
  IAppHost* GetAppHost() override { return app_.GetHost(); }
  bool PickFrameNumber(std::int32_t count, std::int32_t& value) override {
    asked.push_back("pick " + std::to_string(count) + " " + std::to_string(value));
    if (!frame) return false;
    value = *frame;
    return true;
  }
  bool DefineSegment(std::int32_t count, std::int32_t& first, std::int32_t& last) override {
    asked.push_back("segment " + std::to_string(count) + " " + std::to_string(first) + " " + std::to_string(last));
    if (!segment) return false;
    first = segment->first;
    last = segment->second;
    return true;
  }
  bool EditFilmStripPreferences(views::TimeBarSettings& settings) override {
    asked.push_back("preferences");
    if (!preferences) return false;
    settings = *preferences;
    return true;
  }
  // At -1 the answer is no and nothing is counted. Otherwise the first escape_after asks get no
  // and the later ones yes: with 2, the third ask is the first to report Escape.
  bool EscapePending() override { return escape_after >= 0 && escapes_asked++ >= escape_after; }

  std::optional<std::int32_t> frame;
  std::optional<std::pair<std::int32_t, std::int32_t>> segment;
  std::optional<views::TimeBarSettings> preferences;
  int escape_after = -1;
  int escapes_asked = 0;
  std::vector<std::string> asked;

 private:
  CWispApp& app_;
};

// Catches what the bar sets on a command. The starting values, disabled and -1, let a command that
// the bar leaves alone be told from one it set.
class Update final : public CommandUpdate {
 public:
  explicit Update(CommandId id) : CommandUpdate(id) {}
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { checked = state; }
  void SetRadio(bool) override {}
  void SetText(const std::string&) override {}
  bool enabled = false;
  int checked = -1;
};

class TimeBarTest : public DocumentTest {
 protected:
  TimeBarTest() {
    const char* old = std::getenv("XDG_CACHE_HOME");
    // The text is copied before setenv runs, since that call may invalidate the pointer from
    // getenv. A variable that was not set stays nullopt, so the destructor removes it again
    // instead of leaving it empty.
    if (old) old_cache_ = old;
    setenv("XDG_CACHE_HOME", files.Path().c_str(), 1);
  }
  ~TimeBarTest() override {
    // The holder is the bar's parent widget, so this destroys the bar while the view it was given
    // still exists.
    holder_.reset();
    frame_view_.reset();
    app_.SetActiveMovieView(nullptr);
    if (old_cache_) {
      setenv("XDG_CACHE_HOME", old_cache_->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }

  // Opens a numbered movie (16 x 12: 53-pixel thumbnails, 57-pixel cells)
  // with a real view, active, and a bar of `cells` whole cells attached.
  CTimeBar& OpenWithBar(int frames, int cells = 10, int rate = 10) {
    EXPECT_TRUE(Open(WriteNumberedMovie(files, "numbered.avi", frames, false, rate)));
    frame_view_ = std::make_unique<views::CFrameView>(&doc, nullptr);
    app_.SetActiveMovieView(frame_view_->GetSite());
    CTimeBar* bar = CTimeBar::CreateTimeBar(host, nullptr);
    EXPECT_NE(bar, nullptr);
    // Owning the parent widget is what owns the bar; bar_ is a borrowed pointer that is valid as
    // long as holder_ is.
    holder_.reset(bar->parentWidget());
    bar_ = bar;
    // Room for whole cells only: five cells take 5 x 57 = 285 pixels between the two sides, so the
    // tests can count visible cells and thumbnails exactly.
    bar->setFixedWidth(2 * views::kSideWidth + cells * 57);
    holder_->show();
    QApplication::processEvents();
    bar->SetView(frame_view_.get());
    // Showing the bar may already have painted it. With the cache dropped and the count at zero, a
    // test's first Fetched() reports a complete strip, 5 for five cells.
    bar->DropFilmStripCache();
    bar->ResetFetchCount();
    return *bar;
  }
  CTimeBar& Bar() { return *bar_; }
  views::CFrameView& View() { return *frame_view_; }
  // Actions the document's history holds (outer actions only).
  int Actions() {
    CUndoHistory* history = doc.GetInterface()->GetUndoHistory();
    int count = 0;
    // Goes back one group at a time: from an entry to its group's start, then to the entry before
    // that. With groups 1..2 and 3..5 it visits 5, then 2, then stops at 0 and answers 2. A start
    // of 0 must break off, because start - 1 would wrap round in the unsigned type.
    for (std::uint32_t at = history->GetNewestSequence(); at > 0; ++count) {
      const std::uint32_t start = history->FindGroupStart(at);
      if (start == 0) break;
      at = start - 1;
    }
    return count;
  }
  // The middle of the cell of frame n (from 0) on the film strip.
  QPoint Cell(int n) {
    const QRect film = Bar().Layout().film;
    // 28 is half of a 57-pixel cell rounded down, which leaves room to shift a point a few pixels
    // and still be on the same frame.
    return QPoint(Bar().Scale().FrameToX(n) + 28, film.top() + 10);
  }
  // Sends the whole sequence of a drag without modifier keys. The half-way move already has the
  // target's height, so a drag that ends off the strip is off it at both moves.
  void Drag(QPoint from, QPoint to) {
    Bar().OnLeftDown(from, 0);
    Bar().OnMouseMoveAt(QPoint((from.x() + to.x()) / 2, to.y()), 0);
    Bar().OnMouseMoveAt(to, 0);
    Bar().OnLeftUp(to, 0);
  }
  bool Enabled(CommandId id) {
    Update update(id);
    Bar().OnCmdMsg(id, CommandCode::kUpdate, &update);
    return update.enabled;
  }
  void Command(CommandId id) { Bar().OnCmdMsg(id, CommandCode::kCommand, nullptr); }
  // Paints what waits and answers how many thumbnails that fetched.
  int Fetched() {
    // Waiting events run first, then repaint() paints at once instead of queueing, so nothing is
    // left over for the next call. The reset makes each result cover only the time since the
    // previous one.
    QApplication::processEvents();
    Bar().repaint();
    const int fetched = Bar().ThumbnailsFetched();
    Bar().ResetFetchCount();
    return fetched;
  }

  ScriptedHost host{app_};
  std::unique_ptr<views::CFrameView> frame_view_;
  std::unique_ptr<QWidget> holder_;
  CTimeBar* bar_ = nullptr;
  std::optional<std::string> old_cache_;
};

TEST_F(TimeBarTest, FollowsTheViewAndBringsTheCurrentFrameIntoView) {
  CTimeBar& bar = OpenWithBar(30, 5);
  EXPECT_TRUE(bar.isEnabled());
  EXPECT_EQ(bar.Scale().thumbnail_width, 53);
  EXPECT_EQ(bar.Strip().visible, 5);
  EXPECT_EQ(bar.Strip().total, 30);
  EXPECT_EQ(bar.Strip().first, 0);
  EXPECT_EQ(bar.SegmentEndFrame(), 29);

  Engine()->SetCurrentTime(1.2, nullptr);
  // Frame 12 lies to the right of the visible frames 0..4. The strip moves just far enough to show
  // it: 12 - 5 + 1 = 8, or 0.8 s at ten frames a second.
  View().SetTime(1.2);
  bar.Update();
  EXPECT_EQ(bar.Strip().first, 8) << "the current cell becomes the last visible one";
  EXPECT_NEAR(View().GetTimeBarStart(), 0.8, 1e-9);
  // Frame 3 is now to the left of the visible 8..12, and from this side it becomes the first cell
  // instead of the last.
  View().SetTime(0.3);
  bar.Update();
  EXPECT_EQ(bar.Strip().first, 3);

  bar.SetView(nullptr);
  EXPECT_FALSE(bar.isEnabled());
  EXPECT_FALSE(bar.HasSound());
}

TEST_F(TimeBarTest, ANewFrameDurationRebuildsTheFrameSteps) {
  CTimeBar& bar = OpenWithBar(10);
  EXPECT_NEAR(bar.Scale().Step(0), 0.1, 1e-9);
  ASSERT_EQ(RunShort(60, "speed", 20), kActionDone);  // playback speed: 20 frames a second
  bar.Update();
  // The first four steps are 1, 2, 4 and 8 frames of 0.05 s and follow the frame duration; the
  // other eight are fixed times from half a second to two minutes. The table is therefore not
  // sorted at every rate: at one frame a second step 1 is 2 s, but step 4 is still 0.5 s.
  const double expected[] = {0.05, 0.1, 0.2, 0.4, 0.5, 1, 2, 4, 10, 20, 60, 120};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(bar.Scale().Step(i), expected[i], 1e-6) << i;
}

TEST_F(TimeBarTest, TheRulerTicksEveryCellAndMarksTheCurrentFrame) {
  CTimeBar& bar = OpenWithBar(10);
  bar.repaint();
  const QImage& backing = bar.Backing();
  const QRect ruler = bar.Layout().ruler;
  const int bottom = ruler.bottom() - 2;
  // Frame 3's tick lies two cells in, 4 + 2 x 57 pixels from the ruler's left.
  EXPECT_EQ(backing.pixel(ruler.left() + 4 + 2 * 57, bottom), qRgb(0, 0, 0));
  // A point beside the tick and a little higher must not be black, which shows that the black
  // above belongs to a tick and not to the ruler's background.
  EXPECT_NE(backing.pixel(ruler.left() + 4 + 2 * 57 + 20, bottom - 6), qRgb(0, 0, 0));
  // The current frame (the first) is red.
  EXPECT_EQ(backing.pixel(ruler.left() + 4 + 20, bottom), qRgb(255, 0, 0));
}

TEST_F(TimeBarTest, OnlyAChangeInsideTheVisibleRangeRedrawsEveryCell) {
  CTimeBar& bar = OpenWithBar(30, 5);
  EXPECT_EQ(Fetched(), 5);
  EXPECT_EQ(Fetched(), 0) << "the cached strip stands";
  struct Case {
    // The end comes first, in the order OnFramesChanged takes them: {0.7, 0.4} is a change from
    // 0.4 s to 0.7 s.
    double end, start;
    bool redrawn;
  };
  // Visible: 0 .. 0.5 s.
  const Case cases[] = {{0.2, 0.1, true},  {0.7, 0.4, true},  {2.0, 0.0, true},
                        {2.0, 0.6, false}, {0.5004, 0.5, true}, {1.0, 0.9, false}};
  // Any overlap redraws all five cells, not just those it touches. A change that starts exactly at
  // the visible end, 0.5 s, still counts as inside, while one from 0.6 s does not.
  for (const Case& c : cases) {
    bar.OnFramesChanged(c.end, c.start, Engine());
    EXPECT_EQ(Fetched(), c.redrawn ? 5 : 0) << c.start << ".." << c.end;
  }
  // The range lies inside the visible one and would redraw the strip if it came from the view's
  // engine, so the engine alone makes the difference.
  bar.OnFramesChanged(0.3, 0.1, nullptr);
  EXPECT_EQ(Fetched(), 0) << "another engine's change";
}

TEST_F(TimeBarTest, AOneCellScrollFetchesOneThumbnailAndDrawsWhatAFullRedrawDraws) {
  CTimeBar& bar = OpenWithBar(30, 5);
  EXPECT_EQ(Fetched(), 5);
  bar.OnScroll(views::CStretchScroll::kSbLineDown);
  EXPECT_EQ(bar.Strip().first, 1);
  EXPECT_NEAR(View().GetTimeBarStart(), 0.1, 1e-9);
  EXPECT_EQ(Fetched(), 1);
  // This image was made by moving the cells already drawn and fetching the one that came in.
  // Comparing it with a strip drawn from nothing catches a move that is off by even one pixel.
  const QImage scrolled = bar.FilmStripImage();
  bar.DropFilmStripCache();
  EXPECT_EQ(Fetched(), 5);
  EXPECT_EQ(bar.FilmStripImage(), scrolled);
  // Back by one: again one cell.
  bar.OnScroll(views::CStretchScroll::kSbLineUp);
  EXPECT_EQ(Fetched(), 1);
  // An Escape waiting in the queue stops the drawing; the rest stays grey.
  host.escape_after = 2;
  bar.DropFilmStripCache();
  EXPECT_EQ(Fetched(), 2);
  // x = 4 + 3 x 57 + 20 = 195 is inside the fourth cell, which the stopped drawing did not reach.
  EXPECT_EQ(bar.FilmStripImage().pixel(4 + 3 * 57 + 20, 20), qRgb(192, 192, 192));
}

TEST_F(TimeBarTest, WhileTheThumbIsDraggedOnlyTheRulerFollows) {
  CTimeBar& bar = OpenWithBar(30, 5);
  EXPECT_EQ(Fetched(), 5);
  views::CStretchScroll* scroll = bar.findChild<views::CStretchScroll*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(scroll->isVisible());
  // Drag the thumb to the right end: tracking moves the ruler, the strip
  // follows when the thumb is let go.
  const QPoint thumb(scroll->PixelOfPosition(0) + scroll->ThumbLength() / 2, scroll->height() / 2);
  QTest::mousePress(scroll, Qt::LeftButton, Qt::NoModifier, thumb);
  // In a move event the button itself is NoButton; the held left button has to be in the buttons
  // state for the scroll bar to see a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(scroll->width() - 5, thumb.y()),
                   scroll->mapToGlobal(QPointF(scroll->width() - 5, thumb.y())), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(scroll, &move);
  QApplication::processEvents();
  EXPECT_GT(bar.Strip().first, 0) << "the ruler follows";
  EXPECT_EQ(Fetched(), 0) << "the strip waits";
  QTest::mouseRelease(scroll, Qt::LeftButton, Qt::NoModifier, QPoint(scroll->width() - 5, thumb.y()));
  QApplication::processEvents();
  EXPECT_GT(Fetched(), 0);
}

TEST_F(TimeBarTest, AClickSetsTheFrameAndADragTheSegment) {
  // Fourteen cells for ten frames leave cells 10 to 13 empty, which the click on cell 12 relies
  // on.
  CTimeBar& bar = OpenWithBar(10, 14);
  const int before = Actions();
  // A press and release with no move between them is a click. It costs one action and sets the
  // time of both the engine and the view.
  bar.OnLeftDown(Cell(4), 0);
  bar.OnLeftUp(Cell(4), 0);
  EXPECT_EQ(Actions(), before + 1);
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.4, 1e-9);
  EXPECT_NEAR(View().GetTime(), 0.4, 1e-9);

  bar.OnLeftDown(Cell(12), 0);
  bar.OnLeftUp(Cell(12), 0);
  EXPECT_EQ(Actions(), before + 1) << "frame 12 of 10 sends nothing";

  struct Case {
    int from, to;
    int y_shift;  // 0 on the strip, +1 below it, -1 above the bar
    int start, end;
    bool sent;
  };
  // Both are distances in pixels, added to the height of the cell: below ends 5 pixels under the
  // strips, above ends at y = -5, outside the bar.
  const int below = bar.Layout().strips.bottom() + 5 - Cell(0).y();
  const int above = -Cell(0).y() - 5;
  // Dragging from 7 to 3 gives the same ordered segment as 3 to 7, and it is sent although nothing
  // changes. In the last two cases the pointer ends over column 4, but its height decides: below
  // the strips the segment runs on to the last frame, 9, and above the bar it runs back to frame
  // 0.
  const Case cases[] = {{3, 7, 0, 3, 7, true},  {7, 3, 0, 3, 7, true},     {5, 5, 0, 3, 7, false},
                        {2, 4, below, 2, 9, true}, {6, 4, above, 0, 6, true}};
  for (const Case& c : cases) {
    const int sent = Actions();
    const QPoint from = Cell(c.from);
    QPoint to = Cell(c.to);
    if (c.from == c.to) to.rx() += 5;  // a drag that stays on its frame
    to.ry() += c.y_shift;
    Drag(from, to);
    EXPECT_EQ(Actions(), sent + (c.sent ? 1 : 0)) << c.from << " -> " << c.to;
    if (c.sent) {
      CUndoHistory* history = doc.GetInterface()->GetUndoHistory();
      // The outer action stands at the start of its group, so that entry, not the newest one,
      // tells which action the drag sent.
      CUndoHistory::Entry* last = history->FindEntry(history->FindGroupStart(history->GetNewestSequence()));
      ASSERT_TRUE(last && last->action);
      EXPECT_EQ(last->action->GetId(), 6);
    }
    bar.Update();
    EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentStart()), c.start) << c.from << " -> " << c.to;
    EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentEnd()), c.end) << c.from << " -> " << c.to;
    EXPECT_FALSE(bar.Drag().running);
  }
}

TEST_F(TimeBarTest, TheHandlesMoveOneEndOfTheSegment) {
  CTimeBar& bar = OpenWithBar(10, 14);
  Engine()->SetSegmentStart(0.3, nullptr);
  Engine()->SetSegmentEnd(0.6, nullptr);
  bar.Update();
  // Ctrl takes the start handle wherever the press is: the start moves.
  bar.OnLeftDown(Cell(1), views::kModCtrl);
  EXPECT_EQ(bar.HitCode(), 105);
  bar.OnMouseMoveAt(Cell(1), views::kModCtrl);
  bar.OnLeftUp(Cell(1), views::kModCtrl);
  bar.Update();
  EXPECT_EQ(bar.SegmentStartFrame(), 1);
  EXPECT_EQ(bar.SegmentEndFrame(), 6);
  // Alt the end handle.
  bar.OnLeftDown(Cell(8), views::kModAlt);
  EXPECT_EQ(bar.HitCode(), 109);
  bar.OnLeftUp(Cell(8), views::kModAlt);
  bar.Update();
  EXPECT_EQ(bar.SegmentStartFrame(), 1);
  EXPECT_EQ(bar.SegmentEndFrame(), 8);
  // Shift over the segment's left half shows the start handle.
  bar.OnMouseMoveAt(Cell(3), views::kModShift);
  EXPECT_EQ(bar.HitCode(), 105);
  bar.OnMouseMoveAt(Cell(6), views::kModShift);
  EXPECT_EQ(bar.HitCode(), 109);
  bar.OnMouseMoveAt(Cell(4), 0);
  EXPECT_EQ(bar.HitCode(), 112);
}

TEST_F(TimeBarTest, DraggingPastTheRightEndScrollsAfterAPauseAndWhileTheMouseRests) {
  CTimeBar& bar = OpenWithBar(30, 5);
  std::uint64_t now = 1000;
  // The bar reads the test's variable as its time, so the waits below can be checked to the
  // millisecond.
  bar.SetClock([&now] { return now; });
  const QPoint outside(bar.Layout().ruler.right() + 10, Cell(0).y());
  bar.OnLeftDown(Cell(1), 0);
  bar.OnMouseMoveAt(Cell(3), 0);
  ASSERT_TRUE(bar.Drag().running);
  struct Step {
    std::uint64_t at;
    std::int32_t first;
  };
  // The first scroll waits longer than the next ones: nothing at 150 ms outside, one cell at 201
  // ms. After that, more than 100 ms must pass since the last scroll: 1302 is 101 ms after 1201
  // and scrolls, 1402 is exactly 100 ms after 1302 and does not, 1403 does.
  const Step steps[] = {{1000, 0}, {1150, 0}, {1201, 1}, {1250, 1}, {1302, 2}, {1402, 2}, {1403, 3}};
  for (const Step& step : steps) {
    now = step.at;
    bar.OnMouseMoveAt(outside, 0);
    EXPECT_EQ(bar.Strip().first, step.first) << step.at;
  }
  // Resting: the bar moves itself on.
  now = 1600;
  QTest::qWait(40);
  EXPECT_EQ(bar.Strip().first, 4);
  bar.OnLeftUp(outside, 0);
  EXPECT_NEAR(View().GetTimeBarStart(), 0.4, 1e-9);
  // Another 400 ms on the test's clock would be enough for a further scroll if the drag were still
  // alive.
  now = 2000;
  QTest::qWait(30);
  EXPECT_EQ(bar.Strip().first, 4) << "nothing after the release";
}

TEST_F(TimeBarTest, StepCommandsAreEnabledForStepsNoShorterThanAFrame) {
  CTimeBar& bar = OpenWithBar(10, 10, 1);  // 1-second frames
  // The command kFirstStepCommand + i stands for step i. With 1-second frames step 4 is too short,
  // step 5 is exactly one frame long and passes, and step 0 is the frame itself.
  EXPECT_FALSE(Enabled(views::kFirstStepCommand + 4)) << "half a second";
  EXPECT_TRUE(Enabled(views::kFirstStepCommand + 5));
  EXPECT_TRUE(Enabled(views::kFirstStepCommand));
  Update check(views::kFirstStepCommand);
  bar.OnCmdMsg(views::kFirstStepCommand, CommandCode::kUpdate, &check);
  EXPECT_EQ(check.checked, 1);
  Command(views::kFirstStepCommand + 6);
  EXPECT_EQ(View().GetThumbnailStep(), 6);
  EXPECT_NEAR(bar.Scale().Step(), 2.0, 1e-9);
}

TEST_F(TimeBarTest, ScaleToFitChoosesTheStepThatShowsItAll) {
  CTimeBar& bar = OpenWithBar(1300, 10, 1);  // 1300 seconds: more than 10 cells of a minute
  Command(views::kScaleToFitMovie);
  // Ten cells of 60 s cover only 600 s, so the choice moves on to step 11, the last in the table.
  EXPECT_EQ(View().GetThumbnailStep(), 11) << "two minutes per thumbnail";
  Engine()->SetSegmentStart(30, nullptr);
  Engine()->SetSegmentEnd(45, nullptr);
  bar.Update();
  Command(views::kScaleToFitSegment);
  // 16 + 1 frames need more than 10 cells of 1 s: 2 s a cell, from 30 s.
  EXPECT_EQ(View().GetThumbnailStep(), 1);
  EXPECT_NEAR(View().GetTimeBarStart(), 30, 1e-9);
  // The strip's first counts cells of the current step, not frames: 30 s / 2 s = 15.
  EXPECT_EQ(bar.Strip().first, 15);
}

TEST_F(TimeBarTest, SegmentCommands) {
  CTimeBar& bar = OpenWithBar(20, 5);
  Command(views::kPutVisibleInSegment);
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentStart()), 0);
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentEnd()), 4);
  bar.Update();
  ASSERT_TRUE(Enabled(views::kShiftSegmentForward));
  // A segment that begins at frame 0 has nowhere to go back to.
  EXPECT_FALSE(Enabled(views::kShiftSegmentBack));
  // The segment moves by its own length of five frames, from 0..4 to 5..9, and the shift back
  // returns it to the start.
  Command(views::kShiftSegmentForward);
  bar.Update();
  EXPECT_EQ(bar.SegmentStartFrame(), 5);
  EXPECT_EQ(bar.SegmentEndFrame(), 9);
  Command(views::kShiftSegmentBack);
  bar.Update();
  EXPECT_EQ(bar.SegmentStartFrame(), 0);
  Command(views::kPutAllInSegment);
  bar.Update();
  EXPECT_EQ(bar.SegmentEndFrame(), 19);

  // The dialog counts frames from 1 and the bar from 0. The whole movie, 0..19, is offered as
  // 1..20, and the answer 3..6 becomes 2..5.
  host.segment = std::make_pair(3, 6);
  Command(views::kDefineSegment);
  bar.Update();
  EXPECT_EQ(host.asked.back(), "segment 20 1 20");
  EXPECT_EQ(bar.SegmentStartFrame(), 2);
  EXPECT_EQ(bar.SegmentEndFrame(), 5);
  host.segment.reset();
  const int before = Actions();
  Command(views::kDefineSegment);
  EXPECT_EQ(Actions(), before) << "Cancel sends nothing";

  // Frame 7 in the dialog is frame 6 counted from 0, which starts at 0.6 s.
  host.frame = 7;
  Command(views::kGoToFrame);
  EXPECT_EQ(host.asked.back(), "pick 20 1");
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.6, 1e-9);
}

TEST_F(TimeBarTest, CommandsNeedAMovieLongerThanAFrame) {
  CTimeBar& bar = OpenWithBar(1);
  // With a single frame there is nothing to select or go to, but scaling still works. Without a
  // view that goes too, and so do the preferences.
  EXPECT_FALSE(Enabled(views::kPutVisibleInSegment));
  EXPECT_FALSE(Enabled(views::kGoToFrame));
  EXPECT_TRUE(Enabled(views::kScaleToFitMovie));
  bar.SetView(nullptr);
  EXPECT_FALSE(Enabled(views::kFilmStripPreferences));
  EXPECT_FALSE(Enabled(views::kScaleToFitMovie));
}

TEST_F(TimeBarTest, FilmStripPreferencesWriteSixKeysAndLayTheBarOut) {
  CTimeBar& bar = OpenWithBar(10);
  const int tall = bar.Layout().total_height;
  views::TimeBarSettings chosen = bar.Settings();
  chosen.show_film = false;
  chosen.sound_height = 30;
  host.preferences = chosen;
  // With the section removed, whatever it holds afterwards was written by the command, so the
  // checks below see the order of writing and that the ruler's height is not among the keys.
  app_.GetProfile().DeleteSection("TimeBar");
  Command(views::kFilmStripPreferences);
  EXPECT_EQ(app_.GetProfile().GetString("TimeBar", "Show FilmStrip"), "0");
  EXPECT_EQ(app_.GetProfile().GetString("TimeBar", "SoundStrip Height"), "30");
  const std::string text = app_.GetProfile().Text();
  // A missing key gives npos, larger than any position, and so fails the comparison where it
  // stands on the left. The last key never stands there; its value check above covers it.
  const auto at = [&text](const char* key) { return text.find(key); };
  EXPECT_LT(at("Show FilmStrip"), at("Show Sprockets"));
  EXPECT_LT(at("Show Sprockets"), at("Show ScrollBar"));
  EXPECT_LT(at("Show ScrollBar"), at("Show SoundStrip"));
  EXPECT_LT(at("Show SoundStrip"), at("FilmStrip Height"));
  EXPECT_LT(at("FilmStrip Height"), at("SoundStrip Height"));
  EXPECT_EQ(at("RulerBar Height"), std::string::npos);
  EXPECT_LT(bar.Layout().total_height, tall);
  EXPECT_FALSE(bar.Layout().film_shown);
}

TEST_F(TimeBarTest, TheStatusBarTellsWhatThePointerDoes) {
  views::CMainFrame frame(app_.GetProfile());
  ASSERT_TRUE(frame.Create());
  views::WispStatBar* status = frame.GetStatusBarMember();
  CTimeBar& bar = OpenWithBar(10, 14);
  bar.OnMouseMoveAt(Cell(4), 0);
  EXPECT_EQ(status->GetPromptId(), views::kFilmStripPrompt);
  // The panes count frames from 1: cell 4 reads 5, and in the drag below cells 2 and 5 read 3 and
  // 6.
  EXPECT_EQ(status->PaneText(1), "5");
  EXPECT_EQ(status->PaneText(2), "1");
  bar.OnMouseMoveAt(Cell(12), 0);
  EXPECT_EQ(status->PaneText(1), "10") << "at most the frame count";
  bar.OnMouseMoveAt(QPoint(5, 40), 0);
  EXPECT_EQ(status->GetPromptId(), views::kTimeScalePrompt);
  bar.OnLeftDown(Cell(2), 0);
  bar.OnMouseMoveAt(Cell(5), 0);
  EXPECT_EQ(status->GetPromptId(), views::kExtendedSelectionPrompt);
  EXPECT_EQ(status->PaneText(1), "3");
  EXPECT_EQ(status->PaneText(2), "6");
  bar.OnLeftUp(Cell(5), 0);
}

TEST_F(TimeBarTest, TheTimeScaleSetsTheStepUnderTheCursor) {
  CTimeBar& bar = OpenWithBar(10);
  const QRect panel = bar.Layout().left_panel;
  // The scale runs from step 0 at the top of the panel to step 11 at the bottom. The press alone
  // sets a step, and moving with the button down goes on setting it.
  bar.OnLeftDown(QPoint(5, panel.bottom() - 4), 0);
  EXPECT_EQ(View().GetThumbnailStep(), 11);
  bar.OnMouseMoveAt(QPoint(5, panel.top()), 0);
  EXPECT_EQ(View().GetThumbnailStep(), 0);
  bar.OnLeftUp(QPoint(5, panel.top()), 0);
  EXPECT_NEAR(bar.Scale().Step(), 0.1, 1e-9);
}

}  // namespace
}  // namespace mosaro::test
