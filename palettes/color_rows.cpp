/*
 * Converts between profile text and palette values and keeps the order of the ink list.
 * ParseRowColors reads back what FormatRowColors wrote when it is given the same number of
 * colours. InitialInkList puts five recent inks in front of the separator, and PromoteRecentInk
 * relies on that layout when it reorders. Nothing is remembered between calls.
 */
#include "palettes/color_rows.h"

#include <algorithm>

namespace mosaro::palettes {
namespace {

// The low 8 bits of the number "%d" reads from the text; 0 when none.
std::uint8_t LowByteOf(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f' || text[i] == '\v'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned value = 0;
  // Masking after each digit leaves the same low byte as the full number and keeps long digit runs
  // from overflowing: "300" goes 3, 30, 300 & 0xFF = 44.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = (value * 10 + (text[i] - '0')) & 0xFFu;
  if (negative) value = (0x100u - value) & 0xFFu;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<RGBColor> ParseRowColors(std::string_view text, int columns) {
  std::vector<RGBColor> colors;
  if (columns <= 0) return colors;
  colors.reserve(static_cast<std::size_t>(columns));
  std::size_t at = 0;
  const auto next = [&text, &at] {
    if (at >= text.size()) return std::uint8_t{0};
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::uint8_t value = LowByteOf(text.substr(at, end - at));
    // After the last field `at` rests at the end of the text, so further calls return 0.
    at = end < text.size() ? end + 1 : end;
    return value;
  };
  for (int i = 0; i < columns; ++i) {
    // Separate statements fix the reading order, which the arguments of a single call would not.
    const std::uint8_t r = next();
    const std::uint8_t g = next();
    const std::uint8_t b = next();
    colors.emplace_back(r, g, b);
  }
  return colors;
}

std::string FormatRowColors(std::span<const RGBColor> colors) {
  std::string text;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(colors[i].red);
    text += ',';
    text += std::to_string(colors[i].green);
    text += ',';
    text += std::to_string(colors[i].blue);
  }
  return text;
}

std::vector<std::string> InitialInkList(std::vector<std::string> registered, std::vector<std::string>& remembered) {
  std::sort(registered.begin(), registered.end());
  // A hand-edited profile may name the separator or nothing: such entries
  // are left out, and five names must remain.
  std::vector<std::string> list;
  for (const std::string& name : remembered) {
    if (!name.empty() && name != kInkSeparator && static_cast<int>(list.size()) < kRecentInkCount)
      list.push_back(name);
  }
  if (static_cast<int>(list.size()) >= kRecentInkCount) {
    // Emptied only when its names were used; otherwise it keeps its contents.
    remembered.clear();
  } else {
    list = {"Sharpen Ink", "Hue Ink", "Brighten Ink", "Darken Ink", "Color Ink"};
  }
  list.emplace_back(kInkSeparator);
  list.insert(list.end(), registered.begin(), registered.end());
  return list;
}

bool PromoteRecentInk(std::vector<std::string>& list, const std::string& ink) {
  if (!list.empty() && list.front() == ink) return false;
  const auto found = std::find(list.begin(), list.end(), ink);
  const auto index = found - list.begin();
  // From A B C D E, choosing C gives C A B D E. Choosing a registered ink X gives X A B C D, and X
  // also stays in its sorted place below the separator.
  if (found != list.end() && index < kRecentInkCount) {
    list.erase(found);
  } else if (static_cast<int>(list.size()) > kRecentInkCount - 1) {
    list.erase(list.begin() + (kRecentInkCount - 1));
  }
  list.insert(list.begin(), ink);
  return true;
}

}  // namespace mosaro::palettes
