/*
 * Lays out a scrolling grid of equal cells and handles its selection, arrow keys, wheel and
 * painting. ArrayGeometry does the cell arithmetic, and the view keeps it in step with the scroll
 * bar: position_ stays a whole number of cells between 0 and range_, and first_row is position_
 * divided by the cell height. A resize either sets the columns at once or asks for a whole-cell
 * width first. Scroll bar codes, keys and the wheel all end in ScrollTo. Painting brackets the
 * DrawCell calls between BeginDraw and EndDraw.
 */
#include "browser/array_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "views/stretch_scroll.h"
#include "views/system_metrics.h"

namespace mosaro::browser {

// Rounds up, so 7 items in 3 columns give 9 / 3 = 3 rows. No items still count as one row, which
// keeps the total height that RecalcScrollRange divides by above zero.
int ArrayGeometry::Rows() const {
  const int c = std::max(1, columns);
  return std::max(1, (items + c - 1) / c);
}

// A point past the last item still sets row and column but returns -1. A point left or right of
// the columns, or above the view, leaves both untouched.
int ArrayGeometry::HitTest(QPoint point, int* row, int* column) const {
  if (point.x() < left_offset || point.x() >= left_offset + columns * cell_width || point.y() < 0) return -1;
  const int r = point.y() / cell_height + first_row;
  const int c = (point.x() - left_offset) / cell_width;
  if (row) *row = r;
  if (column) *column = c;
  const int index = IndexOf(r, c);
  return index < items ? index : -1;
}

// A row above first_row gets a negative top. Blank cells after the last item in the last row count
// as valid here, so callers check the index against items.
QRect ArrayGeometry::CellRect(int row, int column) const {
  if (row < 0 || row >= Rows() || column < 0 || column >= columns) return {};
  return {column * cell_width + left_offset, (row - first_row) * cell_height, cell_width, cell_height};
}

QRect ArrayGeometry::ItemRect(int index) const {
  if (index < 0 || columns <= 0) return {};
  return CellRect(index / columns, index % columns);
}

int ArrayGeometry::ScrollRange(int client_height) const {
  const int overflow = Rows() * cell_height - client_height;
  if (overflow <= 0) return 0;
  // With 100 pixel cells an overflow of 150 gives 248 / 100 = 2 cells, a range of 200. A single
  // pixel beyond whole cells adds no further row.
  return cell_height * ((cell_height + overflow - 2) / cell_height);
}

int ArrayGeometry::PageStep(int client_height) const {
  // With a height of 350, cells of 100 and an overlap of 60 the step is 410, cut to 400; with no
  // overlap it is 300.
  const int step = client_height + std::min(page_overlap, cell_height - 1);
  return step / cell_height * cell_height;
}

int ArrayGeometry::NearestWholeWidth(int width) const {
  return (cell_width / 2 + width) / cell_width * cell_width;
}

int ArrayGeometry::KeyTarget(int key, int selected) const {
  if (items <= 0) return -1;
  int target;
  switch (key) {
    case Qt::Key_Left: target = selected - 1; break;
    case Qt::Key_Right: target = selected + 1; break;
    case Qt::Key_Up: target = selected - columns; break;
    case Qt::Key_Down: target = selected + columns; break;
    default: return -1;
  }
  // With nothing selected, any arrow key starts at the first item. Left and Right run on across
  // row ends, as only the index is checked.
  if (selected < 0) return 0;
  return target >= 0 && target < items ? target : -1;
}

CArrayView::CArrayView(ui::Document* document, QWidget* parent) : ui::View(document, parent) {
  setFocusPolicy(Qt::StrongFocus);
  scroll_ = new views::CStretchScroll();
  scroll_->Create(this, views::CStretchScroll::kSbsVert | views::CStretchScroll::kWsVisible, kScrollBarId);
  scroll_->SetReceiver([this](int, int code, views::CStretchScroll& bar) {
    double position = 0, page = 0, minimum = 0, maximum = 0, tracking = 0;
    bar.GetScrollInfo(&position, &page, &minimum, &maximum, &tracking);
    VScroll(code, static_cast<int>(tracking));
  });
}

CArrayView::~CArrayView() = default;

int CArrayView::GridWidth() const { return width() - views::kCxVScroll - geometry_.left_offset; }

QRect CArrayView::GridRect() const {
  return {geometry_.left_offset, 0, std::max(0, GridWidth()), height()};
}

void CArrayView::SetItemCount(int items) {
  // The count must be set before RecalcScrollRange, which reads it through Rows(). A selection
  // past the new end is dropped directly, without a call to the virtual SetSelection.
  geometry_.items = std::max(0, items);
  if (selected_ >= geometry_.items) selected_ = -1;
  RecalcScrollRange();
  InvalidateGrid();
}

// Both sizes are kept at 1 or more because they serve as divisors throughout. The scroll range is
// not updated here.
void CArrayView::SetCellSize(int width, int height) {
  geometry_.cell_width = std::max(1, width);
  geometry_.cell_height = std::max(1, height);
}

void CArrayView::SetLeftOffset(int offset, int min_height) {
  geometry_.left_offset = std::max(0, offset);
  min_height_ = std::max(1, min_height);
}

void CArrayView::SetColumns(int columns) { geometry_.columns = std::max(1, columns); }

void CArrayView::InvalidateItem(int index) {
  const QRect r = geometry_.ItemRect(index);
  if (!r.isEmpty()) Invalidate(r);
}

void CArrayView::InvalidateGrid() { Invalidate(GridRect()); }

void CArrayView::SetSelection(int index) {
  if (index == selected_) return;
  // Both the old and the new cell need repainting; an index of -1 yields an empty rectangle and is
  // skipped.
  InvalidateItem(selected_);
  InvalidateItem(index);
  selected_ = index;
  update();
}

bool CArrayView::OnKey(int key) {
  const int target = geometry_.KeyTarget(key, selected_);
  if (target < 0) return false;
  SetSelection(target);
  EnsureRowVisible(target / geometry_.columns);
  return true;
}

void CArrayView::VScroll(int code, int track) {
  using S = views::CStretchScroll;
  const int h = height();
  switch (code) {
    case S::kSbLineUp: ScrollTo(position_ - geometry_.cell_height); break;
    case S::kSbLineDown: ScrollTo(position_ + geometry_.cell_height); break;
    case S::kSbPageUp: ScrollTo(position_ - geometry_.PageStep(h)); break;
    case S::kSbPageDown: ScrollTo(position_ + geometry_.PageStep(h)); break;
    case S::kSbThumbTrack:
    case S::kSbThumbPosition: ScrollTo(track); break;
    case S::kSbTop: ScrollTo(0); break;
    case S::kSbBottom: ScrollTo(range_); break;
    default: break;
  }
}

void CArrayView::ScrollTo(int position) {
  const int ch = geometry_.cell_height;
  position = std::max(0, position);
  // Rounds up to a whole cell, so a thumb at 130 with 100 pixel cells goes to 200. The cap that
  // follows keeps whole cells, since range_ is itself a multiple of the cell height.
  position = (position + ch - 1) / ch * ch;
  position = std::min(position, range_);
  if (position == position_) return;
  position_ = position;
  geometry_.first_row = position_ / ch;
  scroll_->SetScrollPos(position_, true);
  InvalidateGrid();
  update();
}

void CArrayView::EnsureRowVisible(int row) {
  const int ch = geometry_.cell_height;
  const int visible = std::max(1, height() / ch);
  if (row >= geometry_.first_row && row < geometry_.first_row + visible) return;
  int target;
  if (row * ch > range_) {
    target = range_;
  } else if (row < geometry_.first_row) {
    target = row * ch;
  } else {
    // Puts the row last among the fully visible ones: with 3 visible, row 5 scrolls to (5 + 1 - 3)
    // cells, showing rows 3 to 5.
    target = (row + 1 - visible) * ch;
  }
  ScrollTo(target);
}

void CArrayView::RecalcScrollRange() {
  const int h = std::max(1, height());
  const int total = geometry_.Rows() * geometry_.cell_height;
  const int old_range = range_;
  range_ = geometry_.ScrollRange(h);
  // The thumb size is the visible share of the content, scaled to the range and rounded up: 10
  // rows of 100 in a height of 350 with range 700 give 245. The 64-bit product avoids overflow.
  const int page = range_ > 0 ? static_cast<int>((static_cast<long long>(range_) * h + total - 1) / total) : 0;
  int position = 0;
  if (range_ > 0 && old_range > 0) {
    const int ch = geometry_.cell_height;
    // Keeps the relative place when the range changes: position 300 of 700 becomes 172 of 400,
    // then rounds up to 200. If either range is 0, the view returns to the top.
    position = static_cast<int>((static_cast<long long>(range_) * position_ + old_range - 1) / old_range);
    position = std::min(range_, (position + ch - 1) / ch * ch);
  }
  position_ = position;
  geometry_.first_row = position_ / geometry_.cell_height;
  scroll_->SetScrollRange(page, 0, range_, true);
  scroll_->SetScrollPos(position_, true);
}

QSize CArrayView::MinimumClientSize() const {
  return {views::kCxVScroll + geometry_.cell_width + geometry_.left_offset,
          std::max(geometry_.cell_height, min_height_)};
}

int CArrayView::MaximumClientWidth(int available) const {
  const int fixed = views::kCxVScroll + geometry_.left_offset;
  // At least one cell is counted, so the result can exceed the available width.
  const int cells = std::max(1, (available - fixed) / geometry_.cell_width);
  return fixed + cells * geometry_.cell_width;
}

void CArrayView::RequestWholeCells(int width, int height) {
  const int request = ++size_request_;
  // Queued so that the resize happens after the current event handler has returned. Passing this
  // as context cancels the call if the view is destroyed first.
  QTimer::singleShot(0, this, [this, request, width, height] {
    if (request != size_request_) return;  // a later size replaced it
    if (request_size) {
      request_size(width, height);
    } else if (QWidget* holder = parentWidget()) {
      holder->resize(holder->size() + QSize(width - this->width(), height - this->height()));
    }
  });
}

void CArrayView::LayOut() {
  scroll_->setGeometry(width() - views::kCxVScroll, 0, views::kCxVScroll, height());
  const int grid = GridWidth();
  // Columns come first because the row count, and with it the scroll range, depends on them.
  if (grid > 0) SetColumns(grid / geometry_.cell_width);
  RecalcScrollRange();
  Invalidate();
}

void CArrayView::resizeEvent(QResizeEvent* event) {
  ui::View::resizeEvent(event);
  ++size_request_;  // pending requests are stale now
  if (width() <= 0 || height() <= 0 || isMinimized()) return;
  const int grid = GridWidth();
  if (grid > 0 && grid % geometry_.cell_width != 0) {
    // Layout waits for the resize this request leads to. With 100 pixel cells a grid of 430 asks
    // for 400 plus the scroll bar and left offset.
    RequestWholeCells(geometry_.NearestWholeWidth(grid) + views::kCxVScroll + geometry_.left_offset, height());
    return;
  }
  LayOut();
}

void CArrayView::BeginDraw(ui::DeviceContext& dc) { dc.SaveDC(); }

void CArrayView::EndDraw(ui::DeviceContext& dc) {
  // Undoes the drawing state left by DrawCell before the focus rectangle is drawn; pairs with
  // SaveDC in BeginDraw.
  dc.RestoreDC(-1);
  if (hasFocus()) {
    // Without a selection the focus shows on item 0, where the first arrow key will land.
    const QRect r = geometry_.ItemRect(selected_ < 0 ? 0 : selected_);
    if (!r.isEmpty() && geometry_.items > 0) {
      dc.SelectBrush(ui::Brush::Null());
      dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, 0});
      dc.Rectangle(r.adjusted(1, 1, -1, -1));
    }
  }
}

