#include "model/channel_frames.h"

#include <algorithm>

#include "core/interfaces/edit_engine.h"

namespace mosaro {

ChannelFrames FramesOfRange(IEditEngine& engine, double start, double end) {
  const std::int32_t first = engine.TimeToFrame(start);
  return {first, std::max(first, engine.TimeToFrame(end))};
}

double FadeFraction(std::int32_t index, std::int32_t count, bool fade_out) {
  const double rising = count <= 1 ? 1.0 : static_cast<double>(index) / (count - 1);
  return fade_out ? rising : 1.0 - rising;
}

}  // namespace mosaro
