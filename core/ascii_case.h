#pragma once
// Comparing names the way profile sections and keys and font family names
// are compared: ASCII letters without regard to case, every other byte
// (UTF-8 included) exactly.

#include <string_view>

namespace mosaro {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace mosaro
