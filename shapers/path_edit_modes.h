#pragma once
// The edit modes "edit path" and "center point" (the protocol is
// CEditMode's: snapshot, inverted feedback, states 0-3, Escape or the right
// button cancel, one change-settings action at the end).
//
// Edit path: the motion path's points show as double-square handles with the
// smooth curve through them, the object's box and its centre cross. A drag
// moves a point (on the grid while snapping), the box and cross following
// where the object will stand at the view's time; a click within 4 image
// pixels of the curve inserts a point into that segment (time and pressure
// interpolated by the distances to its neighbours), a click elsewhere adds
// one before the start (with the first point's time and pressure) or after
// the end (one time unit after the last), and drags it at once; Shift-click
// deletes a point of a path of two or more. The action carries the whole
// path as "fullPath"; a path of one point is stored as two, one time unit
// apart. An object whose path is two equal points is edited as one point.
//
// Center point: a press anywhere and a drag put the centre cross at the
// pointer. Without Shift the object stays where it is (its points move the
// opposite way in its own coordinates), with Shift it moves with the centre.
// The action carries "path" moved by the centre's displacement (none when
// the centre is back where it began), "offsetPoints" / "offsetStroke" with
// the points' shift, and for a floating selection its new reference offsets.

#include <cstdint>

#include "core/interfaces/settings.h"
#include "shapers/edit_mode.h"

namespace mosaro {

class CEditPathEditMode final : public CEditMode {
 public:
  static constexpr int kPromptNoExtent = 58124, kPromptExtent = 58125, kPromptClickAgain = 58126,
                       kPromptMoving = 58127;

  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void UpdateCursor(IntPoint point, bool pressed) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  void Draw(ui::DeviceContext& dc) override;
  void SetModifierKeys(std::uint16_t modifiers) override;
  void PointInput(RealPoint drag, double pressure) override;
  void CommitEdit(std::uint16_t keys, IntPoint point) override;

  // The edited path, or null.
  IPointList* EditPath() const { return edit_path_.get(); }
  std::int32_t PathIndex() const { return path_index_; }
  // False without a path or with fewer than two points; with exactly two,
  // true when they differ.
  static bool HasPathExtent(const IPointList* path);

 protected:
  Prompts GetPrompts() const override { return {kPromptExtent, kPromptMoving, kPromptClickAgain}; }
  void ShowHoverReadout() override {}
  const CursorTable& HandleCursors(std::int32_t handle) const override;
  void OnHandlePress(std::int32_t) override {}
  CPointListPtr ComputeEdit(RealPoint) override { return outline_points_.Clone(); }
  void FillCommitTable(ISettingsTable& table) override;

 private:
  // Where a press beside the points inserts: after this point (-1: before
  // the first).
  std::int32_t InsertionPlace(RealPoint p) const;
  void InsertPoint(std::int32_t after, RealPoint p);
  // The box (closed), the path's handles, the curve (open) and the centre
  // cross: what a drag step changes.
  void DrawPathFeedback(ui::DeviceContext& dc);
  // Everything Draw shows: the object's outline and the path feedback.
  void DrawAll(ui::DeviceContext& dc);

  CPointListPtr edit_path_;
  CPointListPtr path_curve_;
  std::int32_t path_index_ = -1;
  bool keep_pressure_ = false;
};

class CCenterPointEditMode final : public CEditMode {
 public:
  static constexpr int kPromptIdle = 58119, kPromptBusy = 58120, kPromptClickAgain = 58121;
  // Coordinates of a step that add up to more than this are divided by 5
  // until they do not: a near-zero scale turns a pixel into a huge shift.
  static constexpr double kStepLimit = 1000.0;

  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void UpdateCursor(IntPoint point, bool pressed) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void Draw(ui::DeviceContext& dc) override;
  void PointInput(RealPoint drag, double pressure) override;
  void CommitEdit(std::uint16_t keys, IntPoint point) override;

  // The shift the object's points will get, in its own coordinates.
  RealPoint PointOffset() const { return point_offset_; }

 protected:
  Prompts GetPrompts() const override { return {kPromptIdle, kPromptBusy, kPromptClickAgain}; }
  void ShowHoverReadout() override {}
  const CursorTable& HandleCursors(std::int32_t) const override { return GetShapeCursorTable(); }
  void OnHandlePress(std::int32_t) override {}
  // Moves the centre to the drag point; answers the box as it will look.
  CPointListPtr ComputeEdit(RealPoint drag) override;
  void FillCommitTable(ISettingsTable& table) override;

 private:
  void DrawBoxAndCross(ui::DeviceContext& dc);

  ComPtr<ISettingsTable> settings_at_;
  ComPtr<IPointList> object_path_;
  RealPoint start_center_{0.0, 0.0};
  RealPoint point_offset_{0.0, 0.0};
};

// The edit modes "edit path" and "center point", or null for another name.
IEditor* CreatePathEditMode(const char* edit_mode);

}  // namespace mosaro
