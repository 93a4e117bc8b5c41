/*
 * Turns a recorded stroke into pixels, bounds or points at a given time. PrepareStrokePath lays
 * the recorded samples out as closely spaced dabs, PlaceAt moves a copy of them to where the
 * object stands at that time, ComputeTrailWindow tells which share of the stroke is visible, and
 * FindSampleRange turns that share into sample indices. Render stamps those samples into a mask
 * and paints it through the ink, while GetExtent and GetPointsAt use the same window for the
 * bounds and the points. The one state kept outside the objects is the last prepared continuous
 * path, which stays until another request replaces it or ReleasePreparedStrokePath drops it.
 */
#include "strokes/paintbrush_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/extent.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/settings.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/shaper_paint.h"

namespace mosaro {
namespace {

// The one prepared path the program keeps: the stroke list it came from and
// the spacing, both held until another stroke or spacing is prepared.
struct PreparedPath {
  CPointListPtr stroke;
  std::int32_t spacing = 0;
  StrokeLaying laying = StrokeLaying::kStamps;
  CPointListPtr prepared;
  // Counts the paths built, so it rises on a cache miss and stays as it is on a hit.
  std::int64_t made = 0;
};
PreparedPath& Prepared() {
  static PreparedPath cache;
  return cache;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Sample i of N gets i x T / N, T being the last sample's time.
void RetimeEvenly(IPointList& list) {
  // With four samples and a last time of 100 the new times are 0, 25, 50 and 75, so the list then
  // ends before its old total. An empty list has no last time to read, hence the early return.
  const std::int32_t n = list.GetCount();
  if (n == 0) return;
  const double total = list.GetTime(n - 1);
  for (std::int32_t i = 0; i < n; ++i) list.SetAt(i, list.GetPoint(i), i * total / n, list.GetPressure(i));
}

// The clamp comes before the cast because converting a double outside the integer range is
// undefined. A NaN passes through the clamp, so callers have to rule it out first.
std::int32_t FloorHeld(double v) {
  return static_cast<std::int32_t>(std::floor(std::clamp(v, -kMaxStrokeCoordinate, kMaxStrokeCoordinate)));
}

}  // namespace

IUnknown* CreatePaintbrushShaper() { return CShaper::NewShaper<CPaintbrushShaper>().Detach(); }

IUnknown* CPaintbrushShaper::CreateInstance() { return CreatePaintbrushShaper(); }

IStringList* CPaintbrushShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"color", "backgroundColor", "inkSettings", "brushSettings", "xScale", "yScale", "xRotation",
                        "yRotation", "zRotation", "center point x", "center point y", "origin point x",
                        "origin point y", "gradientLeft", "gradientRight"});
}

IStringList* CPaintbrushShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"path", "ink", "colorInterpolationHls", "colorInterpolationClockwise", "brush", "stroke",
                        "paintSampleType", "paintSampleDistance", "paintSampleTime", "paintPressureVariance",
                        "paintPressureSensitivity", "paintContinuousStroke", "paintOverTime",
                        "paintFullTrailLength", "paintFadeIn", "paintFadeOut", "paintFadeInTrailFrac",
                        "paintFadeOutTrailFrac", "paintAdvanceFrames", "action envelope", "gradientType"});
}

IStringList* CPaintbrushShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "brush", "inkSettings", "brushSettings", "color", "backgroundColor",
                        "colorInterpolationHls", "colorInterpolationClockwise", "paintSampleType",
                        "paintSampleDistance", "paintSampleTime", "paintPressureVariance",
                        "paintPressureSensitivity", "paintContinuousStroke", "paintOverTime",
                        "paintFullTrailLength", "paintFadeIn", "paintFadeOut", "paintFadeInTrailFrac",
                        "paintFadeOutTrailFrac", "paintAdvanceFrames", "frameDuration", "gradientLeft",
                        "gradientRight", "gradientType", "action envelope"});
}

