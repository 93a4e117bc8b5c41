/*
 * Scrolls a view whose bars belong to an ancestor widget. Each bar call looks up that host, so a
 * view without one stays at position 0 and ignores bar changes. The bars hold the scroll position
 * and range, while the view keeps the content, page and line sizes. SetScrollSizes and resizeEvent
 * lead to UpdateBars, which fits ranges and visibility to the parent's size, but does nothing
 * until SetScrollSizes has run. A bar's message goes through OnScrollMessage, OnScroll and
 * OnScrollBy, which limits the move, shifts the content and stores the new position in the bars.
 */
#include "views/scroll_view.h"

#include <QMdiSubWindow>

#include "core/exceptions.h"
#include "views/main_frame.h"
#include "views/stretch_scroll.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

// Walks up from the parent and takes the nearest host. ScrollBarHost is not a QWidget, so
// dynamic_cast is what gets from one base of the ancestor to the other.
ScrollBarHost* FindHost(const QWidget* view) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
    if (auto* host = dynamic_cast<ScrollBarHost*>(w)) return host;
  }
  return nullptr;
}

}  // namespace

CWispScrollView::CWispScrollView(ui::Document* document, QWidget* parent) : View(document, parent) {}

CStretchScroll* CWispScrollView::GetScrollBarCtrl(int bar) const {
  ScrollBarHost* host = FindHost(this);
  if (!host) return nullptr;
  return host->GetScrollBar(bar == kSbHorz ? 0 : bar == kSbVert ? 1 : 2);
}

int CWispScrollView::GetBarPos(int bar) const {
  CStretchScroll* b = GetScrollBarCtrl(bar);
  return b ? b->GetScrollPos() : 0;
}

void CWispScrollView::GetBarRange(int bar, int* minimum, int* maximum) const {
  if (CStretchScroll* b = GetScrollBarCtrl(bar)) b->GetScrollRange(minimum, maximum);
}

int CWispScrollView::GetBarTrackPos(int bar) const {
  CStretchScroll* b = GetScrollBarCtrl(bar);
  if (!b) return 0;
  double tracking = 0.0;
  b->GetScrollInfo(nullptr, nullptr, nullptr, nullptr, &tracking);
  return static_cast<int>(tracking);
}

int CWispScrollView::SetBarPos(int bar, int position, bool redraw) {
  CStretchScroll* b = GetScrollBarCtrl(bar);
  return b ? b->SetScrollPos(position, redraw) : 0;
}

void CWispScrollView::SetBarRange(int bar, int page, int minimum, int maximum, bool redraw) {
  if (CStretchScroll* b = GetScrollBarCtrl(bar)) b->SetScrollRange(page, minimum, maximum, redraw);
}

void CWispScrollView::EnableScrollBarCtrl(int bar, bool enable) {
  if (enable) {
    if (CMainFrame* main = CMainFrame::Get(); main && main->AreControlsHidden()) return;
  }
  // kSbBoth has to be split up before the lookup, because GetScrollBarCtrl turns any value other
  // than the two bars into the size box.
  if (bar == kSbBoth) {
    EnableScrollBarCtrl(kSbHorz, enable);
    EnableScrollBarCtrl(kSbVert, enable);
    EnableScrollBarCtrl(kSizeBox, enable);
    return;
  }
  if (CStretchScroll* b = GetScrollBarCtrl(bar)) {
    b->setVisible(enable);
    b->setEnabled(enable);
  }
}

void CWispScrollView::SetScrollSizes(std::int16_t mapping_mode, QSize total, QSize page, QSize line) {
  if (mapping_mode != kMmText) throw CNotSupportedException("only text mapping scrolls a view");
  const std::int16_t old_mode = mapping_mode_;
  mapping_mode_ = mapping_mode;
  total_device_ = total;
  page_device_ = page;
  line_device_ = line;
  // The page is filled in before the line, which is derived from it: a total width of 640 with
  // zero page and line gives a page of 64 and a line of 6.
  if (page_device_.width() == 0) page_device_.setWidth(total_device_.width() / 10);
  if (page_device_.height() == 0) page_device_.setHeight(total_device_.height() / 10);
  if (line_device_.width() == 0) line_device_.setWidth(page_device_.width() / 10);
  if (line_device_.height() == 0) line_device_.setHeight(page_device_.height() / 10);
  UpdateBars();
  if (old_mode != mapping_mode_) Invalidate();
}

