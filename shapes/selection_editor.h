#pragma once
// CSelectionEditor: the marquee tool. While it is the view's editor it shows
// the current selection as marching ants, turns a dragged (or click, move,
// click) rectangle into a create-object action (2) with "points" (the closed
// five-point rectangle) and "addSubRep" (the combine mode), and a press on a
// selected pixel (or anywhere with Alt) drags the selected pixels away: a
// move, or a copy with Ctrl.
//
// Combine mode: the setting "selectionAddSubRep" (0 replace, 1 add, 2
// subtract), Shift making it add and then Ctrl subtract, read at the moment
// of use.
//
// States: 0 idle, 1 pressed and still within the drag threshold, 2 dragging
// a rectangle, 3 clicked without a drag (the far corner follows the pointer
// until the next click). Enter and Space apply, Escape and the right button
// cancel.

#include <cstdint>

#include "core/int_rect.h"
#include "shapes/selection_outline.h"
#include "shapers/editor.h"

namespace mosaro {

class CSelectionEditor : public CEditor {
 public:
  static constexpr int kPromptIdle = 58006;
  static constexpr int kPromptDefining = 58007;
  static constexpr int kPromptClickAgain = 58008;
  static constexpr std::int32_t kAntsMilliseconds = 150;
  // The cursor code that offers a drag of the selected pixels.
  static constexpr std::int16_t kMoveCursorCode = 10;

  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void UpdateCursor(IntPoint point, bool captured) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;
  void OnTimer() override;
  void SetModifierKeys(std::uint16_t modifiers) override;
  // While the selected pixels are dragged: the outline's bounds.
  IntRect GetCurrentObjectRect() override;

  // The cursor id the idle pointer shows (0 the arrow, 10 a move).
  std::int16_t cursor_code() const { return cursor_code_; }
  bool ants_running() const { return ants_running_; }
  ISelectionOutline* outline() const { return outline_.get(); }
  // The rectangle's two corners (image coordinates).
  RealPoint first_corner() const { return first_corner_; }
  RealPoint second_corner() const { return second_corner_; }

  // The cursor resource of a selection tool for a combine mode (0 replace,
  // 1 add, 2 subtract) with the button down or up; 0 for other tools.
  static std::int16_t CursorFor(const std::string& shaper, int mode, bool button_down);

 protected:
  // The combine mode of a gesture from the setting and the keys.
  int CombineMode(bool shift, bool ctrl);
  void FinishSelection(bool cancel);
  // The rubber band XORed on (or off) the view, or into a paint's context.
  void DrawBand();
  void DrawBand(ui::DeviceContext& dc);
  void DragSelection(IntPoint press);
  // The selection layer's frame at the view's time, or null.
  ComPtr<IPict> SelectionFrame();
  // Whether the image pixel is selected at the view's time.
  bool IsSelectedPixel(IntPoint pixel);
  void ShowPrompt(IntPoint point);

  CSelectionOutlinePtr outline_;
  RealPoint first_corner_;
  RealPoint second_corner_;
  bool ants_running_ = false;
  bool band_drawn_ = false;
  int band_phase_ = 0;
  std::int16_t cursor_code_ = 0;
  bool busy_ = false;
  bool shift_down_ = false;
  bool ctrl_down_ = false;
  // What the outline was last prepared for.
  std::int16_t prepared_zoom_ = 0;
  IntRect prepared_client_;
  IntPoint prepared_origin_{0, 0};
  bool prepared_ = false;
};

}  // namespace mosaro
