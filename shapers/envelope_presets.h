#pragma once
// The six action-envelope presets of the Action Envelope dialog, kept in the
// profile section "Action Envelopes" under "Envelope0" to "Envelope5".
//
// Text form: the point count, then ",   x, y" for every point with six
// decimals, e.g. "2,   0.000000, 0.000000,   1.000000, 1.000000" (a value
// that six decimals would change is written as the shortest text that reads
// back the same, so that points closer than 1e-6 stay apart). Reading
// splits at spaces, commas and tabs: the count, then x and y in turn; a text
// with fewer numbers than its count gives the complete points it holds.
// A preset that does not read as two or more points rising in x from 0 to 1
// with y in 0..1 (a hand-edited profile) is replaced by the built-in one.

#include <string>
#include <string_view>

#include "core/envelope_point_list.h"

namespace mosaro {

class Profile;

inline constexpr int kEnvelopePresetCount = 6;
inline constexpr const char* kActionEnvelopesSection = "Action Envelopes";

// "Envelope<index>".
std::string EnvelopePresetKey(int index);
// The built-in preset of an index (0..5): linear, up-down-up in thirds, ease
// in (x squared), ease out, and two bounces.
CEnvelopePointList BuiltInEnvelopePreset(int index);

std::string FormatEnvelopeText(const CEnvelopePointList& points);
// The points of a text (see above), valid or not.
CEnvelopePointList ParseEnvelopeText(std::string_view text);
// Two or more points, x rising from 0 to 1, y in 0..1.
bool IsUsableEnvelope(const CEnvelopePointList& points);

// The preset of an index: the built-in one when asked for, or when the
// profile's value is missing or not usable.
CEnvelopePointList LoadEnvelopePreset(const Profile& profile, int index, bool use_built_in);
void SaveEnvelopePreset(Profile& profile, int index, const CEnvelopePointList& points);

}  // namespace mosaro
