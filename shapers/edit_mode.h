#pragma once
// CEditMode: what the edit modes that work on the active object through the
// handles of its box share (rotate, stretch). BeginEdit takes a snapshot of
// the active object at the view's time (points, transform, centre) and shows
// it as inverted feedback: the object's outline, the box of eight handles and
// the centre cross. A press on a handle grabs it; a drag previews the change
// by erasing and redrawing the feedback; a click without a drag leaves the
// handle following the mouse until the next click. The change becomes one
// change-settings action (code 1) on the document. Escape or the right
// button cancels; Space or Enter commits what the preview shows.
//
// Edit states: 0 idle, 1 pressed (within the drag threshold), 2 dragging,
// 3 placed by a click.
//
// The handle box, in the object's untransformed coordinates (B0..B3 the
// corners of its points' bounds): 0 top-left, 1 top middle, 2 top-right,
// 3 right middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left
// middle. Even indexes are corners; index mod 4 = 1 is a top or bottom
// middle, 3 a left or right middle.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/interfaces/shaper.h"
#include "shapers/editor.h"

namespace mosaro {

class CEditMode : public CEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void UpdateCursor(IntPoint point, bool pressed) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;
  void OnTimer() override {}

  // One preview step to the drag point (image coordinates).
  void PointInput(RealPoint drag, double pressure) override;
  // Completes the edit at a canvas point and runs its action.
  virtual void CommitEdit(std::uint16_t keys, IntPoint point);

  // The box as shown (image coordinates), or null for an empty edit.
  IPointList* FeedbackOutline() const { return outline_points_.get(); }
  IPointList* HandleBox() const { return handle_box_.get(); }

  // The eight handles of the points' bounds.
  static CPointListPtr MakeHandleBox(const IPointList& points);

 protected:
  struct Prompts {
    int idle, busy, click_again;
  };
  virtual Prompts GetPrompts() const = 0;
  // Readout pane 2 while hovering.
  virtual void ShowHoverReadout() = 0;
  // The cursor table of a handle's class.
  virtual const CursorTable& HandleCursors(std::int32_t handle) const = 0;
  // The mode's part of a handle press: what the drag will change.
  virtual void OnHandlePress(std::int32_t handle) = 0;
  // Sets the transform that the drag point gives; answers the box as it will
  // look.
  virtual CPointListPtr ComputeEdit(RealPoint drag) = 0;
  // The keys the committed action carries.
  virtual void FillCommitTable(ISettingsTable& table) = 0;
  // After the snapshot.
  virtual void OnSnapshot() {}

  // The handle box through a transform about the centre.
  CPointListPtr TransformedBox(const Transform& transform) const;
  IObjectInstance* ActiveObject() const;
  // Ends the edit and takes a fresh snapshot of the unchanged object.
  void Cancel();
  // The presses every mode answers alike: the right button cancels a busy
  // edit, a left press in state 3 commits. True when the press is done with
  // (one of those, or neither button); false for the mode's own left press.
  bool TakeCommonPress(IntPoint point, std::uint16_t keys);

  CPointListPtr object_points_;
  CPointListPtr transformed_points_;
  CPointListPtr handle_box_;
  ComPtr<IShaper> shaper_;
  double time_ = 0.0;
  RealPoint frame_size_{0.0, 0.0};
  IntPoint grab_offset_;
  // The canvas point of the drag point without the grab offset (where Space
  // or Enter commit).
  IntPoint drag_canvas_;

 private:
  // Draws (or, drawn again, erases) the whole feedback.
  void DrawAll(ui::DeviceContext& dc);
  void EraseAll();
  void DrawBox(ui::DeviceContext& dc);
  void DrawPreview(ui::DeviceContext& dc, IPointList* preview);

  // The object outline on the screen (the snapshot's or the last preview).
  CPointListPtr shown_preview_;
};

}  // namespace mosaro
