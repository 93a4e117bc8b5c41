#pragma once
// Checked look-ups of a drawn object's keys. Objects arrive from the
// clipboard, macros and files, so a key that is missing or holds another type
// than its own reads as the neutral value given (0, an empty text, no list).
// Also the placement keys the tools write into a new object's create action.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/interfaces/settings.h"
#include "core/real_point.h"

namespace mosaro {

class IPointList;

std::int16_t ShortIn(ISettingsTable* table, std::string_view key, std::int16_t neutral = 0);
double DoubleIn(ISettingsTable* table, std::string_view key, double neutral = 0.0);
std::string TextIn(ISettingsTable* table, std::string_view key);
// The list held under key (no reference added), or null.
IPointList* PointListIn(ISettingsTable* table, std::string_view key);

// A coordinate as a short key holds it: truncated, held to 16 bits.
std::int16_t TruncatedToShort(double v);
// Sets "origin point x"/"origin point y" (where the gesture started) and
// "center point x"/"center point y" (the object's centre), then
// SetUntransformedKeys.
void SetPlacementKeys(ISettingsTable* table, RealPoint origin, RealPoint centre, double frame_duration);
// Sets "frameDuration", unit "xScale" and "yScale", no "xRotation",
// "yRotation" or "zRotation", and a "path" of two samples at the centre.
void SetUntransformedKeys(ISettingsTable* table, RealPoint centre, double frame_duration);

}  // namespace mosaro
