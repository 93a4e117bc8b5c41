// The movie view over a real document: zoom mapping, layout, the view site,
// the editor's life and the mouse path.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <fstream>
#include <iterator>
#include <map>

#include "app/tests/movie_fixture.h"
#include "core/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/named_object_registry.h"
#include "core/setting_value.h"
#include "model/key_track.h"
#include "platform/ui/device_context.h"
#include "platform/ui/window_timers.h"
#include "tests/support/recording_editor.h"
#include "tests/support/recording_shaper.h"
#include "views/frame_view.h"
#include "views/movie_frame.h"

namespace mosaro::test {
namespace {

using views::CFrameView;

// Timers that run only when told, with their periods kept.
class FakeTimers final : public ui::ControlTimers {
 public:
  // The owner is ignored and an entry is keyed by id alone, so a second Set with the same id
  // replaces both period and handler. A test that sees the old period after two starts therefore
  // knows that the view did not call Set again.
  void Set(QObject*, int id, int period, ui::TimerHandler handler) override { timers[id] = {period, std::move(handler)}; }
  void Kill(QObject*, int id) override { timers.erase(id); }
  void Tick(int id) {
    // An id that was killed or not yet set is skipped, so a tick after the view has stopped its
    // timer does nothing.
    if (auto it = timers.find(id); it != timers.end()) it->second.second(id);
  }
  // Maps a timer id to its period and handler. Tests read it directly: the period is first, and an
  // absent id means that the timer is stopped.
  std::map<int, std::pair<int, ui::TimerHandler>> timers;
};

// Registers a scripted tool, makes it the current one and builds views whose timers the tests
// drive by hand. Members are destroyed in reverse order, so the frames, declared last, go first,
// while the timers, editor and script that their views use still exist. Keep that order when
// adding members.
class FrameViewTest : public DocumentTest {
 protected:
  FrameViewTest() {
    ComPtr<RecordingShaper> tool(NewComObject<RecordingShaper>("Test Tool", nullptr, script));
    // Runs for each editor the tool is asked for. The fixture keeps one reference and Detach hands
    // a second one to the caller, so a test can still read the recorded calls after the view has
    // let its editor go. Making another editor replaces the fixture's reference, so only the
    // latest is held here.
    script->create_editor = [this](const char*) -> IEditor* {
      editor = ComPtr<RecordingEditor>(NewComObject<RecordingEditor>());
      ++editors_made;
      return ComPtr<IEditor>::Share(editor.get()).Detach();
    };
    app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(tool.get()));
    // The name must equal the one the tool was registered under, since the setting refers to the
    // tool by name alone.
    app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Test Tool"), nullptr);
  }
  // A view of the opened document in a movie frame of the given size.
  CFrameView* MakeView(int width = 200, int height = 100) {
    auto frame = std::make_unique<views::CWispFrame>(&doc);
    auto* made = new CFrameView(&doc, frame.get());
    frame->SetView(made);
    // The fake timers go in before the first show and the initial update, so that a timer started
    // by either lands in the map instead of running on its own.
    made->SetTimers(timers);
    frame->show();
    frame->resize(width, height);
    made->OnInitialUpdate();
    // Giving the size again makes it the final one whatever the initial update did to the window.
    // The layout tests work out origins and scroll ranges from exactly these numbers.
    frame->resize(width, height);
    // Delivers the waiting resize and paint events, so the caller gets a view that is already laid
    // out.
    QApplication::processEvents();
    // The vector keeps the frame alive until the fixture ends, which keeps the returned plain
    // pointer valid for the whole test.
    frames.push_back(std::move(frame));
    return made;
  }
  void Activate(CFrameView& v) { v.OnActivateView(true, &v, nullptr); }

