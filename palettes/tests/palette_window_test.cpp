// The palette base: grid arithmetic, hit testing, the press and drag
// protocol and the repaint of a single cell.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "palettes/palette_window.h"

namespace mosaro::palettes {
namespace {

// The row count rounds up and never drops below one here: 20 cells in 4 columns fill 5 rows, and
// the 21st opens a sixth.
TEST(PaletteGeometryTest, RowsCellsAndSizes) {
  PaletteGeometry g;
  g.columns = 4;
  g.count = 20;
  EXPECT_EQ(g.Rows(), 5);
  g.count = 0;
  EXPECT_EQ(g.Rows(), 1) << "an empty palette has one row";
  g.count = 21;
  EXPECT_EQ(g.Rows(), 6);

  // Two 10-pixel cells in one row plus a border pixel on both sides give 2 * 10 + 2 = 22 by 10 + 2
  // = 12. The 9 adds nothing, because without a caption its thickness is not counted.
  PaletteGeometry side1{kNoCaption, 2, 10, 10, 9, 1, 2};
  EXPECT_EQ(side1.LayoutSize(), QSize(22, 12));
  // A QRect made from two points includes both corners, so this is a 10 by 10 cell.
  EXPECT_EQ(side1.ItemRect(0), QRect(QPoint(1, 1), QPoint(10, 10))) << "(1, 1) to (11, 11), right exclusive";
  EXPECT_EQ(side1.HitTest(QPoint(0, 5)), kHitNothing);
  EXPECT_EQ(side1.HitTest(QPoint(1, 1)), 0);
  // Pixel 10 is the last column of cell 0, so x = 11 already belongs to cell 1.
  EXPECT_EQ(side1.HitTest(QPoint(11, 5)), 1);
  EXPECT_TRUE(side1.CloseBoxRect().isEmpty());

  // Seven cells in 4 columns need two rows. The 12-pixel caption takes the place of the top
  // border, so the height is 20 + 12 + 1 = 33, while the width keeps both borders.
  PaletteGeometry top{kCaptionTop, 4, 10, 10, 12, 1, 7};
  EXPECT_EQ(top.LayoutSize(), QSize(42, 20 + 12 + 1));
  EXPECT_EQ(top.CloseBoxRect(), QRect(QPoint(1, 1), QPoint(9, 9)));
  EXPECT_EQ(top.HitTest(QPoint(5, 5)), kHitCloseBox);
  EXPECT_EQ(top.HitTest(QPoint(30, 5)), kHitCaption);
  // Column 3 of row 1 would be index 1 * 4 + 3 = 7, which equals the count and so is no cell. The
  // point ten pixels to the left is index 6, the last valid one.
  EXPECT_EQ(top.HitTest(QPoint(1 + 35, 12 + 15)), kHitNothing) << "the unfilled end of the last row";
  EXPECT_EQ(top.HitTest(QPoint(1 + 25, 12 + 15)), 6);

  // With the caption on the left it is the width that grows, and the cells start at x = 12. Cell 3
  // is in column 1, row 1, so its corner is (12 + 10, 1 + 10).
  PaletteGeometry left{kCaptionLeft, 2, 10, 10, 12, 1, 4};
  EXPECT_EQ(left.LayoutSize(), QSize(20 + 12 + 1, 22));
  EXPECT_EQ(left.ItemRect(3).topLeft(), QPoint(22, 11));
  EXPECT_EQ(left.HitTest(QPoint(11, 20)), kHitCaption);
}

// A palette of 4 cells in 2 columns without a caption, or with one.
class TestPalette : public CWispPalette {
 public:
  // Cell i gets the id 100 + i and the name "c" + i, which the selection test looks up. Without a
  // caption the 2 by 2 grid puts (5, 5) in cell 0, (15, 5) in cell 1 and (15, 15) in cell 3.
  explicit TestPalette(int side) : CWispPalette(nullptr) {
    for (int i = 0; i < 4; ++i) SetItem(i, static_cast<std::uint16_t>(100 + i), kItemUp, 0, 0, "c" + std::to_string(i), 0, 0, 0);
    ApplyLayout(side, 2, 10, 10);
  }
  std::vector<int> released;
  std::vector<int> double_clicked;

