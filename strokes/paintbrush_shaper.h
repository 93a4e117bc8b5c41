#pragma once
// The paintbrush: a drawn object that is a recorded pen stroke. The object
// keeps the samples in "stroke" (positions relative to the stroke's centre,
// milliseconds since the first sample, pressure 0..1, a negative pressure
// being a pen-up that ends one part of a stroke set) and the tool settings
// of the moment it was painted. A render stamps the current brush tip along
// the samples; in time mode with "paintOverTime" the stroke spreads over the
// frames of its segment: each frame shows a window of it (the trail), whose
// head may fade in and whose tail may fade out.
//
// Damaged records (from files, macros, the clipboard) draw nothing: a stroke
// is stamped only when every coordinate is finite and within
// kMaxStrokeCoordinate of the origin, and the stroke mask covers the dabs'
// rectangle clipped to the target (or the frame), whatever the scale.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "shapers/shaper.h"

namespace mosaro {

class ISettingsTable;

inline constexpr double kMaxStrokeCoordinate = 16777216.0;

// The settings keys of a recorded-stroke kind (the paintbrush, the airbrush,
// the splatter): how its samples were taken and how its trail runs. A null
// continuous key means never continuous; eased: the "action envelope" shapes
// the trail's progress over the segment.
struct StrokeKeys {
  const char* sample_type;
  const char* sample_distance;
  const char* sample_time;
  const char* pressure_variance;
  const char* pressure_sensitivity;
  const char* continuous;
  const char* over_time;
  const char* full_trail_length;
  const char* fade_in;
  const char* fade_out;
  const char* fade_in_frac;
  const char* fade_out_frac;
  bool eased;
};
const StrokeKeys& PaintbrushKeys();
// The short values of a record's sampling keys.
std::int16_t StrokeContinuous(const StrokeKeys& keys, ISettingsTable* settings);

class CPaintbrushShaper : public CShaper {
 public:
  // IShaper
  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  // The visible samples at t as one XOR polyline (pen-ups included).
  void DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                   IPointList* points) override;
  // The samples visible at t, untransformed.
  IPointList* GetPointsAt(IObjectInstance* object, double t) override;

  // IShaperEdit: no name or "default" gives the paintbrush tool.
  IEditor* CreateEditor(const char* edit_mode) override;

  // IShaperInfo
  const char* GetKindName() override { return "Paintbrush"; }
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;

  // The keys of this kind's records.
  virtual const StrokeKeys& Keys() const { return PaintbrushKeys(); }

  // The stroke's samples placed at t (scale, rotations, position on the
  // path): a copy of list.
  CPointListPtr PlaceAt(const IPointList& list, IObjectInstance* object, double t);
  // The stroke mask at t over the visible dabs' rectangle clipped to area;
  // *rect gets the mask's place. Null when nothing of the stroke shows there.
  virtual ComPtr<IPict> RenderStrokeMask(double t, IObjectInstance* object, const IntRect& area, IntRect* rect);
};

// A new paintbrush shaper (one reference).
IUnknown* CreatePaintbrushShaper();
// A new paintbrush tool (paintbrush_editor.h; one reference); none in the
// build without windows.
IEditor* MakePaintbrushEditor();

// The tail and head of a trail section (TrailSection) at t as fractions of
// the stroke's duration. Frame mode or "paintOverTime" 0: (0, 1) for the whole
// trail and its body, the fades empty. An empty section is (-1, -1); an
// unknown section leaves both.
void ComputeTrailWindow(CShaper& shaper, std::int32_t section, double* head, double* tail, double t,
                        IObjectInstance* object);
// The same for a kind's own keys.
void ComputeTrailWindow(CShaper& shaper, const StrokeKeys& keys, std::int32_t section, double* head, double* tail,
                        double t, IObjectInstance* object);
// Whether a section's window holds anything (an empty one is (-1, -1)).
bool IsTrailSectionShown(double head, double tail);

// The samples whose times fall in tail..head of the stroke's duration: the
// first at or after tail x T, and the following ones up to and including the
// first at or after head x T; at a head of 1 all samples to the end. An empty
// list has none (count 0).
struct SampleRange {
  std::int32_t first = 0;
  std::int32_t count = 0;
  double start_time = 0.0;
  double end_time = 0.0;
};
SampleRange FindSampleRange(const IPointList& points, double head, double tail);

// The list that is stamped: continuous (1), the stroke rasterised every
// spacing pixels (sample type 1 also re-times it evenly), shared through a
// program-wide one-entry cache keyed on the stroke list object and the
// spacing; otherwise the pen-down samples, one dab each. Callers copy the
// result before changing it.
// How a stroke is laid: the paintbrush stamps along the rasterised path and
// on every pen-down sample; dabs (the airbrush, the splatter) come with the
// samples as the tool sprays them live: one at the first sample, none at a
// sample that follows a pen-up, and for each following sample the path's
// positions after the sample before (continuous; one at the sample when both
// lie on one pixel) or the sample itself.
enum class StrokeLaying { kStamps, kDabs };
CPointListPtr PrepareStrokePath(std::int32_t spacing, std::int16_t sample_type, std::int16_t continuous,
                                IPointList* stroke, StrokeLaying laying = StrokeLaying::kStamps);
// The positions a continuous dab stroke adds for the segment from one
// sample to the next (both pen-down): the rasterised positions after from,
// or to itself when both lie on one pixel.
CPointListPtr DabSegment(const IPointList& segment, std::int32_t first, std::int32_t spacing);
// Drops the cached prepared path (program exit, tests); the number of
// rasterisations the cache has made so far.
void ReleasePreparedStrokePath();
std::int64_t PreparedStrokePathCount();

// A circle tip stamps every min(width / 10 + 1, height / 10 + 1) pixels,
// other tips every pixel.
std::int32_t GetStampSpacing(IBrushTip& tip);

// The area covered by the tip placed with its hot spot on each sample of a
// range (count -1: to the end); (0, 0, 0, 0) for no samples.
IntRect GetStrokeBounds(const IPointList& points, IBrushTip& tip, std::int32_t first, std::int32_t count);
// Integer bounds of a range of samples: floor of the minima, floor of the
// maxima + 0.9999999999; (0, 0, 0, 0) for no samples.
IntRect GetSampleBounds(const IPointList& points, std::int32_t first, std::int32_t count);
// Whether every sample is finite and within kMaxStrokeCoordinate.
bool IsStampableStroke(const IPointList& points);

// Scale other than 1 or a rotation other than 0 (beyond 1e-10) in the table.
bool HasNonIdentityTransform(ISettingsTable* settings);

// (pressure + 4 - s) / (5 - s): s = 4 keeps the pressure, s = 0 maps 0..1 to
// 0.8..1.0.
double PressureScale(double pressure, double sensitivity);

}  // namespace mosaro