IStringList* CPaintbrushShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"stroke", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path",
                        "center point x", "center point y", "origin point x", "origin point y"});
}

IStringList* CPaintbrushShaper::GetEditKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "brush",
                        "brushSettings", "center point x", "center point y", "origin point x", "origin point y"});
}

// A null mode means the default one; modes other than "default" are left to the base class.
IEditor* CPaintbrushShaper::CreateEditor(const char* edit_mode) {
  if (!edit_mode || std::strcmp(edit_mode, "default") == 0) return MakePaintbrushEditor();
  return CShaper::CreateEditor(edit_mode);
}

// The initializer is positional: the strings must stay in the order in which StrokeKeys declares
// its fields.
const StrokeKeys& PaintbrushKeys() {
  static const StrokeKeys keys{"paintSampleType",      "paintSampleDistance",  "paintSampleTime",
                               "paintPressureVariance", "paintPressureSensitivity", "paintContinuousStroke",
                               "paintOverTime",        "paintFullTrailLength", "paintFadeIn",
                               "paintFadeOut",         "paintFadeInTrailFrac", "paintFadeOutTrailFrac",
                               true};
  return keys;
}

// A stroke kind without a continuous key counts as separate dabs.
std::int16_t StrokeContinuous(const StrokeKeys& keys, ISettingsTable* settings) {
  return keys.continuous ? ShortIn(settings, keys.continuous) : 0;
}

void ComputeTrailWindow(CShaper& shaper, std::int32_t section, double* head_out, double* tail_out, double t,
                        IObjectInstance* object) {
  ComputeTrailWindow(shaper, PaintbrushKeys(), section, head_out, tail_out, t, object);
}

// An absent fade is reported as -1 for both ends and fails both tests. Either end inside the
// stroke is enough, so a window that has only partly entered or left the stroke is still shown.
bool IsTrailSectionShown(double head, double tail) { return (tail >= 0.0 && tail < 1.0) || (head > 0.0 && head <= 1.0); }

