// Drops on a movie view and drags out of it, over doubles of the document,
// its engine and the application's host: the actions the view asks for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <sstream>

#include "core/clip_formats.h"
#include "core/exceptions.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/point_list.h"
#include "core/extent.h"
#include "model/clipboard_formats.h"
#include "platform/picture/picture.h"
#include "platform/ui/document.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_editor.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_data_object.h"
#include "views/drop_descriptor.h"
#include "views/frame_view.h"
#include "views/tests/view_fixture.h"

namespace mosaro::test {
namespace {

class ViewDrop : public ViewFixture {
 protected:
  // Builds drag data that carries only a descriptor: the object's size, then the offset from its
  // top-left corner to the point where it was grabbed.
  TestDataObject Descriptor(int w, int h, int gx, int gy) {
    TestDataObject data;
    data.formats[RegisterClipboardFormat(views::kObjectDescriptorFormat)] = views::MakeObjectDescriptor(w, h, gx, gy);
    return data;
  }
};

TEST(DropDescriptor, ShortBlocksAndSizesOutOfRangeCarryNothing) {
  const std::vector<std::uint8_t> good = views::MakeObjectDescriptor(20, 10, -3, 4);
  ASSERT_EQ(good.size(), views::kObjectDescriptorBytes);
  EXPECT_EQ(views::ParseObjectDescriptor(good), (views::DropObjectInfo{20, 10, -3, 4}));
  // One refused length, 51 bytes, shows that a truncated block is rejected as a whole, not read in
  // part.
  EXPECT_FALSE(views::ParseObjectDescriptor(std::span(good).first(51)));
  struct Case {
    std::int32_t width, height;
    bool read;
  };
  // Zero and 32767 are still read, 32768 is not, and a negative value in either dimension refuses
  // the block.
  for (const Case c : {Case{0, 0, true}, Case{32767, 1, true}, Case{32768, 1, false}, Case{1, -1, false},
                       Case{-70000, 5, false}}) {
    std::vector<std::uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) {
      // Overwrites the width at bytes 24 to 27 and the height at 28 to 31, low byte first. Going
      // through an unsigned type keeps the shifts well defined for negative values: -1 becomes
      // four bytes of 255.
      bytes[24 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.width) >> (8 * i));
      bytes[28 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.height) >> (8 * i));
    }
    EXPECT_EQ(views::ParseObjectDescriptor(bytes).has_value(), c.read) << c.width << "x" << c.height;
  }
  TestDataObject none;
  // Both outputs start non-zero, to show that a failed read clears them and does not leave the
  // caller's old values.
  QSize size(5, 5);
  QPoint offset(5, 5);
  EXPECT_FALSE(CFrameView::ReadDropObjectInfo(none, &size, &offset));
  EXPECT_EQ(size, QSize(0, 0));
  EXPECT_EQ(offset, QPoint(0, 0));
}

TEST_F(ViewDrop, DataFromElsewherePasteAtTheImagePointLessTheGrabOffset) {
  struct Case {
    ActionStatus paste;
    bool taken;
  };
  // The drop is reported as taken for the two "done" answers. A failed or unhandled paste must
  // reach the drag's source as not taken.
  for (const Case c : {Case{kActionDone, true}, Case{kActionDoneNoLimitCheck, true}, Case{kActionFailed, false},
                       Case{kActionNotHandled, false}}) {
    SCOPED_TRACE(c.paste);
    actions.clear();
    extras.clear();
    answer = c.paste;
    TestDataObject data = Descriptor(8, 6, 3, 2);
    // With no key held the offer is a move, and with Control held it becomes a copy. The view
    // answers this anew at each step.
    EXPECT_EQ(view.OnDragEnter(data, 0, ClientOf(12, 9)), ui::kDropMove);
    EXPECT_EQ(view.OnDragOver(data, ui::kMkControl, ClientOf(12, 9)), ui::kDropCopy);
    EXPECT_EQ(view.OnDrop(data, ui::kDropMove, ClientOf(12, 9)), c.taken);
    // The pointer is at (12, 9) and the grab offset is (3, 2), so the top-left corner lands at (9,
    // 7).
    ASSERT_EQ(actions, std::vector<std::string>{"13 a0 pasteX=9 pasteY=7"});
    EXPECT_EQ(extras[0], &data) << "the paste reads the dropped data";
  }
}

