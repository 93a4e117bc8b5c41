#pragma once
// The drawing tools of the vector shapes. CGeomEditor turns a view's mouse
// and key calls into a new shape (press and drag, or click, move and click)
// or into the reshaping of the active one (a handle dragged), and executes
// the finished geometry as one action: create object (2) for a new shape,
// change settings (1, "points" only) for a reshaped one. While the user
// works it keeps an inverted outline on the view and shows the mode's
// prompt and the anchor and extent in the status bar.
//
// Modes: 1 ready to define, 2 defining, 3 click again to define, 4 ready to
// modify, 5 modifying, 6 click again to modify, 0 none.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/interfaces/point_list.h"
#include "shapers/editor.h"

namespace mosaro {

class CGeomEditor : public CEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;
  void SetModifierKeys(std::uint16_t modifiers) override;
  void PointInput(RealPoint point, double time) override;

  int mode() const { return mode_; }
  // The outline as drawn (image coordinates), or null.
  const IPointList* feedback() const { return outline_points_.get(); }

 protected:
  // The kind's points (shape coordinates) for a handle position.
  virtual CPointListPtr MakeKindPoints(RealPoint handle) = 0;
  // The handle position after the kind's constraints (shape coordinates).
  virtual RealPoint ConstrainHandle(RealPoint handle) { return handle; }
  // Bounds wider and higher than 0.
  virtual bool IsValidShape(const IPointList& points);
  virtual int PromptFor(int mode) = 0;
  virtual bool IsOutlineClosed() { return true; }
  // The point a grabbed handle moves from (shape coordinates).
  virtual RealPoint FixedPointFor(std::int32_t handle);
  virtual const char* KindName() = 0;
  // Called at each new press and each grabbed handle.
  virtual void OnShapeStarted() {}

  // The constraints of the line-like tools, from the fixed point: Ctrl keeps
  // the recorded direction, Shift snaps to 15 degrees, Alt keeps the
  // recorded length.
  RealPoint ConstrainDirection(RealPoint handle) const;
  // Records the direction and length from the fixed point to the handle.
  void RecordDirection(RealPoint handle);
  // A 16-bit tool setting through the host (fallback when unset).
  std::int16_t GetShortSetting(const char* key, std::int16_t fallback = 0);
  void CancelShape();
  // The active object's "points" replaced by these through the settings
  // action, then its feedback loaded again.
  void ExecutePoints(CPointListPtr points);
  // The vertex shapes' IsValidShape: two points or more, not all in one
  // place.
  static bool HasTwoPlaces(const IPointList& points);
  // The vertex shapes' FixedPointFor: the vertex before the handle (the
  // second for the first).
  RealPoint VertexBefore(std::int32_t handle) const;

  // The feedback of the active object when it is of this tool's kind
  // (mode 4), invalidated for the next paint.
  void LoadActiveShape();
  CPointListPtr BuildPoints(RealPoint image, bool transform);
  // The shape's stored points from the kind's construction points (the
  // ellipse's box gives its outline).
  virtual CPointListPtr ShapePoints(CPointListPtr kind_points) { return kind_points; }
  // Keeps the points as the local ones and shows them transformed.
  virtual void SetFeedbackPoints(const IPointList& points);
  // Shape coordinates to image coordinates by the editor's transform.
  void TransformToImage(IPointList& points);
  void CreateShape(IntPoint point);
  void EraseFeedback();
  void ShowFeedback(int flags);
  IntPoint ToCanvas(RealPoint image);
  int IdleMode();

  int mode_ = 0;
  bool modifying_ = false;
  bool cancelled_ = false;
  int drawn_flags_ = 0;
  RealPoint drag_anchor_;
  RealPoint fixed_point_;
  RealPoint handle_point_;
  RealPoint constrained_;
  IntPoint grab_offset_{0, 0};
  double recorded_angle_ = 0.0;
  double recorded_length_ = 0.0;
};

