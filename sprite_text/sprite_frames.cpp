/*
 * Works out, from a drawn object's settings alone, where and when the stamps of its path show and
 * which sprite frame each one takes. SampleSpriteTrail lays a time grid over the segment and asks
 * TrailCursor for the path's position at each grid time, while FadedIntensity later reads the zone
 * times stored in the same trail. SpriteFrameCursor is a separate stepper: it is built for the
 * first stamp and then moved on once per stamp, in stamp order. NextSpriteFirstFrame applies
 * similar loop rules between single stamps, without a cursor.
 */
#include "sprite_text/sprite_frames.h"

#include <algorithm>
#include <cmath>

#include "core/interfaces/point_list.h"
#include "core/interfaces/settings.h"
#include "core/real_math.h"
#include "shapers/action_envelope.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

// The path's samples placed on the segment's time axis 0..D, read through
// the object's progress curve.
class TrailCursor {
 public:
  // Needs at least two samples, since the even spread divides by n - 1; both callers deal with
  // shorter paths first. Capture times 100, 300 and 500 ms over 2 seconds map to 0, 1 and 2. When
  // all samples share one capture time they are spread evenly by index instead.
  TrailCursor(ISettingsTable* settings, const IPointList& path, double duration)
      : settings_(settings), path_(path), duration_(duration) {
    const std::int32_t n = path.GetCount();
    const double t0 = path.GetTime(0);
    const double span = path.GetTime(n - 1) - t0;
    mapped_.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
      mapped_.push_back(span > kRealTolerance ? (path.GetTime(i) - t0) / span * duration : duration * i / (n - 1));
  }

  // The path at relative time x: its point (held to the ends), pressure
  // and whether a stamp falls there.
  bool At(double x, RealPoint* point, double* pressure) const {
    // The end of the segment bypasses the curve, so the last grid time stays on the last sample
    // whatever the envelope does.
    if (x < duration_ - kRealTolerance) x = ApplyActionEnvelope(settings_, x / duration_) * duration_;
    const std::int32_t n = path_.GetCount();
    if (x < mapped_.front() - kRealTolerance || x > mapped_.back() + kRealTolerance) {
      // The point and pressure are filled in even when false is returned, because
      // SpritePathPointAt uses the point and ignores the result.
      const std::int32_t end = x < mapped_.front() ? 0 : n - 1;
      *point = path_.GetPoint(end);
      *pressure = path_.GetPressure(end);
      return false;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      // A time on a sample is settled before interpolating, so a pen-down sample beside a pen-up
      // still gives a stamp and the pen-up itself gives none.
      if (NearlyEqual(x, mapped_[static_cast<std::size_t>(i)], kRealTolerance)) {
        *point = path_.GetPoint(i);
        *pressure = path_.GetPressure(i);
        return *pressure >= 0.0;
      }
    }
    // The search stops at n - 2 at the latest, which keeps i + 1 a valid sample for the end of the
    // bracket.
    std::int32_t i = 0;
    while (i + 2 < n && mapped_[static_cast<std::size_t>(i + 1)] < x) ++i;
    const double a = mapped_[static_cast<std::size_t>(i)], b = mapped_[static_cast<std::size_t>(i + 1)];
    const double pa = path_.GetPressure(i), pb = path_.GetPressure(i + 1);
    // Two samples at the same time give fraction 0 instead of a division by zero.
    const double f = b - a > kRealTolerance ? (x - a) / (b - a) : 0.0;
    const RealPoint from = path_.GetPoint(i), to = path_.GetPoint(i + 1);
    *point = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
    // Between a pen-up and its neighbour lies a gap of the path.
    if (pa < 0.0 || pb < 0.0) {
      *pressure = pa < 0.0 ? pb : pa;
      return false;
    }
    *pressure = pa + (pb - pa) * f;
    return true;
  }

 private:
  ISettingsTable* settings_;
  const IPointList& path_;
  double duration_;
  std::vector<double> mapped_;
};

}  // namespace

bool IsSpriteOverTime(ISettingsTable* s) { return ShortIn(s, "timeMode") != 0 && ShortIn(s, "spriteOverTime") != 0; }