void CArrayView::DrawCell(ui::DeviceContext&, const QRect&, int) {}

void CArrayView::OnDraw(ui::DeviceContext& dc) {
  BeginDraw(dc);
  const QRect clip = dc.GetClipBox().intersected(GridRect());
  if (!clip.isEmpty()) {
    const auto& g = geometry_;
    // Clip coordinates are relative to the view, so first_row is added: with 100 pixel cells and
    // first_row 5, a clip from 120 to 250 paints rows 6 and 7.
    const int first = std::max(0, clip.top() / g.cell_height + g.first_row);
    const int last = std::min({clip.bottom() / g.cell_height + g.first_row, g.Rows() - 1, kMaxRows + g.first_row - 1});
    for (int row = first; row <= last; ++row) {
      for (int column = 0; column < g.columns; ++column) {
        const int index = g.IndexOf(row, column);
        if (index >= g.items) break;
        DrawCell(dc, g.CellRect(row, column), index);
      }
    }
  }
  EndDraw(dc);
}

void CArrayView::mousePressEvent(QMouseEvent* event) {
  // A click outside the grid area, such as on the form to its left, does not move the focus here.
  if (!hasFocus() && GridRect().contains(event->position().toPoint())) setFocus(Qt::MouseFocusReason);
  ui::View::mousePressEvent(event);
}

void CArrayView::keyPressEvent(QKeyEvent* event) {
  if (OnKey(event->key())) return;
  ui::View::keyPressEvent(event);
}

void CArrayView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 per ordinary wheel notch, positive when turned away from the user, so that
  // scrolls up one row. Smaller deltas give 0 steps, yet the event is still accepted.
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) ScrollTo(position_ - steps * geometry_.cell_height);
  event->accept();
}

}  // namespace mosaro::browser
