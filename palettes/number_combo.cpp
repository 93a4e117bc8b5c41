/*
 * Keeps an integer edit and a slider on one value. Slider notifications arrive in OnSlider and
 * typed keys in HandleKey; each brings the other control up to date and then reports to the
 * parent. Attach has to succeed first, since it finds the slider and connects it; until then the
 * edit works alone.
 */
#include "palettes/number_combo.h"

#include "palettes/wisp_slider.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::palettes {

NumberCombo::NumberCombo(QWidget* parent) : NumberParsedEdit(parent) {}

bool NumberCombo::Attach(int slider_id, QWidget* parent, std::int32_t minimum, std::int32_t maximum,
                         bool notify_while_dragging) {
  notify_while_dragging_ = notify_while_dragging;
  SubclassEdit(ui::ControlIdOf(this), parent, minimum, maximum);
  setModified(false);
  slider_ = qobject_cast<WispSlider*>(ui::FindControl(parent, slider_id));
  if (!slider_ || !slider_->Attach(minimum, maximum, true)) return false;
  // The unique connection keeps a repeated Attach to the same slider from handling each
  // notification twice.
  connect(slider_, &WispSlider::notify, this, &NumberCombo::OnSlider, Qt::UniqueConnection);
  return true;
}

void NumberCombo::SetValue(std::int32_t value) {
  NumberParsedEdit::SetValue(value);
  if (slider_) slider_->SetPos(value, true);
}

void NumberCombo::SetRange(std::int32_t minimum, std::int32_t maximum) {
  NumberParsedEdit::SetRange(minimum, maximum);
  if (slider_) slider_->SetRange(minimum, maximum, true);
}

void NumberCombo::EnableWindow(bool enable) {
  if (slider_) slider_->setEnabled(enable);
  setEnabled(enable);
}

void NumberCombo::OnSlider(int code, int) {
  switch (code) {
    case kSliderLeftStep:
      SetValue(GetValue() - 1);
      break;
    case kSliderRightStep:
      SetValue(GetValue() + 1);
      break;
    case kSliderDrag:
      // The base SetValue suffices, as the slider already stands at this position. The return
      // skips AcceptStep, so a drag is accepted once, at its release.
      NumberParsedEdit::SetValue(slider_->GetPos());
      if (notify_while_dragging_) emit changed(Id(), kComboDragged);
      return;
    case kSliderRelease:
      NumberParsedEdit::SetValue(slider_->GetPos());
      break;
    default:
      return;
  }
  AcceptStep();
}

bool NumberCombo::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Return) {
    const std::string t = text().toStdString();
    // Empty or unreadable text gives nullopt, never counts as unchanged, and goes on to the base
    // class.
    const std::optional<std::int32_t> read = t.empty() ? std::nullopt : ReadLong(t);
    if (read && *read == LastValue()) {
      emit changed(Id(), kComboEnterUnchanged);
      return false;
    }
  }
  NumberParsedEdit::HandleKey(key, modifiers);
  if (key == Qt::Key_Return) {
    if (slider_) slider_->SetPos(GetValue(), true);
    emit changed(Id(), kComboEnterChanged);
  }
  return false;
}

void NumberCombo::focusOutEvent(QFocusEvent* event) {
  NumberParsedEdit::focusOutEvent(event);
  // Typed digits reach the slider here or on Enter, not with each key.
  if (slider_) slider_->SetPos(GetValue(), true);
  emit changed(Id(), kComboFocusLost);
}

}  // namespace mosaro::palettes
