/*
 * Supplies the built-in brushes, gradients and envelope presets and converts records to and from
 * the text of profile entries. The Format functions write comma-separated values; the Parse
 * functions cut such text with Tokens, read the numbers with AtoI and AtoF and give nothing when
 * values are too few or unsound. IsSoundBrush is the common range test for brushes, used on parsed
 * text here and on snapshots elsewhere. Numbers are written and read independently of the locale,
 * since a decimal comma would clash with the separator.
 */
#include "model/brush_records.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

namespace mosaro {
namespace {

using Points = std::initializer_list<CEnvelopePoint>;

BrushRecord Circle(const char* name, std::int16_t size, Points points) {
  BrushRecord r;
  r.kind = kBrushCircle;
  r.name = name;
  r.first = size;
  r.profile = CEnvelopePointList(points);
  return r;
}

BrushRecord Shape(std::int16_t kind, const char* name, std::int16_t first, std::int16_t second) {
  BrushRecord r;
  r.kind = kind;
  r.name = name;
  r.first = first;
  r.second = second;
  return r;
}

// At namespace scope the list's backing array lives as long as the program, so it can be handed on
// by value. Two airbrushes and the last preset share this curve.
const Points kSoft = {{0.0f, 0.0f}, {0.317829f, 0.09375f}, {0.596899f, 0.265625f}, {0.868217f, 0.546875f}, {1.0f, 1.0f}};

// Runs of separators count as one, so "a,,b" gives two tokens and not an empty third. The tokens
// are views into the text, which must outlive them.
std::vector<std::string_view> Tokens(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
    // Without a further separator the search gives npos, which min turns into the end of the text,
    // so the last token is kept.
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                        s.front() == '\v' || s.front() == '\f'))
    s.remove_prefix(1);
  return s;
}