QPoint CWispScrollView::GetDeviceScrollPosition() const { return {GetBarPos(kSbHorz), GetBarPos(kSbVert)}; }

void CWispScrollView::ScrollToPosition(QPoint position) {
  // These start at 0 because GetBarRange leaves them untouched when a bar is missing; the position
  // on that axis then becomes 0.
  int minimum = 0;
  int x_max = 0;
  int y_max = 0;
  GetBarRange(kSbHorz, &minimum, &x_max);
  GetBarRange(kSbVert, &minimum, &y_max);
  position.setX(std::clamp(position.x(), 0, std::max(0, x_max)));
  position.setY(std::clamp(position.y(), 0, std::max(0, y_max)));
  ScrollToDevicePosition(position);
}

void CWispScrollView::ScrollToDevicePosition(QPoint position) {
  const QPoint old = GetDeviceScrollPosition();
  SetBarPos(kSbHorz, position.x(), true);
  SetBarPos(kSbVert, position.y(), true);
  // The bar may limit the position, so it is read back: from 250, a request for 500 on a bar that
  // ends at 300 scrolls the content by -50.
  const QPoint now = GetDeviceScrollPosition();
  if (now != old) ScrollContent(old.x() - now.x(), old.y() - now.y());
}

bool CWispScrollView::GetTrueClientSize(QSize& size) const {
  const QWidget* frame = parentWidget();
  if (!frame) return false;
  size = frame->size();
  return size.width() > 0 && size.height() > 0;
}

// client is a copy, so the room taken off here affects the range alone; UpdateBars still passes
// the full client size to the bars as their page.
void CWispScrollView::GetScrollBarState(QSize client, QSize& needed, QSize& range, QPoint& move) const {
  range = total_device_ - client;
  if (range.width() > 0 || range.height() > 0) {
    if (range.width() > 0) client.setHeight(client.height() - kCyHScroll);
    if (range.height() > 0) client.setWidth(client.width() - kCxVScroll);
    range = total_device_ - client;
  }
  move = GetDeviceScrollPosition();
  const bool horizontal = range.width() > 0;
  const bool vertical = range.height() > 0;
  if (!horizontal) move.setX(0);
  if (!vertical) move.setY(0);
  if (horizontal && move.x() >= range.width()) move.setX(range.width());
  if (vertical && move.y() >= range.height()) move.setY(range.height());
  needed = QSize(horizontal ? 1 : 0, vertical ? 1 : 0);
}

void CWispScrollView::UpdateBars() {
  if (!GetScrollBarCtrl(kSbHorz) && !GetScrollBarCtrl(kSbVert)) return;
  // A mode of 0 means SetScrollSizes has not run. inside_update_ stops a resizeEvent that arrives
  // while the bars are changing from starting a second layout; each return after it is set must
  // clear it.
  if (mapping_mode_ == 0 || inside_update_) return;
  inside_update_ = true;
  QSize client;
  if (!GetTrueClientSize(client)) {
    if (width() > 0 && height() > 0) EnableScrollBarCtrl(kSbBoth, false);
    inside_update_ = false;
    return;
  }
  QSize needed;
  QSize range;
  QPoint move;
  GetScrollBarState(client, needed, range, move);
  // Scrolls before the ranges change: SetScrollRange would otherwise pull the position in by
  // itself, and the content would not be told of the move.
  ScrollToDevicePosition(move);
  // In the bar's integer form the page is the client and positions run from
  // 0 to the range.
  SetBarRange(kSbHorz, client.width(), 0, range.width(), true);
  SetBarRange(kSbVert, client.height(), 0, range.height(), true);
  if (needed.width() && needed.height()) {
    EnableScrollBarCtrl(kSbBoth, true);
  } else {
    EnableScrollBarCtrl(kSbHorz, needed.width() != 0);
    EnableScrollBarCtrl(kSbVert, needed.height() != 0);
    EnableScrollBarCtrl(kSizeBox, false);
  }
  inside_update_ = false;
}

