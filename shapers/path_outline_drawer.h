#pragma once
// PathOutlineDrawer: the rubber-band feedback of the editors and shapers on a
// movie view: a point list as an outline, handles on its points and the
// centre cross of an object's transform; handle hit tests and the canvas
// rectangles this feedback covers. Every figure inverts what lies under it
// (kR2Not), so drawing the same feedback twice erases it.
//
// Points come in image coordinates and become integer canvas points through
// the view site's ImageToCanvas; rectangles are canvas rectangles, right and
// bottom exclusive. The drawer holds nothing: the handle half-size H is
// program-wide (the "HandleSize" preference, index 0, 1, 2 for 3, 4, 5
// pixels); the centre cross's half-size is 6 pixels.

#include <cstdint>

#include "core/int_rect.h"
#include "core/real_point.h"

namespace mosaro {

class IMovieViewSite;
class IPointList;

namespace ui {
class DeviceContext;
}

class PathOutlineDrawer {
 public:
  static constexpr int kCenterCrossSize = 6;

  // The polyline through the points (back to the first when closed); nothing
  // for fewer than two points. The context's current position is kept.
  void DrawOutline(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList* points, bool closed) const;
  // A square (x - H, y - H, x + H, y + H) on every point.
  void DrawHandles(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList* points) const;
  // An ellipse in (x - H, y - H, x + H + 1, y + H + 1) on every point.
  void DrawRoundHandles(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList* points) const;
  // The square of DrawRoundHandles and a second one two pixels outside it.
  void DrawDoubleSquareHandles(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList* points) const;
  // A diamond of half-size 6 and a cross of half-size 3 whose centre pixel is
  // inverted once.
  void DrawCenterCross(ui::DeviceContext& dc, IMovieViewSite* view, RealPoint centre) const;

  // The first point (in list order) whose canvas point lies within +-H of the
  // canvas point on both axes, edges included; -1 for none.
  std::int32_t HitTestHandle(IntPoint point, IMovieViewSite* view, const IPointList* points) const;
  // The bounds of the canvas points grown by H, right and bottom by one more
  // pixel; an empty list gives a rectangle that holds no point.
  IntRect GetOutlineRect(IMovieViewSite* view, const IPointList* points) const;
  IntRect GetCenterCrossRect(IMovieViewSite* view, RealPoint centre) const;
};

// Index 0, 1, 2 sets H to 3, 4, 5 pixels; any other index is ignored.
void SetHandleSize(int index);
// The index of H (0 for a size that has none).
int GetHandleSize();
// H in pixels.
int HandleHalfSize();

// True when the rectangle is wider than 2000 or higher than 1500 pixels: the
// brush-stroke renderer refuses such rasters.
bool IsOversizeRect(const IntRect& rect);

}  // namespace mosaro
