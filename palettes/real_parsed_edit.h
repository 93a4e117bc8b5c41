#pragma once
// An edit for a real number with a range and a number of decimals, shown and
// read with the user's decimal separator and leading-zero rule. Values the
// program keeps or writes are plain doubles: only the text is localised.
//
// The number format comes from the user's locale (QLocale) once, at
// construction: its decimal point, and a leading zero when the locale writes
// 0.5 with one (every locale Qt knows does).

#include <string>

#include "palettes/parsed_edit.h"

namespace mosaro::palettes {

struct NumberFormat {
  std::string separator = ".";  // an empty separator becomes "."
  bool leading_zero = false;     // false: .5 rather than 0.5
};

// The user's format, from QLocale.
NumberFormat UserNumberFormat();
// "%.*f" of the value, with the leading-zero rule and the separator applied.
std::string FormatReal(double value, int decimals, const NumberFormat& format);

class RealParsedEdit : public ValueEdit {
  Q_OBJECT

 public:
  explicit RealParsedEdit(QWidget* parent = nullptr);

  // Digits, with the minus sign when a bound is negative.
  void SubclassEdit(int id, QWidget* notify, double minimum, double maximum);
  // Ignored when maximum < minimum.
  void SetRange(double minimum, double maximum);
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  // Clamped to 0..60.
  void SetDecimals(int count);
  int GetDecimals() const { return decimals_; }
  // Shows the clamped value in the user's format; the last value stays.
  void SetValue(double value);
  // The text's value; the last value when the text is empty.
  double GetValue();
  // The text cut at a misplaced minus sign or a second separator (the
  // control is cut too); the first separator comes back as a point.
  std::string GetText();
  void Validate() override;
  double LastValue() const { return last_value_; }

  const NumberFormat& Format() const { return format_; }
  // The text with its first separator replaced by a point.
  std::string WithPoint(const std::string& text) const;
  // Replaces the format read at construction.
  void SetFormat(NumberFormat format);

 protected:
  void AcceptValue() override { last_value_ = GetValue(); }
  void ShowLastValue() override;
  bool AcceptsCharacter(char32_t c) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  double last_value_ = 0.0;
  int decimals_ = 2;
  NumberFormat format_;
};

// Reads a text as sscanf "%lf" does in the C locale: nullopt without a number.
std::optional<double> ReadDouble(const std::string& text);

}  // namespace mosaro::palettes
