// A selection of four frames of one movie, copied with the marquee tool and
// pasted into another, floats over a ten-frame segment: its frames follow the
// loop type, Action > Adjust Center Point moves its centre while it stays
// where it is, Action > Edit Motion Path gives it a path to travel; Undo takes
// back each edit. A picture pasted on its own blinks in the view, and a press
// inside it drags it out. A selection floated by Shift+F is offered for
// modifying on the status bar until Enter renders it.

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include "actions/action.h"
#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/clipboard_formats.h"
#include "platform/dib/dib.h"
#include "platform/picture/picture.h"
#include "shapers/floater_editor.h"
#include "shapers/object_keys.h"
#include "shapers/path_edit_modes.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"
#include "views/status_bar.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001, kCopy = 57634, kPaste = 57637;
constexpr CommandId kEditMotionPath = 30090, kAdjustCenterPoint = 30078, kFloat = 30073, kRender = 30071;

class FloatingSelection : public Journey {
 protected:
  CMovieDoc* Open(const std::string& name, const std::string& source, int frames) {
    const std::string path = MakeFile(name, "ffmpeg -v error -f lavfi -i " + source + " -frames:v " +
                                                std::to_string(frames) + " -c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    return OpenThroughFileMenu(path);
  }
  // Selects the rectangle on a frame, as the marquee leaves it.
  void Select(CMovieDoc* document, int frame, const IntRect& rect) {
    CEditEngine* engine = document->GetEngine();
    ComPtr<IPict> matte;
    ASSERT_EQ(CreatePicture(kPictKindMatte, engine->GetFrameWidth(), engine->GetFrameHeight(), matte.Out()), S_OK);
    ComPtr<IPictAccess> access;
    ASSERT_EQ(matte->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()), S_OK);
    access->FillRect(0, 0, engine->GetFrameWidth(), engine->GetFrameHeight(), 0, 0, 0, 0);
    access->FillRect(rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, 0, 255);
    engine->GetSelectionLayer()->PutFrame(matte, nullptr, engine->FrameToTime(frame), nullptr, false);
    IKeyTrack::Cursor cursor = 0;
    engine->GetSelectionExtents()->SetRectAt(cursor, engine->FrameToTime(frame), rect);
  }
  // Movie a: four red frames whose selection is 8, 16, 24 and 32 pixels
  // wide, copied over its whole length. Movie b: ten white frames in time mode,
  // where the copy is pasted.
  // Movie a with its four selections, in time mode over its whole length,
  // the marquee the tool.
  void SelectFourFramesOfA() {
    CMovieDoc* a = Open("a.avi", "color=c=red:size=32x24:rate=10", 4);
    ASSERT_NE(a, nullptr);
    for (int j = 0; j < 4; ++j) Select(a, j, {0, 0, 8 * (j + 1), 24});
    ASSERT_EQ(ChangeTimeMode(App().GetHost(), 1), kActionDone);
    ASSERT_EQ(ChangeSegment(a->GetInterface(), 0.0, a->GetEngine()->FrameToTime(3)), kActionDone);
    ASSERT_EQ(ChangeShaper(App().GetHost(), "Marquee Selection"), kActionDone);
  }
  void PasteFourFramesIntoTen() {
    SelectFourFramesOfA();
    if (HasFatalFailure()) return;
    // With a selection tool, Edit > Copy copies the selection as a floating one.
    ASSERT_TRUE(PickMenuItem(kCopy));
    ASSERT_EQ(ChangeShaper(App().GetHost(), "Rectangle"), kActionDone);

    b = Open("b.avi", "color=c=white:size=64x48:rate=10", 10);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(ChangeTimeMode(App().GetHost(), 1), kActionDone);
    ASSERT_EQ(ChangeSegment(b->GetInterface(), 0.0, b->GetEngine()->FrameToTime(9)), kActionDone);
    ASSERT_TRUE(PickMenuItem(kPaste));
    Settle();
    ASSERT_NE(Engine()->GetFloatingLayer(), nullptr);
    ASSERT_EQ(Engine()->GetFloatingLayer()->GetWidth(), 32);
    ASSERT_NE(Engine()->GetActiveObject(), nullptr);
    view = ActiveView();
    Hover();
  }
  // The pointer comes over the view, so that a press goes to the editor.
  void Hover() {
    QMouseEvent hover(QEvent::MouseMove, QPointF(2, 2), view->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
    Settle();
  }
  IEditEngine* Engine() { return ActiveDocument()->GetEngine(); }
  ISettingsTable* Object() { return Engine()->GetActiveObject()->GetSettings(); }
  RealPoint PathStart() { return PointListIn(Object(), "path")->GetPoint(0); }
  void SetLoopType(std::int16_t loop_type) {
    CSettingsTablePtr table(CreateSettingsTable());
    table->SetValueAndRelease("floaterLoopType", CreateShortValue(loop_type), nullptr);
    ComPtr<IAction> change(CreateAction(1, ActiveDocument()->GetInterface(), 0, table.get()));
    ASSERT_EQ(App().GetHost()->Execute(change.get()), kActionDone);
  }
  // The width of the floating picture on the frame's row y: the number of
  // pixels it covers (red on white frames).
  int CoverageWidth(const QImage& frame, int y) {
    int n = 0;
    for (int x = 0; x < frame.width(); ++x) n += frame.pixel(x, y) != qRgba(255, 255, 255, 255);
    return n;
  }
  // The floating frame each frame of b shows, from its coverage.
  std::vector<int> ShownFrames() {
    std::vector<int> shown;
    const int y = static_cast<int>(PathStart().y);
    for (int k = 0; k < 10; ++k) shown.push_back(CoverageWidth(FrameOf(k), y) / 8 - 1);
    return shown;
  }
  std::vector<QImage> Frames() {
    std::vector<QImage> frames;
    for (int k = 0; k < 10; ++k) frames.push_back(FrameOf(k));
    return frames;
  }
  QPoint At(RealPoint image) { return view->ImageToClient(QPoint(std::lround(image.x), std::lround(image.y))); }
  void DragInView(RealPoint from, RealPoint to) {
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, At(from));
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(view, At(from + (to - from) * RealPoint(step / 5.0, step / 5.0)));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, At(to));
    Settle();
  }

  CMovieDoc* b = nullptr;
  views::CFrameView* view = nullptr;
};

