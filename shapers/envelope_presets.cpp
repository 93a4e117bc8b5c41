/*
 * Supplies envelope presets, from a built-in table or from text kept in a profile, and writes
 * changed ones back. The text is a point count followed by x and y pairs; FormatEnvelopeText
 * writes it and ParseEnvelopeText reads it. Parsing is lenient and may return a shortened list, so
 * LoadEnvelopePreset passes the result through IsUsableEnvelope and falls back to the built-in
 * preset when it fails.
 */
#include "shapers/envelope_presets.h"

#include <array>
#include <charconv>
#include <vector>

#include "platform/profile/profile.h"

namespace mosaro {
namespace {

struct BuiltIn {
  // Counts points, not floats: the first 2 * count entries of xy are used and the rest are zero
  // filler. The array has room for 16 points.
  int count;
  std::array<float, 32> xy;
};

// The presets as the program ships them, pairs of (x, y).
constexpr std::array<BuiltIn, kEnvelopePresetCount> kBuiltIn = {{
    {2, {0.0f, 0.0f, 1.0f, 1.0f}},
    {4, {0.0f, 0.0f, 0.33333f, 1.0f, 0.66667f, 0.0f, 1.0f, 1.0f}},
    {5, {0.0f, 0.0f, 0.25f, 0.0625f, 0.5f, 0.25f, 0.75f, 0.5625f, 1.0f, 1.0f}},
    {5, {0.0f, 0.0f, 0.25f, 0.4375f, 0.5f, 0.75f, 0.75f, 0.9375f, 1.0f, 1.0f}},
    {16, {0.0f,      0.0f,      0.101351f, 1.0f,      0.165541f, 0.548387f, 0.222973f, 0.322581f,
          0.277027f, 0.548387f, 0.327703f, 1.0f,      0.388514f, 0.75f,     0.449324f, 0.620968f,
          0.5f,      0.75f,     0.560811f, 1.0f,      0.618243f, 0.927419f, 0.665541f, 0.895161f,
          0.72973f,  1.0f,      0.793919f, 0.935484f, 0.841216f, 1.0f,      1.0f,      1.0f}},
    {16, {0.0f,      0.0f,      0.060811f, 1.0f,      0.121622f, 0.104839f, 0.182432f, 1.0f,
          0.243243f, 0.225806f, 0.307432f, 1.0f,      0.375f,    0.354839f, 0.442568f, 1.0f,
          0.510135f, 0.483871f, 0.570946f, 1.0f,      0.641892f, 0.637097f, 0.706081f, 1.0f,
          0.783784f, 0.766129f, 0.85473f,  1.0f,      0.932432f, 0.903226f, 1.0f,      1.0f}},
}};

// Six decimals when they read back as the same value, else the shortest
// text that does (points closer together than 1e-6 stay apart).
void AppendNumber(std::string& out, float value) {
  char buffer[64];
  // std::to_chars ignores the locale and writes a dot; a decimal comma would be split as a
  // separator on reading.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 6);
  double back = 0.0;
  std::from_chars(buffer, result.ptr, back);
  // The comparison is made as float, the type being stored. 0.33333f keeps its six decimals, while
  // a third reads back differently from 0.333333 and is written as 0.33333334.
  if (static_cast<float>(back) != value) result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

std::vector<std::string_view> Tokens(std::string_view text) {
  // The tokens point into the caller's text, which must outlive them. Runs of separators count as
  // one, so no token is empty.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// The whole token has to be a number: "0.5x" fails although its start parses. Use *out only when
// this returns true.
template <class T>
bool ReadNumber(std::string_view token, T* out) {
  const auto result = std::from_chars(token.data(), token.data() + token.size(), *out);
  return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

}  // namespace

// Loading and saving share this key; changing its form would cut off presets already stored.
std::string EnvelopePresetKey(int index) { return "Envelope" + std::to_string(index); }

CEnvelopePointList BuiltInEnvelopePreset(int index) {
  CEnvelopePointList points;
  // An index outside the table gives an empty list.
  if (index < 0 || index >= kEnvelopePresetCount) return points;
  const BuiltIn& preset = kBuiltIn[static_cast<std::size_t>(index)];
  for (int i = 0; i < preset.count; ++i)
    points.Add({preset.xy[static_cast<std::size_t>(2 * i)], preset.xy[static_cast<std::size_t>(2 * i + 1)]});
  return points;
}

std::string FormatEnvelopeText(const CEnvelopePointList& points) {
  // The points (0, 0) and (1, 1) come out as "2,   0.000000, 0.000000,   1.000000, 1.000000".
  std::string text = std::to_string(points.GetCount());
  for (const CEnvelopePoint& p : points.Points()) {
    text += ",   ";
    AppendNumber(text, p.x);
    text += ", ";
    AppendNumber(text, p.y);
  }
  return text;
}

CEnvelopePointList ParseEnvelopeText(std::string_view text) {
  CEnvelopePointList points;
  const std::vector<std::string_view> tokens = Tokens(text);
  long long count = 0;
  if (tokens.empty() || !ReadNumber(tokens[0], &count) || count <= 0) return points;
  // Stops at the stated count, at a missing y or at the first bad number, keeping the points read
  // so far: "3, 0, 0, 1" adds only (0, 0).
  for (std::size_t i = 1; i + 1 < tokens.size() && points.GetCount() < count; i += 2) {
    double x = 0.0, y = 0.0;
    if (!ReadNumber(tokens[i], &x) || !ReadNumber(tokens[i + 1], &y)) break;
    points.Add({x, y});
  }
  return points;
}

bool IsUsableEnvelope(const CEnvelopePointList& points) {
  const std::vector<CEnvelopePoint>& p = points.Points();
  // The ends must be exactly 0 and 1, so the envelope covers the full range of x.
  if (p.size() < 2 || p.front().x != 0.0f || p.back().x != 1.0f) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // The negated tests also reject NaN, for which a comparison is false. The one on x refuses
    // equal neighbours, so x rises strictly.
    if (!(p[i].y >= 0.0f && p[i].y <= 1.0f)) return false;
    if (i > 0 && !(p[i].x > p[i - 1].x)) return false;
  }
  return true;
}

CEnvelopePointList LoadEnvelopePreset(const Profile& profile, int index, bool use_built_in) {
  CEnvelopePointList built_in = BuiltInEnvelopePreset(index);
  if (use_built_in) return built_in;
  const std::string text = profile.GetString(kActionEnvelopesSection, EnvelopePresetKey(index));
  // No stored text means the preset was not customised, or was stored empty; both give the
  // built-in one.
  if (text.empty()) return built_in;
  CEnvelopePointList points = ParseEnvelopeText(text);
  return IsUsableEnvelope(points) ? points : built_in;
}

void SaveEnvelopePreset(Profile& profile, int index, const CEnvelopePointList& points) {
  // Nothing is checked on saving: a list that fails IsUsableEnvelope is written too, but the next
  // load returns the built-in preset in its place.
  profile.WriteString(kActionEnvelopesSection, EnvelopePresetKey(index), FormatEnvelopeText(points));
}

}  // namespace mosaro