// Gives the window of one section as fractions of the stroke's duration, 0 being its start and 1
// its end. The window moves along the stroke as t goes from the object's start time to its end
// time.
void ComputeTrailWindow(CShaper& shaper, const StrokeKeys& keys, std::int32_t section, double* head_out,
                        double* tail_out, double t, IObjectInstance* object) {
  ISettingsTable* s = object->GetSettings();
  IEditEngine* engine = shaper.GetHostEngine();
  // An unknown section leaves both outputs untouched, so callers set them beforehand.
  if (section < TrailWhole || section > TrailFadeOut) return;
  if (ShortIn(s, "timeMode") == 0 || ShortIn(s, keys.over_time) == 0 || !engine) {
    // The whole stroke at full strength: the fades are empty.
    const bool fade = section == TrailFadeIn || section == TrailFadeOut;
    *tail_out = fade ? -1.0 : 0.0;
    *head_out = fade ? -1.0 : 1.0;
    return;
  }
  const std::int32_t start_frame = engine->TimeToFrame(DoubleIn(s, "startTime"));
  const std::int32_t end_frame = engine->TimeToFrame(DoubleIn(s, "endTime"));
  const std::int32_t current = engine->TimeToFrame(t);
  // 64-bit differences: the times of a damaged record may lie frames apart
  // beyond the 32-bit range.
  const std::int64_t n = std::int64_t{end_frame} - start_frame;
  // One frame's share of the segment, so that the first frame already shows something. With start
  // frame 0 and end frame 9 the step is 0.1, and without fades or easing the head goes 0.1, 0.2
  // and so on up to 1.0.
  const double step = 1.0 / (static_cast<double>(n) + 1.0);
  // A segment of one frame is its own last frame: the whole stroke shows.
  double p = n == 0 ? 1.0 : static_cast<double>(std::int64_t{current} - start_frame) / static_cast<double>(n);
  // Easing replaces the linear progress with the envelope's value at that progress. The result is
  // clamped because a curve may leave the range from 0 to 1.
  if (IPointList* envelope = keys.eased ? PointListIn(s, "action envelope") : nullptr)
    p = Clamp01(envelope->InterpolateY(p));

  const double length = DoubleIn(s, keys.full_trail_length);
  // The fade fractions are shares of the trail, not of the stroke: 0.2 of a trail of length 0.5 is
  // 0.1 of the stroke.
  double fade_in = ShortIn(s, keys.fade_in) != 0 ? DoubleIn(s, keys.fade_in_frac) * length : 0.0;
  double fade_out = ShortIn(s, keys.fade_out) != 0 ? DoubleIn(s, keys.fade_out_frac) * length : 0.0;
  // Fades that together exceed the whole stroke are scaled down in proportion, the added 0.01
  // keeping their sum just below 1. Fades of 0.8 and 0.6 are divided by 1.41 and become about
  // 0.567 and 0.426.
  if (fade_in + fade_out > 1.0) {
    const double sum = fade_in + fade_out + 0.01;
    fade_in /= sum;
    fade_out /= sum;
  }
  const double body = length - fade_in - fade_out;
  // The head runs past the end by the length of the fade-in, so at the last frame the body, which
  // follows behind the fade-in, has reached the end of the stroke at full strength.
  const double head = step + (1.0 + fade_in - step) * p;

  double tail_value = 0.0, head_value = 1.0;
  // From the head backwards come the fade-in, the body and the fade-out, each starting where the
  // one before it ends. With length 0.5, both fades 0.1 and the head at 0.8, the fade-in covers
  // 0.7 to 0.8, the body 0.4 to 0.7, the fade-out 0.3 to 0.4 and the whole 0.3 to 0.8.
  switch (section) {
    case TrailWhole:
      tail_value = Clamp01(head - length);
      head_value = std::min(head, 1.0);
      break;
    case TrailBody:
      tail_value = Clamp01(head - fade_in - body);
      head_value = Clamp01(head - fade_in);
      break;
    case TrailFadeIn:
      // A fade of no length gets -1 for both ends, which IsTrailSectionShown rejects; equal ends
      // inside the stroke would still select one sample.
      tail_value = fade_in == 0.0 ? -1.0 : Clamp01(head - fade_in);
      head_value = fade_in == 0.0 ? -1.0 : Clamp01(head);
      break;
    default:
      tail_value = fade_out == 0.0 ? -1.0 : Clamp01(head - length);
      head_value = fade_out == 0.0 ? -1.0 : Clamp01(head - length + fade_out);
      break;
  }
  *tail_out = tail_value;
  *head_out = head_value;
}

// Both ends are fractions of the last sample's time. The search expects times that never decrease.
SampleRange FindSampleRange(const IPointList& points, double head, double tail) {
  SampleRange range;
  const std::int32_t n = points.GetCount();
  if (n == 0) return range;
  const double total = points.GetTime(n - 1);
  range.start_time = total * tail;
  range.end_time = total * head;
  std::int32_t first = 0;
  while (first < n && points.GetTime(first) < range.start_time) ++first;
  // When no sample is late enough, first is held to the last index so that it stays valid, and
  // nothing is counted.
  range.first = std::min(first, n - 1);
  if (first == n) return range;
  // At the head of the stroke every later sample belongs to it, also those
  // recorded in the same millisecond as the last one.
  const bool to_end = head >= 1.0;
  // The first sample at or past the end time is still counted, so the range reaches the head
  // instead of stopping short of it. With times 0, 10, 20 and 30, tail 0 and head 0.5, the end
  // time is 15 and the samples at 0, 10 and 20 are taken.
  for (std::int32_t i = first; i < n; ++i) {
    ++range.count;
    if (!to_end && points.GetTime(i) >= range.end_time) break;
  }
  return range;
}