TEST_F(FloatingSelection, ItsFramesFollowTheLoopTypeAndTheCentreMovesWhileItStaysPut) {
  PasteFourFramesIntoTen();
  // A pasted selection loops.
  EXPECT_EQ(ShownFrames(), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
  SetLoopType(1);
  EXPECT_EQ(ShownFrames(), (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 0, 1, 2}));
  const std::vector<QImage> ping_pong = Frames();
  const RealPoint start = PathStart();

  // The centre dragged 10 pixels right, without Shift.
  ASSERT_TRUE(PickMenuItem(kAdjustCenterPoint));
  Settle();
  ASSERT_NE(dynamic_cast<CCenterPointEditMode*>(view->GetEditor()), nullptr);
  DragInView(start, start + RealPoint(10, 0));
  EXPECT_EQ(PathStart(), start + RealPoint(10, 0));
  EXPECT_EQ(ShortIn(Object(), "floaterXRefOffset"), 16 + 10);
  EXPECT_EQ(Frames(), ping_pong);

  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(PathStart(), start);
  EXPECT_EQ(ShortIn(Object(), "floaterXRefOffset"), 16);
  EXPECT_EQ(Frames(), ping_pong);
  // Then the change of edit mode, then the loop type.
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(ShortIn(Object(), "floaterLoopType"), 1);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(ShortIn(Object(), "floaterLoopType"), 0);
  EXPECT_EQ(ShownFrames(), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
}

TEST_F(FloatingSelection, AClickBesideItsPointGivesItAPathToTravel) {
  PasteFourFramesIntoTen();
  const RealPoint start = PathStart();
  const std::vector<QImage> before = Frames();
  ASSERT_TRUE(PickMenuItem(kEditMotionPath));
  Settle();
  EXPECT_TRUE(IsMenuItemChecked(kEditMotionPath));
  auto* mode = dynamic_cast<CEditPathEditMode*>(view->GetEditor());
  ASSERT_NE(mode, nullptr);
  ASSERT_NE(mode->EditPath(), nullptr);
  EXPECT_EQ(mode->EditPath()->GetCount(), 1);
  // A click 20 pixels right adds the end of the path there.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, At(start + RealPoint(20, 0)));
  Settle();
  IPointList* path = PointListIn(Object(), "path");
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(1), start + RealPoint(20, 0));
  EXPECT_DOUBLE_EQ(path->GetTime(1), path->GetTime(0) + 1.0);
  // The selection now travels: the first frame is where it was, the last is not.
  const std::vector<QImage> after = Frames();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[9], before[9]);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(PointListIn(Object(), "path")->GetPoint(1), start);
  EXPECT_EQ(Frames(), before);
}