bool CWispScrollView::BarShown(int bar) const {
  CStretchScroll* b = GetScrollBarCtrl(bar);
  return b && b->isEnabled() && b->isVisibleTo(b->parentWidget());
}

bool CWispScrollView::OnScroll(unsigned code, unsigned, bool do_scroll) {
  const auto step = [this](unsigned part, int bar, int current, int line, int page) {
    switch (part) {
      case CStretchScroll::kSbLineUp: return current - line;
      case CStretchScroll::kSbLineDown: return current + line;
      case CStretchScroll::kSbPageUp: return current - page;
      case CStretchScroll::kSbPageDown: return current + page;
      case CStretchScroll::kSbThumbTrack: return GetBarTrackPos(bar);
      case CStretchScroll::kSbTop: return 0;
      // OnScrollBy cuts this down to the bar's real maximum.
      case CStretchScroll::kSbBottom: return 0x7FFF;
      default: return current;
    }
  };
  const QPoint old = GetDeviceScrollPosition();
  const int x = step(code & 0xFF, kSbHorz, old.x(), line_device_.width(), page_device_.width());
  const unsigned vertical = (code >> 8) & 0xFF;
  const int y = vertical >= 8 ? old.y() : step(vertical, kSbVert, old.y(), line_device_.height(), page_device_.height());
  const bool result = OnScrollBy(QSize(x - old.x(), y - old.y()), do_scroll);
  if (result && do_scroll) repaint();
  return result;
}

// An axis whose bar is hidden or disabled does not move. The result tells whether the position
// would change, even when do_scroll is false.
bool CWispScrollView::OnScrollBy(QSize delta, bool do_scroll) {
  if (!BarShown(kSbVert)) delta.setHeight(0);
  if (!BarShown(kSbHorz)) delta.setWidth(0);
  const QPoint old = GetDeviceScrollPosition();
  int minimum = 0;
  int x_max = 0;
  int y_max = 0;
  GetBarRange(kSbHorz, &minimum, &x_max);
  GetBarRange(kSbVert, &minimum, &y_max);
  const int x = std::clamp(old.x() + delta.width(), 0, std::max(0, x_max));
  const int y = std::clamp(old.y() + delta.height(), 0, std::max(0, y_max));
  if (x == old.x() && y == old.y()) return false;
  if (do_scroll) {
    ScrollContent(old.x() - x, old.y() - y);
    if (x != old.x()) SetBarPos(kSbHorz, x, true);
    if (y != old.y()) SetBarPos(kSbVert, y, true);
  }
  return true;
}

void CWispScrollView::OnScrollMessage(int message, int code) {
  const unsigned c = static_cast<unsigned>(code) & 0xFF;
  // A vertical code of 1 becomes 0x1FF: high byte 1, low byte 0xFF, which leaves the horizontal
  // position alone.
  OnScroll(message == CStretchScroll::kWmHScroll ? (0xFF00u | c) : (0xFFu | (c << 8)), 0, true);
}

void CWispScrollView::OnPrepareDC(ui::DeviceContext& dc) const { dc.SetViewportOrg(-GetDeviceScrollPosition()); }

void CWispScrollView::ScrollContent(int, int) { Invalidate(); }

void CWispScrollView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  UpdateBars();
}

void CWispScrollView::ResizeParentToFit() {
  QWidget* frame = parentWidget();
  if (!frame) return;
  // Inside an MDI area the subwindow is resized, so its border and title bar keep their room. A
  // view of 300 x 200 with a total of 320 x 240 adds 20 and 40 pixels.
  QWidget* placed = qobject_cast<QMdiSubWindow*>(frame->parentWidget()) ? frame->parentWidget() : frame;
  const QSize delta = total_device_ - size();
  placed->resize(placed->size() + delta);
}

}  // namespace mosaro::views
