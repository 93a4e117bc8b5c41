/*
 * Converts between a double and its localised text within a range. FormatReal prints with a point
 * and then applies the locale's rules; on the way back GetText trims the control and restores the
 * point for ReadDouble. The last value is taken when focus arrives and when a value is accepted,
 * and Validate falls back on it when focus leaves with unreadable text.
 */
#include "palettes/real_parsed_edit.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace mosaro::palettes {

NumberFormat UserNumberFormat() {
  const QLocale locale;
  NumberFormat format;
  format.separator = locale.decimalPoint().toStdString();
  if (format.separator.empty()) format.separator.assign(1, '.');
  format.leading_zero = locale.toString(0.5, 'f', 1).startsWith(locale.zeroDigit());
  return format;
}

std::string FormatReal(double value, int decimals, const NumberFormat& format) {
  // The largest double has 309 digits before the point; with a sign, the point, 60 decimals and
  // the terminator that is 372 characters.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (!format.leading_zero) {
    const std::size_t point = text.find('.');
    // The zero goes only when it is the whole integer part: 0.50 becomes .50 and -0.50 becomes
    // -.50, but 10.50 keeps its zero.
    if (point != std::string::npos && point > 0 && text[point - 1] == '0' &&
        (point == 1 || text[point - 2] == '-'))
      text.erase(point - 1, 1);
  }
  const std::string separator = format.separator.empty() ? "." : format.separator;
  // The search resumes behind the inserted separator, so a separator that itself holds a point is
  // not replaced again.
  for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + separator.size()))
    text.replace(at, 1, separator);
  return text;
}

std::optional<double> ReadDouble(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // from_chars accepts neither leading spaces nor a plus sign, so both are skipped by hand.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0.0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  // from_chars does not take a number that starts with its point.
  std::string padded;
  // Pads .5 to 0.5 and -.5 to -0.5. The copy is declared outside this block because first and last
  // point into it until the parse is done.
  if (first != last && (*first == '.' || (*first == '-' && first + 1 != last && first[1] == '.'))) {
    padded = std::string(first, last);
    padded.insert(padded.begin() + (padded[0] == '-' ? 1 : 0), '0');
    first = padded.data();
    last = padded.data() + padded.size();
  }
  const auto [end, error] = std::from_chars(first, last, value);
  // Trailing text is ignored, so 12abc reads as 12; a number too large for a double gives nullopt.
  if (error != std::errc() || end == first) return std::nullopt;
  return value;
}

RealParsedEdit::RealParsedEdit(QWidget* parent) : ValueEdit(parent), format_(UserNumberFormat()) {}

void RealParsedEdit::SetFormat(NumberFormat format) {
  if (format.separator.empty()) format.separator.assign(1, '.');
  format_ = std::move(format);
}

void RealParsedEdit::SubclassEdit(int id, QWidget* notify, double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  ParsedEdit::SubclassEdit(id, notify, minimum >= 0 && maximum >= 0 ? kParseDigits : kParseDigits | kParseMinus);
}

// The shown text is not clamped to the new range here; the next SetValue or Validate does that.
void RealParsedEdit::SetRange(double minimum, double maximum) {
  if (maximum < minimum) return;
  minimum_ = minimum;
  maximum_ = maximum;
  SetStyle(minimum >= 0 && maximum >= 0 ? kParseDigits : kParseDigits | kParseMinus);
}

void RealParsedEdit::SetDecimals(int count) { decimals_ = std::clamp(count, 0, 60); }

void RealParsedEdit::SetValue(double value) {
  if (value > maximum_) {
    value = maximum_;
  } else if (value < minimum_) {
    value = minimum_;
  }
  ShowEditText(this, QString::fromStdString(FormatReal(value, decimals_, format_)));
}

std::string RealParsedEdit::GetText() {
  std::string t = text().toStdString();
  // The search starts at 1 because a minus sign may stand first; a lone one is cut to nothing.
  // npos is the largest size_t, so min picks whichever cut exists. With a comma as separator,
  // 1,5,2 is cut at index 3 and returns 1.5, and 12-3 returns 12.
  std::size_t cut = t == "-" ? 0 : t.find('-', 1);
  const std::size_t first_separator = t.find(format_.separator);
  if (first_separator != std::string::npos) {
    const std::size_t second = t.find(format_.separator, first_separator + format_.separator.size());
    cut = std::min(cut, second);
  }
  if (cut != std::string::npos) {
    t.erase(cut);
    setText(QString::fromStdString(t));
  }
  return WithPoint(t);
}

std::string RealParsedEdit::WithPoint(const std::string& text) const {
  const std::size_t at = text.find(format_.separator);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + "." + text.substr(at + format_.separator.size());
}

double RealParsedEdit::GetValue() {
  const std::string t = GetText();
  if (t.empty()) return last_value_;
  // Unreadable text counts as 0 here, whereas Validate puts the last value in its place.
  return ReadDouble(t).value_or(0.0);
}

void RealParsedEdit::Validate() {
  const std::optional<double> read = ReadDouble(GetText());
  double value = read.value_or(last_value_);
  bool replaced = !read.has_value();
  if (value < minimum_ || value > maximum_) {
    value = std::clamp(value, minimum_, maximum_);
    replaced = true;
  }
  // Readable text within the range stays as typed, even with more decimals than decimals_.
  if (replaced) SetValue(value);
}

bool RealParsedEdit::AcceptsCharacter(char32_t c) const {
  const QString separator = QString::fromStdString(format_.separator);
  if (!separator.isEmpty() && c == separator.toUcs4().value(0)) return true;
  return ParsedEdit::AcceptsCharacter(c);
}

void RealParsedEdit::ShowLastValue() {
  ShowEditText(this, QString::fromStdString(FormatReal(last_value_, decimals_, format_)));
}

void RealParsedEdit::focusInEvent(QFocusEvent* event) {
  ValueEdit::focusInEvent(event);
  // Empty text keeps the earlier last value, so there is still something to fall back on.
  if (!text().isEmpty()) last_value_ = GetValue();
}

void RealParsedEdit::focusOutEvent(QFocusEvent* event) {
  Validate();
  ValueEdit::focusOutEvent(event);
}

}  // namespace mosaro::palettes
