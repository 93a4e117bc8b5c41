/*
 * Turns handle drags into rotations and scales for the two box modes, and picks the mode object by
 * name. OnHandlePress chooses the axes and records the values the drag starts from; ComputeEdit
 * then works from those start values for each drag point, not from the last preview, and stores
 * the result in transform_. FillCommitTable reads transform_ after the final ComputeEdit, so the
 * committed action matches the release point.
 */
#include "shapers/edit_modes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/interfaces/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/path_edit_modes.h"

namespace mosaro {
namespace {

constexpr double kFifteenDegrees = std::numbers::pi / 12.0;
// One image pixel of drag turns the object by one degree about its x or y axis.
constexpr double kRadiansPerPixel = std::numbers::pi / 180.0;
constexpr double kScaleLimit = 100.0;
constexpr double kBoxLimit = 10000.0;

// Cursor tables: row 0 pressed, row 1 released; columns by scope.
constexpr CursorTable kRotateCorner{{{156, 150, 152, 154}, {155, 149, 151, 153}}};
constexpr CursorTable kRotateTopBottom{{{164, 158, 160, 162}, {163, 157, 159, 161}}};
constexpr CursorTable kRotateLeftRight{{{172, 166, 168, 170}, {171, 165, 167, 169}}};
constexpr CursorTable kStretchCorner{{{132, 126, 128, 130}, {131, 125, 127, 129}}};
constexpr CursorTable kStretchTopBottom{{{148, 142, 144, 146}, {147, 141, 143, 145}}};
constexpr CursorTable kStretchLeftRight{{{140, 134, 136, 138}, {139, 133, 135, 137}}};

double RoundToNearest(double x) { return std::floor(x + 0.5); }

}  // namespace

int WholeDegrees(double radians) { return static_cast<int>(std::trunc(radians * 57.29577951308232 + 0.5)); }

// Percentages are cut, not rounded: a factor of 1.239 reads 123%. A mirrored axis shows a minus
// sign.
std::string ScaleReadout(RealPoint scale) {
  char text[64];
  std::snprintf(text, sizeof text, "x:%d%% y:%d%%", static_cast<int>(std::trunc(100.0 * scale.x)),
                static_cast<int>(std::trunc(100.0 * scale.y)));
  return text;
}

// Keeps a committed object from collapsing to nothing: 0.004 becomes 0.01 and -0.004 becomes
// -0.01, so a mirrored object stays mirrored. The preview itself may go smaller.
double CommittedScale(double factor) {
  if (std::abs(factor) >= 0.01) return factor;
  return factor > 0.0 ? 0.01 : -0.01;
}

IEditor* CreateEditMode(const char* edit_mode) {
  if (!edit_mode) return nullptr;
  if (std::strcmp(edit_mode, "rotate") == 0) return NewComObject<CRotateEditMode>();
  if (std::strcmp(edit_mode, "stretch") == 0) return NewComObject<CStretchEditMode>();
  // Every name other than the two above is left to the path modes.
  return CreatePathEditMode(edit_mode);
}

// Rotate.

void CRotateEditMode::ShowHoverReadout() {
  if (EditorStatus* status = Status()) {
    status->ShowDegrees(2, WholeDegrees(transform_.x_rotation), WholeDegrees(transform_.y_rotation),
                        WholeDegrees(transform_.z_rotation));
  }
}

const CursorTable& CRotateEditMode::HandleCursors(std::int32_t handle) const {
  if (handle % 2 == 0) return kRotateCorner;
  return handle % 4 == 1 ? kRotateTopBottom : kRotateLeftRight;
}

// Corners turn about z, top and bottom middles about x, left and right middles about y. Only the
// corner case needs a start angle and a previous delta, because it measures an angle round the
// centre instead of a distance.
void CRotateEditMode::OnHandlePress(std::int32_t handle) {
  const RealPoint centre = transform_.position;
  if (handle % 2 == 0) {
    rotation_axis_ = 2;
    base_value_ = transform_.z_rotation;
    start_angle_ = std::atan2(work_point_.y - centre.y, work_point_.x - centre.x);
    previous_delta_ = 0.0;
  } else if (handle % 4 == 1) {
    rotation_axis_ = 0;
    base_value_ = transform_.x_rotation;
  } else {
    rotation_axis_ = 1;
    base_value_ = transform_.y_rotation;
  }
}

CPointListPtr CRotateEditMode::ComputeEdit(RealPoint d) {
  const bool shift = modifiers_ & kModifierShift;
  if (rotation_axis_ == 2) {
    const RealPoint centre = transform_.position;
    double delta = std::atan2(d.y - centre.y, d.x - centre.x) - start_angle_;
    // Snaps the turn since the press, not the resulting angle: 40 degrees becomes 45, added to
    // whatever rotation the object had.
    if (shift) delta = RoundToNearest(delta / kFifteenDegrees) * kFifteenDegrees;
    // Crossing the +-pi seam of atan2 adds or takes a whole turn.
    if (std::abs(delta - previous_delta_) > std::numbers::pi)
      base_value_ += previous_delta_ >= delta ? 2.0 * std::numbers::pi : -2.0 * std::numbers::pi;
    // Kept for the next seam test. If the previous delta was 170 degrees and this one is -175, the
    // jump of -345 adds 360 to the base, so the object goes on to 185. Computing the same point
    // again at commit gives no jump and adds no second turn.
    previous_delta_ = delta;
    transform_.z_rotation = base_value_ + delta;
  } else {
    // The drag along the object's own unturned axes.
    const RealPoint r = (d - work_point_).Rotate(-transform_.z_rotation);
    double v = rotation_axis_ == 0 ? r.y : r.x;
    // Rounds to steps of 15 pixels, which are 15 degrees: a drag of 20 gives 15 and one of 23
    // gives 30.
    if (shift) v = RoundToNearest(v * 0.06666666666666667) * 15.0;
    (rotation_axis_ == 0 ? transform_.x_rotation : transform_.y_rotation) = base_value_ + v * kRadiansPerPixel;
  }
  if (EditorStatus* status = Status()) {
    status->ShowDegrees(1, WholeDegrees(transform_.x_rotation), WholeDegrees(transform_.y_rotation),
                        WholeDegrees(transform_.z_rotation));
  }
  return TransformedBox(transform_);
}

void CRotateEditMode::FillCommitTable(ISettingsTable& table) {
  static constexpr const char* kKeys[] = {"xRotation", "yRotation", "zRotation"};
  const double values[] = {transform_.x_rotation, transform_.y_rotation, transform_.z_rotation};
  // Only the dragged axis is written, with the key names in the order of rotation_axis_, so the
  // action carries no value for the other two rotations.
  table.SetValueAndRelease(kKeys[rotation_axis_], CreateDoubleValue(values[rotation_axis_]), nullptr);
}

// Stretch.

void CStretchEditMode::ShowHoverReadout() {
  if (EditorStatus* status = Status()) status->SetValueText(2, ScaleReadout(transform_.scale));
}

const CursorTable& CStretchEditMode::HandleCursors(std::int32_t handle) const {
  if (handle % 2 == 0) return kStretchCorner;
  return handle % 4 == 1 ? kStretchTopBottom : kStretchLeftRight;
}

void CStretchEditMode::OnHandlePress(std::int32_t handle) {
  axis_mask_ = {1.0, 1.0};
  // Top and bottom middles change only the y scale, left and right middles only the x scale,
  // corners both.
  if (handle % 4 == 1) axis_mask_.x = 0.0;
  if (handle % 4 == 3) axis_mask_.y = 0.0;
  RealPoint n = transform_.scale;
  n.Normalize();
  aspect_angle_ = std::atan2(n.y, n.x);
}

// Projects the change from a to b onto a's direction and moves a that far along theta. From (1,1)
// to (3,1) with theta at 45 degrees the projection is 1.414, which gives (2,2). A change at right
// angles to a leaves a as it was.
RealPoint CStretchEditMode::ConstrainToAspect(RealPoint a, RealPoint b, double theta) {
  RealPoint u = a;
  u.Normalize();
  const RealPoint change = b - a;
  const double projection = change.x * u.x + change.y * u.y;
  if (std::abs(projection) < 1e-10) return a;
  return a + RealPoint(std::cos(theta) * projection, std::sin(theta) * projection);
}

CPointListPtr CStretchEditMode::ComputeEdit(RealPoint d) {
  const RealPoint previous = transform_.scale;
  // The point is mapped with the scale from the start of the drag, because the ratio below is
  // applied to that scale; the running scale is put back straight after.
  transform_.scale = start_scale_;
  RealPoint p = TransformPoint(d, false);
  transform_.scale = previous;
  // A handle on an axis through the centre never scales that axis.
  RealPoint& h = reference_point_;
  if (std::abs(h.x) < 1.0) {
    h.x = 1.0;
    p.x = 1.0;
  }
  if (std::abs(h.y) < 1.0) {
    h.y = 1.0;
    p.y = 1.0;
  }
  // The new scale is the start scale times the ratio of drag point to handle: scale 2, handle at
  // 50 and point at 75 give 3, a delta of 1. A point on the far side of the centre gives a
  // negative, mirrored scale.
  RealPoint delta = RealPoint(start_scale_.x * p.x / h.x, start_scale_.y * p.y / h.y) - start_scale_;
  if (modifiers_ & kModifierCtrl) delta = ConstrainToAspect(start_scale_, start_scale_ + delta, aspect_angle_) - start_scale_;
  // The mask comes after the Ctrl constraint, so a middle handle still changes a single axis with
  // Ctrl held.
  RealPoint scale = start_scale_ + delta * axis_mask_;
  scale.x = std::clamp(scale.x, -kScaleLimit, kScaleLimit);
  scale.y = std::clamp(scale.y, -kScaleLimit, kScaleLimit);
  transform_.scale = scale;
  if (EditorStatus* status = Status()) status->SetValueText(1, ScaleReadout(scale));
  CPointListPtr outline = TransformedBox(transform_);
  const CPointListPtr bounds = outline->GetBoundsOutline(0, -1);
  const RealPoint b0 = bounds->GetPoint(0), b2 = bounds->GetPoint(2);
  // Two opposite corners are enough to check the whole bounding box. If one lies beyond 10000 in
  // either direction, the scale from before this call stays in force and the box is built again
  // from it.
  if (std::abs(b0.x) > kBoxLimit || std::abs(b0.y) > kBoxLimit || std::abs(b2.x) > kBoxLimit ||
      std::abs(b2.y) > kBoxLimit) {
    transform_.scale = previous;
    outline = TransformedBox(transform_);
  }
  return outline;
}

void CStretchEditMode::FillCommitTable(ISettingsTable& table) {
  // Both factors are written even when a middle handle changed only one of them.
  table.SetValueAndRelease("xScale", CreateDoubleValue(CommittedScale(transform_.scale.x)), nullptr);
  table.SetValueAndRelease("yScale", CreateDoubleValue(CommittedScale(transform_.scale.y)), nullptr);
}

}  // namespace mosaro
