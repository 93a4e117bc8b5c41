#pragma once
// The time rules of the sprite: which stamps of a sprite's path show at a
// time (the trail) and which frame of the sprite movie each stamp shows (the
// loop types). Plain arithmetic over a drawn object's settings; no drawing.
//
// The path ("path") holds the captured samples: image positions, capture
// times in milliseconds, pressures (negative: a pen-up between two strokes).
// In time mode with "spriteOverTime" the capture times are spread over the
// segment "startTime".."endTime" (D seconds): a sample captured at c lies at
// (c - T0) / P x D, T0 being the first capture time and P the path's
// duration; stamps sit on a grid of the sampling step s = D / (n - 1) for a
// path of n samples, so a stamp keeps its place from frame to frame while the
// trail moves on.
//
// Trail at t (head h = t - startTime, trail length H = "spriteFullTrailLength"
// x D, fade-in L and fade-out O fractions of H, scaled down together to fill
// H when they exceed it): the front is h + L, the tail the front - H. The
// stamps are the grid times from the tail to the front (with
// "spriteContinuousStroke" one step further) and always the grid time at or
// just behind the front, so a trail of length 0 shows the one stamp at the
// head (and, continuous, the one after it). Positions come from the path
// through the "action envelope" progress curve, linearly between the two
// samples that bracket a time; no stamp falls inside a pen-up gap (only the
// pen-up's neighbours themselves, on their own times).

#include <cstdint>
#include <vector>

#include "core/real_point.h"

namespace mosaro {

class ISettingsTable;

struct SpriteStamp {
  RealPoint point;
  double pressure = 0.0;
  double time = 0.0;  // seconds, absolute
};

struct SpriteTrail {
  std::vector<SpriteStamp> stamps;
  // Absolute times: the tail, the end of the fade-out zone, the head and the
  // front (the end of the fade-in zone).
  double tail = 0.0;
  double fade_out_end = 0.0;
  double head = 0.0;
  double front = 0.0;
};

// The stamps of the object's path at t. Frame mode or "spriteOverTime" 0:
// every pen-down sample, at its own capture time (seconds from the first).
// A time outside the segment by more than 1e-10, or a missing or empty path,
// gives no stamps; a segment of no length or a one-sample path gives its last
// sample at "startTime".
SpriteTrail SampleSpriteTrail(ISettingsTable* settings, double t);

// Whether the object is stamped over its segment: "timeMode" and
// "spriteOverTime" both set.
bool IsSpriteOverTime(ISettingsTable* settings);

// Where the object stands at t: over time, the path's point at t (through
// the progress curve); otherwise its middle captured sample. (0, 0) without
// a path.
RealPoint SpritePathPointAt(ISettingsTable* settings, double t);

// The intensity of a stamp of intensity i at time x in the trail: within the
// fade-out zone (tail .. fade-out end) it rises from 0, within the fade-in
// zone (head .. front) it falls to 0, each trunc(i x fraction + 0.5).
std::int32_t FadedIntensity(const SpriteTrail& trail, double x, std::int32_t i);

// The intensity of a stamp drawn with pen pressure p when the pressure
// varies the opacity at variance V (> 1): i x min(q, V) / V rounded, q the
// pressure in percent (100 from 1 on).
std::int32_t PressureIntensity(double p, std::int32_t variance, std::int32_t i);

// The loop types of "spriteLoopType".
enum SpriteLoopType : std::int16_t { kSpriteLoop = 0, kSpritePingPong = 1, kSpriteStretch = 2, kSpriteStop = 3 };

// Which frame of an N-frame sprite a stamp shows, stamp by stamp. Start
// gives the frame of the first stamp, k frames into a segment of m frames
// (k 0 outside time mode), the first frame being "spriteFirstFrame" (1-based,
// 0 the first). Next moves to the stamp of the given index. Frames can lie
// past the sprite's last frame only under Stretch with a first frame above
// 0; they read as the last frame.
class SpriteFrameCursor {
 public:
  SpriteFrameCursor(std::int32_t frame_count, std::int16_t first_frame, std::int16_t loop_type, bool advance,
                    std::int32_t k, std::int32_t m);
  std::int32_t Frame() const { return frame_; }
  // The frame held to 0..N - 1, for reading the sprite movie.
  std::int32_t ReadFrame() const;
  void Next(std::int32_t index);

 private:
  std::int32_t frames_;
  std::int32_t count_;
  std::int32_t first_;
  std::int16_t loop_;
  bool advance_;
  std::int32_t segment_frames_;
  std::int32_t frame_ = 0;
  std::int32_t direction_ = 1;
};

// The "spriteFirstFrame" after a single stamp, for the next one (1-based):
// C of an N-frame sprite, moving down under Ping-Pong when down is set.
std::int16_t NextSpriteFirstFrame(std::int16_t current, std::int32_t frame_count, std::int16_t loop_type, bool down);

}  // namespace mosaro
