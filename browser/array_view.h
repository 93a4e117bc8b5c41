#pragma once
// CArrayView: a grid of equal cells, row by row, right of a form, with its
// own vertical scroll bar, a selection with a focus rectangle, arrow-key
// movement, and scrolling and sizing in whole cells. A derived view draws
// the cells.
//
// Geometry (ArrayGeometry): rows = ceil(items / columns), at least 1; cell
// (row, column) lies at top = (row - firstRow) x cellHeight, left = column x
// cellWidth + leftOffset. Scroll positions are pixels, always whole cells.
// When the width right of the form and the scroll bar is not a whole number
// of cells, the view asks its frame (through a queued call, later requests
// replacing earlier ones) for the nearest whole-cell width.

#include <QPointer>
#include <QRect>
#include <functional>

#include "platform/ui/document.h"

namespace mosaro::views {
class CStretchScroll;
}

namespace mosaro::browser {

struct ArrayGeometry {
  int items = 0;
  int columns = 1;
  int cell_width = 1;
  int cell_height = 1;
  int page_overlap = 0;
  int left_offset = 0;
  int first_row = 0;

  int Rows() const;
  int IndexOf(int row, int column) const { return row * columns + column; }
  // The item under the point, -1 for none; row and column are set either way
  // (when the point lies in the grid's columns).
  int HitTest(QPoint point, int* row, int* column) const;
  // Empty outside the rows and columns.
  QRect CellRect(int row, int column) const;
  QRect ItemRect(int index) const;
  // Scroll range for a client height: 0 when all rows fit.
  int ScrollRange(int client_height) const;
  // The distance of a page step: the client height plus the overlap (at most
  // a cell less one pixel), rounded down to whole cells.
  int PageStep(int client_height) const;
  // The grid width rounded to the nearest whole number of cells.
  int NearestWholeWidth(int width) const;
  // The index an arrow key moves to (Qt key), or -1 when it stays.
  int KeyTarget(int key, int selected) const;
};

class CArrayView : public ui::View {
 public:
  static constexpr int kScrollBarId = 49408;
  static constexpr int kMaxRows = 256;

  CArrayView(ui::Document* document, QWidget* parent);
  ~CArrayView() override;

  const ArrayGeometry& Geometry() const { return geometry_; }
  int Selection() const { return selected_; }
  int ScrollPosition() const { return position_; }
  views::CStretchScroll* ScrollBar() const { return scroll_; }

  virtual int HitTest(QPoint point, int* row, int* column) const { return geometry_.HitTest(point, row, column); }
  virtual bool OnKey(int key);
  virtual void SetSelection(int index);
  // The width of the grid area right of the form, without the scroll bar.
  int GridWidth() const;
  QRect GridRect() const;

  // Scroll codes of CStretchScroll; `track` is the thumb position.
  void VScroll(int code, int track = 0);
  void ScrollTo(int position);
  void EnsureRowVisible(int row);
  void RecalcScrollRange();
  // The smallest view client size, and the widest whole-cell client width
  // that fits `available` pixels.
  QSize MinimumClientSize() const;
  int MaximumClientWidth(int available) const;

  // Asked for a client width of whole cells; the default resizes the window
  // holding the view by the difference.
  std::function<void(int width, int height)> request_size;

 protected:
  void SetItemCount(int items);
  void SetCellSize(int width, int height);
  void SetPageOverlap(int overlap) { geometry_.page_overlap = overlap; }
  void SetLeftOffset(int offset, int min_height);
  void SetColumns(int columns);
  int MinHeight() const { return min_height_; }

  virtual void BeginDraw(ui::DeviceContext& dc);
  virtual void EndDraw(ui::DeviceContext& dc);
  virtual void DrawCell(ui::DeviceContext& dc, const QRect& rect, int index);
  void InvalidateItem(int index);
  void InvalidateGrid();

  void OnDraw(ui::DeviceContext& dc) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void LayOut();
  void RequestWholeCells(int width, int height);

  ArrayGeometry geometry_;
  int selected_ = -1;
  int position_ = 0;
  int range_ = 0;
  int min_height_ = 1;
  int size_request_ = 0;  // the latest queued size request
  views::CStretchScroll* scroll_ = nullptr;
};

}  // namespace mosaro::browser
