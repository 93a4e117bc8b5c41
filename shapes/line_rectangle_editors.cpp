// The line and rectangle tools on the drawing tool base of shape_editors.cpp,
// and the rectangle's box rule for Shift, Ctrl and centre-out that the
// ellipse shares.
#include <algorithm>
#include <cmath>

#include "core/interfaces/movie_view_site.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/shape_editors.h"
#include "shapes/shape_kinds.h"

namespace mosaro {
namespace {

// Lengths below this count as zero, which keeps the divisions and signs in BoxWithModifiers away
// from flat boxes.
constexpr double kTiny = 1e-10;

constexpr StateCursors kLineCursors{305, 306, 307};
constexpr StateCursors kRectangleCursors{361, 360, 359};
constexpr StateCursors kRectangleOutlineCursors{364, 363, 362};

double Sign(double v) { return v < -kTiny ? -1.0 : v > kTiny ? 1.0 : 0.0; }

}  // namespace

// The line.

IEditor* CLineSegmentShaper::CreateDefaultEditor() { return NewComObject<CLineSegmentEditor>(); }

void CLineSegmentEditor::BeginEdit(IMovieViewSite* view) {
  SetCursorTables(&kLineCursors, nullptr, &GetHandleCursorTable(), &GetShapeCursorTable());
  CGeomEditor::BeginEdit(view);
}

void CLineSegmentEditor::SetModifierKeys(std::uint16_t modifiers) {
  // The direction and length of the line as it stands when a modifier goes
  // down, unless a handle is being dragged (recorded at its press).
  if (modifiers != modifiers_ && !modifying_ && IsBusy()) RecordDirection(constrained_);
  CGeomEditor::SetModifierKeys(modifiers);
}

CPointListPtr CLineSegmentEditor::MakeKindPoints(RealPoint handle) { return MakeLinePoints(handle, fixed_point_); }

// A horizontal or vertical line is valid; it is rejected only when its integer bounds have neither
// width nor height.
bool CLineSegmentEditor::IsValidShape(const IPointList& points) {
  const IntRect r = points.GetBounds();
  return r.right - r.left != 0 || r.bottom - r.top != 0;
}

RealPoint CLineSegmentEditor::FixedPointFor(std::int32_t handle) {
  // With two points the opposite end stays put: dragging 0 fixes 1 and dragging 1 fixes 0. A
  // shorter list has just point 0 to offer.
  return saved_points_->GetPoint(saved_points_->GetCount() > 1 ? 1 - handle : 0);
}

int CLineSegmentEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58110, 58111, 58112, 58001, 58004, 58005};
  // Entry 0 only pads the table so that modes 1 to 6 index it directly.
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

// The rectangle.

IEditor* CRectangleShaper::CreateDefaultEditor() { return NewComObject<CRectangleEditor>(); }

void CRectangleEditor::BeginEdit(IMovieViewSite* view) {
  SetCursorTables(&kRectangleCursors, &kRectangleOutlineCursors, &GetHandleCursorTable(), &GetShapeCursorTable());
  CGeomEditor::BeginEdit(view);
}

// Read once as the shape starts, so a later change of the setting does not alter a box being
// drawn. Modifying an existing shape leaves it false.
void CRectangleEditor::OnShapeStarted() { centre_create_ = !modifying_ && GetShortSetting(CentreCreateKey()); }

CPointListPtr CRectangleEditor::MakeKindPoints(RealPoint handle) {
  // Alt reverses the setting: centre-out applies when exactly one of the two is on, so Alt with
  // the setting on draws from corner to corner.
  const bool centre_out = !modifying_ && (centre_create_ != ((modifiers_ & kModifierAlt) != 0));
  return BoxWithModifiers(handle, fixed_point_, anchor_, centre_out, modifiers_);
}

RealPoint CRectangleEditor::FixedPointFor(std::int32_t handle) {
  const std::int32_t n = saved_points_->GetCount();
  // The opposite corner is two places on around the four: handle 1 fixes 3, and handle 3 fixes (3
  // + 2) % 4 = 1.
  return saved_points_->GetPoint(n == 4 ? (handle + 2) % 4 : handle);
}

int CRectangleEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58025, 58026, 58027, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

// Constrains the dragged corner, writes the result back through corner, and returns the box. Shift
// makes a square and takes precedence over Ctrl, which keeps the proportions of the box from
// anchor to reference. With centre_out the anchor is the centre instead of a corner.
CPointListPtr BoxWithModifiers(RealPoint& corner, RealPoint anchor, RealPoint reference, bool centre_out,
                               std::uint16_t modifiers) {
  RealPoint p = corner;
  const RealPoint e = p - anchor;
  if (modifiers & kModifierShift) {
    if (centre_out) {
      // The shorter distance is half the side: an offset of (5, -3) gives a square reaching 3 each
      // way. The corner is reported at (+3, +3) whatever the drag direction, as the box is
      // symmetric.
      const double m = std::min(std::abs(e.x), std::abs(e.y));
      p = m < kTiny ? anchor : anchor + RealPoint(m, m);
      if (m >= kTiny) {
        corner = p;
        return MakeRectanglePoints(anchor.x - m, anchor.y - m, anchor.x + m, anchor.y + m);
      }
    } else if (std::abs(e.x) < kTiny || std::abs(e.y) < kTiny) {
      p = anchor;
    } else if (std::abs(e.x) > std::abs(e.y)) {
      // The longer side shrinks to the shorter and keeps its direction: an offset of (5, -3)
      // becomes (3, -3).
      p.x = anchor.x + Sign(e.x) * std::abs(e.y);
    } else {
      p.y = anchor.y + Sign(e.y) * std::abs(e.x);
    }
  } else if (modifiers & kModifierCtrl) {
    const RealPoint d{std::abs(reference.x - anchor.x), std::abs(reference.y - anchor.y)};
    if (d.x < kTiny || d.y < kTiny) {
      // No proportion to keep: the flat coordinate stays on the anchor.
      if (d.x < kTiny) p.x = anchor.x;
      if (d.y < kTiny) p.y = anchor.y;
    } else if (std::abs(e.x) >= kTiny && std::abs(e.y) >= kTiny) {
      // v is the width that matches the dragged height. With a 4 by 2 reference, an offset of (6,
      // 1) gives v = 2 and the corner (2, 1); (2, 3) gives v = 6, too wide, so the height is cut
      // instead and the corner is (2, 1) again.
      const double v = e.y * d.x / d.y;
      p = std::abs(v) > std::abs(e.x) ? anchor + RealPoint(e.x, Sign(e.y) * std::abs(e.x) * d.y / d.x)
                                      : anchor + RealPoint(Sign(e.x) * std::abs(v), e.y);
    }
  }
  corner = p;
  if (centre_out) {
    // The corner's offset is mirrored about the anchor, so the box is twice as wide and high as
    // the drag.
    const RealPoint h = p - anchor;
    return MakeRectanglePoints(anchor.x - h.x, anchor.y - h.y, anchor.x + h.x, anchor.y + h.y);
  }
  return MakeRectanglePoints(anchor.x, anchor.y, p.x, p.y);
}

}  // namespace mosaro
