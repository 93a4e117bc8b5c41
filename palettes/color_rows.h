#pragma once
// The texts the palettes keep in the profile, apart from any window so that
// they can be checked and fuzzed alone.
//
// A swatch row is the row's colours as decimal red, green and blue values,
// all separated by commas ("255,0,0,255,153,0,..."; 24 numbers for 8
// swatches). Reading takes the characters up to the next comma (or the end)
// as one number read as "%d" does (leading blanks, a sign, digits; anything
// else ends it); each keeps only its low 8 bits, so 256 reads as 0 and -1 as
// 255. A number that is missing or unreadable is 0, so a short row leaves
// the rest of its swatches black.
//
// The ink list: the five recent inks (most recent first), the separator,
// then the registered inks in sorted order. Choosing an ink moves it to the
// top: an entry among the five recent ones moves up; any other drops the
// fifth recent entry, so there are always five.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/color.h"

namespace mosaro::palettes {

inline constexpr int kRecentInkCount = 5;
inline constexpr const char* kInkSeparator = "----------------";

// `columns` colours read from the text.
std::vector<RGBColor> ParseRowColors(std::string_view text, int columns);
std::string FormatRowColors(std::span<const RGBColor> colors);

// The list for the registered ink names (any order); `remembered` (the
// profile's recent inks) gives the five recent ones when it holds five
// names other than empty ones and the separator (the first five of them),
// and is emptied then.
std::vector<std::string> InitialInkList(std::vector<std::string> registered, std::vector<std::string>& remembered);
// Moves `ink` to the top of the list as choosing it does; false when it was
// already first.
bool PromoteRecentInk(std::vector<std::string>& list, const std::string& ink);

}  // namespace mosaro::palettes
