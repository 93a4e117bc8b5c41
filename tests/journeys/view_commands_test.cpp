// The movie view's commands in the running editor: the View menu's display
// items and Size Window to Movie, the Time menu's frame steps and playback,
// the space bar's full screen, Ctrl+T's tool properties, C's colour pick,
// and an object dragged from one movie's view into another's.

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include "actions/undo_history.h"
#include "app/app_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/setting_value.h"
#include "tests/journeys/journey.h"
#include "tests/support/test_data_object.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001, kRedo = 30002;
constexpr CommandId kTimeMode = 40000;

// Climbs the parent chain, beginning with the widget itself, to the first MDI subwindow. The
// result is null when there is none above it or when the view is null.
QMdiSubWindow* WindowOf(QWidget* view) {
  for (QWidget* w = view; w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  }
  return nullptr;
}

class ViewJourney : public Journey {
 protected:
  std::string Setting(const char* key) {
    CSettingValuePtr value(App().GetHost()->GetSettingValue(key));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  // Falls back to a default-constructed colour when the setting cannot be read.
  RGBColor CurrentColor() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("color"));
    return value ? value->GetRGB() : RGBColor();
  }
};

TEST_F(ViewJourney, DisplayItemsTickAndTheTimeMenuStepsRoundTheMovie) {
  ASSERT_NE(OpenTestPattern("three.avi"), nullptr);
  // Each item must start unticked, or one pick would switch it off instead of on.
  for (const CommandId id : {views::kShowGrid, views::kShowOnionSkin, views::kShowAlpha}) {
    EXPECT_FALSE(IsMenuItemChecked(id)) << id;
    ASSERT_TRUE(PickMenuItem(id)) << id;
    EXPECT_TRUE(IsMenuItemChecked(id)) << id;
  }
  EXPECT_TRUE(ActiveView()->IsGridShown());
  // Shift+Ctrl+G hides the grid again.
  PressKey(Qt::Key_G, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_FALSE(ActiveView()->IsGridShown());

  ASSERT_TRUE(PickMenuItem(views::kGoToMovieEnd));
  // Frames are numbered from 0, so the end of this movie is frame 2. Next then goes from 2 to 0,
  // and Previous from 0 back to 2.
  EXPECT_EQ(ActiveFrame(), 2);
  ASSERT_TRUE(PickMenuItem(views::kGoToNextFrame));
  EXPECT_EQ(ActiveFrame(), 0) << "past the last frame comes the first";
  ASSERT_TRUE(PickMenuItem(views::kGoToPreviousFrame));
  EXPECT_EQ(ActiveFrame(), 2);
  ASSERT_TRUE(PickMenuItem(views::kGoToMovieStart));
  EXPECT_EQ(ActiveFrame(), 0);
}

TEST_F(ViewJourney, PlayMovieTwiceStopsAndTheKeysPlayAndStop) {
  CMovieDoc* document = OpenTestPattern("long.avi", "64x48", 40);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(IsMenuItemEnabled(views::kPlayMovie));
  EXPECT_FALSE(IsMenuItemEnabled(views::kStopPlayback));
  ASSERT_TRUE(PickMenuItem(views::kPlayMovie));
  EXPECT_EQ(document->GetPlayingView(), ActiveView());
  EXPECT_TRUE(IsMenuItemChecked(views::kPlayMovie));
  // While the whole movie plays, playing a segment is not on offer, though Play Movie itself stays
  // available as the way to stop.
  EXPECT_FALSE(IsMenuItemEnabled(views::kPlaySegment));
  EXPECT_NE(ActiveTitle().find(" - Playing"), std::string::npos);
  // The same command works as a switch: picked during playback, it stops the movie and clears the
  // playing view.
  ASSERT_TRUE(PickMenuItem(views::kPlayMovie));
  EXPECT_EQ(document->GetPlayingView(), nullptr);
  // Ctrl+Enter plays, Escape stops.
  PressKey(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(document->GetPlayingView(), ActiveView());
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(document->GetPlayingView(), nullptr);
  EXPECT_NE(ActiveView()->GetEditor(), nullptr) << "the editor is back after playing";
}

TEST_F(ViewJourney, SizeWindowToMovieFitsTheWindowToTheZoomedImageAlsoWhenMaximized) {
  MainFrame().resize(1000, 800);
  ASSERT_NE(OpenTestPattern("fit.avi", "120x90"), nullptr);
  views::CFrameView* view = ActiveView();
  QMdiSubWindow* window = WindowOf(view);
  ASSERT_NE(window, nullptr);
  // The second pass starts from a maximized window, which the command has to restore before it can
  // fit it.
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized);
    // Smaller than the 120x90 image, so that each pass has something to correct; the second would
    // otherwise start from the size the first one fitted.
    window->resize(90, 70);
    if (maximized) window->showMaximized();
    Settle();
    ASSERT_TRUE(PickMenuItem(views::kSizeWindowToMovie));
    Settle();
    EXPECT_FALSE(window->isMaximized());
    QSize client;
    ASSERT_TRUE(view->GetTrueClientSize(client));
    // Both checks are needed. A window that is too large would also show the whole image, and only
    // the comparison of sizes catches it.
    EXPECT_EQ(client, view->GetZoomedSize());
    EXPECT_EQ(view->ClientImageRect(), QRect(0, 0, 120, 90)) << "the whole image shows, without bars";
  }
}