  std::shared_ptr<ShaperScript> script = std::make_shared<ShaperScript>();
  ComPtr<RecordingEditor> editor;
  int editors_made = 0;
  FakeTimers timers;
  std::vector<std::unique_ptr<views::CWispFrame>> frames;
};

// Level z scales by 2 to the power z. Whole lengths are rounded down: 3 at level -1 is 1.5 and
// gives 1, and 40 unzoomed at level 5 is 40 / 32 = 1.25 and also gives 1. The real-valued versions
// keep the fraction, and powers of two make these results exact.
TEST_F(FrameViewTest, ZoomMappingForEveryLevel) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  CFrameView* view = MakeView();
  struct Case {
    std::int16_t z;
    int zoom3, unzoom40;
    double zoom_v, unzoom_v;
  };
  const Case cases[] = {{-3, 0, 320, 0.375, 24.0}, {-2, 0, 160, 0.75, 12.0}, {-1, 1, 80, 1.5, 6.0},
                        {0, 3, 40, 3.0, 3.0},      {1, 6, 20, 6.0, 1.5},     {2, 12, 10, 12.0, 0.75},
                        {3, 24, 5, 24.0, 0.375},   {4, 48, 2, 48.0, 0.1875}, {5, 96, 1, 96.0, 0.09375}};
  for (const Case& c : cases) {
    view->SetZoomAround(c.z, 0, 0);
    EXPECT_EQ(view->ZoomLength(3), c.zoom3) << c.z;
    EXPECT_EQ(view->UnzoomLength(40), c.unzoom40) << c.z;
    EXPECT_DOUBLE_EQ(view->ZoomValue(3.0), c.zoom_v) << c.z;
    EXPECT_DOUBLE_EQ(view->UnzoomValue(3.0), c.unzoom_v) << c.z;
  }
}

// At level 1 a client offset of (21, 4) from the image origin is image point (10.5, 2.0). The grid
// starts at 3 with cells of 8, so x gives 3 + 0 * 8 = 3, while y lies before the grid's start and
// must round down, not towards zero: 3 - 1 * 8 = -5.
TEST_F(FrameViewTest, ConversionsOfTheToolHost) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  CFrameView* view = MakeView();
  IMovieViewSite* site = view->GetSite();
  view->SetZoomAround(1, 0, 0);
  const QPoint o = view->GetImageOrigin();
  site->SetSnapToGrid(true);
  site->SetGridX(3);
  site->SetGridY(3);
  site->SetGridWidth(8);
  site->SetGridHeight(8);
  // The canvas point of image point (10.5, 2.0) snaps down to (3, -5).
  const RealPoint snapped = site->ClientToImageSnapped({o.x() + 21, o.y() + 4});
  EXPECT_DOUBLE_EQ(snapped.x, 3.0);
  EXPECT_DOUBLE_EQ(snapped.y, -5.0);
  // With snapping off the point still becomes whole: 10.5 goes down to 10.
  site->SetSnapToGrid(false);
  const RealPoint floored = site->ClientToImageSnapped({o.x() + 21, o.y() + 4});
  EXPECT_DOUBLE_EQ(floored.x, 10.0);
  // Grid values outside the dialog's ranges are brought into them.
  site->SetGridWidth(0);
  site->SetGridX(500);
  EXPECT_EQ(site->GetGridWidth(), 1);
  EXPECT_EQ(site->GetGridX(), 99);

  // At level 4 an image pixel covers 16 canvas pixels. The rectangle is one short of that, 15, and
  // the centre lies half a pixel, 8, from the corner.
  view->SetZoomAround(4, 0, 0);
  const IntRect pixel = site->ImagePixelRect(2, 2);
  EXPECT_EQ(pixel.right - pixel.left, 15);
  EXPECT_EQ(pixel.bottom - pixel.top, 15);
  EXPECT_EQ(site->ImageToCanvasCenter(2, 2).x, site->ImageToCanvas(2, 2).x + 8);
  // At level 0 the rectangle keeps a size of 1 instead of shrinking to 0 by the same subtraction,
  // and the centre falls on the corner itself.
  view->SetZoomAround(0, 0, 0);
  const IntRect one = site->ImagePixelRect(2, 2);
  EXPECT_EQ(one.right - one.left, 1);
  EXPECT_EQ(site->ImageToCanvasCenter(2, 2), site->ImageToCanvas(2, 2));
}