// Lays the dabs between sample first and the one after it, which must exist. The walk's starting
// point is left out, so that joined segments do not lay the shared sample twice.
CPointListPtr DabSegment(const IPointList& segment, std::int32_t first, std::int32_t spacing) {
  CPointListPtr walk = segment.Rasterize(first, 2, std::max(spacing, 1));
  // Samples too close together for a step still get one dab, at the second sample and on whole
  // pixels: (12.7, 3.2) becomes (12, 3).
  if (walk->GetCount() <= 1) {
    CPointListPtr still(CreatePointList());
    const RealPoint p = segment.GetPoint(first + 1);
    still->Append(RealPoint(std::floor(p.x), std::floor(p.y)), segment.GetTime(first + 1), segment.GetPressure(first + 1));
    return still;
  }
  return walk->CopyRange(1, -1);
}

namespace {

// The dabs of a stroke as its tool sprays them (StrokeLaying::kDabs).
CPointListPtr LayDabs(IPointList& stroke, std::int32_t spacing, bool continuous) {
  // Negative pressure marks a pen-up sample, which lays nothing and breaks the line.
  CPointListPtr dabs(CreatePointList());
  bool after_pen_down = false;
  for (std::int32_t k = 0; k < stroke.GetCount(); ++k) {
    if (stroke.GetPressure(k) < 0.0) {
      after_pen_down = false;
      continue;
    }
    // The first pen-down sample after a lift only marks where the next segment starts. With
    // pressures 1, 1, -1, 1, 1 a continuous stroke lays a dab at sample 0, then the segments 0 to
    // 1 and 3 to 4; separate dabs land on samples 0, 1 and 4.
    if (k > 0 && !after_pen_down) {
      after_pen_down = true;
      continue;
    }
    // This matters for sample 0, which skips the test above; without it sample 1 would be taken
    // for the first one after a lift.
    after_pen_down = true;
    if (k == 0 || !continuous) {
      const RealPoint p = stroke.GetPoint(k);
      dabs->Append(continuous ? RealPoint(std::floor(p.x), std::floor(p.y)) : p, stroke.GetTime(k), stroke.GetPressure(k));
      continue;
    }
    // Sample k - 1 is pen-down here, since a pen-up would have cleared the flag, so no segment
    // crosses a lift.
    CPointListPtr part = DabSegment(stroke, k - 1, spacing);
    for (std::int32_t i = 0; i < part->GetCount(); ++i) dabs->Append(part->GetPoint(i), part->GetTime(i), part->GetPressure(i));
  }
  return dabs;
}

}  // namespace

// Only a continuous value of exactly 1 joins the samples and uses the cache; other values give
// separate dabs, built anew on each call.
CPointListPtr PrepareStrokePath(std::int32_t spacing, std::int16_t sample_type, std::int16_t continuous,
                                IPointList* stroke, StrokeLaying laying) {
  if (continuous == 1) {
    PreparedPath& cache = Prepared();
    // The stroke is matched by pointer, not by content, so a list altered in place would still get
    // its old path. There is a single entry, so callers that alternate between spacings rebuild
    // the path each time.
    if (cache.stroke.get() == stroke && cache.spacing == spacing && cache.laying == laying && cache.prepared)
      return cache.prepared.Clone();
    // The old entry goes before the new path is built. If building throws, the cache holds no path
    // and cannot match the new spacing with old points.
    cache.stroke.Reset();
    cache.prepared.Reset();
    cache.spacing = spacing;
    cache.laying = laying;
    CPointListPtr prepared = laying == StrokeLaying::kDabs ? LayDabs(*stroke, spacing, true)
                                                           : stroke->Rasterize(0, -1, std::max(spacing, 1));
    // After even retiming a trail window covers a share of the points instead of a share of the
    // recorded time.
    if (sample_type == 1) RetimeEvenly(*prepared);
    ++cache.made;
    cache.prepared = prepared.Clone();
    // Holding a reference keeps the list alive, so its address cannot be reused by another stroke
    // and give a false match.
    cache.stroke = ComPtr<IPointList>::Share(stroke);
    return prepared;
  }
  if (laying == StrokeLaying::kDabs) return LayDabs(*stroke, spacing, false);
  CPointListPtr dabs(CreatePointList());
  for (std::int32_t i = 0; i < stroke->GetCount(); ++i) {
    // Here a dab is laid for the first pen-down sample after a lift too, unlike in LayDabs.
    if (stroke->GetPressure(i) >= 0.0) dabs->Append(stroke->GetPoint(i), stroke->GetTime(i), stroke->GetPressure(i));
  }
  return dabs;
}

