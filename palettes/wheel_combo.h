#pragma once
// An integer edit paired with a WispWheel; the parent hears each change
// through `changed` (edit id, ComboCode) as for NumberCombo, code 4 meaning
// the wheel was released. Releasing the wheel leaves the edit's last value
// as it was, so Escape afterwards restores the value from before the turn.

#include "palettes/combo_codes.h"
#include "palettes/parsed_edit.h"

namespace mosaro::palettes {

class WispWheel;

class WheelCombo : public NumberParsedEdit {
  Q_OBJECT

 public:
  explicit WheelCombo(QWidget* parent = nullptr);

  // False when the parent has no wheel of `wheel_id`.
  bool Attach(int wheel_id, QWidget* parent, std::int32_t minimum, std::int32_t maximum, double offset_degrees,
              int mode, bool notify_while_dragging);
  void SetValue(std::int32_t value);
  void SetRange(std::int32_t minimum, std::int32_t maximum, double offset_degrees);
  // The wheel, then the edit.
  void EnableWindow(bool enable);
  WispWheel* Wheel() const { return wheel_; }

 protected:
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnWheel(int code, int value);

  WispWheel* wheel_ = nullptr;
  bool notify_while_dragging_ = false;
};

}  // namespace mosaro::palettes
