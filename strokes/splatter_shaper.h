#pragma once
// The splatter: an airbrush (airbrush_shaper.h) whose samples throw
// droplets. Each sample throws one droplet at a random place within a square
// as wide as the spray diameter ("splatterBrushSize") centred on it: with
// "splatterBrushStyle" set a filled disc of random size whose value replaces
// the coverage it covers, otherwise a copy of the current brush's tip that
// raises the coverage to its own value where that is higher. The program's
// generator (core/random.h) is seeded with 0 for every render and replayed
// from the stroke's first sample, so a sample throws the same droplet in
// every frame; every sample consumes its draws (disc: place x, place y,
// size; brush: place x, place y) whether or not its droplet is drawn.
// Splatter strokes are never continuous.
//
// A droplet of diameter d centred on (x, y) lands at
// (x + f(d) - d / 2, y + f(d) - d / 2), f(d) = trunc(draw x d / 32767). A
// disc of size r (a draw of at most its distance to the square's sides) is
// one pixel for r = 0, the 2 x 2 square up and left of its centre for r = 1,
// else the midpoint disc of radius r / 2 - 1 (nothing for r of 2 or 3);
// discs that would cross the target's edge are not drawn, brush droplets
// are clipped.

#include <cstdint>

#include "core/random.h"
#include "strokes/airbrush_shaper.h"

namespace mosaro {

const StrokeKeys& SplatterKeys();

// One disc droplet (three draws); drawn only when draw is set.
void SprayDroplet(CoverageRows& target, IntPoint centre, std::int32_t d, std::uint8_t value, bool draw,
                  CRandom15& random);
// The disc of size r at (cx, cy) as a droplet draws it.
void DropDisc(CoverageRows& target, std::int32_t cx, std::int32_t cy, std::int32_t r, std::uint8_t value);
// The midpoint disc of radius r / 2 - 1.
void FillDisc(CoverageRows& target, IntPoint centre, std::int32_t r, std::uint8_t value);
// One brush droplet (two draws) of the tip at level (1: the tip's own
// values; below: trunc(level x m + 0.5)), combined by the maximum.
void StampBrushDroplet(CoverageRows& target, IntPoint centre, std::int32_t d, const DabTip& tip, double level,
                       bool draw, CRandom15& random);

class CSplatterShaper : public CAirbrushShaper {
 public:
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  IEditor* CreateEditor(const char* edit_mode) override;

  const char* GetKindName() override { return "Splatter"; }
  IUnknown* CreateInstance() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  const StrokeKeys& Keys() const override { return SplatterKeys(); }

  // Brush droplets: the current brush's tip raster; discs need no tip.
  DabTip GetTip(ISettingsTable* settings) override;
  IntRect GetDabBounds(const IPointList& samples, const DabTip& tip, std::int32_t first, std::int32_t count) override;
  void StampSamples(CoverageRows& target, IntPoint origin, const IPointList& samples, const DabTip& tip,
                    std::int32_t section, std::int16_t flags, std::int32_t first, std::int32_t count) override;
  void ReadStyle(ISettingsTable* settings) override;

  // 1: discs, 0: brush droplets; the spray diameter.
  std::int16_t GetStyle() const { return style_; }
  std::int16_t GetSize() const { return size_; }

 private:
  std::int16_t style_ = 0;
  std::int16_t size_ = 50;
};

// A new splatter shaper (one reference).
IUnknown* CreateSplatterShaper();
// A new splatter tool (splatter_editor.h); none without windows.
IEditor* MakeSplatterEditor();

}  // namespace mosaro