TEST_F(FloatingSelection, APastedPictureBlinksAndAPressInsideDragsItOut) {
  MainFrame().resize(800, 600);
  CMovieDoc* movie = Open("c.avi", "color=c=white:size=64x48:rate=10", 3);
  ASSERT_NE(movie, nullptr);
  // A window large enough to show the whole frame.
  for (QWidget* w = ActiveView(); w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 240);
  }
  Settle();
  // A 16 x 10 picture on the clipboard.
  DataOffer offer;
  offer.Set(kCfDib, WritePackedDib(MakeDib(16, 10, 24)));
  Clipboard().SetData(std::move(offer));
  ASSERT_TRUE(PickMenuItem(kPaste));
  Settle();
  view = ActiveView();
  auto* editor = dynamic_cast<CFloaterEditor*>(view->GetEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->Outline(), nullptr);
  // The outline comes and goes about once a second.
  view->repaint();
  const QImage shown = view->Backing().copy();

  const auto wait_for = [&](auto done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) QTest::qWait(50);
    return done();
  };
  EXPECT_TRUE(wait_for([&] { return view->Backing() != shown; }));
  EXPECT_TRUE(wait_for([&] { return view->Backing() == shown; }));

  // The platform's drag: the data it would carry, dropped nowhere.
  int drags = 0;
  bool offers_shape = false;
  views::SetDragServices({[](views::CFrameView&, const QRect&) { return true; },
                          [&](views::CFrameView&, DataOffer offer, int) {
                            ++drags;
                            for (const auto& entry : offer.Entries())
                              offers_shape = offers_shape || entry.first == ShapeClipFormat();
                            return ui::kDropNone;
                          }});
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, At({5, 5}));
  EXPECT_EQ(drags, 0);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, At({32, 24}));
  Settle();
  views::SetDragServices({});
  EXPECT_EQ(drags, 1);
  EXPECT_TRUE(offers_shape);
  // Nothing was dropped: the selection is still there, blinking.
  EXPECT_NE(Engine()->GetActiveObject(), nullptr);
  EXPECT_NE(dynamic_cast<CFloaterEditor*>(view->GetEditor()), nullptr);
}

// Action > Float over a segment of frames shows what it does in its
// progress window.
TEST_F(FloatingSelection, FloatingOverASegmentSaysSoInItsProgressWindow) {
  ASSERT_NO_FATAL_FAILURE(SelectFourFramesOfA());
  Boxes().progress_texts.clear();
  ASSERT_TRUE(PickMenuItem(kFloat));
  Settle();
  ASSERT_NE(Engine()->GetFloatingLayer(), nullptr);
  const std::vector<std::string> floating = {"Floating selection...", "Removing selection from background."};
  EXPECT_EQ(Boxes().progress_texts, floating);
}

// A marquee selection floated with Shift+F offers, on the status bar, to
// modify the object; Enter renders it, the offer goes with the object, and
// Enter again finds nothing to render and says nothing (Render is disabled).
TEST_F(FloatingSelection, TheOfferToModifyTheFloatGoesWithItsRenderAndEnterThenDoesNothing) {
  ASSERT_NE(OpenTestPattern("clip.avi", "64x48", 5), nullptr);
  views::CFrameView* view = ActiveView();
  const auto prompt = [this] { return MainFrame().GetStatusBarMember()->GetPromptId(); };
  IEditEngine* engine = ActiveDocument()->GetEngine();
  PressKey(Qt::Key_M);
  DragHoldingButton(view, {4, 3}, {13, 10}, 8);
  PressKey(Qt::Key_F, Qt::ShiftModifier);
  Settle();
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(prompt(), CFloaterEditor::kPrompt);

  PressKey(Qt::Key_Return);
  Settle();
  ASSERT_EQ(engine->GetActiveObject(), nullptr);
  EXPECT_NE(prompt(), CFloaterEditor::kPrompt);
  EXPECT_FALSE(IsMenuItemEnabled(kRender));

  PressKey(Qt::Key_Return);
  Settle();
  EXPECT_TRUE(Boxes().shown.empty()) << Boxes().shown.front().text;
}

}  // namespace
}  // namespace mosaro::test