TEST_F(ViewJourney, SpaceHidesEveryControlKeepingThePixelsInPlaceAndEscapeBringsThemBack) {
  MainFrame().resize(900, 700);
  ASSERT_NE(OpenTestPattern("other.avi"), nullptr);
  QMdiSubWindow* other = WindowOf(ActiveView());
  // Moved to a place of its own, so that the geometry compared after Escape is one the test chose.
  other->move(400, 300);
  const QRect other_place = other->geometry();
  ASSERT_NE(OpenTestPattern("big.avi", "200x150"), nullptr);
  views::CFrameView* view = ActiveView();
  QMdiSubWindow* window = WindowOf(view);
  // The window is smaller than the 200x150 image, which leaves the view room to scroll.
  window->setGeometry(30, 20, 150, 120);
  Settle();
  view->ScrollToPosition(QPoint(25, 15));
  Settle();
  // The position is read back because the view may limit what was asked for. It must not be the
  // origin, or the later checks would not show that scrolling is kept.
  const QPoint scrolled = view->GetScrollPosition();
  ASSERT_NE(scrolled, QPoint(0, 0));
  const QRect placed = window->geometry();
  const QPoint pixel(60, 50);
  // The global position of one image pixel, taken before the controls go. Hiding them may move the
  // view and change its scrolling, but the two together must leave this pixel where it was.
  const QPoint on_screen = view->mapToGlobal(view->ImageToClient(pixel));

  PressKey(Qt::Key_Space);
  views::CMainFrame& frame = MainFrame();
  ASSERT_TRUE(frame.AreControlsHidden());
  EXPECT_TRUE(IsMenuItemChecked(views::kHideAllControls));
  EXPECT_FALSE(frame.menuBar()->isVisible());
  EXPECT_FALSE(other->isVisible());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(view->mapToGlobal(view->ImageToClient(pixel)), on_screen) << "the image stays where it was";

  PressKey(Qt::Key_Escape);
  ASSERT_FALSE(frame.AreControlsHidden());
  EXPECT_TRUE(frame.menuBar()->isVisible());
  EXPECT_TRUE(other->isVisible());
  EXPECT_EQ(other->geometry(), other_place);
  // Full screen changed the window and its scrolling for a time, so both must return exactly, as
  // must the window that was hidden.
  EXPECT_EQ(window->geometry(), placed);
  EXPECT_EQ(view->GetScrollPosition(), scrolled);
}

