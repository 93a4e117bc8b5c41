// A selection pasted back while the marquee is still the tool, in the
// running editor: picking another tool renders it, the render stamps
// it where it floats and leaves the pixels it was copied from, and Edit >
// Undo takes the render back. (Its render used to float the selection again,
// which picked a tool, which rendered again, without end; and the delete
// that ends a render erased the copied pixels.) An edit-mode change made
// then undoes and redoes as one step.

#include <QMouseEvent>
#include <QTest>

#include "actions/undo_history.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/setting_value.h"
#include "shapers/floater_editor.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kCopy = 57634;
constexpr CommandId kPaste = 57637;
constexpr CommandId kUndo = 30001;
constexpr CommandId kRedo = 30002;
constexpr CommandId kEditMotionPath = 30090;

class PastedSelection : public Journey {
 protected:
  PastedSelection() { App().Preferences().show_key_color_dialog = 0; }

  std::string CurrentTool() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("shaper"));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  // A clip of distinct pixels, the marquee around part of it, copied and
  // pasted back: the pasted selection floats and the marquee stays the tool.
  IEditEngine* PasteASelection() {
    if (!OpenThroughFileMenu(MakeTestPattern("src.avi", "32x24", 2))) return nullptr;
    views::CFrameView* view = ActiveView();
    if (!view) return nullptr;
    PressKey(Qt::Key_M);
    DragHoldingButton(view, {4, 3}, {13, 10}, 8);
    if (!PickMenuItem(kCopy) || !PickMenuItem(kPaste)) return nullptr;
    Settle();
    return ActiveDocument()->GetEngine();
  }
};

TEST_F(PastedSelection, PickingAnotherToolRendersItAndKeepsThePixelsItWasCopiedFrom) {
  IEditEngine* engine = PasteASelection();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  ASSERT_EQ(CurrentTool(), "Marquee Selection");
  const QImage frame = FrameOf(0);

  // The render, as the auto-render choice stands (render).
  PressKey(Qt::Key_O);
  EXPECT_EQ(CurrentTool(), "Ellipse");
  EXPECT_EQ(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(FrameOf(0), frame) << "stamped where it was copied from, which stays";
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_NE(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(FrameOf(0), frame);
}

// While the pasted selection is the active object it is the tool in front
// of the view, though the marquee stays the current tool: its outline shows
// and a press inside it drags it, rather than starting a new marquee.
TEST_F(PastedSelection, ThePastedSelectionAnswersThePointerWhileTheMarqueeStaysTheTool) {
  IEditEngine* engine = PasteASelection();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  ASSERT_EQ(CurrentTool(), "Marquee Selection");
  views::CFrameView* view = ActiveView();
  auto* editor = dynamic_cast<CFloaterEditor*>(view->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(editor->Outline(), nullptr);

  int drags = 0;
  views::SetDragServices({[](views::CFrameView&, const QRect&) { return true; },
                          [&drags](views::CFrameView&, DataOffer, int) {
                            ++drags;
                            return ui::kDropNone;
                          }});
  const IntRect placed = editor->Outline()->GetBounds();
  const QPoint inside = view->ImageToClient(QPoint((placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2));
  QMouseEvent hover(QEvent::MouseMove, QPointF(inside), view->mapToGlobal(QPointF(inside)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, inside);
  Settle();
  views::SetDragServices({});
  EXPECT_EQ(drags, 1);
  // Nothing was dropped: the pasted selection still floats.
  EXPECT_NE(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(CurrentTool(), "Marquee Selection");
}

TEST_F(PastedSelection, AnEditModeChangeUndoesAndRedoesAsOneStep) {
  IEditEngine* engine = PasteASelection();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  CMovieDoc* doc = ActiveDocument();
  CUndoHistory* history = doc->GetInterface()->GetUndoHistory();
  const int steps = history->CountUndoable();
  ASSERT_TRUE(PickMenuItem(kEditMotionPath));
  const std::string mode = doc->GetInterface()->GetEditMode();
  ASSERT_EQ(mode, "edit path");
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(doc->GetInterface()->GetEditMode(), "modify");
  EXPECT_EQ(history->CountUndoable(), steps);
  EXPECT_NE(engine->GetActiveObject(), nullptr);
  ASSERT_TRUE(PickMenuItem(kRedo));
  EXPECT_EQ(doc->GetInterface()->GetEditMode(), mode);
  EXPECT_FALSE(history->CanRedo());
}

}  // namespace
}  // namespace mosaro::test
