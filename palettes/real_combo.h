#pragma once
// A real-number edit paired with a WispSlider over 0..1,000,000,000: the
// position of a value is trunc((v - minimum) / (maximum - minimum) x 1e9)
// (0 and 1e9 at and beyond the bounds); the value of a position is minimum +
// (maximum - minimum) x p x 1e-9, snapped towards zero to a multiple of the
// step (none when the step is 0). The arrows step by 1.0 whatever the step.
// Changes reach the parent as for NumberCombo.

#include "palettes/combo_codes.h"
#include "palettes/real_parsed_edit.h"

namespace mosaro::palettes {

class WispSlider;

inline constexpr std::int32_t kRealSliderPositions = 1'000'000'000;

// The slider position of a value, and the value of a position.
std::int32_t RealSliderPosition(double value, double minimum, double maximum);
double RealSliderValue(std::int32_t position, double minimum, double maximum, double step);

class RealCombo : public RealParsedEdit {
  Q_OBJECT

 public:
  explicit RealCombo(QWidget* parent = nullptr);

  bool Attach(int slider_id, QWidget* parent, double minimum, double maximum, bool notify_while_dragging);
  void SetValue(double value);
  void SetRange(double minimum, double maximum);
  void SetStep(double step) { step_ = step; }
  double GetStep() const { return step_; }
  void EnableWindow(bool enable);
  WispSlider* Slider() const { return slider_; }

 protected:
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnSlider(int code, int position);
  void MoveSlider();

  WispSlider* slider_ = nullptr;
  bool notify_while_dragging_ = false;
  double step_ = 0.0;
};

}  // namespace mosaro::palettes