TEST_F(ViewJourney, ZoomFullScreenZoomsToTheLargestFitAndCentres) {
  struct Case {
    QSize frame, screen;
    std::int16_t level;
  };
  // The expected levels fit powers of two. At level 1, 320x240 becomes 640x480, which fits both
  // screens, while four times would be 1280 wide and too large for 1024. At level -2, 2000x1500
  // becomes 500x375. The range ends at 5 and -3: 16x12 stays at 32 times although 64 times would
  // fill 1024x768 exactly, and 20000 stays at an eighth although 2500 still does not fit.
  for (const Case c : {Case{{320, 240}, {1024, 768}, 1}, Case{{320, 240}, {640, 480}, 1},
                       Case{{2000, 1500}, {640, 480}, -2}, Case{{16, 12}, {1024, 768}, 5},
                       Case{{20000, 20000}, {640, 480}, -3}}) {
    EXPECT_EQ(views::CMainFrame::FullScreenZoom(c.frame, c.screen), c.level) << c.frame.width();
  }
  ASSERT_NE(OpenTestPattern("small.avi", "32x24"), nullptr);
  views::CFrameView* view = ActiveView();
  PressKey(Qt::Key_Space, Qt::ShiftModifier);
  ASSERT_TRUE(MainFrame().AreControlsHidden());
  // The space to fill is taken from the running window, since its size depends on the display the
  // test runs on; the expected level is then computed from it.
  const QSize screen = MainFrame().Client()->viewport()->size();
  const std::int16_t level = views::CMainFrame::FullScreenZoom({32, 24}, screen);
  EXPECT_EQ(view->GetZoom(), level);
  // The image's rectangle in the coordinates of the MDI viewport, built from where its top left
  // pixel lands and its zoomed size.
  const QRect image(view->mapTo(MainFrame().Client()->viewport(), view->ImageToClient({0, 0})),
                    view->GetZoomedSize());
  // Whole-pixel halving needs some tolerance. An image 640 wide at x = 192 in a viewport of 1024
  // is centred, yet QRect::center() gives 511 and the half width is 512.
  EXPECT_LE(std::abs(image.center().x() - screen.width() / 2), 2);
  EXPECT_LE(std::abs(image.center().y() - screen.height() / 2), 2);
  ASSERT_TRUE(PickMenuItem(views::kZoomFullScreen));
  EXPECT_FALSE(MainFrame().AreControlsHidden());
}

