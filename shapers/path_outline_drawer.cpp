/*
 * Turns image points into canvas points and draws outlines, handles and the centre cross over a
 * movie view by inverting pixels. CanvasPoints does the conversion for every list-based drawing,
 * hit test and bounds call, so these all agree on where a point stands. An InvertingFigures object
 * sets the hollow brush and invert mode for the length of one drawing call. The handle half-size
 * is the one piece of state shared between calls, so changing it between a draw and its erasing
 * redraw would leave marks.
 */
#include "shapers/path_outline_drawer.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/point_list.h"
#include "platform/ui/device_context.h"

namespace mosaro {
namespace {

// Starts at 5, which is index 2. SetHandleSize stores 3, 4 or 5 and nothing else.
int handle_half_size = 5;

// A null view or list gives an empty vector, so callers need no null check: loops draw nothing,
// the hit test answers -1 and the bounds come back as an empty rectangle.
std::vector<IntPoint> CanvasPoints(IMovieViewSite* view, const IPointList* points) {
  std::vector<IntPoint> out;
  if (!points || !view) return out;
  const std::int32_t count = points->GetCount();
  out.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const RealPoint p = points->GetPoint(i);
    out.push_back(view->ImageToCanvas(p.x, p.y));
  }
  return out;
}

QPoint Q(IntPoint p) { return {p.x, p.y}; }
// A platform rectangle (right and bottom exclusive) as a QRect.
QRect Rect(int l, int t, int r, int b) { return {l, t, r - l, b - t}; }

// Hollow figures that invert; the brush and mode go back afterwards.
class InvertingFigures {
 public:
  // Selecting returns the previous brush and mode, which the destructor puts back. With the null
  // brush a rectangle or ellipse inverts its border and leaves the inside alone.
  explicit InvertingFigures(ui::DeviceContext& dc)
      : dc_(dc), brush_(dc.SelectBrush(ui::Brush::Null())), rop_(dc.SetRop2(ui::kR2Not)) {}
  ~InvertingFigures() {
    dc_.SelectBrush(brush_);
    dc_.SetRop2(rop_);
  }
  InvertingFigures(const InvertingFigures&) = delete;
  InvertingFigures& operator=(const InvertingFigures&) = delete;

 private:
  ui::DeviceContext& dc_;
  ui::Brush brush_;
  int rop_;
};

}  // namespace

void PathOutlineDrawer::DrawOutline(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList* points,
                                    bool closed) const {
  const std::vector<IntPoint> p = CanvasPoints(view, points);
  if (p.size() < 2) return;
  InvertingFigures figures(dc);
  const QPoint old = dc.MoveTo(Q(p[0]));
  for (std::size_t i = 1; i < p.size(); ++i) dc.LineTo(Q(p[i]));
  if (closed) dc.LineTo(Q(p[0]));
  dc.MoveTo(old);
}

void PathOutlineDrawer::DrawHandles(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList* points) const {
  const int h = handle_half_size;
  InvertingFigures figures(dc);
  for (IntPoint c : CanvasPoints(view, points)) dc.Rectangle(Rect(c.x - h, c.y - h, c.x + h, c.y + h));
}

void PathOutlineDrawer::DrawRoundHandles(ui::DeviceContext& dc, IMovieViewSite* view,
                                         const IPointList* points) const {
  const int h = handle_half_size;
  InvertingFigures figures(dc);
  for (IntPoint c : CanvasPoints(view, points)) dc.Ellipse(Rect(c.x - h, c.y - h, c.x + h + 1, c.y + h + 1));
}

void PathOutlineDrawer::DrawDoubleSquareHandles(ui::DeviceContext& dc, IMovieViewSite* view,
                                                const IPointList* points) const {
  const int h = handle_half_size;
  InvertingFigures figures(dc);
  for (IntPoint c : CanvasPoints(view, points)) {
    // With H = 5 and a centre at x = 100, this square spans pixels 95 to 105 and the next one 93
    // to 107, both symmetric about the point because the right edge is exclusive.
    dc.Rectangle(Rect(c.x - h, c.y - h, c.x + h + 1, c.y + h + 1));
    dc.Rectangle(Rect(c.x - h - 2, c.y - h - 2, c.x + h + 3, c.y + h + 3));
  }
}

void PathOutlineDrawer::DrawCenterCross(ui::DeviceContext& dc, IMovieViewSite* view, RealPoint centre) const {
  if (!view) return;
  const IntPoint c = view->ImageToCanvas(centre.x, centre.y);
  const int s = kCenterCrossSize, half = kCenterCrossSize / 2;
  InvertingFigures figures(dc);
  const QPoint old = dc.MoveTo({c.x, c.y - s});
  dc.LineTo({c.x + s, c.y});
  dc.LineTo({c.x, c.y + s});
  dc.LineTo({c.x - s, c.y});
  dc.LineTo({c.x, c.y - s});
  dc.MoveTo({c.x, c.y - half});
  // A line stops short of its end point, hence the extra 1: from y - 3 the stroke inverts y - 3 to
  // y + 3. Inverting the centre pixel again in the horizontal stroke would erase it.
  dc.LineTo({c.x, c.y + half + 1});
  // The horizontal stroke leaves the centre pixel to the vertical one.
  dc.MoveTo({c.x - half, c.y});
  dc.LineTo({c.x, c.y});
  dc.MoveTo({c.x + 1, c.y});
  dc.LineTo({c.x + half + 1, c.y});
  dc.MoveTo(old);
}

std::int32_t PathOutlineDrawer::HitTestHandle(IntPoint point, IMovieViewSite* view, const IPointList* points) const {
  const int h = handle_half_size;
  const std::vector<IntPoint> p = CanvasPoints(view, points);
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Both edges count, so H = 5 accepts 11 pixels per axis. Where handles overlap, the lowest
    // index wins.
    if (p[i].x - h <= point.x && point.x <= p[i].x + h && p[i].y - h <= point.y && point.y <= p[i].y + h)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

IntRect PathOutlineDrawer::GetOutlineRect(IMovieViewSite* view, const IPointList* points) const {
  const std::vector<IntPoint> p = CanvasPoints(view, points);
  if (p.empty()) return {};
  // Inverted extremes let the first point set all four sides. For example, canvas points (10, 20)
  // and (30, 5) with H = 5 end as left 5, top 0, right 36, bottom 26.
  IntRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (IntPoint c : p) {
    r.left = std::min(r.left, c.x);
    r.top = std::min(r.top, c.y);
    r.right = std::max(r.right, c.x);
    r.bottom = std::max(r.bottom, c.y);
  }
  const int h = handle_half_size;
  return {r.left - h, r.top - h, r.right + h + 1, r.bottom + h + 1};
}

IntRect PathOutlineDrawer::GetCenterCrossRect(IMovieViewSite* view, RealPoint centre) const {
  if (!view) return {};
  const IntPoint c = view->ImageToCanvas(centre.x, centre.y);
  const int s = kCenterCrossSize;
  // The diamond's tips lie at +-6, so the exclusive right and bottom need one more pixel, giving
  // 13 by 13.
  return {c.x - s, c.y - s, c.x + s + 1, c.y + s + 1};
}

void SetHandleSize(int index) {
  if (index >= 0 && index <= 2) handle_half_size = 3 + index;
}

int GetHandleSize() {
  const int index = handle_half_size - 3;
  return index >= 0 && index <= 2 ? index : 0;
}

int HandleHalfSize() { return handle_half_size; }

bool IsOversizeRect(const IntRect& rect) { return rect.Width() > 2000 || rect.Height() > 1500; }

}  // namespace mosaro