// Each axis is laid out by itself: it is centred if the zoomed movie fits and scrolled if it does
// not. At level 0 the origin is (92, 144). At level 4 the 256 pixels of width exceed 200, so x
// starts at 0, and y becomes (300 - 16 - 192) / 2 = 46.
TEST_F(FrameViewTest, ASmallMovieIsCentredAndALargeOneScrollsWhereItIsLarger) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));  // 16 x 12
  CFrameView* view = MakeView(200, 300);
  EXPECT_EQ(view->GetImageOrigin(), QPoint((200 - 16) / 2, (300 - 12) / 2));
  view->SetZoomAround(4, 0, 0);  // 256 x 192
  EXPECT_EQ(view->GetZoomedSize(), QSize(256, 192));
  // Wider than the view: it scrolls sideways and is centred in the height
  // that the horizontal bar leaves.
  EXPECT_EQ(view->GetImageOrigin(), QPoint(0, (300 - 16 - 192) / 2));
  // Zooming about a point beyond the frame holds it to the frame and the
  // scroll to its range.
  view->SetZoomAround(4, 1000, 0);
  // The largest scroll position is the zoomed width less the view's width, 256 - 200 = 56.
  EXPECT_EQ(view->GetScrollPosition().x(), 256 - (200));
  view->SetZoomAround(4, 0, 0);
  EXPECT_EQ(view->GetScrollPosition().x(), 0);
}

TEST_F(FrameViewTest, ZoomCommandsStopAtTheirLimitsAndAreDisabledThere) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  CFrameView* view = MakeView();
  // Asks the view for a command's state the way a menu would, by sending an update instead of the
  // command itself. The flag starts as false, so a view that does not answer counts as disabled.
  const auto enabled = [&](CommandId id) {
    struct Update final : CommandUpdate {
      explicit Update(CommandId id) : CommandUpdate(id) {}
      void Enable(bool on) override { enabled = on; }
      void SetCheck(int state) override { checked = state; }
      void SetRadio(bool) override {}
      void SetText(const std::string&) override {}
      bool enabled = false;
      int checked = 0;
    } update(id);
    view->OnCmdMsg(id, CommandCode::kUpdate, &update);
    return update.enabled;
  };
  // More commands are sent than there are levels, so the surplus ones have to leave the zoom where
  // it is.
  for (int i = 0; i < 8; ++i) view->OnCmdMsg(views::kZoomIn, CommandCode::kCommand, nullptr);
  EXPECT_EQ(view->GetZoom(), 5);
  EXPECT_FALSE(enabled(views::kZoomIn));
  // From 5 it takes seven steps to reach -2, and the other five do nothing. The command stops at
  // -2 although SetZoomAround also accepts -3, so the two limits are separate rules.
  for (int i = 0; i < 12; ++i) view->OnCmdMsg(views::kZoomOut, CommandCode::kCommand, nullptr);
  EXPECT_EQ(view->GetZoom(), -2);
  EXPECT_FALSE(enabled(views::kZoomOut));
  // A direct zoom command goes straight to its level from wherever the view stands: 4x is level 2,
  // as 2 * 2 = 4.
  view->OnCmdMsg(30033, CommandCode::kCommand, nullptr);  // 4x
  EXPECT_EQ(view->GetZoom(), 2);
  EXPECT_TRUE(enabled(views::kZoomOut));
}

// The ten frames lie 0.1 apart, so the last starts at 0.9. A time before 0 goes to 0.9, and one
// past 0.9, even by 2e-10, goes to 0. A time between two frames, such as 0.35, is kept and not
// moved to a frame.
TEST_F(FrameViewTest, TheViewsTimeRuleWrapsAtBothEnds) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 10, true)));
  CFrameView* view = MakeView();
  IMovieViewSite* site = view->GetSite();
  struct Case {
    double asked, got;
  };
  for (const Case c : {Case{-0.1, 0.9}, Case{1.0, 0.0}, Case{0.5, 0.5}, Case{0.9 + 2e-10, 0.0}, Case{0.35, 0.35}}) {
    // Every case starts from 0.2, which is none of the expected results, so a call that changed
    // nothing would be noticed.
    site->SetCurrentTime(0.2);
    site->SetCurrentTime(c.asked);
    EXPECT_NEAR(site->GetCurrentTime(), c.got, 1e-9) << c.asked;
  }
}

// Nested requests share one context. Two requests are matched by two releases; the third release
// is surplus and must not push the count below zero, or the next request would not get a context.
TEST_F(FrameViewTest, TheDrawingContextNestsAndExtraReleasesDoNothing) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  CFrameView* view = MakeView();
  IMovieViewSite* site = view->GetSite();
  ui::DeviceContext* first = site->GetDrawingDC();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(site->GetDrawingDC(), first);
  site->ReleaseDrawingDC();
  site->ReleaseDrawingDC();
  site->ReleaseDrawingDC();
  EXPECT_NE(site->GetDrawingDC(), nullptr);
  site->ReleaseDrawingDC();
}

