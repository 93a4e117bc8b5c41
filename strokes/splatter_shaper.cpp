/*
 * Turns the samples of a stroke into droplets on a coverage target. ReadStyle fills style_ and
 * size_, which GetTip, GetDabBounds and StampSamples all consult, so it has to run before them;
 * the tip from GetTip is then passed to the other two. StampSamples works out diameter and
 * strength for a sample and hands them to SprayDroplet or StampBrushDroplet, the same functions
 * the live tool calls. Both take their random numbers from one shared generator, so the number and
 * order of draws decide where later droplets land.
 */
#include "strokes/splatter_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/point_list.h"
#include "core/string_list.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

// Floors instead of truncating, so -0.5 goes to pixel -1 and not to 0. The clamp comes first to
// bound the value before the integer conversion.
IntPoint FloorPoint(RealPoint p) {
  return {static_cast<std::int32_t>(std::floor(std::clamp(p.x, -kMaxStrokeCoordinate, kMaxStrokeCoordinate))),
          static_cast<std::int32_t>(std::floor(std::clamp(p.y, -kMaxStrokeCoordinate, kMaxStrokeCoordinate)))};
}

// Sets count pixels of row y from x to value, clipped to the target.
void FillSpan(CoverageRows& target, std::int32_t x, std::int32_t y, std::int32_t count, std::uint8_t value) {
  // The span is half open: x = -2 with count 5 gives x0 = 0 and x1 = 3, so pixels 0 to 2 are set.
  const std::int32_t x0 = std::max(x, 0), x1 = std::min(x + count, target.Width());
  if (y < 0 || y >= target.Height() || x1 <= x0) return;
  if (std::uint8_t* run = target.Row(y)) std::memset(run + x0, value, static_cast<std::size_t>(x1 - x0));
}

// Truncates, so a caller that wants rounding adds 0.5 itself, as StampSamples does.
std::uint8_t ByteOf(double v) { return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0)); }

}  // namespace

const StrokeKeys& SplatterKeys() {
  // The entries are positional: the null one holds its place so that the keys after it stay in
  // their slots.
  static const StrokeKeys keys{"splatterSampleType",       "splatterSampleDistance",  "splatterSampleTime",
                               "splatterPressureVariance", "splatterPressureSensitivity",
                               nullptr,                    "splatterOverTime",        "splatterFullTrailLength",
                               "splatterFadeIn",           "splatterFadeOut",         "splatterFadeInTrailFrac",
                               "splatterFadeOutTrailFrac", false};
  return keys;
}

// Walks one octant from (0, rho) until x passes y and mirrors it into rows above and below the
// centre. Throughout, e equals x * x + y * y - rho * rho; once it reaches y, the walk steps y
// inwards. For r = 8, rho is 3: the centre row and the rows 1 away are 6 pixels wide, those 2 away
// 4 and those 3 away 2. A span runs from -x to x - 1, so widths are even while the height, here 7,
// is odd.
void FillDisc(CoverageRows& target, IntPoint centre, std::int32_t r, std::uint8_t value) {
  const std::int32_t rho = r / 2 - 1;
  if (rho < 0) return;
  auto spans = [&](std::int32_t x, std::int32_t y) {
    if (x > 0) {
      FillSpan(target, centre.x - x, centre.y + y, 2 * x, value);
      FillSpan(target, centre.x - x, centre.y - y, 2 * x, value);
    }
    if (y > 0) {
      FillSpan(target, centre.x - y, centre.y + x, 2 * y, value);
      FillSpan(target, centre.x - y, centre.y - x, 2 * y, value);
    }
  };
  std::int32_t x = 0, y = rho, e = 0, e2 = 2 * rho, inc = 0;
  while (x <= y) {
    spans(x, y);
    e += inc + 1;
    inc += 2;
    ++x;
    if (e >= y) {
      e += 1 - e2;
      e2 -= 2;
      --y;
    }
  }
}

