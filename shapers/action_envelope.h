#pragma once
// CActionEnvelope: the keyframed settings of drawn objects. An object lives on
// one frame ("timeMode" 0, at "time") or over a segment ("timeMode" 1, from
// "startTime" to "endTime"); in the segment each of its animated keys (the
// shaper kind's GetAnimatedKeys) holds a start/end pair, or a nested table of
// such pairs, and its state at t is interpolated between them at the progress
// that the object's "action envelope" curve gives for t's fraction of the
// segment.
//
// Every shaper aggregates one envelope: the shaper is its controlling unknown,
// so the shaper answers IActionEnvelope, and the envelope reads the kind's key
// lists through the shaper's IShaperInfo. The envelope keeps nothing between
// calls; every change goes to the object's settings with the given recorder.
//
// Objects come from the clipboard, macros and files, so their keys are read
// through checked look-ups: a missing or mistyped time, mode or transform key
// counts as its neutral value (mode 0, time 0), a missing animated key is left
// out of every result, and a time-mode value that is neither a pair nor a
// table is copied as it is.

#include <cstdint>
#include <functional>

#include "core/com_ptr.h"
#include "core/interfaces/shaper.h"

namespace mosaro {

class IAppHost;
class ISettingValue;
class ISettingsTable;

// How colours are interpolated: through hue, lightness and saturation
// ("colorInterpolationHls"), and which way round the hue circle
// ("colorInterpolationClockwise"). Read from each object's own settings; a
// missing switch is 0 (linear colours, counter-clockwise hue).
struct ColorInterpolation {
  bool hls = false;
  bool clockwise = false;
};
ColorInterpolation LoadColorInterpolation(ISettingsTable* settings);

// t held inside the segment, as a fraction of it; 0.5 for a segment of no
// length (within 1e-10), so such an object shows its mid-way state.
double ComputeActionFraction(ISettingsTable* settings, double t);
// The "action envelope" curve's y at the fraction (linear between its
// points), else the fraction itself. Not clamped.
double ApplyActionEnvelope(ISettingsTable* settings, double fraction);
// startTime <= t + 1e-10 and t <= endTime + 1e-10.
bool IsInActionTime(ISettingsTable* settings, double t);

// The value at the progress: a nested table entry by entry; a start/end pair
// by the start's type: shorts truncated toward zero (the difference taken in
// 32 bits), doubles, point lists sample by sample (samples without a
// counterpart in the end list keep their start), colours per channel held in
// 0..255 or through HLS (alpha always per channel), texts and byte blocks
// from the start. A pair whose end is missing or of another type gives its
// start; a plain value gives a copy. Null for a pair without a start or of a
// type that does not interpolate. Progress beyond 0..1 extrapolates (hues
// wrap round the circle).
ComPtr<ISettingValue> InterpolateSettingValue(ISettingValue* value, double progress, ColorInterpolation colors);

// The host an envelope asks for the environment's "ink" and the current
// ink's keys; it may answer null.
using EnvelopeHostLookup = std::function<IAppHost*()>;

// The inner unknown (one reference) of a new envelope aggregated into outer;
// the path-keeping kind leaves the object's "path" alone when the time mode
// changes or the keyframes are frozen.
ComPtr<IUnknown> CreateActionEnvelope(IUnknown* outer, EnvelopeHostLookup host);
ComPtr<IUnknown> CreatePathKeepingEnvelope(IUnknown* outer, EnvelopeHostLookup host);

}  // namespace mosaro
