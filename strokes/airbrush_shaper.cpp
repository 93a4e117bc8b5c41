/*
 * Builds the airbrush object's coverage mask, extent and outline from the samples stored in its
 * settings. PlacedSamples is the shared first step: it prepares the stroke with the tip's step,
 * places it at time t and finds the visible range. GetDabBounds then turns that range into a
 * rectangle, and StampSamples adds the dabs section by section. RenderStrokeMask and ComputeExtent
 * both call ReadStyle before GetTip and use the same range and bounds, so the extent and the
 * painted area agree. The overridable tip, bounds and stamping let a derived kind reuse this path.
 */
#include "strokes/airbrush_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/settings.h"
#include "core/point_list.h"
#include "core/string_list.h"
#include "shapers/object_keys.h"
#include "shapers/path_outline_drawer.h"
#include "strokes/mask_fill.h"

namespace mosaro {
namespace {

// Clamping comes before the cast because converting a double outside the int32 range is undefined.
// Floor, unlike a plain cast, also rounds negative values down, so (-0.5, 2.7) becomes (-1, 2) and
// dabs keep even spacing across zero.
IntPoint FloorPoint(RealPoint p) {
  return {static_cast<std::int32_t>(std::floor(std::clamp(p.x, -kMaxStrokeCoordinate, kMaxStrokeCoordinate))),
          static_cast<std::int32_t>(std::floor(std::clamp(p.y, -kMaxStrokeCoordinate, kMaxStrokeCoordinate)))};
}

}  // namespace

// The initialiser is positional: each string must stay in the slot of the StrokeKeys member it
// belongs to, since the inherited stroke code finds this tool's settings through these slots.
// Shaper and editor share the one static table.
const StrokeKeys& AirbrushKeys() {
  static const StrokeKeys keys{"airBrushSampleType",       "airBrushSampleDistance",  "airBrushSampleTime",
                               "airBrushPressureVariance", "airBrushPressureSensitivity",
                               "airBrushContinuousStroke", "airBrushOverTime",        "airBrushFullTrailLength",
                               "airBrushFadeIn",           "airBrushFadeOut",         "airBrushFadeInTrailFrac",
                               "airBrushFadeOutTrailFrac", false};
  return keys;
}

// Detach gives up the smart pointer's reference without releasing it, so the caller owns the one
// reference and must release it.
IUnknown* CreateAirbrushShaper() { return CShaper::NewShaper<CAirbrushShaper>().Detach(); }

IUnknown* CAirbrushShaper::CreateInstance() { return CreateAirbrushShaper(); }

IStringList* CAirbrushShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"color", "backgroundColor", "inkSettings", "brushSettings", "xScale", "yScale", "xRotation",
                        "yRotation", "zRotation", "center point x", "center point y", "origin point x",
                        "origin point y", "gradientLeft", "gradientRight"});
}

IStringList* CAirbrushShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"airBrushSize", "path", "ink", "colorInterpolationHls", "colorInterpolationClockwise",
                        "stroke", "airBrushSampleType", "airBrushSampleDistance", "airBrushSampleTime",
                        "airBrushPressureVariance", "airBrushPressureSensitivity", "airBrushContinuousStroke",
                        "airBrushFullTrailLength", "airBrushFadeIn", "airBrushFadeOut", "airBrushFadeInTrailFrac",
                        "airBrushFadeOutTrailFrac", "airBrushOverTime", "airBrushAdvanceFrames", "action envelope",
                        "gradientType"});
}

IStringList* CAirbrushShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"airBrushSize", "ink", "airbrush", "inkSettings", "brushSettings", "color",
                        "backgroundColor", "colorInterpolationHls", "colorInterpolationClockwise",
                        "airBrushSampleType", "airBrushSampleDistance", "airBrushSampleTime",
                        "airBrushPressureVariance", "airBrushContinuousStroke", "airBrushPressureSensitivity",
                        "airBrushFullTrailLength", "airBrushFadeIn", "airBrushFadeOut", "airBrushFadeInTrailFrac",
                        "airBrushFadeOutTrailFrac", "airBrushOverTime", "airBrushAdvanceFrames", "gradientLeft",
                        "gradientRight", "gradientType", "action envelope"});
}

IStringList* CAirbrushShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"stroke", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path",
                        "center point x", "center point y", "origin point x", "origin point y", "center point x",
                        "center point y", "origin point x", "origin point y"});
}

IStringList* CAirbrushShaper::GetEditKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "airbrush",
                        "brushSettings", "center point x", "center point y", "origin point x", "origin point y"});
}

