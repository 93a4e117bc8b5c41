/*
 * Drives the envelope controls with hand-made mouse and key events and reads back their point
 * lists. A helper sizes a control so that pixels convert to unit coordinates by simple arithmetic,
 * then attaches the points. Presses, moves and releases go straight to the widget, so nothing
 * needs to be shown or focused. The tests cover picking, adding, spacing, removing and notifying,
 * and then how the graph and symmetric variants differ from the plain control.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <memory>

#include "palettes/envelope_ctrl.h"

namespace mosaro::palettes {
namespace {

// A 214 x 114 control: the unit square is 200 x 100 pixels from (7, 7).
template <class Control>
std::unique_ptr<Control> Make(const CEnvelopePointList& points, bool notify = false) {
  // Sized before the points are attached, so the pixel positions used in the tests hold from the
  // first event: pixel x is 7 + 200x and pixel y is 107 - 100y, since y grows upwards.
  auto control = std::make_unique<Control>();
  control->resize(214, 114);
  control->Attach(points, notify, 3);
  return control;
}

// Delivers the event synchronously, so a test can read the points on the next line. `buttons` is
// the state after the event, which is why a release passes none while a press and a move pass the
// left button.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, modifiers);
  QApplication::sendEvent(w, &event);
}
void Press(QWidget* w, QPoint at) { Send(w, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void Move(QWidget* w, QPoint at) { Send(w, QEvent::MouseMove, at, Qt::LeftButton); }
void Release(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Send(w, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
}

// Lies on the diagonal, at pixels (7, 107), (107, 57) and (207, 7). Only the middle point has a
// neighbour on both sides, so it is the one that can be moved sideways or deleted.
const CEnvelopePointList kThree{{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}};

TEST(EnvelopeCtrlTest, MapsTheUnitSquare) {
  auto control = Make<EnvelopeCtrl>(kThree);
  EXPECT_EQ(control->PointToPixel({0.0, 0.0}), QPoint(7, 107));
  EXPECT_EQ(control->PointToPixel({0.5, 0.5}), QPoint(107, 57));
  EXPECT_EQ(control->PointToPixel({1.0, 1.0}), QPoint(207, 7));
}

TEST(EnvelopeCtrlTest, APressNearAPointAtAnyHeightTakesIt) {
  auto control = Make<EnvelopeCtrl>(kThree);
  // 5 pixels right of the middle point, far above it.
  Press(control.get(), {112, 17});
  Release(control.get(), {112, 17});
  ASSERT_EQ(control->Points().GetCount(), 3);
  EXPECT_FLOAT_EQ(control->Points().GetAt(1).x, 0.525f);
  EXPECT_FLOAT_EQ(control->Points().GetAt(1).y, 0.9f);

  // 9 pixels away adds a point in x order.
  Press(control.get(), {121, 57});
  // The middle point now stands at pixel 112, so 121 is too far to take it. The new point gets
  // (121 - 7) / 200 = 0.57 and lands at index 2, before the last point.
  Release(control.get(), {121, 57});
  ASSERT_EQ(control->Points().GetCount(), 4);
  EXPECT_FLOAT_EQ(control->Points().GetAt(2).x, 0.57f);
  EXPECT_FLOAT_EQ(control->Points().GetAt(2).y, 0.5f);
}

TEST(EnvelopeCtrlTest, AMiddlePointKeepsItsGapOrTheMidpoint) {
  auto control = Make<EnvelopeCtrl>(kThree);
  Press(control.get(), {107, 57});
  Move(control.get(), {9, 57});
  // 14 pixels of 200 beyond the first point.
  EXPECT_FLOAT_EQ(control->Points().GetAt(1).x, 0.07f);
  // Right of the plot but inside the margin: 14 pixels short of the last point.
  Move(control.get(), {230, 57});
  EXPECT_FLOAT_EQ(control->Points().GetAt(1).x, 0.93f);
  Release(control.get(), {230, 57});

  // Neighbours 0.1 apart leave no room for two gaps: the midpoint, which
  // never passes either neighbour.
  auto crowded = Make<EnvelopeCtrl>({{0.0, 0.0}, {0.05, 0.5}, {0.1, 0.2}, {1.0, 1.0}});
  // The neighbours are at pixels 7 and 27, only 20 apart where two gaps of 14 need 28. The mouse
  // positions lie left of, between and right of them, and x must come out the same for each.
  Press(crowded.get(), crowded->PointToPixel({0.05, 0.5}));
  for (int x : {0, 20, 60}) {
    Move(crowded.get(), {x, 57});
    EXPECT_FLOAT_EQ(crowded->Points().GetAt(1).x, 0.05f) << x;
  }
  Release(crowded.get(), {60, 57});
}

TEST(EnvelopeCtrlTest, DraggingOutsideRemovesAndBackRestores) {
  auto control = Make<EnvelopeCtrl>(kThree);
  Press(control.get(), {107, 57});
  // 30 pixels left of the control: outside the 21-pixel margin.
  Move(control.get(), {-30, 57});
  EXPECT_EQ(control->Points().GetCount(), 2);
  // The button is still down, so the removed point is only set aside. Coming back inside the
  // margin restores it, held to the 14-pixel gap although the mouse is left of the plot.
  Move(control.get(), {-10, 57});
  ASSERT_EQ(control->Points().GetCount(), 3);
  EXPECT_FLOAT_EQ(control->Points().GetAt(1).x, 0.07f);
  Move(control.get(), {107, 250});
  // Letting go while outside makes the removal final.
  Release(control.get(), {107, 250});
  EXPECT_EQ(control->Points(), (CEnvelopePointList{{0.0, 0.0}, {1.0, 1.0}}));
}

TEST(EnvelopeCtrlTest, ShiftOrDeleteAtTheReleaseDeletesMiddlePointsOnly) {
  auto control = Make<EnvelopeCtrl>(kThree);
  // The first point is picked, but Shift cannot delete it: the end points have to stay for the
  // curve to span the whole unit range.
  Press(control.get(), {7, 107});
  Release(control.get(), {7, 107}, Qt::ShiftModifier);
  EXPECT_EQ(control->Points().GetCount(), 3);
  Press(control.get(), {107, 57});
  Release(control.get(), {107, 57}, Qt::ShiftModifier);
  EXPECT_EQ(control->Points(), (CEnvelopePointList{{0.0, 0.0}, {1.0, 1.0}}));

  auto with_delete = Make<EnvelopeCtrl>(kThree);
  // No key release follows, so Delete still counts as held when the mouse button goes up.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(with_delete.get(), &down);
  Press(with_delete.get(), {107, 57});
  Release(with_delete.get(), {107, 57});
  EXPECT_EQ(with_delete->Points().GetCount(), 2);
}

TEST(EnvelopeCtrlTest, EndPointsKeepTheirXAndTheGraphsDoNotMoveAtAll) {
  // The drag to (150, 57) changes only y, to (107 - 57) / 100 = 0.5; x stays at 1.
  auto control = Make<EnvelopeCtrl>(kThree);
  Press(control.get(), {207, 7});
  Move(control.get(), {150, 57});
  Release(control.get(), {150, 57});
  EXPECT_EQ(control->Points().GetAt(2), CEnvelopePoint(1.0, 0.5));

  auto graph = Make<EnvelopeGraph>(kThree);
  Press(graph.get(), {207, 7});
  Move(graph.get(), {150, 57});
  Release(graph.get(), {150, 57});
  Press(graph.get(), {7, 107});
  Move(graph.get(), {50, 20});
  Release(graph.get(), {50, 20});
  EXPECT_EQ(graph->Points(), kThree);
  // Middle points move as in the plain control.
  Press(graph.get(), {107, 57});
  // Gives (127 - 7) / 200 = 0.6 and (107 - 37) / 100 = 0.7.
  Move(graph.get(), {127, 37});
  Release(graph.get(), {127, 37});
  EXPECT_EQ(graph->Points().GetAt(1), CEnvelopePoint(0.6, 0.7));
}

TEST(EnvelopeCtrlTest, NotifiesReleasesAndOnRequestChanges) {
  auto quiet = Make<EnvelopeCtrl>(kThree, false);
  QSignalSpy quiet_spy(quiet.get(), &EnvelopeCtrl::changed);
  Press(quiet.get(), {107, 57});
  Move(quiet.get(), {117, 57});
  Release(quiet.get(), {117, 57});
  // Without the notify flag the move stays silent and only the release is reported.
  ASSERT_EQ(quiet_spy.count(), 1);
  EXPECT_EQ(quiet_spy.at(0).at(0).toInt(), kEnvelopeReleased);

  auto chatty = Make<EnvelopeCtrl>(kThree, true);
  QSignalSpy chatty_spy(chatty.get(), &EnvelopeCtrl::changed);
  Press(chatty.get(), {150, 57});  // adds a point
  Move(chatty.get(), {155, 57});
  Release(chatty.get(), {155, 57});
  // The press counts as a change because it adds a point, so the three notices are press, move and
  // release.
  ASSERT_EQ(chatty_spy.count(), 3);
  EXPECT_EQ(chatty_spy.at(0).at(0).toInt(), kEnvelopeChanging);
  EXPECT_EQ(chatty_spy.at(2).at(0).toInt(), kEnvelopeReleased);
}

TEST(EnvelopeCtrlTest, TheSymmetricControlFoldsTheRightHalf) {
  // x = 1 lies at the centre, 107, so 100 pixels make a unit; a press at
  // 157, the mirror of 57, takes the middle point and a drag to 152 puts it
  // at the mirror of 62.
  auto control = Make<SymmetricEnvelopeCtrl>(kThree);
  EXPECT_EQ(control->PointToPixel({0.5, 0.5}), QPoint(57, 57));
  EXPECT_EQ(control->PointToPixel({1.0, 1.0}), QPoint(107, 7));
  Press(control.get(), {157, 57});
  Move(control.get(), {152, 37});
  Release(control.get(), {152, 37});
  ASSERT_EQ(control->Points().GetCount(), 3);
  // The point is stored unfolded: the mirror of 152 is 62, and (62 - 7) / 100 = 0.55.
  EXPECT_EQ(control->Points().GetAt(1), CEnvelopePoint(0.55, 0.7));
}

}  // namespace
}  // namespace mosaro::palettes