TEST_F(ViewDrop, TheDocumentsOwnDragMovesOrDuplicatesTheObjectByOnePathPoint) {
  GiveActiveObject();
  for (const int effect : {ui::kDropMove, ui::kDropCopy}) {
    actions.clear();
    // These two lines make the drop count as the document's own: it must be the drag's source, and
    // the drag must have begun at the time the view shows.
    document.drag_source = true;
    document.movie->drag_start_time = view.GetTime();
    // The size matches the active object's extent, and the grab point lies (2, 1) inside it.
    TestDataObject data = Descriptor(10, 6, 2, 1);
    view.OnDragEnter(data, 0, ClientOf(14, 10));
    // Top-left (12, 9): the object moves by (2, 1).
    EXPECT_TRUE(view.OnDrop(data, effect, ClientOf(14, 10)));
    const std::string code = effect == ui::kDropMove ? "1" : "16";
    // The object's position (15, 11) plus the move of (2, 1) gives the single path point (17, 12).
    // Action 1 moves the object and action 16 duplicates it.
    EXPECT_EQ(actions, std::vector<std::string>{code + " a7 path=(17,12)"});
    EXPECT_EQ(document.movie->drag_start_time, -1.0) << "the drag side must not delete it";
  }
}

TEST_F(ViewDrop, AnotherTimeOrTheSamePlaceChangesNothing) {
  GiveActiveObject();
  document.drag_source = true;
  TestDataObject data = Descriptor(10, 6, 2, 1);
  // A start time 0.1 away from the view's means that the object was picked up on another frame.
  document.movie->drag_start_time = view.GetTime() + 0.1;
  EXPECT_FALSE(view.OnDrop(data, ui::kDropMove, ClientOf(14, 10)));
  document.movie->drag_start_time = view.GetTime();
  // Top-left (10.x, 8.x) floors to the old corner.
  EXPECT_FALSE(view.OnDrop(data, ui::kDropMove, ClientOf(12, 9)));
  EXPECT_TRUE(actions.empty());
  // A refused drop leaves the start time as it was, whereas a taken one sets it to -1.
  EXPECT_EQ(document.movie->drag_start_time, view.GetTime());
}

