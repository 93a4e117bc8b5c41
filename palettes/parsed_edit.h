#pragma once
// Edits of the program's dialogs and palettes that filter what is typed.
//
// ParsedEdit lets through only the character classes of its parse style and
// takes Enter, Escape and Tab for itself even inside a dialog: in an
// unmodified field of a dialog, Enter clicks the dialog's default button and
// Escape its Cancel button (id 2), both posted; otherwise the key goes to
// HandleKey. NumberParsedEdit adds a 32-bit value with a range, validated on
// Enter, Tab and focus loss; Escape restores the last accepted value.
//
// The notify window is the parent given at attachment. Characters below 0x20
// always pass. A refused character emits badInput; unless a receiver sets
// *silence, the program beeps.

#include <QComboBox>
#include <QLineEdit>
#include <cstdint>
#include <optional>
#include <string>

namespace mosaro::palettes {

// Character classes of a parse style.
enum ParseStyle : std::uint16_t {
  kParseDigits = 1,
  kParseLetters = 2,
  kParseColon = 4,
  kParsePrintable = 8,
  kParseMinus = 16,
};

// The class of a typed character (one of ParseStyle), 0 for a control character.
std::uint16_t CharacterClass(char32_t c);
// Reads a text as sscanf "%ld" does: blanks, a sign, the digits up to the
// first non-digit; nullopt without a digit. Saturates at the 32-bit range.
std::optional<std::int32_t> ReadLong(const std::string& text);
// Counts a minus sign and the decimal digits of the absolute value; 0 has length 0.
int PrintedLength(std::int32_t value);

class ParsedEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ParsedEdit(QWidget* parent = nullptr);

  // Stores style, notify window and id; the edit is already the control.
  void SubclassEdit(int id, QWidget* notify, std::uint16_t style);
  std::uint16_t Style() const { return style_; }
  void SetStyle(std::uint16_t style) { style_ = style; }
  int Id() const { return id_; }

 signals:
  // A refused character; setting *silence keeps the program from beeping.
  void badInput(int id, bool* silence);

 protected:
  virtual void OnBadInput();
  // Special keys (Qt key codes); true when the key was consumed.
  virtual bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  // Whether a typed character is let through; the base applies the style.
  virtual bool AcceptsCharacter(char32_t c) const;

  bool event(QEvent* event) override;
  // Posts the dialog's move of the focus to the next (or, with Shift, the
  // previous) control, as Tab does.
  void PostNextControl(bool previous);

 private:
  bool PressDialogButton(int key);

  std::uint16_t style_ = 0;
  QWidget* notify_ = nullptr;
  int id_ = -1;
};

// An edit holding a value with a last accepted one. Enter validates, accepts
// the value and emits enterAccepted; Tab validates and moves on; Escape shows
// the last value again.
class ValueEdit : public ParsedEdit {
  Q_OBJECT

 public:
  explicit ValueEdit(QWidget* parent = nullptr);
  // Replaces empty, unreadable or out-of-range text.
  virtual void Validate() = 0;

 signals:
  // Enter accepted the text.
  void enterAccepted(int id);
  // A combo's change (edit id, ComboCode); plain edits never emit it.
  void changed(int edit_id, int code);

 protected:
  // The text's value becomes the last value.
  virtual void AcceptValue() = 0;
  virtual void ShowLastValue() = 0;
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
  // After a paired control changed the value: accepts it, takes the focus
  // with the whole text selected and emits the step code.
  void AcceptStep();
};

class NumberParsedEdit : public ValueEdit {
  Q_OBJECT

 public:
  explicit NumberParsedEdit(QWidget* parent = nullptr);

  // Digits, with the minus sign when a bound is negative; then SetRange.
  void SubclassEdit(int id, QWidget* notify, std::int32_t minimum, std::int32_t maximum);
  // Ignored when maximum < minimum; limits the length to the longer bound.
  void SetRange(std::int32_t minimum, std::int32_t maximum);
  std::int32_t Minimum() const { return minimum_; }
  std::int32_t Maximum() const { return maximum_; }
  // Shows the clamped value; the last value stays.
  void SetValue(std::int32_t value);
  // The text's value (unclamped); the last value when the text is empty.
  std::int32_t GetValue();
  // The text, emptied (in the control too) when a minus sign is misplaced or alone.
  std::string GetText();
  // Replaces empty, unreadable or out-of-range text by the last value or the bound.
  void Validate() override;
  std::int32_t LastValue() const { return last_value_; }

 protected:
  void AcceptValue() override { last_value_ = GetValue(); }
  void ShowLastValue() override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 0;
  std::int32_t last_value_ = 0;
};

// Shows `text` in an edit; when the edit has the focus and had a selection,
// the whole new text is selected.
void ShowEditText(QLineEdit* edit, const QString& text);

// A combo box whose edit part reports Enter (Escape and Enter never reach the
// edit as characters).
class EnterComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit EnterComboBox(QWidget* parent = nullptr);
  void SetEditText(const std::string& text);
  std::string GetEditText() const;

 signals:
  void enterPressed();

 protected:
  // Runs on Enter; the base emits enterPressed.
  virtual void OnEnter();
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace mosaro::palettes
