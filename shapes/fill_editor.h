#pragma once
// CFillEditor: the flood fill and edge fill tools. A click, or a drag over
// several colours, executes action 2 with the gesture's "points" (and a
// neutral transform); the fill that comes of it floats as the active object
// and shows as a floating selection does (its outline blinking once a
// second) until it is rendered. A press inside the floating fill (or
// anywhere with Alt) drags it out of the view as data. The right button
// cancels a drag that collects colours.

#include <cstdint>
#include <string>

#include "shapers/floater_editor.h"

namespace mosaro {

class CFillEditor final : public CFloaterEditor {
 public:
  static constexpr int kPromptFlood = 58045;
  static constexpr int kPromptEdge = 58046;
  static constexpr std::int16_t kMoveCursor = 10;

  explicit CFillEditor(bool edge) : edge_(edge) {}

  void EndEdit(std::int16_t repaint) override;
  void UpdateCursor(IntPoint point, bool captured) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  void Draw(ui::DeviceContext& dc) override;

  bool edge() const { return edge_; }
  // The colours' path being collected, or null.
  IPointList* path() const { return path_.get(); }
  std::int16_t cursor() const { return cursor_; }

  // The cursor of a fill tool with the button down or up; -1 (the arrow)
  // for other tools.
  static std::int16_t CursorFor(const std::string& shaper, bool button_down);

 private:
  bool InsideObject(IntPoint point) const;
  // Inverts the collected path on the view (drawing it or taking it off).
  void DrawPath();
  void EndPath();

  bool edge_;
  CPointListPtr path_;
  std::int16_t cursor_ = -1;
};

}  // namespace mosaro