TEST_F(ViewDrop, WithoutAnExtentTheSelectionFloatsByTheOffsetFromTheDragStart) {
  GiveActiveObject(false);
  document.drag_source = true;
  // The offset is the drop point less this one: (9, 5) less (4, 3) gives (5, 2).
  document.drag_start_point = {4.0, 3.0};
  TestDataObject data = Descriptor(10, 6, 0, 0);
  for (const int effect : {ui::kDropMove, ui::kDropCopy}) {
    actions.clear();
    // Set again on each pass, because a drop that is taken resets it to -1 and the next one would
    // no longer match the view's time.
    document.movie->drag_start_time = view.GetTime();
    EXPECT_TRUE(view.OnDrop(data, effect, ClientOf(9, 5)));
    EXPECT_EQ(actions, std::vector<std::string>{effect == ui::kDropMove
                                                    ? "17 a0 floatOffsetByX=5 floatOffsetByY=2"
                                                    : "17 a0 floatOffsetByX=5 floatOffsetByY=2 floatLeaveAsFixed=1"});
  }
  // A float that throws: its message, and the drop is not taken.
  throwing = true;
  document.movie->drag_start_time = view.GetTime();
  ui.shown.clear();
  EXPECT_FALSE(view.OnDrop(data, ui::kDropMove, ClientOf(9, 5)));
  // One action is left from the last pass of the loop, which clears the list at its start. The
  // other is the failed one, since the host records an action before it throws.
  EXPECT_EQ(actions.size(), 2u) << ::testing::PrintToString(actions);
  EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(ViewDrop, TheFirstDragOverDrawsAndLeavingErasesBackToTheFrame) {
  view.show();
  // The backing image has to hold a finished frame before it is copied, or the comparison after
  // the drag leaves would be against an unpainted picture.
  view.Invalidate();
  QApplication::processEvents();
  view.repaint();
  const QImage before = view.Backing().copy();
  // Replaces the importer shared by the whole process with one that yields a red 6 by 4 picture.
  // Detach hands its reference to the caller, and the old importer is put back at the end.
  const PictureImporter old = SetPictureImporter([](const DataObject&, IPict** out) {
    *out = Solid(6, 4, 250, 0, 0).Detach();
    return S_OK;
  });
  TestDataObject data = Descriptor(6, 4, 0, 0);
  // One byte is enough, as the replacement importer does not read the data.
  data.formats[kCfDib] = {1};
  EXPECT_EQ(view.OnDragEnter(data, 0, ClientOf(5, 5)), ui::kDropMove);
  ASSERT_NE(view.GetDropFeedback(), nullptr);
  // The picture dropped at (5, 5) covers up to (11, 9), so (7, 6) lies inside it. After the move
  // to (12, 12) it lies outside and must show the frame again.
  const QPoint inside = ClientOf(7, 6);
  EXPECT_EQ(view.Backing().pixel(inside), qRgb(250, 0, 0)) << "drawn at the first step";
  // The same place again draws nothing new; a new place moves it.
  view.OnDragOver(data, 0, ClientOf(12, 12));
  EXPECT_EQ(view.Backing().pixel(inside), before.pixel(inside));
  EXPECT_EQ(view.Backing().pixel(ClientOf(13, 13)), qRgb(250, 0, 0));
  view.OnDragLeave();
  EXPECT_EQ(view.GetDropFeedback(), nullptr);
  // Comparing the whole image catches leftovers anywhere, not just at the pixels probed above.
  EXPECT_EQ(view.Backing(), before);
  SetPictureImporter(old);
}

// Drags out of the view.
class ViewDrag : public ViewDrop {
 protected:
  // A drag out needs an active object to carry, and the editor is built so that the drag starts
  // from the usual state of the view.
  ViewDrag() {
    GiveActiveObject();
    view.RebuildEditor();
  }
  // The drag services are shared beyond this view and may hold references to a test's locals, so
  // they are emptied after each test.
  ~ViewDrag() override { views::SetDragServices({}); }
  // Starts a drag that allows the effects in 3 and was grabbed at (2, 1). The rectangle equals the
  // active object's extent, and the last argument is the area the pointer must leave before the
  // drag begins.
  bool Drag(int preferred) {
    const IntRect rect{10, 8, 20, 14};
    return view.DragFloatingSelection(3, preferred, QPoint(2, 1), nullptr, &rect, QRect(20, 20, 9, 9));
  }
};

TEST_F(ViewDrag, AMoveIntoAnotherDocumentDeletesTheObjectHereButARefusedDropDoesNot) {
  for (const int result : {ui::kDropMove, ui::kDropNone, ui::kDropCopy}) {
    SCOPED_TRACE(result);
    actions.clear();
    frames->log.clear();
    std::vector<std::string> during;
    // The first service answers whether the drag starts and the second stands in for the drag
    // loop. Checks placed inside the second see the state that holds only while the drag runs.
    views::SetDragServices({[](CFrameView&, const QRect&) { return true; },
                            [&, result](CFrameView&, DataOffer offer, int allowed) {
                              during.push_back("allowed " + std::to_string(allowed));
                              EXPECT_TRUE(document.drag_source);
                              EXPECT_EQ(document.movie->drag_start_time, view.GetTime());
                              EXPECT_EQ(document.drag_start_point, (RealPoint{10.0, 8.0}));
                              EXPECT_NE(host->host_interface.get(), nullptr) << "the drag's picture data";
                              EXPECT_TRUE(offer.Entries().contains(
                                  RegisterClipboardFormat(views::kObjectDescriptorFormat)));
                              return result;
                            }});
    // Only a move counts as the selection having left. A copy or a refused drop returns false and
    // keeps the object.
    EXPECT_EQ(Drag(ui::kDropMove), result == ui::kDropMove);
    EXPECT_EQ(during, std::vector<std::string>{"allowed 3"});
    EXPECT_FALSE(document.drag_source);
    EXPECT_EQ(host->host_interface.get(), nullptr) << "put back";
    // Action 3 deletes the object here, and it must follow a move alone.
    EXPECT_EQ(actions, result == ui::kDropMove ? std::vector<std::string>{"3 a0"} : std::vector<std::string>{});
    // The frame shows without the object during the drag, and as before after it.
    EXPECT_EQ(frames->log.front(), "cache picture");
    EXPECT_EQ(frames->log.back(), "dropped 0.000000 0.000000");
  }
}

TEST_F(ViewDrag, ADropBackIntoTheSameDocumentIsTheOnlyChange) {
  views::SetDragServices({[](CFrameView&, const QRect&) { return true; },
                          [&](CFrameView& source, DataOffer offer, int) {
                            TestDataObject data;
                            // The offer holds a render function for each format, not bytes.
                            // Rendering them all gives the drop side a complete data object.
                            for (const auto& [format, render] : offer.Entries()) data.formats[format] = render();
                            source.OnDragEnter(data, 0, ClientOf(16, 11));
                            // The view recognises its own drag and shows the picture the host
                            // already holds for it, with no import from the data.
                            EXPECT_EQ(source.GetDropFeedback(), host->host_interface.get()) << "its own data";
                            return source.OnDrop(data, ui::kDropMove, ClientOf(16, 11)) ? ui::kDropMove
                                                                                           : ui::kDropNone;
                          }});
  EXPECT_TRUE(Drag(ui::kDropMove));
  // The corner goes from (10, 8) to (14, 10), so the position (15, 11) becomes (19, 13). Though
  // the loop reports a move, no delete follows, because the drop has already reset the drag's
  // start time.
  EXPECT_EQ(actions, std::vector<std::string>{"1 a7 path=(19,13)"});
}

TEST_F(ViewDrag, ACancelledStartDragsNothing) {
  bool looped = false;
  // With no start service given, the view waits on real mouse events, which the lines below
  // supply.
  views::SetDragServices({{}, [&](CFrameView&, DataOffer, int) {
                            looped = true;
                            return ui::kDropMove;
                          }});
  // The release comes before the pointer leaves the rectangle.
  view.show();
  // Posted, not sent, so that the events stay queued until the view's own wait takes them. The
  // point (22, 22) is inside the start area, whose x runs from 20 to 28.
  QApplication::postEvent(&view, new QMouseEvent(QEvent::MouseMove, QPointF(22, 22), view.mapToGlobal(QPointF(22, 22)),
                                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
  QApplication::postEvent(&view, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(22, 22),
                                                 view.mapToGlobal(QPointF(22, 22)), Qt::LeftButton, Qt::NoButton,
                                                 Qt::NoModifier));
  EXPECT_FALSE(Drag(ui::kDropMove));
  EXPECT_FALSE(looped);
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(document.drag_source);
  // A move out of the rectangle starts it.
  QApplication::postEvent(&view, new QMouseEvent(QEvent::MouseMove, QPointF(40, 22), view.mapToGlobal(QPointF(40, 22)),
                                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
  // At x = 40 the pointer is past that area with the button still down, so the wait ends with a
  // start.
  EXPECT_TRUE(view.WaitForDragStart(QRect(20, 20, 9, 9)));
}

}  // namespace
}  // namespace mosaro::test