// With no prepared list left, the next continuous request builds anew. The count of built paths
// carries on.
void ReleasePreparedStrokePath() {
  Prepared().stroke.Reset();
  Prepared().prepared.Reset();
  Prepared().spacing = 0;
}

std::int64_t PreparedStrokePathCount() { return Prepared().made; }

// Round tips may be stamped further apart the larger they are, by the smaller side: a 25 by 40 tip
// gives 3 and 5, so 3. Other kinds are stamped at every pixel.
std::int32_t GetStampSpacing(IBrushTip& tip) {
  if (tip.GetKind() != kBrushTipCircle) return 1;
  const BrushTipSize size = tip.GetSize();
  return std::min(size.width / 10 + 1, size.height / 10 + 1);
}

// A negative count means up to the last sample. The rectangle covers the sample positions alone,
// so one sample on whole coordinates gives zero width and height until the caller adds the brush
// tip.
IntRect GetSampleBounds(const IPointList& points, std::int32_t first, std::int32_t count) {
  const std::int32_t n = points.GetCount();
  const std::int32_t last = count < 0 ? n : std::min(n, first + count);
  if (first < 0 || first >= last) return {0, 0, 0, 0};
  RealPoint lo = points.GetPoint(first), hi = lo;
  for (std::int32_t i = first + 1; i < last; ++i) {
    const RealPoint p = points.GetPoint(i);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  // Adding just under 1 before the floor rounds the far edges up but leaves whole numbers alone:
  // 3.2 becomes 4 and 3.0 stays 3.
  return {FloorHeld(lo.x), FloorHeld(lo.y), FloorHeld(hi.x + 0.9999999999), FloorHeld(hi.y + 0.9999999999)};
}

IntRect GetStrokeBounds(const IPointList& points, IBrushTip& tip, std::int32_t first, std::int32_t count) {
  // Without this return an empty range would grow by the tip into a rectangle at the origin.
  if (count == 0) return {0, 0, 0, 0};
  IntRect r = GetSampleBounds(points, first, count);
  const BrushTipSize size = tip.GetSize();
  const BrushTipSize hot = tip.GetHotSpot();
  // The hot spot is the point of the tip that lies on the sample. A 20 by 20 tip with its hot spot
  // at (10, 10) on a sample at (100, 50) covers 90 to 110 across and 40 to 60 down.
  r.left -= hot.width;
  r.top -= hot.height;
  r.right += size.width - hot.width;
  r.bottom += size.height - hot.height;
  return r;
}

// Guards the integer conversions and time comparisons that follow. Pen-up samples pass, and so
// does an empty list, so callers must handle a stroke without samples themselves.
bool IsStampableStroke(const IPointList& points) {
  for (std::int32_t i = 0; i < points.GetCount(); ++i) {
    const RealPoint p = points.GetPoint(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxStrokeCoordinate ||
        std::fabs(p.y) > kMaxStrokeCoordinate || !std::isfinite(points.GetTime(i)) ||
        !std::isfinite(points.GetPressure(i)))
      return false;
  }
  return true;
}

// Looks at scale and rotation only; a missing table or key counts as identity. Position is not
// part of the test, and GetExtent adds it separately.
bool HasNonIdentityTransform(ISettingsTable* settings) {
  auto differs = [settings](const char* key, double identity) {
    ISettingValue* value = settings ? settings->Lookup(key) : nullptr;
    return value && !NearlyEqual(DoubleIn(settings, key, identity), identity, kRealTolerance);
  };
  return differs("xScale", 1.0) || differs("yScale", 1.0) || differs("xRotation", 0.0) ||
         differs("yRotation", 0.0) || differs("zRotation", 0.0);
}

// Full pressure of 1 gives 1 at any sensitivity below 5, where the divisor would reach zero. At
// pressure 0 a sensitivity of 1 gives 0.75 and one of 4 gives 0.
double PressureScale(double pressure, double sensitivity) {
  return (pressure + 4.0 - sensitivity) / (5.0 - sensitivity);
}

// Works on a copy because the transform changes the points in place and the list may be the cached
// path or the record's own stroke.
CPointListPtr CPaintbrushShaper::PlaceAt(const IPointList& list, IObjectInstance* object, double t) {
  CPointListPtr placed = list.CopyRange(0, -1);
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, t));
  BuildTransform(*placed, object, at.get(), t);
  return placed;
}

