#pragma once
// An integer edit paired with a WispSlider: typing moves the slider, stepping
// or dragging the slider rewrites the edit, and the parent hears each change
// through `changed` (edit id, ComboCode). Enter on a changed value emits
// enterAccepted and then code 1; Enter on the unchanged value only code 5.

#include "palettes/combo_codes.h"
#include "palettes/parsed_edit.h"

namespace mosaro::palettes {

class WispSlider;

class NumberCombo : public NumberParsedEdit {
  Q_OBJECT

 public:
  explicit NumberCombo(QWidget* parent = nullptr);

  // Takes the edit with the range and pairs it with the parent's slider of
  // `slider_id` (arrows shown). False when there is no such slider or its
  // faces are missing.
  bool Attach(int slider_id, QWidget* parent, std::int32_t minimum, std::int32_t maximum,
              bool notify_while_dragging);
  // The edit (clamped), then the slider.
  void SetValue(std::int32_t value);
  void SetRange(std::int32_t minimum, std::int32_t maximum);
  // The slider, then the edit.
  void EnableWindow(bool enable);
  WispSlider* Slider() const { return slider_; }

 protected:
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnSlider(int code, int value);

  WispSlider* slider_ = nullptr;
  bool notify_while_dragging_ = false;
};

}  // namespace mosaro::palettes
