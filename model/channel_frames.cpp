#include "model/channel_frames.h"

#include <algorithm>
#include <cmath>

namespace mosaro {

std::int32_t FrameOfTime(double time, double frame_duration) {
  return static_cast<std::int32_t>(std::trunc(time / frame_duration + 0.5));
}

ChannelFrames FramesOfRange(double start, double end, double frame_duration) {
  const std::int32_t first = FrameOfTime(start, frame_duration);
  return {first, std::max(first, FrameOfTime(end, frame_duration))};
}

double FadeFraction(std::int32_t index, std::int32_t count, bool fade_out) {
  const double rising = count <= 1 ? 1.0 : static_cast<double>(index) / (count - 1);
  return fade_out ? rising : 1.0 - rising;
}

}  // namespace mosaro
