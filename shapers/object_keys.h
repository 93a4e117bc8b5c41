#pragma once
// Checked look-ups of a drawn object's keys. Objects arrive from the
// clipboard, macros and files, so a key that is missing or holds another type
// than its own reads as the neutral value given (0, an empty text, no list).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/interfaces/settings.h"

namespace mosaro {

class IPointList;

std::int16_t ShortIn(ISettingsTable* table, std::string_view key, std::int16_t neutral = 0);
double DoubleIn(ISettingsTable* table, std::string_view key, double neutral = 0.0);
std::string TextIn(ISettingsTable* table, std::string_view key);
// The list held under key (no reference added), or null.
IPointList* PointListIn(ISettingsTable* table, std::string_view key);

}  // namespace mosaro