// Starting a timer that already runs is ignored: the period stays 100 after a request for 50. To
// change the period a caller has to stop the timer first.
TEST_F(FrameViewTest, ARunningEditorTimerKeepsItsPeriodAndTicksReachTheEditor) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  CFrameView* view = MakeView();
  // Clearing the application's active view makes the activation that follows a real change, so it
  // builds the editor that the test needs.
  app_.SetActiveMovieView(nullptr);
  Activate(*view);
  ASSERT_TRUE(editor);
  view->GetSite()->StartEditorTimer(100);
  view->GetSite()->StartEditorTimer(50);
  EXPECT_EQ(timers.timers.at(CFrameView::kEditorTimer).first, 100);
  timers.Tick(CFrameView::kEditorTimer);
  EXPECT_EQ(editor->Calls("timer").size(), 1u);
  view->GetSite()->StopEditorTimer();
  EXPECT_EQ(timers.timers.count(CFrameView::kEditorTimer), 0u);
}

TEST_F(FrameViewTest, ActivationMovesTheDocumentToTheViewsTimeOrOnlyRebuildsTheEditor) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 10, true)));
  CFrameView* first = MakeView();
  CFrameView* second = MakeView();
  app_.SetActiveMovieView(nullptr);
  Activate(*first);
  EXPECT_EQ(editors_made, 1);
  EXPECT_EQ(first->GetEditor(), editor.get());
  const std::string first_log = files / "log.txt";
  // The log is opened only now, so that what it holds comes from the activation below and not from
  // the set-up.
  app_.Executor().HistoryLog().Open(first_log);
  // The second view shows another time: activating it moves the document
  // there by action 5 without a change type.
  second->SetTime(0.4);
  // The plain pointer is valid only until the next editor is made, because the fixture's reference
  // is then replaced. Its calls are therefore read before the second view is activated.
  RecordingEditor* old = editor.get();
  first->OnActivateView(false, second, first);
  EXPECT_EQ(old->calls.back(), "end 1");
  EXPECT_EQ(first->GetEditor(), nullptr);
  Activate(*second);
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.4, 1e-10);
  EXPECT_NE(second->GetEditor(), nullptr);
  // The time belongs to each view: the document has moved to 0.4, but the first view still stands
  // at 0.
  EXPECT_NEAR(first->GetTime(), 0.0, 1e-10);
  std::ifstream in(first_log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("time"), std::string::npos);
  // Times that agree: only the editor is rebuilt.
  const int made = editors_made;
  second->OnActivateView(false, first, second);
  // Without this the application would still hold the second view as the active one. The count is
  // compared with the one saved just before, since earlier activations have made editors too.
  app_.SetActiveMovieView(nullptr);
  Activate(*second);
  EXPECT_EQ(editors_made, made + 1);
  EXPECT_NEAR(Engine()->GetCurrentTime(), 0.4, 1e-10);
}

// Both keys lie in the onion range 0.2 to 0.5, but the key at 0.5 is also the view's own time.
// Only the rectangle at 0.3 is added to the onion area, so {8, 8, 12, 12} must not widen the
// result.
TEST_F(FrameViewTest, RedrawingFramesMarksTheOnionKeysButNotTheOneAtTheViewsTime) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 10, true)));
  CFrameView* view = MakeView();
  view->GetSite()->SetCurrentTime(0.5);
  view->SetOnionRange(0.2, 0.5);
  view->GetSite()->SetCurrentTime(0.5);
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, 0.3, {1, 1, 3, 3});
  track->SetRectAt(cursor, 0.5, {8, 8, 12, 12});
  // The view's own frame was marked dirty by the time change; start afresh.
  CFrameView& v = *view;
  v.ShowAlpha(true);
  v.ShowAlpha(false);
  const IntRect before = v.GetOnionDirty();
  v.GetSite()->RedrawFrames(track.get(), 0.0, 1.0);
  EXPECT_EQ(v.GetOnionDirty(), UnionRect(before, {1, 1, 3, 3}));
}

