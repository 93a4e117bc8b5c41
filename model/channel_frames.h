#pragma once
// The frames a channel operation visits, and the level of each frame of a
// fade.
//
// Frame loops run over frame numbers, first = TimeToFrame(start) to
// last = TimeToFrame(end), frame i at i x frame duration: counting by
// trunc((end - start) / d) + 1 can come out one short when the quotient lands
// just below a whole number, and adding d to a time again and again drifts
// on long movies. The same count drives the progress window.

#include <cstdint>

namespace mosaro {

class IEditEngine;

struct ChannelFrames {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t Count() const { return last - first + 1; }
};

// The frames from start to end (seconds), by the engine's TimeToFrame; an
// end before the start gives the start's frame alone.
ChannelFrames FramesOfRange(IEditEngine& engine, double start, double end);

// Channel operations show progress from three frames on.
constexpr bool ShowsChannelProgress(std::int32_t count) { return count > 2; }

// The fraction of the colour in frame `index` (0 .. count - 1) of a fade:
// rising from 0 on the first frame to 1 on the last when fading out, falling
// from 1 to 0 when fading in. A fade of one frame has no span to divide: the
// frame gets the level of the fade's end (the colour when fading out,
// untouched when fading in).
double FadeFraction(std::int32_t index, std::int32_t count, bool fade_out);

}  // namespace mosaro