// The open shapes drawn with the brush: the feedback is drawn open.
class CTimedGeomEditor : public CGeomEditor {
 public:
  bool IsFilledShape() override { return false; }

 protected:
  bool IsOutlineClosed() override { return false; }
};

// The line: "points" holds the end dragged last, then the fixed end.
class CLineSegmentEditor : public CTimedGeomEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  void SetModifierKeys(std::uint16_t modifiers) override;

 protected:
  CPointListPtr MakeKindPoints(RealPoint handle) override;
  RealPoint ConstrainHandle(RealPoint handle) override { return ConstrainDirection(handle); }
  bool IsValidShape(const IPointList& points) override;
  int PromptFor(int mode) override;
  RealPoint FixedPointFor(std::int32_t handle) override;
  const char* KindName() override { return "LineSegment"; }
  void OnShapeStarted() override { RecordDirection(handle_point_); }
};

// The rectangle: the box from the fixed corner to the handle. Shift makes a
// square, Ctrl keeps the proportions the box had when the first modifier
// went down, and Alt (or "rectangleCenterCreate") puts the centre on the
// press point.
class CRectangleEditor : public CGeomEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return GetShortSetting("rectangleOutlineMode") == 0; }

 protected:
  CPointListPtr MakeKindPoints(RealPoint handle) override;
  int PromptFor(int mode) override;
  RealPoint FixedPointFor(std::int32_t handle) override;
  const char* KindName() override { return "Rectangle"; }
  void OnShapeStarted() override;
  // The setting that puts the centre on the press point.
  virtual const char* CentreCreateKey() { return "rectangleCenterCreate"; }

  bool centre_create_ = false;
};

// The click-built shapes: each click places a vertex and the next one
// follows the pointer; a double-click, Enter or Space, or a click on the
// last placed vertex ends the shape (the polygon also on its first vertex);
// Backspace takes back the last vertex; Escape or the right button drops it.
// Handles of the active shape reshape it; Ctrl+Shift on a vertex deletes
// it, on a segment inserts one there (frame mode only).
class CVertexEditor : public CGeomEditor {
 public:
  void EndEdit(std::int16_t cancel) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void SetModifierKeys(std::uint16_t modifiers) override;

  bool IsBuilding() const { return phase_ != 0; }
  int beeps() const { return beeps_; }

 protected:
  CPointListPtr MakeKindPoints(RealPoint handle) override;
  RealPoint ConstrainHandle(RealPoint handle) override { return ConstrainDirection(handle); }
  bool IsValidShape(const IPointList& points) override;
  RealPoint FixedPointFor(std::int32_t handle) override;
  // The fewest vertices a shape of the kind keeps.
  virtual std::int32_t MinimumVertices() const { return 2; }
  // The segment of the shown outline near the image point (the one that
  // starts at that vertex), or -1.
  virtual std::int32_t FindSegment(RealPoint image);
  // A click on the first vertex ends the shape.
  virtual bool EndsOnFirstVertex() const { return false; }
  void Beep();

 private:
  void Start(IntPoint point, double pressure);
  void Extend(IntPoint point, bool double_click, double pressure);
  void FinishBuilding(IntPoint point, bool drop_moving);
  bool InTimeMode();

  int phase_ = 0;  // 0 not building, 1 placed with the button down, 2 dragged, 3 released
  std::int32_t edited_ = 0;
  int beeps_ = 0;
};

class CPolylineEditor : public CVertexEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return false; }

 protected:
  bool IsOutlineClosed() override { return false; }
  int PromptFor(int mode) override;
  const char* KindName() override { return "Polyline"; }
};

class CPolygonEditor : public CVertexEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return GetShortSetting("polygonPaintStyle") != 0; }

 protected:
  bool IsOutlineClosed() override { return outline_points_ && outline_points_->GetCount() > 2; }
  int PromptFor(int mode) override;
  const char* KindName() override { return "Polygon"; }
  std::int32_t MinimumVertices() const override { return 3; }
  bool EndsOnFirstVertex() const override { return true; }
};

