#pragma once
// CLassoEditor: the lasso tool. It keeps the marquee's ants, cursors and drag
// of the selected pixels, and replaces the rectangle with a path: drawn
// freehand while the button is held (the release closes and selects it), or
// as a polygon (a click without a drag starts one; each later click adds a
// vertex, the end follows the pointer, a double-click, Enter or Space closes
// and selects it). Backspace takes the moving end back to the previous
// vertex; Escape and the right button cancel. The path shows inverted, with
// a dotted line closing it.
//
// CWandEditor: the wand and separator tools. Every point the pointer passes
// while the button is held is a seed; the release selects the regions grown
// from their colours (a click is a one-point path). Enter and Space finish,
// Escape cancels.
//
// Both execute action 2 with "points" (the path, time and pressure 0) and
// "addSubRep" (the marquee's combine mode). A path at the point list's limit
// takes no more points and still finishes (a lasso keeps room to close).

#include <cstdint>
#include <span>
#include <vector>

#include <QPoint>

#include "core/interfaces/point_list.h"
#include "shapes/selection_editor.h"

namespace mosaro {

// Feedback lines inverted on a view: each segment without its last pixel, so
// that the segments of a path join without a gap and drawing the same
// segments again takes them off. A dotted segment inverts every other pixel.
void InvertSegment(ui::DeviceContext& dc, QPoint from, QPoint to, bool dotted);
// The first count points of the path (image coordinates) as segments in the
// view's canvas.
void InvertPathSegments(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList& path, std::int32_t count);

class CLassoEditor : public CSelectionEditor {
 public:
  static constexpr int kPromptIdle = 58009;
  static constexpr int kPromptDrawing = 58010;
  static constexpr int kPromptExtend = 58011;
  static constexpr std::uint16_t kBackspace = 8;

  void EndEdit(std::int16_t cancel) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;

  // The path being drawn (image coordinates), or null.
  IPointList* path() const { return path_.get(); }
  bool auto_finish() const { return auto_finish_; }

 protected:
  // Ends the path: erases it and releases the capture; cancel begins editing
  // again, otherwise the path (closed with close) is executed.
  void FinishPath(bool close, bool cancel);
  // Appends a point unless the list is full (one place kept for closing).
  bool AppendPoint(RealPoint point);
  // The path and, with closing, its dotted closing line, inverted on the
  // view (or into a paint's context).
  void DrawPath(bool closing);
  void DrawPath(ui::DeviceContext& dc, bool closing);
  // Whether a press should start dragging the selected pixels.
  bool PressDragsSelection(IntPoint point);
  // The image point of a view point, snapped while snapping is on.
  RealPoint ImagePoint(IntPoint point);

  CPointListPtr path_;
  bool auto_finish_ = false;
  bool path_drawn_ = false;
  bool closing_drawn_ = false;
};

class CWandEditor : public CLassoEditor {
 public:
  static constexpr int kPromptWand = 58012;
  static constexpr int kPromptSeparator = 58115;

  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;

 private:
  int Prompt();
};

}  // namespace mosaro
