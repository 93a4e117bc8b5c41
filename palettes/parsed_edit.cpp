/*
 * Filters typing in line edits and turns their text into range-checked 32-bit numbers. Key presses
 * enter through ParsedEdit::event, which deals with Enter, Escape and Tab before it tests a
 * character against the style bits. ValueEdit maps those keys to validating, accepting or
 * restoring, and NumberParsedEdit carries these steps out on the text. The modified flag ties this
 * together: accepting or restoring a value clears it, so a second Enter or Escape can go to the
 * dialog's button. The combo box stands apart and catches Enter with an event filter.
 */
#include "palettes/parsed_edit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <limits>

#include "palettes/combo_codes.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/dialog.h"

namespace mosaro::palettes {

// Returns a single bit, so kParsePrintable covers just what the earlier tests leave over: a style
// of kParsePrintable alone refuses '7' and 'a' but takes a space.
std::uint16_t CharacterClass(char32_t c) {
  if (c < 0x20) return 0;
  if (c >= '0' && c <= '9') return kParseDigits;
  if (c == '-') return kParseMinus;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return kParseLetters;
  if (c == ':') return kParseColon;
  return kParsePrintable;
}

std::optional<std::int32_t> ReadLong(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  std::int64_t value = 0;
  // One above the largest int32, so "-2147483648" survives negation exactly while "99999999999"
  // stops here and ends as 2147483647. Capping at each digit also keeps value * 10 within 64 bits.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min(kLimit, value * 10 + (text[i] - '0'));
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

int PrintedLength(std::int32_t value) {
  if (value == 0) return 0;
  int length = value < 0 ? 1 : 0;
  // Widened before negation because the smallest int32 has no positive counterpart. -120 gives 1 +
  // 3 = 4.
  for (std::int64_t v = value < 0 ? -std::int64_t{value} : value; v > 0; v /= 10) ++length;
  return length;
}

void ShowEditText(QLineEdit* edit, const QString& text) {
  // Read before setText, which drops the selection.
  const bool select_all = edit->hasFocus() && edit->hasSelectedText();
  edit->setText(text);
  if (select_all) edit->selectAll();
}

// ParsedEdit

ParsedEdit::ParsedEdit(QWidget* parent) : QLineEdit(parent) {}

void ParsedEdit::SubclassEdit(int id, QWidget* notify, std::uint16_t style) {
  id_ = id;
  notify_ = notify;
  style_ = style;
}

void ParsedEdit::OnBadInput() {
  bool silence = false;
  // The flag is a local read right after the emit, so a receiver must be connected directly to
  // have any effect.
  emit badInput(id_, &silence);
  if (!silence) QApplication::beep();
}

bool ParsedEdit::HandleKey(int, Qt::KeyboardModifiers) { return false; }

bool ParsedEdit::AcceptsCharacter(char32_t c) const {
  const std::uint16_t cls = CharacterClass(c);
  // With digits and minus the style is 1 + 16 = 17: '-' (16) passes, 'a' (2) gives 0 and is
  // refused.
  return cls == 0 || (cls & style_) != 0;
}

void ParsedEdit::PostNextControl(bool previous) {
  QPointer<ParsedEdit> self(this);
  // Deferred until the key event has returned; focusNextPrevChild takes true for forward, hence
  // the negation.
  QTimer::singleShot(0, this, [self, previous] {
    if (self) self->focusNextPrevChild(!previous);
  });
}

// False means nothing was posted, and the caller then treats the key as an ordinary special key.
bool ParsedEdit::PressDialogButton(int key) {
  auto* dialog = qobject_cast<QDialog*>(notify_);
  if (!dialog) return false;
  QAbstractButton* target = nullptr;
  if (key == Qt::Key_Escape) {
    target = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, ui::kIdCancelButton));
  } else {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->isDefault() && ui::ControlIdOf(b) > 0) target = b;
  }
  if (!target) return false;
  QPointer<QAbstractButton> button(target);
  // The dialog as context drops the click if the dialog goes first; the QPointer covers the button
  // alone being deleted.
  QTimer::singleShot(0, dialog, [button] {
    if (button) button->click();
  });
  return true;
}

