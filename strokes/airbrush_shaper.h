#pragma once
// The airbrush: a drawn object that is a recorded pen stroke, like the
// paintbrush's (its samples in "stroke", its own "airBrush..." settings),
// rendered by laying one dab of the current airbrush tip on every visible
// sample into a coverage mask (strokes/airbrush_dabs.h) that the current ink
// turns into colour. Dabs add up: where samples crowd, the spray thickens.
// Continuous strokes are rasterised every min(w / 10 + 1, h / 10 + 1) pixels
// of the tip first. In time mode with "airBrushOverTime" the visible part
// moves along the segment as the paintbrush's trail does (without the
// action envelope's easing): its body at full strength, a fading head
// (levels rising from the newest sample) and a fading tail (falling to the
// oldest).
//
// The splatter (strokes/splatter_shaper.h) is an airbrush whose samples
// throw droplets; it replaces the tip, the bounds and the stamping.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/int_rect.h"
#include "strokes/airbrush_dabs.h"
#include "strokes/paintbrush_shaper.h"

namespace mosaro {

const StrokeKeys& AirbrushKeys();

class CAirbrushShaper : public CPaintbrushShaper {
 public:
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  // The visible samples at t as inverted polylines, broken at pen-ups.
  void DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                   IPointList* points) override;
  IEditor* CreateEditor(const char* edit_mode) override;

  const char* GetKindName() override { return "Airbrush"; }
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;
  const StrokeKeys& Keys() const override { return AirbrushKeys(); }

  // The coverage of the visible dabs at t over their rectangle clipped to
  // area; null when no dab shows there.
  ComPtr<IPict> RenderStrokeMask(double t, IObjectInstance* object, const IntRect& area, IntRect* rect) override;

  // The tip the samples are stamped with (read from the record's settings
  // where a kind has its own).
  virtual DabTip GetTip(ISettingsTable* settings);
  // The rasterising step of continuous strokes.
  virtual std::int32_t GetTipStep(const DabTip& tip) { return DabTipStep(tip.width, tip.height); }
  // The area the dabs of samples first .. first + count - 1 can reach
  // (count -1: to the end); (0, 0, 0, 0) for none.
  virtual IntRect GetDabBounds(const IPointList& samples, const DabTip& tip, std::int32_t first, std::int32_t count);
  // Lays the dabs of one trail section (TrailBody, TrailFadeIn, TrailFadeOut)
  // into target, whose top-left lies at origin; flags: the pressure
  // variance (bit 1 scales the size, bit 2 the level by the pressure).
  virtual void StampSamples(CoverageRows& target, IntPoint origin, const IPointList& samples, const DabTip& tip,
                            std::int32_t section, std::int16_t flags, std::int32_t first, std::int32_t count);

  // The stroke's samples as stamped at t: prepared, placed at t; the
  // visible range of the whole trail in range.
  CPointListPtr PlacedSamples(IObjectInstance* object, double t, const DabTip& tip, SampleRange* range);

  // The extent at t without the time test or the cache; false for none.
  bool ComputeExtent(IObjectInstance* object, double t, IntRect* rect);

  // Reads what a kind keeps of a record or of a stroke's settings before a
  // render or a stroke.
  virtual void ReadStyle(ISettingsTable*) {}
};

// The polylines of an outline: the runs of samples between pen-ups
// (pressure below -1e-10, not drawn) of at least two samples, as first and
// count.
std::vector<std::pair<std::int32_t, std::int32_t>> PenDownRuns(const IPointList& samples);
// Draws them inverted (image points mapped through the view).
void DrawPenDownRuns(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList& samples);

// A new airbrush shaper (one reference).
IUnknown* CreateAirbrushShaper();
// A new airbrush tool (airbrush_editor.h; one reference); none in the
// build without windows.
IEditor* MakeAirbrushEditor();

}  // namespace mosaro