// Null means there is nothing to paint at this time; rect_out is written only together with a
// mask.
ComPtr<IPict> CPaintbrushShaper::RenderStrokeMask(double t, IObjectInstance* object, const IntRect& area,
                                                  IntRect* rect_out) {
  ISettingsTable* s = object->GetSettings();
  IPointList* stroke = PointListIn(s, "stroke");
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!stroke || !tip || !renderer || !IsStampableStroke(*stroke)) return nullptr;
  const std::int16_t variance = ShortIn(s, "paintPressureVariance");
  CPointListPtr prepared = PrepareStrokePath(GetStampSpacing(*tip), ShortIn(s, "paintSampleType"),
                                             ShortIn(s, "paintContinuousStroke"), stroke);
  // The path is placed after it is prepared, so the cached path does not depend on time and serves
  // every frame of an animated object.
  CPointListPtr pts = PlaceAt(*prepared, object, t);
  // Scaling or moving can push valid samples out of range, so the placed points are tested again.
  if (!IsStampableStroke(*pts)) return nullptr;

  double head = 1.0, tail = 0.0;
  // The whole window spans the body and both fades, so its bounds give one mask that holds every
  // section.
  ComputeTrailWindow(*this, TrailWhole, &head, &tail, t, object);
  const SampleRange whole = FindSampleRange(*pts, head, tail);
  if (whole.count == 0) return nullptr;
  const IntRect rect = IntersectRect(GetStrokeBounds(*pts, *tip, whole.first, whole.count), area);
  if (rect.IsEmpty()) return nullptr;
  ComPtr<IPict> mask = renderer->CreateMaskPicture({rect.Width(), rect.Height()});
  if (!mask) return nullptr;

  for (std::int32_t section = TrailBody; section <= TrailFadeOut; ++section) {
    ComputeTrailWindow(*this, section, &head, &tail, t, object);
    if (!IsTrailSectionShown(head, tail)) continue;
    // Neighbouring sections can share a sample: with samples ten apart and a border at 75, the one
    // at 80 ends the body and also starts the fade-in. The exact start and end times go to the
    // renderer along with the indices.
    const SampleRange part = FindSampleRange(*pts, head, tail);
    if (part.count > 0)
      renderer->StampSegment(mask.get(), rect, *pts, (variance & 2) != 0, (variance & 1) != 0, tip.get(),
                             part.first, part.count, section, part.start_time, part.end_time);
  }
  *rect_out = rect;
  return mask;
}

IStroke* CPaintbrushShaper::Render(IPict* picture, IObjectInstance* object, double t) {
  IPointList* stroke = PointListIn(object->GetSettings(), "stroke");
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, t));
  if (!at || !stroke || stroke->GetCount() == 0) return nullptr;
  // The settings are a snapshot for t, and the time itself is added before they go to the ink.
  at->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  IntRect rect;
  ComPtr<IPict> mask = RenderStrokeMask(t, object, DrawingArea(*this, picture), &rect);
  if (!mask) return nullptr;
  return PaintThroughInk(*this, picture, at.get(), rect, mask.get(), t);
}