bool ParsedEdit::event(QEvent* e) {
  if (e->type() != QEvent::KeyPress) return QLineEdit::event(e);
  auto* key = static_cast<QKeyEvent*>(e);
  const int k = key->key();
  const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
  const bool special = enter || k == Qt::Key_Escape || k == Qt::Key_Tab || k == Qt::Key_Backtab;
  if ((enter || k == Qt::Key_Escape) && !isModified() && PressDialogButton(k)) {
    e->accept();
    return true;
  }
  // Both Enter keys arrive as Key_Return, so overrides need one case.
  const int handled_key = k == Qt::Key_Enter ? Qt::Key_Return : k;
  if (HandleKey(handled_key, key->modifiers()) || special) {
    // These keys never reach the edit's own handling: Enter there would end
    // the dialog and Tab would move the focus without validation.
    e->accept();
    return true;
  }
  const QString text = key->text();
  // Ctrl and Alt combinations skip the filter and go on to QLineEdit as shortcuts.
  if (!text.isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const char32_t c = text.toUcs4().value(0);
    if (!AcceptsCharacter(c)) {
      OnBadInput();
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

// ValueEdit

ValueEdit::ValueEdit(QWidget* parent) : ParsedEdit(parent) {}

bool ValueEdit::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Return:
      // Validation comes first so that AcceptValue reads corrected text; the signal comes last,
      // when the new value is already stored. Returning false still keeps the key from QLineEdit,
      // since event swallows special keys.
      Validate();
      AcceptValue();
      setModified(false);
      emit enterAccepted(Id());
      return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      Validate();
      PostNextControl(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
      return false;
    case Qt::Key_Escape:
      ShowLastValue();
      setModified(false);
      return true;
    default:
      return false;
  }
}

void ValueEdit::AcceptStep() {
  AcceptValue();
  setModified(false);
  setFocus(Qt::OtherFocusReason);
  selectAll();
  emit changed(Id(), kComboStepped);
}

// NumberParsedEdit

NumberParsedEdit::NumberParsedEdit(QWidget* parent) : ValueEdit(parent) {}

void NumberParsedEdit::SubclassEdit(int id, QWidget* notify, std::int32_t minimum, std::int32_t maximum) {
  ParsedEdit::SubclassEdit(id, notify, minimum < 0 || maximum < 0 ? kParseDigits | kParseMinus : kParseDigits);
  SetRange(minimum, maximum);
}

void NumberParsedEdit::SetRange(std::int32_t minimum, std::int32_t maximum) {
  // Keeps minimum_ <= maximum_, which the std::clamp calls rely on.
  if (maximum < minimum) return;
  minimum_ = minimum;
  maximum_ = maximum;
  SetStyle(minimum < 0 || maximum < 0 ? kParseDigits | kParseMinus : kParseDigits);
  const int limit = std::max(PrintedLength(minimum), PrintedLength(maximum));
  // A limit of 0 is the platform's "no limit".
  setMaxLength(limit == 0 ? 32767 : limit);
}

void NumberParsedEdit::SetValue(std::int32_t value) {
  ShowEditText(this, QString::number(std::clamp(value, minimum_, maximum_)));
}

std::string NumberParsedEdit::GetText() {
  std::string t = text().toStdString();
  // Searching from position 1 allows a leading sign: "-5" stays, "1-2" is emptied.
  const std::size_t minus = t.find('-', 1);
  if (minus != std::string::npos || t == "-") {
    t.clear();
    setText(QString());
  }
  return t;
}

std::int32_t NumberParsedEdit::GetValue() {
  const std::string t = GetText();
  if (t.empty()) return last_value_;
  return ReadLong(t).value_or(0);
}

void NumberParsedEdit::Validate() {
  const std::optional<std::int32_t> read = ReadLong(GetText());
  std::int32_t value = read.value_or(last_value_);
  bool replaced = !read.has_value();
  // Checked after the fallback too, as the last value may itself lie outside the range. With 1 to
  // 99, "150" becomes 99, and empty text with last value 0 becomes 1.
  if (value < minimum_ || value > maximum_) {
    value = std::clamp(value, minimum_, maximum_);
    replaced = true;
  }
  if (replaced) SetValue(value);
}

void NumberParsedEdit::ShowLastValue() { ShowEditText(this, QString::number(last_value_)); }

void NumberParsedEdit::focusInEvent(QFocusEvent* event) {
  ValueEdit::focusInEvent(event);
  const std::string t = text().toStdString();
  // Leaving the field validates without storing, so a value entered with Tab becomes the last
  // value here, on the next focus.
  if (!t.empty()) last_value_ = ReadLong(t).value_or(0);
  setModified(false);
}

void NumberParsedEdit::focusOutEvent(QFocusEvent* event) {
  // Runs before the base handler, which may emit editingFinished, so receivers see corrected text.
  Validate();
  ValueEdit::focusOutEvent(event);
  setModified(false);
}

// EnterComboBox

EnterComboBox::EnterComboBox(QWidget* parent) : QComboBox(parent) {
  // Creates the line edit that the next line needs.
  setEditable(true);
  lineEdit()->installEventFilter(this);
}

void EnterComboBox::SetEditText(const std::string& text) { lineEdit()->setText(QString::fromStdString(text)); }
std::string EnterComboBox::GetEditText() const { return lineEdit()->text().toStdString(); }

void EnterComboBox::OnEnter() { emit enterPressed(); }

bool EnterComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Acts on the release, but the press is swallowed as well, so the line edit never emits
    // returnPressed and the combo does not insert the text into its list.
    if (enter && event->type() == QEvent::KeyRelease) OnEnter();
    if (enter) return true;
  }
  return QComboBox::eventFilter(watched, event);
}

}  // namespace mosaro::palettes
