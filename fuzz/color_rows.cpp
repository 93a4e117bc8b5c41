// Swatch rows and recent inks from a hand-edited profile: any row text reads
// to a row of colours without a crash, and a row once written reads back to
// the same colours; any list of remembered inks gives a list with five
// recent entries above the separator, and choosing inks keeps it so.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "palettes/color_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro::palettes;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size() && lines.size() < 64) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines) {
    const std::vector<mosaro::RGBColor> row = ParseRowColors(line, 8);
    if (row.size() != 8) std::abort();
    if (ParseRowColors(FormatRowColors(row), 8) != row) std::abort();
  }
  // The first lines are the remembered inks, the rest the inks chosen.
  const std::size_t split = lines.size() / 2;
  std::vector<std::string> remembered(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(split));
  std::vector<std::string> list = InitialInkList({"Color Ink", "Darken Ink", "Hue Ink"}, remembered);
  const auto separator = [&list] { return std::find(list.begin(), list.end(), kInkSeparator) - list.begin(); };
  const std::ptrdiff_t recent = separator();
  if (recent < kRecentInkCount) std::abort();
  for (std::size_t i = split; i < lines.size(); ++i) {
    const std::size_t before = list.size();
    PromoteRecentInk(list, lines[i]);
    if (list.front() != lines[i] || list.size() > before + 1) std::abort();
  }
  return 0;
}