 protected:
  // A release counts as a click only if TakePressedItem reports the press as taken, so the
  // released list holds completed clicks and not plain button-up events.
  void OnItemReleased(int index, QPoint local) override {
    bool taken = false;
    TakePressedItem(local, &taken);
    if (taken) released.push_back(index);
  }
  void OnItemDoubleClick(int index) override { double_clicked.push_back(index); }
};

class PaletteWindowTest : public ::testing::Test {
 protected:
  void Press(TestPalette& p, QPoint at) { QTest::mousePress(&p, Qt::LeftButton, {}, at); }
  void Move(TestPalette& p, QPoint at) { QTest::mouseMove(&p, at); }
  void Release(TestPalette& p, QPoint at) { QTest::mouseRelease(&p, Qt::LeftButton, {}, at); }
};

TEST_F(PaletteWindowTest, PressDragOffReturnAndRelease) {
  TestPalette p(kNoCaption);
  p.show();
  // Pending show and paint events run first, so that the region checked after the press holds
  // nothing but the repaint caused by the press.
  QApplication::processEvents();
  Press(p, QPoint(5, 5));
  EXPECT_EQ(p.GetPressedItem(), 0);
  EXPECT_TRUE(p.Item(0).state & kItemPressed);
  EXPECT_EQ(p.InvalidRegion(), QRegion(QRect(1, 1, 10, 10))) << "the repaint covers exactly the cell";
  // The move is built by hand so that it states the left button as held. The point (15, 15) lies
  // in cell 3, diagonally off the pressed cell.
  QMouseEvent off(QEvent::MouseMove, QPointF(15, 15), p.mapToGlobal(QPointF(15, 15)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&p, &off);
  EXPECT_FALSE(p.Item(0).state & kItemPressed) << "off the cell: the pressed look goes";
  QMouseEvent back(QEvent::MouseMove, QPointF(5, 5), p.mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&p, &back);
  EXPECT_TRUE(p.Item(0).state & kItemPressed) << "back on it: the look returns";
  Release(p, QPoint(5, 5));
  EXPECT_EQ(p.released, std::vector<int>{0});
  EXPECT_EQ(p.GetPressedItem(), -1);
  EXPECT_FALSE(p.Item(0).state & kItemPressed);
}

// Three presses on cell 0 end without a click: released on cell 1, released on the border at x =
// 0, and cut short by a lost capture.
TEST_F(PaletteWindowTest, ReleaseElsewhereOrAfterLostGrabTakesNothing) {
  TestPalette p(kNoCaption);
  p.show();
  Press(p, QPoint(5, 5));
  Release(p, QPoint(15, 5));
  EXPECT_TRUE(p.released.empty()) << "a release on another cell";
  Press(p, QPoint(5, 5));
  Release(p, QPoint(0, 5));
  EXPECT_TRUE(p.released.empty()) << "a release outside the grid";

  Press(p, QPoint(5, 5));
  p.LoseCapture();
  // The move still claims a held button over the cell, yet it must not bring the pressed look
  // back, because the lost capture has already ended the press.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), p.mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&p, &move);
  EXPECT_EQ(p.GetPressedItem(), -1) << "a lost grab clears the press";
  EXPECT_EQ(p.Item(0).state, kItemUp);
  Release(p, QPoint(5, 5));
  EXPECT_TRUE(p.released.empty());
}

TEST_F(PaletteWindowTest, DisabledCellsAndOutsideClicksAreIgnored) {
  TestPalette p(kNoCaption);
  // Cell 1 is set again with the disabled flag. A press on it must not capture the mouse either,
  // or later mouse input would go to a palette with nothing pressed.
  p.SetItem(1, 101, kItemUp | kItemDisabled, 0, 0, "c1", 0, 0, 0);
  p.show();
  Press(p, QPoint(15, 5));
  EXPECT_EQ(p.GetPressedItem(), -1);
  EXPECT_FALSE(p.HasCapture());
  Release(p, QPoint(15, 5));
  EXPECT_TRUE(p.released.empty());
}

TEST_F(PaletteWindowTest, CloseBoxDragsOnAClickAndHidesOnADoubleClick) {
  TestPalette p(kCaptionTop);
  // A fixed starting position lets the test tell a moved outline from a moved palette.
  p.move(100, 100);
  p.show();
  QApplication::processEvents();
  // The grab point is kept, since the drag preserves its offset from the palette's corner.
  const QPoint box = p.GetCloseBoxRect().center();
  Press(p, box);
  ASSERT_TRUE(p.IsDragging()) << "a single click on the close box starts a drag";
  ASSERT_NE(p.DragFrame(), nullptr);
  // The outline starts at the palette's corner and is two pixels wider and higher than the
  // palette.
  EXPECT_EQ(p.DragFrame()->geometry(), QRect(p.pos(), p.size() + QSize(2, 2)));
  const QPoint to = box + QPoint(30, 20);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), p.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&p, &move);
  EXPECT_EQ(p.DragFrame()->pos(), p.pos() + QPoint(30, 20)) << "the outline follows the mouse";
  EXPECT_EQ(p.pos(), QPoint(100, 100)) << "the palette moves only on release";
  // This has to be computed before the release, because mapToGlobal depends on the window position
  // that the release changes.
  const QPoint global = p.mapToGlobal(to);
  Release(p, to);
  EXPECT_FALSE(p.IsDragging());
  EXPECT_EQ(p.DragFrame(), nullptr);
  // The new corner is the mouse position less the grab offset, which moves the palette by the
  // dragged (30, 20).
  EXPECT_EQ(p.pos(), global - box);
  EXPECT_TRUE(p.isVisible());

