#pragma once
// The edit modes "rotate" and "stretch" (the protocol is CEditMode's).
//
// Rotate: a corner turns the object in the picture plane (z rotation; Shift:
// steps of 15 degrees; whole turns add up), the top and bottom middles tilt
// it about x and the left and right middles about y, one degree per pixel
// dragged along the object's own unturned axes (Shift: steps of 15 pixels).
// The action carries the one rotation changed ("xRotation", "yRotation" or
// "zRotation", radians).
//
// Stretch: a corner scales both axes, a top or bottom middle "yScale" only,
// a left or right middle "xScale" only; Ctrl keeps the proportions of the
// scale at the press. Factors are held to -100..100, a box that would leave
// +-10000 keeps the previous step, and a committed factor is at least 0.01
// from 0 (0 itself stores -0.01). The action carries "xScale" and "yScale".

#include <string>

#include "shapers/edit_mode.h"

namespace mosaro {

class CRotateEditMode final : public CEditMode {
 public:
  // The box with the rotation the drag point gives.
  CPointListPtr ComputeEdit(RealPoint drag) override;

 protected:
  Prompts GetPrompts() const override { return {58056, 58057, 58058}; }
  void ShowHoverReadout() override;
  const CursorTable& HandleCursors(std::int32_t handle) const override;
  void OnHandlePress(std::int32_t handle) override;
  void FillCommitTable(ISettingsTable& table) override;

 private:
  double base_value_ = 0.0;
  double start_angle_ = 0.0;
  double previous_delta_ = 0.0;
  int rotation_axis_ = 2;  // 0 x, 1 y, 2 z
};

class CStretchEditMode final : public CEditMode {
 public:
  CPointListPtr ComputeEdit(RealPoint drag) override;
  // The change from a to b projected on the direction theta (a unit vector
  // of the scale at the press): the x and y factors keep their ratio.
  static RealPoint ConstrainToAspect(RealPoint a, RealPoint b, double theta);

 protected:
  Prompts GetPrompts() const override { return {58053, 58054, 58055}; }
  void ShowHoverReadout() override;
  const CursorTable& HandleCursors(std::int32_t handle) const override;
  void OnHandlePress(std::int32_t handle) override;
  void FillCommitTable(ISettingsTable& table) override;
  void OnSnapshot() override { start_scale_ = transform_.scale; }

 private:
  RealPoint start_scale_{1.0, 1.0};
  RealPoint axis_mask_{1.0, 1.0};
  double aspect_angle_ = 0.0;
};

// Whole degrees as the readouts show them: (radians in degrees + 0.5),
// truncated toward zero.
int WholeDegrees(double radians);
// "x:150% y:100%": each factor times 100, truncated toward zero.
std::string ScaleReadout(RealPoint scale);
// A committed factor: magnitudes below 0.01 become 0.01 with the sign, 0 -0.01.
double CommittedScale(double factor);

// The edit mode of that name ("rotate", "stretch", "edit path", "center
// point"), or null.
IEditor* CreateEditMode(const char* edit_mode);

}  // namespace mosaro