// The suspension is shared by the views, not kept per view: a batch opened through the first
// view's site can be closed through the second's. Until then a new time is only recorded, and
// resuming hands every view its own recorded time, here 0.3 and 0.6.
TEST_F(FrameViewTest, BatchedTimesAreAppliedToEveryViewOnce) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 10, true)));
  CFrameView* first = MakeView();
  CFrameView* second = MakeView();
  first->GetSite()->SuspendTimeUpdates();
  first->GetSite()->SetCurrentTime(0.3);
  second->GetSite()->SetCurrentTime(0.6);
  EXPECT_NEAR(first->GetTime(), 0.0, 1e-10);
  first->GetSite()->ResumeTimeUpdates();
  EXPECT_NEAR(first->GetTime(), 0.3, 1e-10);
  EXPECT_NEAR(second->GetTime(), 0.6, 1e-10);
  // A view that recorded nothing keeps its time.
  first->GetSite()->SuspendTimeUpdates();
  second->GetSite()->SetCurrentTime(0.8);
  second->GetSite()->ResumeTimeUpdates();
  EXPECT_NEAR(first->GetTime(), 0.3, 1e-10);
  EXPECT_NEAR(second->GetTime(), 0.8, 1e-10);
}

// The distance is divided by three and rounded away from zero, so a single pixel outside already
// scrolls by 1 and 4 pixels scroll by 2. The sign gives the direction, and 0 means no scrolling.
TEST(AutoScrollStep, OneCanvasPixelPerThreePixelsOutside) {
  const std::pair<int, int> cases[] = {{1, 1}, {3, 1}, {4, 2}, {7, 3}, {-1, -1}, {0, 0}, {-4, -2}};
  for (const auto& [d, step] : cases) {
    EXPECT_EQ(views::AutoScrollStep(d), step) << d;
  }
}

// The result tells whether the rectangle had to change, and out is filled in even when it did not.
// QRect counts its right and bottom edges as inside, so a client 400 wide ends at 399. The side
// that is not cut grows by 16 to make room for the scroll bar that the cut brings.
TEST(FitWindowRect, EdgesPastTheClientArePulledInAndTheOtherSideGrows) {
  const QRect client(0, 0, 400, 300);
  QRect out;
  EXPECT_FALSE(views::FitWindowRect(client, QRect(10, 10, 100, 100), out));
  EXPECT_EQ(out, QRect(10, 10, 100, 100));
  // Too wide: the right edge comes in, the height grows by a bar.
  EXPECT_TRUE(views::FitWindowRect(client, QRect(10, 10, 500, 100), out));
  EXPECT_EQ(out.right(), client.right());
  EXPECT_EQ(out.height(), 100 + 16);
  // Too tall: the bottom comes in, the width grows by a bar.
  EXPECT_TRUE(views::FitWindowRect(client, QRect(10, 10, 100, 500), out));
  EXPECT_EQ(out.bottom(), client.bottom());
  EXPECT_EQ(out.width(), 100 + 16);
  // Less than three bars of it inside: left alone.
  EXPECT_FALSE(views::FitWindowRect(client, QRect(380, 10, 100, 100), out));
}

// Starts each test with an active view that already has its editor, so that mouse and key input
// has somewhere to go.
class MousePath : public FrameViewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
    view = MakeView();
    app_.SetActiveMovieView(nullptr);
    Activate(*view);
    ASSERT_TRUE(editor);
    frames.back()->show();
  }
  void Post(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton,
            Qt::MouseButtons buttons = Qt::LeftButton) {
    // The event is queued, not sent, and the queue takes ownership of it. It waits until events
    // are processed or the view collects its moves, which lets a test line up input while an
    // editor call is still running.
    QCoreApplication::postEvent(view, new QMouseEvent(type, at, view->mapToGlobal(at), button, buttons,
                                                            Qt::NoModifier));
  }
  CFrameView* view = nullptr;
};