// The loop runs one step past the last sample so that the end of the list closes an open run just
// as a pen-up does. With pressures 1, 1, -1, 1 the pen-up at index 2 closes (0, 2); the end then
// finds a run of one sample, which is dropped because it makes no line.
std::vector<std::pair<std::int32_t, std::int32_t>> PenDownRuns(const IPointList& samples) {
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  std::int32_t first = 0;
  const std::int32_t n = samples.GetCount();
  for (std::int32_t i = 0; i <= n; ++i) {
    if (i < n && samples.GetPressure(i) >= -1e-10) continue;
    if (i - first >= 2) runs.emplace_back(first, i - first);
    first = i + 1;
  }
  return runs;
}

// Each run is copied into a list of its own and drawn separately, so no line bridges the gap at a
// pen-up.
void DrawPenDownRuns(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList& samples) {
  for (const auto& [first, count] : PenDownRuns(samples)) {
    CPointListPtr run = samples.CopyRange(first, count);
    PathOutlineDrawer().DrawOutline(dc, view, run.get(), false);
  }
}

// Points passed in are drawn as they are, which lets a caller show a stroke that differs from the
// object's; without them the object's own transformed points at t are used. No points at all draws
// nothing.
void CAirbrushShaper::DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                                  IPointList* points) {
  CPointListPtr pts = points ? ComPtr<IPointList>::Share(points) : CPointListPtr(GetTransformedPoints(object, t, nullptr));
  if (pts) DrawPenDownRuns(dc, view, *pts);
}

// A null mode counts as "default"; other modes go to CShaper directly, passing over the
// paintbrush's own CreateEditor.
IEditor* CAirbrushShaper::CreateEditor(const char* edit_mode) {
  if (!edit_mode || std::strcmp(edit_mode, "default") == 0) return MakeAirbrushEditor();
  return CShaper::CreateEditor(edit_mode);
}

// The settings are ignored here: the tip is a copy of the airbrush shape current at the call, not
// something stored with the stroke.
DabTip CAirbrushShaper::GetTip(ISettingsTable*) { return CopyAirbrushTipBits(GetCurrentAirbrushShape()); }

// A dab covers its full width from p - width / 2 with an exclusive right edge, so a tip 5 wide at
// x = 10 spans 8 to 13. StampAirbrushDab is given the same floored sample point, so the rounding
// here and there must stay alike or dabs get cut at the mask's edge.
IntRect CAirbrushShaper::GetDabBounds(const IPointList& samples, const DabTip& tip, std::int32_t first,
                                      std::int32_t count) {
  const std::int32_t n = samples.GetCount();
  const std::int32_t last = count < 0 ? n : std::min(n, first + count);
  if (first < 0 || first >= last) return {0, 0, 0, 0};
  IntRect r{};
  for (std::int32_t i = first; i < last; ++i) {
    const IntPoint p = FloorPoint(samples.GetPoint(i));
    const IntRect dab{p.x - tip.width / 2, p.y - tip.height / 2, p.x - tip.width / 2 + tip.width,
                      p.y - tip.height / 2 + tip.height};
    // The first dab sets the rectangle outright, which keeps the initial zero rectangle from
    // pulling the union towards the frame's corner.
    r = i == first ? dab : UnionRect(r, dab);
  }
  return r;
}

void CAirbrushShaper::StampSamples(CoverageRows& target, IntPoint origin, const IPointList& samples, const DabTip& tip,
                                   std::int32_t section, std::int16_t flags, std::int32_t first, std::int32_t count) {
  if (count <= 0 || tip.IsEmpty()) return;
  // The newest sample first: the head fades in from 0, the tail out to 1 / count.
  double level = section == TrailFadeIn ? 0.0 : 1.0;
  // With four samples, newest first, a fade-in uses levels 0, 0.25, 0.5, 0.75 and a fade-out 1,
  // 0.75, 0.5, 0.25. The body keeps step 0 and stays at 1.
  const double step = section == TrailFadeIn ? 1.0 / count : section == TrailFadeOut ? -1.0 / count : 0.0;
  // One cache serves all dabs of this call.
  DabCache cache;
  for (std::int32_t i = count - 1; i >= 0; --i, level += step) {
    const std::int32_t k = first + i;
    const IntPoint p = FloorPoint(samples.GetPoint(k));
    double dab_level = level, scale = 1.0;
    // Pressure multiplies the section's level instead of replacing it, so a light touch inside a
    // fade gets weaker still. With no flags the pressure isn't read and each dab has full size.
    if (flags != 0) {
      const double pressure = samples.GetPressure(k);
      if (flags & 2) dab_level *= pressure;
      if (flags & 1) scale = pressure;
    }
    StampAirbrushDab(target, {p.x - origin.x, p.y - origin.y}, tip.width, tip.mask.data(), cache, dab_level, scale);
  }
}

