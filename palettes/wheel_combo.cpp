/*
 * Keeps an integer edit and its wheel on one value and reports to the parent through `changed`.
 * Turning the wheel writes to the edit, while typed text reaches the wheel on Return or when the
 * focus leaves. Attach connects the two; where no wheel was found, the setters work on the edit
 * alone.
 */
#include "palettes/wheel_combo.h"

#include "palettes/wisp_wheel.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::palettes {

WheelCombo::WheelCombo(QWidget* parent) : NumberParsedEdit(parent) {}

bool WheelCombo::Attach(int wheel_id, QWidget* parent, std::int32_t minimum, std::int32_t maximum,
                        double offset_degrees, int mode, bool notify_while_dragging) {
  notify_while_dragging_ = notify_while_dragging;
  SubclassEdit(ui::ControlIdOf(this), parent, minimum, maximum);
  wheel_ = qobject_cast<WispWheel*>(ui::FindControl(parent, wheel_id));
  if (!wheel_ || !wheel_->Attach(minimum, maximum, offset_degrees, mode)) return false;
  // A repeated Attach to the same wheel adds no second connection, which would report each move
  // twice.
  connect(wheel_, &WispWheel::notify, this, &WheelCombo::OnWheel, Qt::UniqueConnection);
  return true;
}

void WheelCombo::SetValue(std::int32_t value) {
  NumberParsedEdit::SetValue(value);
  if (wheel_) wheel_->SetPos(value, true);
}

void WheelCombo::SetRange(std::int32_t minimum, std::int32_t maximum, double offset_degrees) {
  NumberParsedEdit::SetRange(minimum, maximum);
  if (wheel_) wheel_->SetRange(minimum, maximum, offset_degrees, true);
}

void WheelCombo::EnableWindow(bool enable) {
  if (wheel_) wheel_->Enable(enable);
  setEnabled(enable);
}

void WheelCombo::OnWheel(int code, int) {
  switch (code) {
    case kWheelTurned:
      // The base class version writes the edit only; WheelCombo::SetValue would set the wheel
      // again from its own notification.
      NumberParsedEdit::SetValue(wheel_->GetPos());
      if (notify_while_dragging_) emit changed(Id(), kComboDragged);
      break;
    case kWheelPressed:
      setFocus(Qt::MouseFocusReason);
      // With all the text selected, typing after a click on the wheel replaces the number.
      selectAll();
      break;
    case kWheelReleased:
      NumberParsedEdit::SetValue(wheel_->GetPos());
      emit changed(Id(), kComboStepped);
      break;
    default:
      break;
  }
}

bool WheelCombo::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Return) {
    // The first blank-separated word: ReadLong stops at the blank.
    const std::optional<std::int32_t> read = ReadLong(text().toStdString());
    if (read && *read == LastValue()) {
      emit changed(Id(), kComboEnterUnchanged);
      return false;
    }
  }
  NumberParsedEdit::HandleKey(key, modifiers);
  if (key == Qt::Key_Return) {
    // Read after the base class has handled the key, so the wheel gets the value the edit settled
    // on.
    if (wheel_) wheel_->SetPos(GetValue(), true);
    emit changed(Id(), kComboEnterChanged);
  }
  return false;
}

void WheelCombo::focusOutEvent(QFocusEvent* event) {
  NumberParsedEdit::focusOutEvent(event);
  if (wheel_) wheel_->SetPos(GetValue(), true);
  emit changed(Id(), kComboFocusLost);
}

}  // namespace mosaro::palettes
