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
#include <memory>

namespace mosaro {

class IEditEngine;
class ProgressReporter;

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

// The frames of a movie of that length: trunc(length / d + 0.5).
std::int32_t FrameCount(double length, double frame_duration);

// The progress window of an operation over count frames, when it has one,
// with the texts of two string ids. Step(done) updates it while done is at
// most the count; a cancel throws the silent CUserException.
class ChannelProgress {
 public:
  ChannelProgress(bool shown, std::int32_t count, unsigned caption, unsigned message);
  ~ChannelProgress();
  ChannelProgress(const ChannelProgress&) = delete;
  ChannelProgress& operator=(const ChannelProgress&) = delete;
  void Step(std::int32_t done);

 private:
  std::int32_t count_;
  std::unique_ptr<ProgressReporter> reporter_;
};

// One axis of a centred copy: where it lands, where it is taken from, and
// how much of it there is. A source larger than the destination gives its
// middle; a smaller one lands in the middle (integer halves).
struct Placement {
  std::int32_t to = 0;
  std::int32_t from = 0;
  std::int32_t size = 0;
};
Placement Centre(std::int32_t destination, std::int32_t source);

// The fraction of the colour in frame `index` (0 .. count - 1) of a fade:
// rising from 0 on the first frame to 1 on the last when fading out, falling
// from 1 to 0 when fading in. A fade of one frame has no span to divide: the
// frame gets the level of the fade's end (the colour when fading out,
// untouched when fading in).
double FadeFraction(std::int32_t index, std::int32_t count, bool fade_out);

}  // namespace mosaro