TEST_F(MousePath, MovesCollectedDuringTheEditorsCallArriveInOrderAndAPressStopsTheCollection) {
  // These events are queued from inside the editor's own call, like input that arrives while a
  // slow tool is working. The collection takes moves up to the release and leaves the release and
  // what follows it in the queue, so the editor cannot see a later move before the button goes up.
  editor->on_down = [this] {
    view->GetSite()->SetCapture(true, true);
    Post(QEvent::MouseMove, {5, 5});
    Post(QEvent::MouseMove, {5, 5});
    Post(QEvent::MouseMove, {6, 5});
    Post(QEvent::MouseButtonRelease, {6, 5}, Qt::LeftButton, Qt::NoButton);
    Post(QEvent::MouseMove, {9, 9}, Qt::NoButton, Qt::NoButton);
    view->GetSite()->CollectPendingMoves();
  };
  editor->on_up = [this] { view->GetSite()->SetCapture(false, false); };
  view->OnButtonDown({4, 4}, kKeyLeftButton, 0);
  // The two equal moves gave one entry; the release stopped the collection.
  const QPoint s = view->GetScrollPosition();
  // The editor gets canvas coordinates, which are the client position plus the scroll position.
  EXPECT_EQ(editor->Calls("move"), (std::vector<std::string>{"move " + std::to_string(5 + s.x()) + ",5 k1 p1",
                                                            "move " + std::to_string(6 + s.x()) + ",5 k1 p1"}));
  EXPECT_TRUE(editor->Calls("up").empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(editor->Calls("up").size(), 1u);
  const std::vector<std::string> calls = editor->calls;
  // The release, then the move queued after it.
  EXPECT_EQ(calls[calls.size() - 2].rfind("up ", 0), 0u);
  EXPECT_EQ(calls.back().rfind("move ", 0), 0u);
  EXPECT_FALSE(view->IsCaptured());
}

// Neighbouring positions differ, so no moves are merged and the ring really fills. Of the 1100
// moves the first 1023 arrive and the last 77 are lost; the first delivered move is still the one
// for i = 0, which shows that old entries are not overwritten.
TEST_F(MousePath, AFullRingKeepsTheWaitingMovesAndDropsTheNewOne) {
  editor->on_down = [this] {
    view->GetSite()->SetCapture(true, true);
    for (int i = 0; i < 1100; ++i) Post(QEvent::MouseMove, {i % 500, i / 500});
    view->GetSite()->CollectPendingMoves();
  };
  view->OnButtonDown({0, 0}, kKeyLeftButton, 0);
  const auto moves = editor->Calls("move");
  ASSERT_EQ(moves.size(), 1023u);
  const QPoint s = view->GetScrollPosition();
  EXPECT_EQ(moves.front(), "move " + std::to_string(0 + s.x()) + "," + std::to_string(0 + s.y()) + " k1 p1");
  view->GetSite()->SetCapture(false, false);
}

TEST_F(MousePath, ADoubleClickWithoutATabletPassesFlagOneAndPressureOne) {
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  const auto downs = editor->Calls("down");
  ASSERT_FALSE(downs.empty());
  // Only the last press is looked at, so it does not matter whether an ordinary press was recorded
  // before the double click.
  EXPECT_NE(downs.back().find(" d1 p1"), std::string::npos);
}

// Each key press with Alt moves the object by one, with y growing downwards, so Up gives -1. The
// last key has no modifier and must leave the list at two entries.
TEST_F(MousePath, AltArrowNudgesTheObjectAndPlainArrowsDoNot) {
  QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
  QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier);
  QTest::keyClick(view, Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(editor->Calls("moveby"), (std::vector<std::string>{"moveby 1,0", "moveby 0,-1"}));
}

// The capture is taken first so that its loss can be seen. The exception must not leave
// OnButtonDown: the view ends the capture, without which the mouse would stay held, and reports
// the error once.
TEST_F(MousePath, AnEditorExceptionEndsTheCaptureAndShowsOneMessage) {
  view->GetSite()->SetCapture(true, false);
  editor->throw_on_mouse = true;
  view->OnButtonDown({3, 3}, kKeyLeftButton, 0);
  EXPECT_FALSE(view->IsCaptured());
  EXPECT_EQ(ui_.shown.size(), 1u);
}

TEST_F(MousePath, ACaptureScrollsPastTheRightEdgeEveryTick) {
  frames.back()->resize(60, 60);
  view->SetZoomAround(3, 0, 0);  // 128 x 96 in 60 x 60
  view->GetSite()->SetCapture(true, false);
  // Taking the capture starts the scroll timer, and giving it up at the end of the test stops it.
  ASSERT_EQ(timers.timers.at(CFrameView::kScrollTimer).first, 100);
  // The pointer is 3 pixels past the view's width, for which AutoScrollStep gives 1. No events are
  // processed between the ticks, so each tick scrolls by itself with the pointer at rest. The
  // zoomed width of 128 leaves enough range for both steps.
  QCursor::setPos(view->mapToGlobal(QPoint(view->width() + 3, 30)));
  const int before = view->GetScrollPosition().x();
  timers.Tick(CFrameView::kScrollTimer);
  EXPECT_EQ(view->GetScrollPosition().x(), before + 1);
  timers.Tick(CFrameView::kScrollTimer);
  EXPECT_EQ(view->GetScrollPosition().x(), before + 2);
  view->GetSite()->SetCapture(false, false);
  EXPECT_EQ(timers.timers.count(CFrameView::kScrollTimer), 0u);
}

}  // namespace
}  // namespace mosaro::test

