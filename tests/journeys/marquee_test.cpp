// The marquee in the running editor: M picks it, a rectangle dragged on the
// movie view selects those pixels, Shift adds a second one and Ctrl takes a
// part away, Escape during a drag changes nothing, and Edit > Undo takes the
// selections back.

#include <QMouseEvent>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/setting_value.h"
#include "shapes/selection_editor.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;

bool Inside(const IntRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class MarqueeJourney : public Journey {
 protected:
  MarqueeJourney() { App().Preferences().show_key_color_dialog = 0; }
  CMovieDoc* OpenClip() {
    const std::string clip = MakeFile(
        "white.avi", "ffmpeg -v error -f lavfi -i color=c=white:s=32x24:r=10 -frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
    return OpenThroughFileMenu(clip);
  }
  std::string CurrentTool() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("shaper"));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  // The selected pixels of frame 0, as a picture of 0 and 1.
  std::vector<int> Selected() {
    IEditEngine* engine = ActiveDocument()->GetEngine();
    ComPtr<IPict> picture(engine->GetSelectionLayer()->GetFrameReader()->GetFrameAt(0.0));
    std::vector<int> out(32 * 24, 0);
    if (!picture) return out;
    ComPtr<IPictAccess> access;
    EXPECT_EQ(picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) out[y * 32 + x] = *access->GetPixelPointer(x, y) != 0;
    return out;
  }
  // Which pixels are wrong against a rule.
  template <class Rule>
  int WrongPixels(Rule expected) {
    const std::vector<int> selected = Selected();
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) wrong += selected[y * 32 + x] != (expected(x, y) ? 1 : 0);
    return wrong;
  }
};

TEST_F(MarqueeJourney, DraggedRectanglesSelectAddAndSubtractAndUndoTakesThemBack) {
  ASSERT_NE(OpenClip(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  PressKey(Qt::Key_M);
  ASSERT_EQ(CurrentTool(), "Marquee Selection");
  ASSERT_NE(dynamic_cast<CSelectionEditor*>(view->GetEditor()), nullptr);

  // The rectangle from the press pixel to the release pixel, both included.
  const IntRect first{2, 2, 11, 9};
  DragHoldingButton(view, {2, 2}, {10, 8}, 10);
  EXPECT_EQ(WrongPixels([&](int x, int y) { return Inside(first, x, y); }), 0);
  auto* editor = dynamic_cast<CSelectionEditor*>(view->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->outline()->GetBounds(), first);

  // Shift adds a second rectangle.
  const IntRect second{20, 12, 29, 21};
  DragHoldingButton(view, {20, 12}, {28, 20}, 10, Qt::ShiftModifier);
  const auto both = [&](int x, int y) { return Inside(first, x, y) || Inside(second, x, y); };
  EXPECT_EQ(WrongPixels(both), 0);

  // Ctrl takes a part away; Ctrl with Shift does as well.
  const IntRect cut{3, 3, 9, 8};
  DragHoldingButton(view, {3, 3}, {8, 7}, 10, Qt::ControlModifier);
  const IntRect cut2{24, 0, 32, 24};
  DragHoldingButton(view, {24, 0}, {31, 23}, 10, Qt::ControlModifier | Qt::ShiftModifier);
  const auto left = [&](int x, int y) { return both(x, y) && !Inside(cut, x, y) && !Inside(cut2, x, y); };
  EXPECT_EQ(WrongPixels(left), 0);

  // Escape during a drag leaves the selection as it was.
  const QPoint a = view->ImageToClient({0, 0}), b = view->ImageToClient({30, 20});
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
  QMouseEvent move(QEvent::MouseMove, QPointF(b), view->mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  PressKey(Qt::Key_Escape);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
  Settle();
  EXPECT_EQ(WrongPixels(left), 0);

  // A click without a drag selects nothing new.
  DragHoldingButton(view, {15, 15}, {15, 15}, 10);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({15, 15}));
  Settle();
  EXPECT_EQ(WrongPixels(left), 0);

  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(WrongPixels([&](int x, int y) { return both(x, y) && !Inside(cut, x, y); }), 0);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(WrongPixels(both), 0);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(WrongPixels([&](int x, int y) { return Inside(first, x, y); }), 0);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(WrongPixels([](int, int) { return false; }), 0);
}

}  // namespace
}  // namespace mosaro::test
