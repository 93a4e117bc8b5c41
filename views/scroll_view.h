#pragma once
// CWispScrollView: the base of the movie view, a scrolling view whose bars
// are not its own: the horizontal bar, vertical bar and size box of its
// parent frame (a ScrollBarHost, such as the movie child frame), which sit
// outside the view. Positions are device pixels; the content size, page and
// line steps are set with SetScrollSizes, which lays the bars out.
//
// Mapping: only the text mode (MM_TEXT, logical = device pixels) exists; the
// device context has no other mapping, and no view asks for one.
//
// Bar layout (UpdateBars): the client size is the parent frame's client
// area, so the bars' room counts in. range = total - client; a positive
// width range takes kCyHScroll from the height and a positive height range
// kCxVScroll from the width, and the range is computed again. A bar is
// needed when its range is positive; a bar not needed scrolls back to 0, a
// needed one is kept within its range. Each bar's range becomes
// (page = client, 0 .. range + client), so positions run 0 .. total - client.
// Both bars needed shows them and the size box; otherwise each bar follows
// its need and the size box goes. While the main window hides its controls
// no bar is shown, though bars still go when not needed.

#include <QPoint>
#include <QSize>
#include <cstdint>

#include "platform/ui/document.h"

namespace mosaro::views {

class CStretchScroll;

// The owner of a view's bars (the movie child frame).
class ScrollBarHost {
 public:
  // 0 the horizontal bar, 1 the vertical bar, anything else the size box;
  // null when there is none.
  virtual CStretchScroll* GetScrollBar(int which) = 0;

 protected:
  ~ScrollBarHost() = default;
};

class CWispScrollView : public ui::View {
 public:
  enum Bar : int { kSbHorz = 0, kSbVert = 1, kSbBoth = 3, kSizeBox = 8 };
  static constexpr std::int16_t kMmText = 1;

  CWispScrollView(ui::Document* document, QWidget* parent);

  CStretchScroll* GetScrollBarCtrl(int bar) const;
  int GetBarPos(int bar) const;
  void GetBarRange(int bar, int* minimum, int* maximum) const;
  int GetBarTrackPos(int bar) const;
  int SetBarPos(int bar, int position, bool redraw);
  void SetBarRange(int bar, int page, int minimum, int maximum, bool redraw);
  // Shows and enables, or hides and disables, the bar (kSbBoth: horizontal,
  // vertical and size box); enabling does nothing while the main window
  // hides its controls.
  void EnableScrollBarCtrl(int bar, bool enable);

  // Zero page sides become a tenth of the total, zero line sides a tenth of
  // the page (integer division). CNotSupportedException for a mode other
  // than kMmText.
  void SetScrollSizes(std::int16_t mapping_mode, QSize total, QSize page = {0, 0}, QSize line = {0, 0});
  QSize TotalSize() const { return total_device_; }
  QSize PageSize() const { return page_device_; }
  QSize LineSize() const { return line_device_; }

  QPoint GetDeviceScrollPosition() const;
  QPoint GetScrollPosition() const { return GetDeviceScrollPosition(); }
  // Kept within [0, each bar's maximum], then ScrollToDevicePosition.
  void ScrollToPosition(QPoint position);
  // Sets both bars and scrolls the content by what they actually moved.
  void ScrollToDevicePosition(QPoint position);

  void UpdateBars();
  // The parent frame's client size; false when a side is not positive.
  bool GetTrueClientSize(QSize& size) const;
  void GetScrollBarState(QSize client, QSize& needed, QSize& range, QPoint& move) const;

  // `code`: the horizontal code in the low byte, the vertical one in the high
  // byte (0xFF none). SB_THUMBTRACK takes the bar's tracking position.
  virtual bool OnScroll(unsigned code, unsigned position, bool do_scroll);
  virtual bool OnScrollBy(QSize delta, bool do_scroll);
  // A bar's posted notification (its message and code).
  void OnScrollMessage(int message, int code);

  // Sizes the parent frame so that this view's client area equals the total
  // size, without moving it.
  void ResizeParentToFit();

 protected:
  // Sets the origin to minus the scroll position.
  void OnPrepareDC(ui::DeviceContext& dc) const;
  // Moves the shown content by (dx, dy) pixels; the base redraws it all.
  virtual void ScrollContent(int dx, int dy);
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool BarShown(int bar) const;

  std::int16_t mapping_mode_ = 0;
  QSize total_device_;
  QSize page_device_;
  QSize line_device_;
  bool inside_update_ = false;
};

}  // namespace mosaro::views
