#pragma once
// CFloaterEditor: the tool of a floating selection. It shows the selection's
// outline blinking in the view (one second drawn, one second not, on the
// view's editor timer) with its centre cross always shown, and a press
// inside the outline (or anywhere with Alt) drags the selection out of the
// view as data. The fill tools' editor builds on it.

#include <cstdint>

#include "shapers/editor.h"

namespace mosaro {

class CFloaterEditor : public CEditor {
 public:
  static constexpr int kPrompt = 58001;
  static constexpr std::int32_t kBlinkMilliseconds = 1000;

  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t repaint) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint, std::uint16_t) override {}
  void Draw(ui::DeviceContext& dc) override;
  void OnTimer() override;

  // The selection's outline in image coordinates, or null.
  IPointList* Outline() const { return outline_points_.get(); }
  // True while the outline is drawn (the blink phase).
  bool IsOutlineShown() const { return feedback_shown_; }

 protected:
  // Whether a Draw has started the blinking (and so put the outline on).
  bool blink_started_ = false;
};

}  // namespace mosaro
