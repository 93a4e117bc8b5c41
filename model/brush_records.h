#pragma once
// The brush library's records as profile entries: the built-in brushes,
// airbrushes, gradients and presets, the entry texts and their readers.
//
// Entry forms (numbers in the C locale, "%f" six decimals):
//   "Brush%d", "Airbrush%d" (section "Brushes"):
//       kind "," name [", " first ", " second]         line, rectangle
//       kind "," name ", " size {", " x ", " y}         circle
//   "Gradient%d" (section "Gradients"): ten numbers joined by "," - start
//       red, green, blue, level, end red, green, blue, level, interpolation,
//       direction
//   "Envelope%d" (section "Brush Envelopes"): count {",   " x ", " y}
// A name's commas and tabs are written as blanks (they would split the
// entry); names keep at most 65 bytes, cut at a UTF-8 character boundary.
//
// Readers split at commas and tabs (presets also at blanks), skip empty
// tokens and read numbers as the C library's atoi and atof do, in the C
// locale. An entry is damaged, and the caller takes the built-in one, when
// it does not parse, when a kind is not 0..2 (an airbrush must be 2), when a
// size, length, width or height lies outside 1..60, or when an envelope
// value is not finite or lies outside 0..1.

#include <optional>
#include <string>
#include <string_view>

#include "core/interfaces/brush_library.h"

namespace mosaro {

inline constexpr std::size_t kMaxBrushNameBytes = 65;
inline constexpr int kMinBrushExtent = 1, kMaxBrushExtent = 60;

BrushRecord DefaultBrush(int i);
BrushRecord DefaultAirbrush(int i);
GradientRecord DefaultGradient(int i);
CEnvelopePointList DefaultPreset(int i);

// The name as stored: commas and tabs as blanks, leading and trailing blanks
// removed, at most 65 bytes without splitting a character.
std::string CleanBrushName(std::string_view name);

std::string FormatBrushEntry(const BrushRecord& record);
std::string FormatGradientEntry(const GradientRecord& record);
std::string FormatPresetEntry(const CEnvelopePointList& points);

std::optional<BrushRecord> ParseBrushEntry(std::string_view text);
std::optional<GradientRecord> ParseGradientEntry(std::string_view text);
std::optional<CEnvelopePointList> ParsePresetEntry(std::string_view text);

// True when the record is one the library may hold (the checks above).
bool IsSoundBrush(const BrushRecord& record);

}  // namespace mosaro