SpriteTrail SampleSpriteTrail(ISettingsTable* s, double t) {
  SpriteTrail trail;
  IPointList* path = PointListIn(s, "path");
  if (!path || path->GetCount() == 0) return trail;
  const std::int32_t n = path->GetCount();
  if (!IsSpriteOverTime(s)) {
    // All four marks coincide, so both fade zones are empty and FadedIntensity leaves these stamps
    // at full strength.
    trail.tail = trail.fade_out_end = trail.head = trail.front = t;
    for (std::int32_t i = 0; i < n; ++i) {
      if (path->GetPressure(i) >= 0.0) trail.stamps.push_back({path->GetPoint(i), path->GetPressure(i), t});
    }
    return trail;
  }
  const double s0 = DoubleIn(s, "startTime"), s1 = DoubleIn(s, "endTime");
  const double d = s1 - s0;
  // These marks stand for the early returns below: with empty fade zones a lone stamp is not
  // faded.
  trail.tail = trail.fade_out_end = s0;
  trail.head = trail.front = s1;
  if (t < s0 - kRealTolerance || t > s1 + kRealTolerance) return trail;
  // This also keeps n - 1 and d away from zero in the divisions further down.
  if (std::fabs(d) <= kRealTolerance || n == 1) {
    trail.stamps.push_back({path->GetPoint(n - 1), path->GetPressure(n - 1), s0});
    return trail;
  }
  if (d < 0.0) return trail;

  const double length = std::max(0.0, DoubleIn(s, "spriteFullTrailLength")) * d;
  double fade_in = ShortIn(s, "spriteTrailFadeIn") != 0 ? DoubleIn(s, "spriteFadeInTrailFrac") * length : 0.0;
  double fade_out = ShortIn(s, "spriteTrailFadeOut") != 0 ? DoubleIn(s, "spriteFadeOutTrailFrac") * length : 0.0;
  fade_in = std::max(fade_in, 0.0);
  fade_out = std::max(fade_out, 0.0);
  // With a length of 2 and fades of 1.5 each, k is 2/3 and both become 1, so the zones meet but
  // never overlap. The sum exceeds a length of at least 0 here, so the division is sound.
  if (fade_in + fade_out > length + kRealTolerance) {
    const double k = length / (fade_in + fade_out);
    fade_in *= k;
    fade_out *= k;
  }
  // The clamp absorbs a t that passed the range test by less than the tolerance.
  const double head = std::clamp((t - s0) / d, 0.0, 1.0) * d;
  // For d = 4, length 2, fade-in 0.5 and t two seconds into the segment, the head is 2, the front
  // 2.5 and the tail 0.5.
  const double front = head + fade_in;
  const double tail = front - length;
  trail.tail = tail + s0;
  trail.fade_out_end = tail + fade_out + s0;
  trail.head = head + s0;
  trail.front = front + s0;

  const double step = d / (n - 1);
  const bool continuous = ShortIn(s, "spriteContinuousStroke") != 0;
  const double plain_front = std::min(front, d);
  // The extra step is capped at d, so no grid time passes the last sample. With a fade-in zone, a
  // stamp beyond the front gets intensity 0 from FadedIntensity.
  const double reach = std::min(continuous ? plain_front + step : plain_front, d);
  // Grid indexes: from the tail to the reach, and always the one at or just
  // behind the front.
  const auto behind = static_cast<std::int64_t>(std::floor((plain_front + kRealTolerance) / step));
  // The tolerance keeps a grid time that rounding puts just short of the limit. With step 1, tail
  // 0.5 and front 2.5 the indexes run from 1 to 2, or to 3 when continuous.
  const auto last = static_cast<std::int64_t>(std::floor((reach + kRealTolerance) / step));
  const auto first =
      std::min(behind, static_cast<std::int64_t>(std::ceil((std::max(tail, 0.0) - kRealTolerance) / step)));
  TrailCursor cursor(s, *path, d);
  for (std::int64_t j = std::max<std::int64_t>(first, 0); j <= last; ++j) {
    const double x = std::min(static_cast<double>(j) * step, d);
    SpriteStamp stamp;
    // Only position and pressure go through the progress curve; the stamp keeps its plain grid
    // time, which the fading and the animated settings then use.
    if (cursor.At(x, &stamp.point, &stamp.pressure)) {
      stamp.time = x + s0;
      trail.stamps.push_back(stamp);
    }
  }
  return trail;
}

RealPoint SpritePathPointAt(ISettingsTable* s, double t) {
  IPointList* path = PointListIn(s, "path");
  if (!path || path->GetCount() == 0) return {0.0, 0.0};
  const std::int32_t n = path->GetCount();
  const double s0 = DoubleIn(s, "startTime"), d = DoubleIn(s, "endTime") - s0;
  // The negated comparison also catches a segment that is reversed or not a number. Of five
  // samples the middle one is index 2, and of four also index 2.
  if (!IsSpriteOverTime(s) || n < 2 || !(d > kRealTolerance)) return path->GetPoint(n / 2);
  RealPoint point;
  double pressure = 0.0;
  TrailCursor(s, *path, d).At(std::clamp(t - s0, 0.0, d), &point, &pressure);
  return point;
}

// An empty zone is skipped, which avoids dividing by zero. With a tail of 0.5, a fade-out end of
// 1.5 and i = 200, a stamp at 1 gets 100; one before the tail would go negative and is clamped to
// 0.
std::int32_t FadedIntensity(const SpriteTrail& trail, double x, std::int32_t i) {
  double value = i;
  if (trail.fade_out_end - trail.tail > kRealTolerance && x < trail.fade_out_end)
    value = std::trunc((x - trail.tail) * i / (trail.fade_out_end - trail.tail) + 0.5);
  if (trail.front - trail.head > kRealTolerance && x > trail.head)
    value = std::min(value, std::trunc(i * (trail.front - x) / (trail.front - trail.head) + 0.5));
  return static_cast<std::int32_t>(std::clamp(value, 0.0, 255.0));
}