  QTest::mouseDClick(&p, Qt::LeftButton, {}, p.GetCloseBoxRect().center());
  EXPECT_FALSE(p.isVisible());
}

TEST_F(PaletteWindowTest, DoubleClickOnACellAndSelection) {
  TestPalette p(kNoCaption);
  p.show();
  QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(p.double_clicked, std::vector<int>{3});
  // Both select calls return the index that was selected before, not the new one: -1 here because
  // nothing was, then 2 when cell 1 takes over from cell 2.
  EXPECT_EQ(p.SelectItemByName("c2"), -1);
  EXPECT_EQ(p.Item(2).state, kItemSelected);
  EXPECT_EQ(p.SelectItemById(101), 2);
  EXPECT_EQ(p.Item(2).state, kItemUp);
  EXPECT_EQ(p.Item(1).state, kItemSelected);
  // "C1" matches no cell, so the call still returns the former selection, 1, and leaves nothing
  // selected.
  EXPECT_EQ(p.SelectItemByName("C1"), 1) << "names are compared with case";
  EXPECT_EQ(p.GetSelectedItem(), -1);
  EXPECT_EQ(p.FindItemByName(nullptr), -1);
}

TEST_F(PaletteWindowTest, AClickLeavesTheActiveWindowAlone) {
  QWidget main;
  main.show();
  QApplication::setActiveWindow(&main);
  main.activateWindow();
  // The main window must be active before the palette appears, otherwise the later comparisons
  // would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TestPalette p(kCaptionTop);
  // Passing the window flags keeps the palette a top-level window; setParent without them would
  // turn it into an embedded child. The palette is declared after its parent so that it is
  // destroyed first and the parent does not delete a stack object.
  p.setParent(&main, p.windowFlags());
  p.show();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &main) << "shown without activation";
  Press(p, QPoint(5, 20));
  Release(p, QPoint(5, 20));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &main);
  EXPECT_TRUE(p.testAttribute(Qt::WA_ShowWithoutActivating));
}

}  // namespace
}  // namespace mosaro::palettes
