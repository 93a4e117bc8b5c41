/*
 * Checks the cell arithmetic of a grid first on plain geometry values, then through a live view.
 * The geometry tests need no window: they fill in counts and cell sizes and ask for rows, hits,
 * rectangles, key targets and scroll steps. The view tests resize and show a real widget, send it
 * scroll codes and key events, and read the outcome back through its geometry, selection and
 * scroll position. Size requests reach the callback through the event loop, so a test must process
 * events before it looks at them.
 */
#include "browser/array_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "views/stretch_scroll.h"
#include "views/system_metrics.h"

namespace mosaro::browser {
namespace {

ArrayGeometry Grid(int items, int columns, int cell_width = 50, int cell_height = 50) {
  ArrayGeometry g;
  g.items = items;
  g.columns = columns;
  g.cell_width = cell_width;
  g.cell_height = cell_height;
  return g;
}

TEST(ArrayGeometry, SevenItemsInThreeColumnsMakeThreeRowsAndTheLastCellsHitNothing) {
  // Seven items fill cells 0 to 6 of nine. The point (150, 120) is column (150 - 100) / 50 = 1 of
  // row 2, which would be item 7, so it misses although the cell exists.
  ArrayGeometry g = Grid(7, 3);
  g.left_offset = 100;
  EXPECT_EQ(g.Rows(), 3);
  const struct {
    QPoint at;
    int index;
  } cases[] = {{{100, 0}, 0},    {{249, 49}, 2},  {{150, 120}, -1},  {{100, 100}, 6}, {{150, 100}, -1},
               {{200, 100}, -1}, {{99, 10}, -1},  {{250, 10}, -1}};
  for (const auto& c : cases) EXPECT_EQ(g.HitTest(c.at, nullptr, nullptr), c.index) << c.at.x() << "," << c.at.y();
  EXPECT_EQ(Grid(0, 3).Rows(), 1);  // an empty grid still has one row
  EXPECT_EQ(g.CellRect(2, 1), QRect(150, 100, 50, 50));
  EXPECT_TRUE(g.CellRect(3, 0).isEmpty());
  EXPECT_TRUE(g.CellRect(0, 3).isEmpty());
  // With row 1 at the top, item 3 (row 1, column 0) moves to y = 0, and a hit there must add the
  // hidden row back.
  g.first_row = 1;
  EXPECT_EQ(g.ItemRect(3), QRect(100, 0, 50, 50));
  EXPECT_EQ(g.HitTest({100, 0}, nullptr, nullptr), 3);
}

TEST(ArrayGeometry, ArrowKeysMoveInsideTheItems) {
  // A target of -1 means no move: Down from 5 would land on 8, past the last item 6. With nothing
  // selected (-1), an arrow goes to item 0.
  const ArrayGeometry g = Grid(7, 3);
  const struct {
    int key, selected, target;
  } cases[] = {
      {Qt::Key_Down, 6, -1}, {Qt::Key_Down, 5, -1}, {Qt::Key_Down, 3, 6},  {Qt::Key_Up, 1, -1},
      {Qt::Key_Up, 4, 1},    {Qt::Key_Left, 0, -1}, {Qt::Key_Right, 6, -1}, {Qt::Key_Right, 2, 3},
      {Qt::Key_Left, -1, 0}, {Qt::Key_Down, -1, 0}, {Qt::Key_A, 2, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(g.KeyTarget(c.key, c.selected), c.target) << c.key << " from " << c.selected;
}

TEST(ArrayGeometry, WidthsSnapToTheNearestWholeCellAndPagesToWholeCells) {
  const ArrayGeometry g = Grid(100, 3, 100, 50);
  EXPECT_EQ(g.NearestWholeWidth(260), 300);
  EXPECT_EQ(g.NearestWholeWidth(240), 200);
  ArrayGeometry paged = Grid(100, 3, 100, 50);
  paged.page_overlap = 6;
  EXPECT_EQ(paged.PageStep(230), 200);  // 236 rounded down
  EXPECT_EQ(paged.PageStep(246), 250);  // 252 rounded down
  // The overlap is cut to 49 here, so 200 + 49 = 249 still rounds down to 200.
  paged.page_overlap = 500;             // at most a cell less one pixel
  EXPECT_EQ(paged.PageStep(200), 200);
  EXPECT_EQ(Grid(6, 3).ScrollRange(100), 0);
  // Ten rows are 500 high and 380 of that lies outside the view. Rounded up to a whole cell this
  // gives 400: 428 / 50 = 8, times 50.
  EXPECT_EQ(Grid(30, 3).ScrollRange(120), 50 * ((50 + 500 - 120 - 2) / 50));
}

class TestArray final : public CArrayView {
 public:
  explicit TestArray(int items) : CArrayView(nullptr, nullptr) {
    SetCellSize(50, 50);
    SetPageOverlap(6);
    SetLeftOffset(20, 60);
    SetItemCount(items);
  }
  using CArrayView::SetItemCount;
};

TEST(ArrayView, ScrollsByWholeCellsAndFollowsTheSelection) {
  TestArray view(30);
  view.resize(20 + 3 * 50 + views::kCxVScroll, 230);
  view.show();
  EXPECT_EQ(view.Geometry().columns, 3);
  // The page is 230 + 6 = 236, rounded down to four rows of 50.
  view.VScroll(views::CStretchScroll::kSbPageDown);
  EXPECT_EQ(view.ScrollPosition(), 200);
  EXPECT_EQ(view.Geometry().first_row, 4);
  view.VScroll(views::CStretchScroll::kSbThumbTrack, 61);  // rounded up to a whole cell
  EXPECT_EQ(view.ScrollPosition(), 100);
  view.VScroll(views::CStretchScroll::kSbBottom);
  const int bottom = view.ScrollPosition();
  view.VScroll(views::CStretchScroll::kSbLineDown);
  EXPECT_EQ(view.ScrollPosition(), bottom);
  view.VScroll(views::CStretchScroll::kSbTop);
  EXPECT_EQ(view.ScrollPosition(), 0);
  view.SetSelection(27);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&view, &down);
  EXPECT_EQ(view.Selection(), 27);  // down on the last row keeps the selection
  view.SetSelection(22);
  QApplication::sendEvent(&view, &down);
  EXPECT_EQ(view.Selection(), 25);
  EXPECT_GT(view.Geometry().first_row, 0);  // scrolled to show row 8
  EXPECT_LE(view.Geometry().first_row, 8);
}

TEST(ArrayView, AskesForAWholeCellWidth) {
  TestArray view(7);
  int asked_width = -1, asked = 0;
  view.request_size = [&](int w, int) {
    asked_width = w;
    ++asked;
  };
  const int fixed = 20 + views::kCxVScroll;
  view.resize(fixed + 130, 200);  // 2.6 cells
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(asked_width, fixed + 150);
  view.resize(fixed + 120, 200);  // 2.4 cells
  view.resize(fixed + 119, 200);  // replaces the request before
  // Cleared after both resizes, so that the count holds just what the event loop delivers for the
  // pair.
  asked = 0;
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(asked_width, fixed + 100);
  EXPECT_EQ(view.MinimumClientSize(), QSize(fixed + 50, 60));
  // The maximum rounds down where the request rounds to the nearest: 3.5 cells become 3.
  EXPECT_EQ(view.MaximumClientWidth(fixed + 175), fixed + 150);
}

}  // namespace
}  // namespace mosaro::browser
