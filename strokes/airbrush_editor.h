#pragma once
// CAirbrushEditor: the airbrush tool, the paintbrush tool (paintbrush_editor.h)
// with dabs in place of the brush's stamps. A press sprays at once; every new
// sample adds its dabs (a walk from the last sample when continuous, else
// one dab) into the stroke's frame-sized coverage, and the dabs' rectangle
// is painted through the current ink from the frame as it was at the press,
// so live spray equals the object's render. No dab is laid at a pen-up
// sample or towards one. Holding still keeps spraying: while the button is
// down a timer of the sample time adds a sample at the last point (with
// the last pen pressure); with the button up (an open stroke set) a tick
// marks the pen as up (a pen-up sample when the last one was not). The release records the samples as an
// airbrush object (action 2); stroke sets, the highlight of the active
// stroke and its magnet are the paintbrush tool's.

#include <cstdint>

#include "strokes/airbrush_shaper.h"
#include "strokes/paintbrush_editor.h"

namespace mosaro {

class CAirbrushEditor : public CPaintbrushEditor {
 public:
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnTimer() override;

  IUnknown* MakeShaper() const override { return CreateAirbrushShaper(); }
  const StrokeKeys& Keys() const override { return AirbrushKeys(); }
  int IdlePrompt() const override { return 58018; }
  int BusyPrompt() const override { return 58019; }
  bool EndsWithPenUp() const override { return false; }
  bool AsksOutsideSegment() const override { return false; }
  bool MagnetHitMovesWhole() const override { return true; }
  void BeginStroke() override;
  void OnStrokeReleased() override;
  void DrawStrokeOutline(ui::DeviceContext& dc, const IPointList* points) override;

  // The stroke's coverage, or null outside a stroke.
  IPict* Coverage() const { return working_mask_.get(); }
  const DabTip& Tip() const { return tip_; }

 protected:
  void RenderStrokePart(double pressure, IntPoint pt) override;
  // One dab at point (frame pixels).
  virtual void StampDab(CoverageRows& target, IntPoint point, double level, double scale);
  // The dabs from the first of two samples to the second as a render lays
  // them (DabSegment): the positions after the first, every tip step.
  void DabWalk(CoverageRows& target, const IPointList& samples);
  // The stroke's shaper of this kind (for its tip and dab bounds).
  CAirbrushShaper& Kind() { return *kind_; }

  DabTip tip_;
  DabCache cache_;

 private:
  ComPtr<IUnknown> shaper_;
  CAirbrushShaper* kind_ = nullptr;
  double held_pressure_ = 1.0;
  bool spraying_ = false;
};

// A new airbrush editor as its IEditor (one reference).
IEditor* CreateAirbrushEditor();

}  // namespace mosaro
