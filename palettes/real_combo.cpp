/*
 * Keeps a typed number and a slider in step, with the text as the source. MoveSlider places the
 * thumb from GetValue after Return or a focus loss, and OnSlider turns slider codes into new text.
 * Attach connects the signal last, so OnSlider can rely on a slider, while the other methods test
 * the pointer, which is null until Attach finds one.
 */
#include "palettes/real_combo.h"

#include <QFocusEvent>
#include <cmath>

#include "palettes/wisp_slider.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::palettes {

std::int32_t RealSliderPosition(double value, double minimum, double maximum) {
  if (value <= minimum) return 0;
  if (value >= maximum) return kRealSliderPositions;
  return static_cast<std::int32_t>((value - minimum) / (maximum - minimum) * kRealSliderPositions);
}

double RealSliderValue(std::int32_t position, double minimum, double maximum, double step) {
  if (position <= 0) return minimum;
  if (position >= kRealSliderPositions) return maximum;
  const double v = minimum + (maximum - minimum) * position * 1e-9;
  // fmod keeps the sign of v: with step 0.5, -0.7 becomes -0.5. The bounds return above unsnapped,
  // so a maximum that is no multiple of the step can still be reached.
  return step == 0.0 ? v : v - std::fmod(v, step);
}

RealCombo::RealCombo(QWidget* parent) : RealParsedEdit(parent) {}

bool RealCombo::Attach(int slider_id, QWidget* parent, double minimum, double maximum, bool notify_while_dragging) {
  notify_while_dragging_ = notify_while_dragging;
  SubclassEdit(ui::ControlIdOf(this), parent, minimum, maximum);
  setModified(false);
  slider_ = qobject_cast<WispSlider*>(ui::FindControl(parent, slider_id));
  if (!slider_ ||
      !slider_->Attach(RealSliderPosition(minimum, minimum, maximum), RealSliderPosition(maximum, minimum, maximum),
                       true))
    return false;
  connect(slider_, &WispSlider::notify, this, &RealCombo::OnSlider, Qt::UniqueConnection);
  return true;
}

void RealCombo::MoveSlider() {
  if (slider_) slider_->SetPos(RealSliderPosition(GetValue(), Minimum(), Maximum()), true);
}

void RealCombo::SetValue(double value) {
  RealParsedEdit::SetValue(value);
  if (slider_) slider_->SetPos(RealSliderPosition(value, Minimum(), Maximum()), true);
}

void RealCombo::SetRange(double minimum, double maximum) {
  RealParsedEdit::SetRange(minimum, maximum);
  if (slider_)
    slider_->SetRange(RealSliderPosition(minimum, Minimum(), Maximum()),
                      RealSliderPosition(maximum, Minimum(), Maximum()), true);
}

void RealCombo::EnableWindow(bool enable) {
  if (slider_) slider_->setEnabled(enable);
  setEnabled(enable);
}

void RealCombo::OnSlider(int code, int) {
  const auto slider_value = [this] { return RealSliderValue(slider_->GetPos(), Minimum(), Maximum(), step_); };
  switch (code) {
    case kSliderLeftStep:
      SetValue(GetValue() - 1.0);
      break;
    case kSliderRightStep:
      SetValue(GetValue() + 1.0);
      break;
    case kSliderDrag:
      // Drag and release use the base SetValue, which leaves the thumb where the user holds it;
      // the arrows use this class's own, which moves it.
      RealParsedEdit::SetValue(slider_value());
      if (notify_while_dragging_) emit changed(Id(), kComboDragged);
      return;
    case kSliderRelease:
      RealParsedEdit::SetValue(slider_value());
      break;
    default:
      return;
  }
  AcceptStep();
}

bool RealCombo::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Return) {
    const std::string t = text().toStdString();
    const std::optional<double> read = t.empty() ? std::nullopt : ReadDouble(WithPoint(t));
    // WithPoint is used instead of GetText so that this test does not cut the control's text.
    // Empty text goes on to the base.
    if (read && *read == LastValue()) {
      emit changed(Id(), kComboEnterUnchanged);
      return false;
    }
  }
  RealParsedEdit::HandleKey(key, modifiers);
  if (key == Qt::Key_Return) {
    MoveSlider();
    emit changed(Id(), kComboEnterChanged);
  }
  return false;
}

void RealCombo::focusOutEvent(QFocusEvent* event) {
  // The base validates first and may replace the text, so the thumb follows the corrected value.
  RealParsedEdit::focusOutEvent(event);
  MoveSlider();
  emit changed(Id(), kComboFocusLost);
}

}  // namespace mosaro::palettes