// Draws the disc whole or not at all, and nothing for a negative r. The bounds test uses r itself
// although FillDisc draws a smaller radius, so discs near the edge drop out early: at width 10, r
// = 4 passes for cx = 5 alone.
void DropDisc(CoverageRows& target, std::int32_t cx, std::int32_t cy, std::int32_t r, std::uint8_t value) {
  const std::int32_t w = target.Width(), h = target.Height();
  if (r == 0) {
    if (cx >= 0 && cy >= 0 && cx < w && cy < h) FillSpan(target, cx, cy, 1, value);
  } else if (r == 1) {
    if (cx >= 1 && cx < w - 1 && cy >= 1 && cy < h - 1) {
      FillSpan(target, cx - 1, cy - 1, 2, value);
      FillSpan(target, cx - 1, cy, 2, value);
    }
  } else if (r >= 2 && r < cx && r < cy && cx < w - r && cy < h - r) {
    FillDisc(target, {cx, cy}, r, value);
  }
}

void SprayDroplet(CoverageRows& target, IntPoint centre, std::int32_t d, std::uint8_t value, bool draw,
                  CRandom15& random) {
  // The three draws stay separate statements because their order fixes the result, and they come
  // before the test of draw so that a hidden droplet advances the generator just as a shown one
  // does.
  const std::int32_t fx = random.Fraction(d);
  const std::int32_t fy = random.Fraction(d);
  // Limiting r by the nearest side keeps the disc within the square. With d = 50, fx = 10 and fy =
  // 30 the distances are 10, 40, 30 and 20, so r is at most 10; around (100, 100) the centre
  // becomes (85, 105).
  const std::int32_t r = random.Fraction(std::min({fx, d - fx, fy, d - fy}));
  if (!draw || d <= 0) return;
  DropDisc(target, centre.x + fx - d / 2, centre.y + fy - d / 2, r, value);
}

void StampBrushDroplet(CoverageRows& target, IntPoint centre, std::int32_t d, const DabTip& tip, double level,
                       bool draw, CRandom15& random) {
  // The x draw precedes the y draw, and both happen before any early return, so later samples keep
  // their places even when this droplet is hidden or clipped away.
  const std::int32_t px = centre.x + random.Fraction(d) - d / 2;
  const std::int32_t py = centre.y + random.Fraction(d) - d / 2;
  if (!draw || d <= 0 || tip.IsEmpty()) return;
  const std::int32_t left = px - tip.width / 2, top = py - tip.height / 2;
  // Clips to a half-open rectangle in target pixels; left and top stay unclipped because the mask
  // offset below is measured from them.
  const std::int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
  const std::int32_t x1 = std::min(left + tip.width, target.Width()), y1 = std::min(top + tip.height, target.Height());
  if (x1 <= x0 || y1 <= y0) return;
  const bool full = level >= 1.0;
  for (std::int32_t y = y0; y < y1; ++y) {
    std::uint8_t* const row = target.Row(y);
    if (!row) continue;
    std::uint8_t* run = row + x0;
    // The mask is stored row by row without padding; x0 - left skips the columns clipped off on
    // the left.
    const std::uint8_t* m = tip.mask.data() + static_cast<std::size_t>(y - top) * tip.width + (x0 - left);
    for (std::int32_t i = 0; i < x1 - x0; ++i) {
      // At level 1 or above the mask bytes are taken unscaled. Below it they round half up: level
      // 0.5 turns 201 into trunc(101.0) = 101.
      const std::uint8_t v = full ? m[i] : static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, std::trunc(level * m[i] + 0.5))));
      run[i] = std::max(run[i], v);
    }
  }
}

IUnknown* CreateSplatterShaper() { return CShaper::NewShaper<CSplatterShaper>().Detach(); }

IUnknown* CSplatterShaper::CreateInstance() { return CreateSplatterShaper(); }

