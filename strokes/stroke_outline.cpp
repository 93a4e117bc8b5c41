/*
 * Builds one contour per pair of neighbouring samples and gathers them in a single new list. A
 * line or rectangle tip is first reduced to four corner offsets, listed in order round the shape,
 * which are then swept along each segment; a circle tip takes a separate path that needs only a
 * radius. Swept contours end by repeating their first point, while round ones leave the last edge
 * to be closed by the reader.
 */
#include "strokes/stroke_outline.h"

#include <array>
#include <cmath>
#include <numbers>

#include "core/interfaces/brush_tip.h"
#include "core/point_list.h"
#include "core/real_math.h"

namespace mosaro {
namespace {

using Corners = std::array<RealPoint, 4>;

void Append(IPointList& out, RealPoint p, bool start) { out.Append(p, 0.0, start ? 1.0 : 0.0); }

void AppendSwept(IPointList& out, RealPoint P, RealPoint Q, const Corners& c) {
  if (P.x > Q.x) std::swap(P, Q);
  RealPoint d = Q - P;
  d.Normalize();
  // The lead corner lies furthest along d, and the others are counted from it round the shape. For
  // a 4 x 2 rectangle moving right the dots are -2, 2, 2, -2; the strict test keeps index 1, (2,
  // 1), so P gets (2, -1), (-2, -1), (-2, 1).
  std::size_t lead = 0;
  double best = -1e15;
  for (std::size_t i = 0; i < 4; ++i) {
    const double dot = c[i].Dot(d);
    if (dot > best) {
      best = dot;
      lead = i;
    }
  }
  const auto corner = [&](std::size_t k) { return c[(lead + k) % 4]; };
  Append(out, P + corner(1), true);
  Append(out, P + corner(2), false);
  Append(out, P + corner(3), false);
  Append(out, Q + corner(3), false);
  Append(out, Q + corner(0), false);
  Append(out, Q + corner(1), false);
  Append(out, P + corner(1), false);
}

RealPoint WithLength(RealPoint v, double length) {
  v.SetLength(length);
  return v;
}

void AppendRound(IPointList& out, const IPointList& path, std::int32_t i, double r, bool join) {
  const RealPoint centre{0.5, 0.5};
  const RealPoint P = path.GetPoint(i - 1) + centre;
  const RealPoint Q = path.GetPoint(i) + centre;
  const RealPoint d = WithLength(Q - P, r);
  const RealPoint a{d.y, -d.x};
  const RealPoint b{-d.y, d.x};
  Append(out, P + a, true);
  Append(out, Q + a, false);
  if (join && i + 1 < path.GetCount()) {
    const RealPoint e = path.GetPoint(i + 1) + centre - Q;
    const double t = a.Dot(e);
    if (!NearlyEqual(t, -1.0, kRealTolerance)) {
      // The sign of t tells which side is the outside of the bend. The added points must run from
      // Q + a towards Q + b: with d = (2, 0) and e = (0, 10), t is -20, so j = (1.41, -1.41) comes
      // before m = (2, 0).
      if (t >= 0.0) {
        const RealPoint m = WithLength({-e.y, e.x}, r);
        const RealPoint j = WithLength(b + m, r);
        Append(out, Q + m, false);
        Append(out, Q + j, false);
      } else {
        const RealPoint m = WithLength({e.y, -e.x}, r);
        const RealPoint j = WithLength(a + m, r);
        Append(out, Q + j, false);
        Append(out, Q + m, false);
      }
    }
  }
  Append(out, Q + b, false);
  Append(out, P + b, false);
}

}  // namespace

CPointListPtr BuildStrokeOutline(const IPointList& path, IBrushTip& tip, bool join) {
  CPointListPtr out(CreatePointList());
  const std::int32_t n = path.GetCount();
  const std::int16_t kind = tip.GetKind();
  const BrushTipSize size = tip.GetSize();
  Corners corners;
  if (kind == kBrushTipLine) {
    const double half = tip.GetLength() / 2.0;
    // At angle 0 this is a quarter turn: for a length of 10 the corner (-0.5, 5) becomes (5, 0.5),
    // so the line lies flat.
    const double q = (tip.GetAngle() + 90.0) * std::numbers::pi / 180.0;
    const Corners plain = {RealPoint{-0.5, half}, {0.5, half}, {0.5, -half}, {-0.5, -half}};
    for (std::size_t k = 0; k < 4; ++k) {
      const RealPoint p = plain[k];
      corners[k] = {p.x * std::cos(q) + p.y * std::sin(q), p.y * std::cos(q) - p.x * std::sin(q)};
    }
  } else if (kind == kBrushTipRectangle) {
    const double w = size.width / 2.0, h = size.height / 2.0;
    corners = {RealPoint{-w, h}, {w, h}, {w, -h}, {-w, -h}};
  } else if (kind != kBrushTipCircle) {
    return out;
  }
  for (std::int32_t i = 1; i < n; ++i) {
    if (kind == kBrushTipCircle)
      AppendRound(*out, path, i, size.height / 2.0, join);
    else
      AppendSwept(*out, path.GetPoint(i - 1), path.GetPoint(i), corners);
  }
  return out;
}

}  // namespace mosaro