// Computes the bounds from the samples without stamping a mask. Only a rectangle that was found is
// cached; null results are worked out again on each call.
IExtent* CPaintbrushShaper::GetExtent(IObjectInstance* object, double t) {
  if (IsOutsideObjectTime(object, t)) return nullptr;
  IntRect rect;
  if (GetCachedExtent(object, t, &rect)) return CreateExtent(rect);
  ISettingsTable* s = object->GetSettings();
  IPointList* stroke = PointListIn(s, "stroke");
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  if (!stroke || !tip || !IsStampableStroke(*stroke)) return nullptr;
  // A stroke of separate dabs covers only its pen-down samples.
  CPointListPtr pts = ShortIn(s, "paintContinuousStroke") == 1 ? ComPtr<IPointList>::Share(stroke)
                                                                : PrepareStrokePath(1, 0, 0, stroke);
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, t));
  RealPoint offset{0.0, 0.0};
  // Without scale or rotation the samples need no copy or transform, and moving the finished
  // rectangle by the path position is enough.
  if (HasNonIdentityTransform(at.get())) {
    pts = PlaceAt(*pts, object, t);
    if (!IsStampableStroke(*pts)) return nullptr;
  } else {
    const RealPoint position = GetPositionOnPath(object, t);
    // Rounds to the nearest pixel with halves going up: 2.5 gives 3 and -2.5 gives -2.
    offset = {std::floor(position.x + 0.5), std::floor(position.y + 0.5)};
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return nullptr;
  }
  double head = 1.0, tail = 0.0;
  ComputeTrailWindow(*this, TrailWhole, &head, &tail, t, object);
  const SampleRange range = FindSampleRange(*pts, head, tail);
  if (range.count == 0) return nullptr;
  rect = GetSampleBounds(*pts, range.first, range.count);
  const std::int32_t dx = FloorHeld(offset.x), dy = FloorHeld(offset.y);
  rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  const BrushTipSize size = tip->GetSize();
  const BrushTipSize hot = tip->GetHotSpot();
  // The same growth by tip size and hot spot as in GetStrokeBounds, applied after the shift.
  rect = {rect.left - hot.width, rect.top - hot.height, rect.right + size.width - hot.width,
          rect.bottom + size.height - hot.height};
  SetCachedExtent(object, t, rect);
  return CreateExtent(rect);
}

// Null means the object does not exist at t, while an empty list means it exists but shows no
// points. The points are not placed by the object's transform, and the caller receives one
// reference.
IPointList* CPaintbrushShaper::GetPointsAt(IObjectInstance* object, double t) {
  if (IsOutsideObjectTime(object, t)) return nullptr;
  ISettingsTable* s = object->GetSettings();
  IPointList* stroke = PointListIn(s, "stroke");
  if (!stroke || !IsStampableStroke(*stroke)) return CreatePointList();
  // A spacing of 1 gives the densest path whatever the tip. The key names come from Keys(), so
  // another kind of stroke reads its own settings here.
  CPointListPtr prepared =
      PrepareStrokePath(1, ShortIn(s, Keys().sample_type), StrokeContinuous(Keys(), s), stroke);
  double head = 1.0, tail = 0.0;
  ComputeTrailWindow(*this, Keys(), TrailWhole, &head, &tail, t, object);
  const SampleRange range = FindSampleRange(*prepared, head, tail);
  if (range.count == 0) return CreatePointList();
  return prepared->CopyRange(range.first, range.count).Detach();
}

void CPaintbrushShaper::DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                                    IPointList* points) {
  // Points passed in are drawn as they are; otherwise the object's transformed points at t are
  // fetched and released when the function ends.
  CPointListPtr pts = points ? ComPtr<IPointList>::Share(points) : CPointListPtr(GetTransformedPoints(object, t, nullptr));
  if (pts) PathOutlineDrawer().DrawOutline(dc, view, pts.get(), false);
}

}  // namespace mosaro