// atoi: blanks, a sign, the digits up to the first other character; 0
// without digits; held to the range of int.
int AtoI(std::string_view s) {
  s = SkipBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Held at 2^40 after each digit, so the next multiplication by ten cannot overflow however
    // long the number is. That cap lies above the range of int, so the final clamp still gives
    // INT_MAX.
    value = std::min<long long>(value * 10 + (c - '0'), 1LL << 40);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// atof in the C locale: the longest number at the start, 0 without one.
double AtoF(std::string_view s) {
  s = SkipBlanks(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0.0;
  // from_chars takes neither leading blanks nor a plus sign, which is why both are removed first.
  // On failure it leaves value alone, so text without a number, or with one out of range, reads as
  // 0.
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

std::string Fixed6(double v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
  // A number too long for the buffer, such as 1e300 in fixed form, is written as zero rather than
  // cut short.
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

bool InRange(int v) { return v >= kMinBrushExtent && v <= kMaxBrushExtent; }

// Both coordinates must lie in 0 to 1, ends included. NaN and infinity, which from_chars can read
// from text, fail. A list without points passes.
bool SoundProfile(const CEnvelopePointList& list) {
  return std::all_of(list.Points().begin(), list.Points().end(), [](const CEnvelopePoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f;
  });
}

}  // namespace

// An index outside 0 to 7 gives the nearest built-in brush, so the default branch is number 7. The
// points are x, y pairs within 0 to 1, as SoundProfile demands.
BrushRecord DefaultBrush(int i) {
  switch (std::clamp(i, 0, 7)) {
    case 0: return Circle("Dot", 4, {{0.0f, 0.0f}, {0.612403f, 1.0f}, {1.0f, 1.0f}});
    case 1: return Circle("Small", 8, {{0.0f, 0.0f}, {0.573643f, 1.0f}, {1.0f, 1.0f}});
    case 2: return Circle("Medium", 15, {{0.0f, 0.0f}, {0.573643f, 1.0f}, {1.0f, 1.0f}});
    case 3:
      return Circle("Large", 32,
                    {{0.0f, 0.0f}, {0.069767f, 0.25f}, {0.147287f, 0.453125f}, {0.232558f, 0.59375f},
                     {0.379845f, 0.78125f}, {0.542636f, 0.90625f}, {0.790698f, 0.984375f}, {1.0f, 1.0f}});
    case 4: return Shape(kBrushLine, "Line", 12, 90);
    case 5: return Shape(kBrushLine, "Script", 12, 135);
    case 6: return Shape(kBrushRectangle, "Block", 32, 32);
    default:
      return Circle("Drip", 25,
                    {{0.0f, 1.0f}, {0.108527f, 0.609375f}, {0.286822f, 0.3125f}, {0.527132f, 0.1875f},
                     {0.744186f, 0.203125f}, {1.0f, 0.265625f}});
  }
}

BrushRecord DefaultAirbrush(int i) {
  switch (std::clamp(i, 0, 3)) {
    case 0: return Circle("Regular", 30, {{0.0f, 0.0f}, {0.525424f, 0.390625f}, {1.0f, 0.515625f}});
    case 1: return Circle("Medium", 15, {{0.0f, 0.0f}, {0.612403f, 1.0f}, {1.0f, 1.0f}});
    case 2: return Circle("Soft Medium", 15, kSoft);
    default: return Circle("Soft Large", 25, kSoft);
  }
}

// Only the two end colours come from the table; levels, interpolation and direction keep the
// values a new record starts with.
GradientRecord DefaultGradient(int i) {
  static const RGBColor kEnds[8][2] = {
      {{255, 255, 255}, {0, 0, 0}},   {{255, 0, 255}, {0, 0, 255}},   {{0, 255, 255}, {0, 255, 0}},
      {{255, 255, 0}, {255, 0, 0}},   {{0, 0, 0}, {128, 0, 128}},     {{0, 0, 0}, {0, 128, 0}},
      {{0, 50, 0}, {128, 128, 0}},    {{255, 120, 255}, {128, 0, 128}},
  };
  GradientRecord r;
  r.start = kEnds[std::clamp(i, 0, 7)][0];
  r.end = kEnds[std::clamp(i, 0, 7)][1];
  return r;
}

// Ten presets, with the index held to 0 to 9. The number of points differs between them, which is
// why a preset entry starts with its count.
CEnvelopePointList DefaultPreset(int i) {
  switch (std::clamp(i, 0, 9)) {
    case 0: return {{0.0f, 1.0f}, {1.0f, 1.0f}};
    case 1: return {{0.0f, 0.5f}, {1.0f, 1.0f}};
    case 2: return {{0.0f, 0.0f}, {1.0f, 1.0f}};
    case 3: return {{0.0f, 0.0f}, {0.612403f, 1.0f}, {1.0f, 1.0f}};
    case 4: return {{0.0f, 0.0f}, {0.279070f, 1.0f}, {1.0f, 1.0f}};
    case 5: return {{0.0f, 0.0f}, {0.310078f, 0.109375f}, {0.666667f, 0.828125f}, {1.0f, 1.0f}};
    case 6: return {{0.0f, 0.0f}, {0.310078f, 0.109375f}, {0.573643f, 1.0f}, {1.0f, 1.0f}};
    case 7: return {{0.0f, 0.0f}, {0.240310f, 0.640625f}, {0.573643f, 1.0f}, {1.0f, 1.0f}};
    case 8: return {{0.0f, 0.0f}, {0.155039f, 0.468750f}, {0.403101f, 0.843750f}, {0.759690f, 1.0f}, {1.0f, 1.0f}};
    default: return CEnvelopePointList(kSoft);
  }
}

std::string CleanBrushName(std::string_view name) {
  std::string out(name);
  // Comma and tab separate the values of an entry. Left in, "Soft,Round" would be read as the name
  // "Soft" followed by a size of "Round", which is 0.
  std::replace_if(out.begin(), out.end(), [](char c) { return c == ',' || c == '\t'; }, ' ');
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.size() > kMaxBrushNameBytes) {
    // The name is longer than the limit here, so out[cut] exists. If a two-byte character
    // straddles the limit, out[cut] is its second byte; the loop steps back to its first, and the
    // whole character is dropped.
    std::size_t cut = kMaxBrushNameBytes;
    // Back to the first byte of a character (continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    // The cut may have left blanks at the end that were inside the name before.
    out.erase(out.find_last_not_of(' ') + 1);
  }
  return out;
}

std::string FormatBrushEntry(const BrushRecord& r) {
  // An empty name is written as a blank: an empty token would be skipped
  // and the next value read as the name.
  const std::string name = CleanBrushName(r.name);
  // The built-in "Line" brush ends up as its kind followed by ",Line, 12, 90". The blanks after
  // the commas stay in the tokens, and AtoI and AtoF skip them.
  std::string text = std::to_string(r.kind) + "," + (name.empty() ? " " : name);
  if (r.kind == kBrushLine || r.kind == kBrushRectangle) {
    text += ", " + std::to_string(r.first) + ", " + std::to_string(r.second);
  } else if (r.kind == kBrushCircle) {
    text += ", " + std::to_string(r.first);
    for (const CEnvelopePoint& p : r.profile.Points()) text += ", " + Fixed6(p.x) + ", " + Fixed6(p.y);
  }
  return text;
}

std::string FormatGradientEntry(const GradientRecord& r) {
  // ParseGradientEntry relies on this order: red, green, blue and level of the start, the same for
  // the end, then interpolation and direction, ten values in all.
  const unsigned numbers[8] = {r.start.red, r.start.green, r.start.blue, r.start_level,
                               r.end.red,   r.end.green,   r.end.blue,   r.end_level};
  std::string text;
  for (unsigned n : numbers) text += std::to_string(n) + ",";
  return text + std::to_string(r.interpolation) + "," + std::to_string(r.direction);
}

std::string FormatPresetEntry(const CEnvelopePointList& points) {
  // Preset 0 gives "2,   0.000000, 1.000000,   1.000000, 1.000000". The leading count lets
  // ParsePresetEntry notice an entry that was cut off.
  std::string text = std::to_string(points.GetCount());
  for (const CEnvelopePoint& p : points.Points()) text += ",   " + Fixed6(p.x) + ", " + Fixed6(p.y);
  return text;
}

// Which fields count depends on the kind. A line's second value, its angle, may be any short; a
// rectangle needs both sides in range; a circle needs its size and its profile. Unknown kinds
// fail.
bool IsSoundBrush(const BrushRecord& r) {
  switch (r.kind) {
    case kBrushLine: return InRange(r.first);
    case kBrushRectangle: return InRange(r.first) && InRange(r.second);
    case kBrushCircle: return InRange(r.first) && SoundProfile(r.profile);
    default: return false;
  }
}

std::optional<BrushRecord> ParseBrushEntry(std::string_view text) {
  // Blanks do not separate here, so a name such as "Soft Medium" stays in one piece.
  const std::vector<std::string_view> t = Tokens(text, ",\t");
  if (t.size() < 2) return std::nullopt;
  BrushRecord r;
  const int kind = AtoI(t[0]);
  // Tested as an int before the cast, so a large number cannot wrap round into a valid kind.
  if (kind < kBrushLine || kind > kBrushCircle) return std::nullopt;
  r.kind = static_cast<std::int16_t>(kind);
  r.name = CleanBrushName(t[1]);
  const auto short_of = [](std::string_view s) {
    // Held to the range of a short before the cast: 40000 becomes 32767, where a plain cast would
    // give -25536.
    return static_cast<std::int16_t>(std::clamp(AtoI(s), -32768, 32767));
  };
  if (r.kind != kBrushCircle) {
    if (t.size() < 4) return std::nullopt;
    r.first = short_of(t[2]);
    r.second = short_of(t[3]);
  } else {
    if (t.size() < 3) return std::nullopt;
    r.first = short_of(t[2]);
    // Points are read in pairs from the fourth token on. A single value left over at the end is
    // ignored, and an entry that stops after the size adds no points.
    for (std::size_t i = 3; i + 1 < t.size(); i += 2) r.profile.Add({AtoF(t[i]), AtoF(t[i + 1])});
  }
  if (!IsSoundBrush(r)) return std::nullopt;
  return r;
}

std::optional<GradientRecord> ParseGradientEntry(std::string_view text) {
  const std::vector<std::string_view> t = Tokens(text, ",\t");
  // Further tokens after the tenth are ignored.
  if (t.size() < 10) return std::nullopt;
  int v[10];
  for (int i = 0; i < 10; ++i) v[i] = AtoI(t[static_cast<std::size_t>(i)]);
  // Colours keep only their low eight bits instead of being refused, so 300 becomes 44 and -1
  // becomes 255. The levels likewise keep their low sixteen bits.
  const auto byte = [](int n) { return static_cast<std::uint8_t>(n & 0xFF); };
  GradientRecord r;
  r.start = {byte(v[0]), byte(v[1]), byte(v[2])};
  r.start_level = static_cast<std::uint16_t>(v[3] & 0xFFFF);
  r.end = {byte(v[4]), byte(v[5]), byte(v[6])};
  r.end_level = static_cast<std::uint16_t>(v[7] & 0xFFFF);
  r.interpolation = static_cast<std::int16_t>(v[8]);
  r.direction = static_cast<std::int16_t>(v[9]);
  return r;
}

std::optional<CEnvelopePointList> ParsePresetEntry(std::string_view text) {
  // Blanks separate as well here, unlike in brush entries, as a preset has no name to protect.
  const std::vector<std::string_view> t = Tokens(text, " ,\t");
  if (t.empty()) return std::nullopt;
  const int count = AtoI(t[0]);
  CEnvelopePointList points;
  // Stops at the declared count, so extra pairs in the text are left unread.
  for (std::size_t i = 1; i + 1 < t.size() && points.GetCount() < count; i += 2)
    points.Add({AtoF(t[i]), AtoF(t[i + 1])});
  // A list that ends below its declared count is refused as a whole: a count of 3 followed by two
  // pairs gives nothing, and LoadPreset then uses the built-in curve.
  if (points.GetCount() < count || !SoundProfile(points)) return std::nullopt;
  return points;
}

}  // namespace mosaro