namespace mosaro::test {
namespace {

// The profile is written before the view is made, because the view takes its values from there.
// Each value goes to the nearest end of its range: 0 to 1, 500 to 100, -7 to 0 and 9 to 4.
TEST_F(FrameViewTest, HandEditedGridAndOnionValuesAreHeldToTheirDialogsRanges) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  app_.GetProfile().WriteInt("Dialog Variables", "GridWidth", 0);
  app_.GetProfile().WriteInt("Dialog Variables", "GridHeight", 500);
  app_.GetProfile().WriteInt("Dialog Variables", "GridX", -7);
  app_.GetProfile().WriteInt("Dialog Variables", "OnionSkinBeforeFrames", 9);
  CFrameView* view = MakeView();
  IMovieViewSite* site = view->GetSite();
  EXPECT_EQ(site->GetGridWidth(), 1);
  EXPECT_EQ(site->GetGridHeight(), 100);
  EXPECT_EQ(site->GetGridX(), 0);
  EXPECT_EQ(view->GetOnionBeforeFrames(), 4);
  // Snapping with the smallest cell still gives whole numbers.
  site->SetSnapToGrid(true);
  const QPoint at = view->GetImageOrigin() + QPoint(5, 5);
  const RealPoint p = site->ClientToImageSnapped({at.x(), at.y()});
  EXPECT_DOUBLE_EQ(p.x, 5.0);
}

// Without a track there are no key rectangles to narrow the change down, so the whole movie area
// becomes dirty. The changed time 0.3 is not the view's own 0.5, and so the repaint depends only
// on the onion range and on the onion skin being shown.
TEST_F(FrameViewTest, AChangeOfOnionFramesWithoutATrackRepaintsWhileTheOnionSkinShows) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 10, true)));
  CFrameView* view = MakeView();
  view->GetSite()->SetCurrentTime(0.5);
  view->SetOnionRange(0.2, 0.5);
  view->ShowOnionSkin(true);
  QApplication::processEvents();
  // Frame 3 changes: only an onion frame, yet the view shows it.
  view->GetSite()->RedrawFrames(nullptr, 0.3, 0.3);
  EXPECT_EQ(view->GetOnionDirty(), (IntRect{0, 0, kMovieWidth, kMovieHeight}));
  EXPECT_FALSE(view->InvalidRegion().isEmpty());
  // Without the onion skin shown, nothing is repainted for it.
  view->ShowOnionSkin(false);
  // Hiding the onion skin may itself ask for a repaint. Processing events clears it, so that a
  // region found afterwards could only come from RedrawFrames.
  QApplication::processEvents();
  view->GetSite()->RedrawFrames(nullptr, 0.3, 0.3);
  EXPECT_TRUE(view->InvalidRegion().isEmpty());
}

}  // namespace
}  // namespace mosaro::test

namespace mosaro::test {
namespace {

// The extent is 4 - 2 = 2 wide and 5 - 2 = 3 high, which level 1 doubles to 4 by 6 client pixels.
// Counting the right and bottom edges as inside would give 6 by 8 instead.
TEST_F(FrameViewTest, AnExtentIsRepaintedWithItsRightAndBottomEdgesLeftOut) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "m.avi", 3, true)));
  CFrameView* view = MakeView();
  view->SetZoomAround(1, 0, 0);
  QApplication::processEvents();
  ASSERT_TRUE(view->InvalidRegion().isEmpty());
  ComPtr<IExtent> extent(CreateExtent(IntRect{2, 2, 4, 5}));
  view->GetSite()->InvalidateExtent(extent.get());
  const QPoint a = view->ImageToClient({2, 2});
  EXPECT_EQ(view->InvalidRegion().boundingRect(), QRect(a, QSize(4, 6)));
}

}  // namespace
}  // namespace mosaro::test