TEST_F(ViewJourney, CtrlTOpensTheToolsPageAndAToolChangeReplacesIt) {
  int page_of_tool = 128;
  std::vector<int> made;
  const views::ToolPropertiesHooks old = views::SetToolPropertiesHooks(
      {[&](views::CMainFrame& frame, int page) -> QWidget* {
         made.push_back(page);
         return new QWidget(&frame, Qt::Tool);
       },
       [&] { return page_of_tool; }});
  ASSERT_NE(OpenTestPattern("tools.avi"), nullptr);
  EXPECT_EQ(MenuItemText(30085), "Tool &Properties...\tCtrl+T");
  PressKey(Qt::Key_T, Qt::ControlModifier);
  ASSERT_NE(MainFrame().GetToolPropertiesWindow(), nullptr);
  EXPECT_TRUE(IsMenuItemChecked(30085));
  // Asking for another page while the window is open replaces it, which calls the first hook
  // again, now with 140.
  EXPECT_TRUE(MainFrame().ShowToolPropertiesPage(140, false));
  EXPECT_EQ(MainFrame().GetToolPropertiesPage(), 140);
  PressKey(Qt::Key_T, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(MainFrame().GetToolPropertiesWindow(), nullptr);
  // Exactly two windows were made, 128 for the key and 140 for the page change. The second Ctrl+T
  // closed the window without making another.
  EXPECT_EQ(made, (std::vector<int>{128, 140}));
  views::SetToolPropertiesHooks(old);
}

TEST_F(ViewJourney, COverAZoomedViewPicksTheFramesPixelElsewhereTheScreens) {
  MainFrame().resize(900, 700);
  ASSERT_NE(OpenTestPattern("pick.avi"), nullptr);
  views::CFrameView* view = ActiveView();
  WindowOf(view)->resize(300, 250);
  ASSERT_TRUE(PickMenuItem(30033));  // 4x
  Settle();
  const QImage frame = FrameOf(0);
  // A pixel the zoomed view shows.
  const QPoint pixel = view->ClientImageRect().center();
  // At 4x a frame pixel covers a 4x4 block on screen. The offset of 2 puts the cursor well inside
  // that block, so rounding cannot lead to a neighbouring pixel.
  QCursor::setPos(view->mapToGlobal(view->ImageToClient(pixel) + QPoint(2, 2)));
  // A fixed colour in place of the real screen shows which source a pick used, and keeps the
  // result independent of the desktop.
  const views::CMainFrame::ScreenPixelReader old =
      views::CMainFrame::SetScreenPixelReader([](QPoint, RGBColor& c) {
        c = RGBColor(1, 2, 3);
        return true;
      });
  PressKey(Qt::Key_C);
  const QRgb want = frame.pixel(pixel);
  EXPECT_EQ(CurrentColor(), RGBColor(static_cast<std::uint8_t>(qRed(want)), static_cast<std::uint8_t>(qGreen(want)),
                                     static_cast<std::uint8_t>(qBlue(want))));
  // Off the image, the screen's pixel; a failed screen read changes nothing.
  QCursor::setPos(MainFrame().mapToGlobal(QPoint(2, 2)));
  // F2 picks a colour as C does.
  PressKey(Qt::Key_F2);
  EXPECT_EQ(CurrentColor(), RGBColor(1, 2, 3));
  // A reader that fails leaves the colour as the pick before set it, so 1, 2, 3 is expected once
  // more.
  views::CMainFrame::SetScreenPixelReader([](QPoint, RGBColor&) { return false; });
  PressKey(Qt::Key_C);
  EXPECT_EQ(CurrentColor(), RGBColor(1, 2, 3));
  views::CMainFrame::SetScreenPixelReader(old);
}

TEST_F(ViewJourney, AnObjectDraggedIntoAnotherMoviesViewMovesThereAndUndoBringsItBack) {
  MainFrame().resize(1000, 800);
  CMovieDoc* b = OpenTestPattern("b.avi");
  ASSERT_NE(b, nullptr);
  views::CFrameView* b_view = ActiveView();
  // The two windows are set apart, and A is opened last so that it is the active movie when the
  // rectangle is drawn.
  WindowOf(b_view)->move(500, 0);
  CMovieDoc* a = OpenTestPattern("a.avi");
  ASSERT_NE(a, nullptr);
  views::CFrameView* a_view = ActiveView();
  WindowOf(a_view)->move(0, 0);
  Settle();
  ASSERT_TRUE(PickMenuItem(kTimeMode));
  PressKey(Qt::Key_R);
  DragOnView(a_view, {4, 6}, {24, 16});
  ASSERT_NE(a->GetEngine()->GetActiveObject(), nullptr) << "time mode keeps the rectangle active";
  // Counted after the rectangle is drawn, so that only steps made by the drag can raise the
  // numbers.
  const int a_steps = a->GetUndoHistory()->CountUndoable();
  const int b_steps = b->GetUndoHistory()->CountUndoable();

  // The platform's drag, as synthetic events over B's view.
  bool dropped = false;
  // The first service reports that a drag has begun. The second plays the platform's part, calling
  // B's view in the usual order of enter, over and drop.
  views::SetDragServices({[](views::CFrameView&, const QRect&) { return true; },
                          [&](views::CFrameView&, DataOffer offer, int) {
                            TestDataObject data;
                            // Every offered format is rendered at once, so the data object holds
                            // finished data before B's view sees it.
                            for (const auto& [format, render] : offer.Entries()) data.formats[format] = render();
                            const QPoint at = b_view->ImageToClient({30, 20});
                            b_view->OnDragEnter(data, 0, at);
                            b_view->OnDragOver(data, 0, at + QPoint(1, 1));
                            dropped = b_view->OnDrop(data, ui::kDropMove, at + QPoint(1, 1));
                            // The returned effect tells the source how the drag ended: a move is
                            // reported only if B took the drop.
                            return dropped ? ui::kDropMove : ui::kDropNone;
                          }});
  // The middle of the rectangle dragged from (4, 6) to (24, 16), so the press lands on the object
  // itself.
  const QPoint inside = a_view->ImageToClient({14, 11});
  QTest::mouseMove(a_view, inside);
  QTest::mousePress(a_view, Qt::LeftButton, Qt::NoModifier, inside);
  QTest::mouseRelease(a_view, Qt::LeftButton, Qt::NoModifier, inside);
  Settle();
  // Cleared before the first assertion, which could end the test early, because the drag service
  // refers to locals of this test.
  views::SetDragServices({});
  ASSERT_TRUE(dropped);
  EXPECT_EQ(a->GetEngine()->GetActiveObject(), nullptr) << "A deleted its object (3)";
  EXPECT_NE(b->GetEngine()->GetActiveObject(), nullptr) << "B pasted it (13)";
  EXPECT_GT(a->GetUndoHistory()->CountUndoable(), a_steps);
  EXPECT_GT(b->GetUndoHistory()->CountUndoable(), b_steps);

  // Undo in each movie takes its own step back.
  MainFrame().Activate(dynamic_cast<ui::MdiChild*>(b_view->parentWidget()));
  Settle();
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(b->GetEngine()->GetActiveObject(), nullptr);
  MainFrame().Activate(dynamic_cast<ui::MdiChild*>(a_view->parentWidget()));
  Settle();
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_NE(a->GetEngine()->GetActiveObject(), nullptr);
}

// The movie bar's keyframe buttons show the edit scope the time moves left:
// on the segment's end with the rectangle, then past its middle to its start
// after the rectangle went, which is neither keyframe alone. Undoing it all and
// redoing it all shows the same again.
TEST_F(ViewJourney, RedoingTimeMovesShowsTheKeyframeScopeTheyLeft) {
  CMovieDoc* doc = OpenTestPattern("scope.avi", "64x48", 5);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(PickMenuItem(kTimeMode));
  PressKey(Qt::Key_R);
  DragOnView(ActiveView(), {4, 6}, {24, 16});
  ASSERT_NE(doc->GetEngine()->GetActiveObject(), nullptr);
  ASSERT_TRUE(PickMenuItem(views::kEditSecondKeyframe));
  EXPECT_TRUE(IsMenuItemChecked(views::kEditSecondKeyframe));
  ASSERT_TRUE(PickMenuItem(kCommandDelete));
  ASSERT_EQ(doc->GetEngine()->GetActiveObject(), nullptr);
  // Left and Right are pressed before the jump to the first keyframe, which adds time moves to the
  // history for Undo and Redo to pass through.
  PressKey(Qt::Key_Left);
  PressKey(Qt::Key_Right);
  ASSERT_TRUE(PickMenuItem(views::kEditFirstKeyframe));
  ASSERT_EQ(ActiveFrame(), 0);
  // The ticks of the two keyframe items, first then second, read together so that the state before
  // and after can be compared as one value.
  const auto scope = [this] {
    return std::pair{IsMenuItemChecked(views::kEditFirstKeyframe), IsMenuItemChecked(views::kEditSecondKeyframe)};
  };
  const auto before = scope();
  EXPECT_EQ(before, std::pair(false, false));

  // Runs until the menu item is disabled. The limit of 20 ends the loop even if that never
  // happens, and the check on Redo below then fails.
  for (int i = 0; i < 20 && IsMenuItemEnabled(kUndo); ++i) ASSERT_TRUE(PickMenuItem(kUndo));
  for (int i = 0; i < 20 && IsMenuItemEnabled(kRedo); ++i) ASSERT_TRUE(PickMenuItem(kRedo));
  EXPECT_FALSE(IsMenuItemEnabled(kRedo));
  EXPECT_EQ(ActiveFrame(), 0);
  EXPECT_EQ(doc->GetEngine()->GetActiveObject(), nullptr);
  // The frame and the missing object could be right while the buttons are not, so the scope is
  // compared separately with what the original moves left.
  EXPECT_EQ(scope(), before);
}

}  // namespace
}  // namespace mosaro::test