// The curves: the control points are placed as the polyline's and the
// polygon's vertices; the outline shown is the spline through them, with the
// tool's tension, continuity and bias read when an edit begins.
class CHermiteCurveEditor : public CPolylineEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  void DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) override;

 protected:
  int PromptFor(int mode) override;
  const char* KindName() override { return "HermiteCurve"; }
  std::int32_t FindSegment(RealPoint image) override;

 private:
  double tension_ = 0.0, continuity_ = 0.0, bias_ = 0.0;
};

class CHermiteClosedCurveEditor : public CPolygonEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return GetShortSetting("hermiteClosedCurvePaintStyle") != 0; }
  void DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) override;

 protected:
  int PromptFor(int mode) override;
  const char* KindName() override { return "HermiteClosedCurve"; }
  std::int32_t FindSegment(RealPoint image) override;

 private:
  double tension_ = 0.0, continuity_ = 0.0, bias_ = 0.0;
};

// The ellipse: drawn and reshaped as the rectangle it fills (handles at the
// box's corners), stored as 240 points of the inscribed ellipse.
class CEllipseEditor : public CRectangleEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return GetShortSetting("ellipsePaintStyle") != 0; }
  void DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) override;

 protected:
  CPointListPtr ShapePoints(CPointListPtr kind_points) override;
  void SetFeedbackPoints(const IPointList& points) override;
  int PromptFor(int mode) override;
  const char* KindName() override { return "Ellipse"; }
  const char* CentreCreateKey() override { return "ellipseCenterCreate"; }
};

// The regular polygon and the star: a box dragged from corner to corner
// (Shift square, Ctrl proportions, Alt centre-out) or, with the kind's
// centre-create setting, a centre and a first vertex (Ctrl keeps the
// direction, Shift snaps it to 15 degrees, Alt keeps the length). Handles
// are the vertices; Ctrl+Shift on one deletes it (frame mode, more than 3).
class CRadialShapeEditor : public CGeomEditor {
 public:
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void SetModifierKeys(std::uint16_t modifiers) override;
  void DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) override;

 protected:
  // The kind's vertices in box mode (corners) or centre mode (centre and
  // first vertex).
  virtual CPointListPtr MakeVertices(RealPoint a, RealPoint b, bool from_centre) = 0;
  virtual const char* CentreCreateKey() = 0;
  CPointListPtr MakeKindPoints(RealPoint handle) override;
  RealPoint ConstrainHandle(RealPoint handle) override;
  bool IsValidShape(const IPointList& points) override;
  RealPoint FixedPointFor(std::int32_t handle) override;
  void OnShapeStarted() override;

  std::int32_t grabbed_ = -1;
  bool centre_create_ = false;
};

class CRegularPolygonEditor : public CRadialShapeEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return GetShortSetting("regularPolygonPaintStyle") != 0; }

 protected:
  CPointListPtr MakeVertices(RealPoint a, RealPoint b, bool from_centre) override;
  const char* CentreCreateKey() override { return "regularPolygonCenterCreate"; }
  int PromptFor(int mode) override;
  const char* KindName() override { return "RegularPolygon"; }

 private:
  std::int32_t sides_ = 5;
};

class CStarEditor : public CRadialShapeEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  bool IsFilledShape() override { return GetShortSetting("starPaintStyle") != 0; }

 protected:
  CPointListPtr MakeVertices(RealPoint a, RealPoint b, bool from_centre) override;
  const char* CentreCreateKey() override { return "starCenterCreate"; }
  int PromptFor(int mode) override;
  const char* KindName() override { return "Star"; }

 private:
  std::int32_t points_ = 5;
  std::int32_t steepness_ = 33;
};

// The box of a corner from an anchor with the modifiers: Shift a square,
// else Ctrl the proportions of the reference point, else centre-out. The
// corner as adjusted is handed back.
CPointListPtr BoxWithModifiers(RealPoint& corner, RealPoint anchor, RealPoint reference, bool centre_out,
                               std::uint16_t modifiers);

}  // namespace mosaro