// The range is emptied first, so every null return leaves it at no samples. A returned list can
// still have an empty range when the trail window shows nothing, and callers must test both.
CPointListPtr CAirbrushShaper::PlacedSamples(IObjectInstance* object, double t, const DabTip& tip,
                                             SampleRange* range) {
  ISettingsTable* s = object->GetSettings();
  IPointList* stroke = PointListIn(s, "stroke");
  *range = {};
  if (!stroke || !IsStampableStroke(*stroke)) return nullptr;
  // The tip's step is applied before placing, so it is measured in the stroke's own coordinates,
  // not in those of the placed object.
  CPointListPtr prepared =
      PrepareStrokePath(GetTipStep(tip), ShortIn(s, Keys().sample_type), StrokeContinuous(Keys(), s), stroke,
                        StrokeLaying::kDabs);
  CPointListPtr placed = PlaceAt(*prepared, object, t);
  // The check is repeated because placing gives the samples new coordinates.
  if (!IsStampableStroke(*placed)) return nullptr;
  double head = 1.0, tail = 0.0;
  ComputeTrailWindow(*this, Keys(), TrailWhole, &head, &tail, t, object);
  *range = FindSampleRange(*placed, head, tail);
  return placed;
}

// rect_out is written only when a mask is returned. Both the empty range and the empty
// intersection return before a picture is allocated.
ComPtr<IPict> CAirbrushShaper::RenderStrokeMask(double t, IObjectInstance* object, const IntRect& area,
                                                IntRect* rect_out) {
  ISettingsTable* s = object->GetSettings();
  ReadStyle(s);
  const DabTip tip = GetTip(s);
  SampleRange whole;
  CPointListPtr samples = PlacedSamples(object, t, tip, &whole);
  if (!samples || whole.count == 0) return nullptr;
  const IntRect rect = IntersectRect(GetDabBounds(*samples, tip, whole.first, whole.count), area);
  if (rect.IsEmpty()) return nullptr;
  ComPtr<IPict> coverage = NewMaskPicture(rect.Width(), rect.Height());
  MaskPlane plane = OpenMaskPlane(*coverage, kPictAccessWrite);
  ThrowIfFailed(plane.access->FillRect(0, 0, rect.Width(), rect.Height(), 0, 0, 0, 0));
  CoverageRows rows(plane);

  const std::int16_t flags = ShortIn(s, Keys().pressure_variance);
  const bool over_time = ShortIn(s, "timeMode") != 0 && ShortIn(s, Keys().over_time) != 0;
  // This relies on TrailBody being the lowest section value and TrailFadeOut the highest. Outside
  // over-time mode the loop runs once, for the body. All sections add into the same rows, so their
  // dabs build up together.
  for (std::int32_t section = TrailBody; section <= (over_time ? TrailFadeOut : TrailBody); ++section) {
    double head = 1.0, tail = 0.0;
    ComputeTrailWindow(*this, Keys(), section, &head, &tail, t, object);
    // An empty fade stamps nothing (its window is (-1, -1)).
    if (!IsTrailSectionShown(head, tail)) continue;
    const SampleRange part = FindSampleRange(*samples, head, tail);
    if (part.count > 0)
      StampSamples(rows, {rect.left, rect.top}, *samples, tip, section, flags, part.first, part.count);
  }
  *rect_out = rect;
  return coverage;
}

// The time test comes before the cache, so an object outside its time has no extent whatever is
// cached. Only a computed rectangle is cached; a time with no visible dabs is worked out again on
// each call.
IExtent* CAirbrushShaper::GetExtent(IObjectInstance* object, double t) {
  if (IsOutsideObjectTime(object, t)) return nullptr;
  IntRect rect;
  if (GetCachedExtent(object, t, &rect)) return CreateExtent(rect);
  if (!ComputeExtent(object, t, &rect)) return nullptr;
  SetCachedExtent(object, t, rect);
  return CreateExtent(rect);
}

// Unlike the render, the bounds aren't clipped to an area, since the result describes the whole
// visible stroke. The rectangle is left untouched on false.
bool CAirbrushShaper::ComputeExtent(IObjectInstance* object, double t, IntRect* rect) {
  ReadStyle(object->GetSettings());
  const DabTip tip = GetTip(object->GetSettings());
  SampleRange range;
  CPointListPtr samples = PlacedSamples(object, t, tip, &range);
  if (!samples || range.count == 0) return false;
  *rect = GetDabBounds(*samples, tip, range.first, range.count);
  return true;
}

}  // namespace mosaro