IStringList* CSplatterShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"splatterBrushSize", "splatterBrushStyle", "path", "ink", "colorInterpolationHls",
                        "colorInterpolationClockwise", "stroke", "splatterSampleType", "splatterSampleDistance",
                        "splatterSampleTime", "splatterPressureVariance", "splatterPressureSensitivity",
                        "splatterContinuousStroke", "splatterFullTrailLength", "splatterFadeIn", "splatterFadeOut",
                        "splatterFadeInTrailFrac", "splatterFadeOutTrailFrac", "splatterOverTime",
                        "splatterAdvanceFrames", "action envelope"});
}

// "action envelope" as the fixed keys hold it: the envelope set in the
// Spray dialog reaches new strokes.
IStringList* CSplatterShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"splatterBrushSize", "splatterBrushStyle", "ink", "brush", "inkSettings", "brushSettings",
                        "color", "backgroundColor", "colorInterpolationHls", "colorInterpolationClockwise",
                        "splatterSampleType", "splatterSampleDistance", "splatterSampleTime",
                        "splatterPressureVariance", "splatterContinuousStroke", "splatterPressureSensitivity",
                        "splatterFullTrailLength", "splatterFadeIn", "splatterFadeOut", "splatterFadeInTrailFrac",
                        "splatterFadeOutTrailFrac", "splatterOverTime", "splatterAdvanceFrames", "gradientLeft",
                        "gradientRight", "gradientType", "action envelope"});
}

// A null mode counts as "default". Other modes go straight to the CShaper version, not through
// CAirbrushShaper.
IEditor* CSplatterShaper::CreateEditor(const char* edit_mode) {
  if (!edit_mode || std::strcmp(edit_mode, "default") == 0) return MakeSplatterEditor();
  return CShaper::CreateEditor(edit_mode);
}

void CSplatterShaper::ReadStyle(ISettingsTable* settings) {
  // Folds every nonzero style to 1, the disc style.
  style_ = ShortIn(settings, "splatterBrushStyle") != 0 ? 1 : 0;
  size_ = ShortIn(settings, "splatterBrushSize", 50);
}

// Returns the tip unfilled for discs, and also when there is no brush, no mask picture or no read
// access. StampSamples then draws nothing in the brush style if the tip is empty.
DabTip CSplatterShaper::GetTip(ISettingsTable*) {
  DabTip tip;
  if (style_ != 0) return tip;
  ComPtr<IBrushTip> brush = GetBrushTipPicture();
  ComPtr<IPict> picture(brush ? brush->GetMaskPicture() : nullptr);
  ComPtr<IPictAccess> access;
  if (!picture || Failed(picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()))) return tip;
  tip.width = picture->GetWidth();
  tip.height = picture->GetHeight();
  // Zeroed before reading, so a pixel that is not filled adds no coverage under the maximum rule.
  tip.mask.assign(static_cast<std::size_t>(tip.width) * static_cast<std::size_t>(tip.height), 0);
  for (std::int32_t y = 0; y < tip.height; ++y)
    access->ReadRun(tip.mask.data() + static_cast<std::size_t>(y) * tip.width, 0, y, tip.width);
  return tip;
}

