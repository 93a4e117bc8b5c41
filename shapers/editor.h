#pragma once
// CEditor: the base of every editor (the tool editors of the shaper kinds and
// the edit modes). It keeps what all editors share: the view it works in, the
// outline feedback drawn by inversion, the cursor choice from four cursor
// tables, the click-or-drag decision (the program-wide drag threshold), the
// inverse of an object's transform for one point, moving the active object
// by keys and dragging it out of the view.
//
// Status-bar prompts and readouts go through the EditorStatus the program
// installs (none: they are not shown). Dragging the active object out of the
// view goes through the ShapeDragger the program installs; without one a drag
// drops nothing and editing goes on.

#include <array>
#include <cstdint>
#include <string>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/editor.h"
#include "core/interfaces/point_list.h"
#include "shapers/path_outline_drawer.h"

namespace mosaro {

class IEditEngine;
class IMovieDocument;
class IPict;
class ISettingsTable;

// The status bar as the editors use it: pane 0 shows prompts by string id,
// panes 1 and 2 readouts.
class EditorStatus {
 public:
  virtual ~EditorStatus() = default;
  virtual void SetPrompt(int id) = 0;
  virtual void SetValueText(int pane, const std::string& text) = 0;
  virtual void ShowXY(int pane, int x, int y) = 0;
  // Three angles in whole degrees.
  virtual void ShowDegrees(int pane, int x, int y, int z) = 0;
  virtual void ClearValue(int pane) = 0;
};
void SetEditorStatus(EditorStatus* status);
EditorStatus* GetEditorStatus();

// A drag of the active object out of a view, as data.
struct ShapeDrag {
  IMovieViewSite* view = nullptr;
  IntRect image_rect;       // the object's extent, grown for the brush
  IntPoint grab_offset;     // press point minus the canvas point of its top-left
  IntRect drag_rect;        // the press point +- the drag threshold
  int allowed_effects = 3;  // 1 copy, 2 move
  int default_effect = 2;
};
class ShapeDragger {
 public:
  virtual ~ShapeDragger() = default;
  // Runs the drag; true when the data was dropped somewhere.
  virtual bool DragActiveObject(const ShapeDrag& drag) = 0;
};
void SetShapeDragger(ShapeDragger* dragger);

// The program-wide drag threshold in view pixels (initially 4).
void SetDragThreshold(int pixels);
int GetDragThreshold();

// A cursor table: ids by row (0 while the mouse is captured or pressed, 1
// otherwise) and the edit scope (0 frame mode, 1 segment start, 2 segment
// end, 3 between).
using CursorTable = std::array<std::array<std::int16_t, 4>, 2>;
// Cursors by state: idle, busy (states 1 and 2), state 3 (-1: as busy).
using StateCursors = std::array<std::int16_t, 3>;
const CursorTable& GetHandleCursorTable();
const CursorTable& GetShapeCursorTable();

// Sets a cursor resource (-1: the arrow) on a view's window.
void SetViewCursor(IMovieViewSite* view, std::int16_t id);

class CEditor : public CComObject<IEditor> {
 public:
  // IEditor
  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  std::int16_t OnSetCursor(void* window, std::int32_t hit_test, std::int32_t message, IntPoint point,
                           double pressure) override;
  void UpdateCursor(IntPoint point, bool captured) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  std::int16_t Reserved() override { return 0; }
  void Draw(ui::DeviceContext& dc) override;
  void OnTimer() override {}
  void SetModifierKeys(std::uint16_t modifiers) override;
  void MoveBy(const RealPoint& delta) override;

  // Stores the last input; tools act on it.
  virtual void PointInput(RealPoint point, double time);
  // Follows the mouse outside a drag: the cursor while idle, the image point
  // (snapped while snapping) shown in readout 1 (first) or 2, and the prompt
  // unless it is -1.
  virtual RealPoint TrackPoint(IntPoint point, bool first_readout, int prompt_id);
  // Flags: 1 the outline, 2 square handles, 4 the centre cross at the
  // transform's position.
  virtual void DrawFeedback(ui::DeviceContext& dc, bool closed, int flags);
  virtual bool CanDrawFeedback() { return true; }
  virtual void SetCapture(bool on);
  virtual void DragShape(const IntRect& shape_rect, IntPoint press);
  void SetCursorTables(const StateCursors* state, const StateCursors* alternate, const CursorTable* handles,
                       const CursorTable* shapes);
  // The image point in the edited object's own plane (the inverse of its
  // transform); with correct, the foreshortening about the reference point
  // is corrected too.
  virtual RealPoint TransformPoint(RealPoint point, bool correct);
  bool IsBusy() const { return state_ != 0; }
  virtual bool IsFilledShape() { return true; }
  // The extent of the active object at the view's time, or an empty rectangle.
  virtual IntRect GetCurrentObjectRect();

  void StartDragThreshold(IntPoint point);
  // While the point lies in the press point +- the threshold (right and
  // bottom excluded).
  bool IsWithinDragThreshold(IntPoint point) const;
  // The mask layer's frame at the view's time while the mask is on.
  ComPtr<IPict> GetMaskFrame();

  // The edited object's transform.
  struct Transform {
    RealPoint scale{1.0, 1.0};
    double x_rotation = 0.0, y_rotation = 0.0, z_rotation = 0.0;
    RealPoint position{0.0, 0.0};
  };
  Transform& transform() { return transform_; }
  std::int16_t state() const { return state_; }
  std::uint16_t modifiers() const { return modifiers_; }
  IMovieViewSite* view() const { return view_; }

 protected:
  CEditor() = default;
  ~CEditor() override;

  // Shows a cursor resource (-1: the arrow) over the view.
  virtual void ShowCursor(std::int16_t id) { SetViewCursor(view_, id); }

  IMovieDocument* Document() const;
  IEditEngine* Engine() const;
  // Runs action 1 with the table on the view's document through its host.
  void ExecuteSettingsAction(ISettingsTable* table);
  static EditorStatus* Status() { return GetEditorStatus(); }

  static constexpr IntPoint kNoPoint{-32768, -32768};

  IMovieViewSite* view_ = nullptr;
  PathOutlineDrawer drawer_;
  bool feedback_shown_ = false;
  CPointListPtr outline_points_;
  CPointListPtr saved_points_;
  const StateCursors* state_cursors_ = nullptr;
  const StateCursors* alternate_state_cursors_ = nullptr;
  const CursorTable* handle_cursors_ = nullptr;
  const CursorTable* shape_cursors_ = nullptr;
  Transform transform_;
  RealPoint work_point_;
  RealPoint reference_point_;
  bool handle_drag_ = false;
  std::uint16_t modifiers_ = 0;
  RealPoint anchor_;
  RealPoint input_point_;
  double input_time_ = 0.0;
  bool captured_ = false;
  IntPoint last_mouse_ = kNoPoint;
  IntRect click_slop_;
  std::int16_t state_ = 0;
};

}  // namespace mosaro
