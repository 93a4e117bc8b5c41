#include "shapes/shape_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/shaper.h"
#include "platform/picture/picture.h"
#include "shapers/shaper.h"

namespace mosaro {
namespace {

std::int32_t Floor(double v) { return static_cast<std::int32_t>(std::floor(v)); }

}  // namespace

bool IsDrawableOutline(const IPointList& points) {
  const std::int32_t n = points.GetCount();
  bool distinct = false;
  const RealPoint first = n > 0 ? points.GetPoint(0) : RealPoint{};
  for (std::int32_t i = 0; i < n; ++i) {
    const RealPoint p = points.GetPoint(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (std::fabs(p.x) > kMaxShapeCoordinate || std::fabs(p.y) > kMaxShapeCoordinate) return false;
    distinct = distinct || p.x != first.x || p.y != first.y;
  }
  return distinct;
}

IntRect GetPointBounds(const IPointList& points) {
  const std::int32_t n = points.GetCount();
  if (n == 0) return {0, 0, 0, 0};
  double min_x = 1000000.0, min_y = 1000000.0, max_x = -1000000.0, max_y = -1000000.0;
  for (std::int32_t i = 0; i < n; ++i) {
    const RealPoint p = points.GetPoint(i);
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // Held to the drawable range, so a damaged list never overflows a bound.
  auto held = [](double v) { return std::clamp(v, -kMaxShapeCoordinate, kMaxShapeCoordinate); };
  return {Floor(held(min_x)), Floor(held(min_y)), Floor(held(max_x) + 0.5), Floor(held(max_y) + 0.5)};
}

IntRect GetTipBounds(const IPointList& points, IBrushTip& tip) {
  IntRect r = GetPointBounds(points);
  const BrushTipSize size = tip.GetSize();
  const BrushTipSize hot = tip.GetHotSpot();
  r.left -= hot.width;
  r.top -= hot.height;
  r.right += size.width - hot.width;
  r.bottom += size.height - hot.height;
  return r;
}

ComPtr<IPict> RenderOutlineMask(IPointList& outline, const IntRect& bounds, const IntRect& area, IBrushTip* tip,
                                std::int32_t mode) {
  const IntRect clip = IntersectRect(bounds, area);
  if (clip.IsEmpty()) return nullptr;
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!renderer) return nullptr;
  outline.Offset({-double(clip.left), -double(clip.top)}, 0.0, 0.0);
  if (!tip) return renderer->RenderPolygonMask(outline, clip.Width(), clip.Height());
  return renderer->RenderSplineOutline(outline, {clip.Width(), clip.Height()}, tip, mode);
}

bool IsKindEditMode(const char* edit_mode) {
  return !edit_mode || std::strcmp(edit_mode, "default") == 0 || std::strcmp(edit_mode, "modify") == 0;
}

ActionStatus SpreadPointsChange(CShaper& shaper, IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  constexpr std::uint16_t kActionChangeSettings = 1;
  if (action->GetId() != kActionChangeSettings) return kActionNotHandled;
  return shaper.SpreadPointsEdit(action, recorder, call_list);
}

}  // namespace mosaro