IntRect CSplatterShaper::GetDabBounds(const IPointList& samples, const DabTip& tip, std::int32_t first,
                                      std::int32_t count) {
  // A negative count means all samples from first on, and a range without samples yields the zero
  // rectangle.
  const std::int32_t n = samples.GetCount();
  const std::int32_t last = count < 0 ? n : std::min(n, first + count);
  if (first < 0 || first >= last) return {0, 0, 0, 0};
  const std::int32_t d = std::max<std::int32_t>(size_, 0);
  // Where droplets of the full diameter can land: discs a pixel within the
  // edge (their own test is strict), brush droplets the tip around them.
  const std::int32_t left = style_ != 0 ? -d / 2 - 1 : -d / 2 - tip.width / 2;
  const std::int32_t top = style_ != 0 ? -d / 2 - 1 : -d / 2 - tip.height / 2;
  // Right and bottom are exclusive. For d = 50 and a tip 5 wide the offsets are -27 and 28: a
  // droplet centred at most 25 to the right starts 2 before that and covers 5 pixels.
  const std::int32_t right = style_ != 0 ? d - d / 2 + 2 : d - d / 2 - tip.width / 2 + tip.width;
  const std::int32_t bottom = style_ != 0 ? d - d / 2 + 2 : d - d / 2 - tip.height / 2 + tip.height;
  IntRect r{};
  for (std::int32_t i = first; i < last; ++i) {
    const IntPoint p = FloorPoint(samples.GetPoint(i));
    const IntRect box{p.x + left, p.y + top, p.x + right, p.y + bottom};
    // The first box starts the union, so the zeroed rectangle never pulls the origin into the
    // bounds.
    r = i == first ? box : UnionRect(r, box);
  }
  return r;
}

void CSplatterShaper::StampSamples(CoverageRows& target, IntPoint origin, const IPointList& samples, const DabTip& tip,
                                   std::int32_t section, std::int16_t flags, std::int32_t first, std::int32_t count) {
  // Here a negative count stamps nothing, unlike in GetDabBounds. Returning before Seed also
  // leaves the shared generator untouched.
  if (count <= 0 || (style_ == 0 && tip.IsEmpty())) return;
  CRandom15& random = ProgramRandom();
  random.Seed(0);
  const std::int32_t end = std::min(first + count, samples.GetCount());
  // Starts at 0 and not at first, so the samples before the range use up their draws: with discs,
  // nine draws go by before sample 3.
  for (std::int32_t i = 0; i < end; ++i) {
    const bool shown = i >= first;
    // The fades ramp over the part's own samples, oldest first.
    double level = 1.0;
    // With count 4 the fade-in levels are 1, 0.75, 0.5, 0.25 and the fade-out levels 0, 0.25, 0.5,
    // 0.75. Samples before first get levels outside this range, but they are not drawn.
    if (section == TrailFadeIn) level = 1.0 - static_cast<double>(i - first) / count;
    if (section == TrailFadeOut) level = static_cast<double>(i - first) / count;
    double strength = 1.0;
    double diameter = size_;
    // Bit 2 lets pressure scale the strength and bit 1 the diameter; both can be set together.
    if (flags != 0) {
      const double p = samples.GetPressure(i);
      if (flags & 2) strength = p;
      if (flags & 1) diameter = std::trunc(size_ * p + 0.5);
    }
    // The level shrinks the droplet here and weakens it below. The diameter is rounded a second
    // time: size 50 at pressure 0.5 gives 25, and level 0.5 then gives 13.
    const auto d = static_cast<std::int32_t>(std::clamp(std::trunc(diameter * level + 0.5), -32768.0, 32767.0));
    const IntPoint s = FloorPoint(samples.GetPoint(i));
    // Moves the sample from stroke coordinates to the target's, whose pixel (0, 0) lies at origin.
    const IntPoint at{s.x - origin.x, s.y - origin.y};
    const bool draw = shown && d != 0;
    if (style_ != 0)
      SprayDroplet(target, at, d, ByteOf(255.0 * strength * level + 0.5), draw, random);
    else
      StampBrushDroplet(target, at, d, tip, strength * level, draw, random);
  }
}

IExtent* CSplatterShaper::GetExtent(IObjectInstance* object, double t) {
  // Not cached: the style and the diameter come with every render.
  if (IsOutsideObjectTime(object, t)) return nullptr;
  IntRect rect;
  // The caller has to expect null here as well as outside the object's time.
  if (!ComputeExtent(object, t, &rect)) return nullptr;
  return CreateExtent(rect);
}

}  // namespace mosaro