// A variance of 1 or less leaves i as it is. With p = 0.5, variance 80 and i = 200, q is 50 and
// the result is 10040 / 80, cut to 125; any pressure of 80 percent or more gives the full 200.
std::int32_t PressureIntensity(double p, std::int32_t variance, std::int32_t i) {
  if (variance <= 1) return i;
  std::int32_t q = p >= 1.0 ? 100 : static_cast<std::int32_t>(std::trunc(std::max(p, 0.0) * 100.0 + 0.5));
  q = std::min(q, variance);
  return static_cast<std::int32_t>((std::int64_t{i} * q + variance / 2) / variance);
}

// count_ is initialised from frames_, so frames_ must stay declared before it. A first frame of 0
// or 1 both become index 0, and segment_frames_ is at least 1 because Stretch divides by it.
SpriteFrameCursor::SpriteFrameCursor(std::int32_t frame_count, std::int16_t first_frame, std::int16_t loop_type,
                                     bool advance, std::int32_t k, std::int32_t m)
    : frames_(std::max(frame_count, 1)),
      count_(frames_),
      first_(std::clamp<std::int32_t>(first_frame - 1, 0, std::max(frame_count, 1) - 1)),
      loop_(loop_type),
      advance_(advance),
      segment_frames_(std::max(m, 1)) {
  k = std::max(k, 0);
  if (!advance_) {
    frame_ = first_;
    direction_ = 0;
    return;
  }
  const std::int64_t n = count_;
  switch (loop_) {
    case kSpritePingPong: {
      // A full swing takes 2n - 2 steps, the end frames showing once: four frames run 0, 1, 2, 3,
      // 2, 1. A single frame is kept apart because its cycle length would be 0.
      const std::int64_t c = n < 2 ? 0 : (std::int64_t{k} + first_) % (2 * n - 2);
      frame_ = static_cast<std::int32_t>(c < n ? c : 2 * n - c - 2);
      direction_ = n < 2 ? 0 : (c < n ? 1 : -1);
      break;
    }
    case kSpriteStretch:
      // The stroke's first frame and count both move on by the start frame.
      frame_ = static_cast<std::int32_t>((n - first_) * k / segment_frames_ + first_);
      first_ += frame_;
      count_ += frame_;
      break;
    case kSpriteStop:
      frame_ = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{k} + first_, n - 1));
      direction_ = std::int64_t{k} + first_ >= n ? 0 : 1;
      break;
    default:
      frame_ = static_cast<std::int32_t>((std::int64_t{k} + first_) % n);
      break;
  }
}

// Ten frames under Stretch from index 2 over four stamps leave first_ at 4 and count_ at 12; the
// stamp of index 3 then computes frame 10, which reads as 9.
std::int32_t SpriteFrameCursor::ReadFrame() const { return std::clamp(frame_, 0, frames_ - 1); }

// Only Stretch computes from the index; the other types move one frame per call, so a skipped or
// repeated call shifts every later stamp.
void SpriteFrameCursor::Next(std::int32_t index) {
  if (!advance_ || direction_ == 0) return;
  if (loop_ == kSpriteStretch) {
    frame_ = static_cast<std::int32_t>(std::int64_t{count_ - first_} * index / segment_frames_ + first_);
    return;
  }
  const std::int32_t last = count_ - 1;
  if (direction_ > 0) {
    if (frame_ < last) {
      ++frame_;
    } else if (loop_ == kSpritePingPong) {
      if (last == 0) {
        direction_ = 0;
      } else {
        // The turn goes straight to the neighbouring frame, so the end frame is not shown twice.
        frame_ = last - 1;
        direction_ = -1;
      }
    } else if (loop_ == kSpriteStop) {
      direction_ = 0;
    } else {
      frame_ = 0;
    }
    return;
  }
  if (frame_ > 0) {
    --frame_;
  } else if (loop_ == kSpritePingPong) {
    if (last == 0) {
      direction_ = 0;
    } else {
      frame_ = 1;
      direction_ = 1;
    }
  } else if (loop_ == kSpriteStop) {
    direction_ = 0;
  } else {
    frame_ = last;
  }
}

std::int16_t NextSpriteFirstFrame(std::int16_t current, std::int32_t frame_count, std::int16_t loop_type, bool down) {
  // 0 stands for the first frame.
  const std::int32_t c = std::max<std::int32_t>(current, 1);
  const std::int32_t n = std::max(frame_count, 1);
  std::int32_t next = c;
  switch (loop_type) {
    case kSpritePingPong:
      // Only the frames between the ends need down to tell the direction; at either end the turn
      // is forced. With four frames, 3 goes to 2 when moving down and to 4 otherwise.
      if (c >= 2 && c < n) {
        next = down ? c - 1 : c + 1;
      } else if (c >= 2) {
        next = n - 1;
      } else if (c < n) {
        next = c + 1;
      }
      break;
    case kSpriteStop:
      if (c < n) next = c + 1;
      break;
    default:
      next = c >= n ? 1 : c + 1;
      break;
  }
  // The lower bound matters for a one-frame sprite whose current value is 2 or more, where
  // Ping-Pong computes 0.
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(next, 1, 32767));
}

}  // namespace mosaro
