/*
 * Holds the arithmetic of frame loops, fades and centred copies, and a progress window that turns
 * into a no-op when it is not wanted.
 */
#include "model/channel_frames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/exceptions.h"
#include "core/interfaces/edit_engine.h"
#include "core/message_table.h"
#include "core/ui_services.h"

namespace mosaro {

ChannelFrames FramesOfRange(IEditEngine& engine, double start, double end) {
  const std::int32_t first = engine.TimeToFrame(start);
  return {first, std::max(first, engine.TimeToFrame(end))};
}

// With five frames, index 1 gives 0.25 when fading out and 0.75 when fading in.
double FadeFraction(std::int32_t index, std::int32_t count, bool fade_out) {
  const double rising = count <= 1 ? 1.0 : static_cast<double>(index) / (count - 1);
  return fade_out ? rising : 1.0 - rising;
}

// Adding a half rounds to the nearest whole frame: 1.0 s at 0.0334 s a frame is 29.94, which gives
// 30.
std::int32_t FrameCount(double length, double frame_duration) {
  return static_cast<std::int32_t>(std::trunc(length / frame_duration + 0.5));
}

ChannelProgress::ChannelProgress(bool shown, std::int32_t count, unsigned caption, unsigned message) : count_(count) {
  // Leaves the reporter null, which Step tests before each update.
  if (!shown) return;
  reporter_ = Ui().CreateProgress();
  const std::string caption_text(LoadMessageText(caption));
  const std::string message_text(LoadMessageText(message));
  reporter_->Update(0, count, &caption_text, &message_text);
  reporter_->Show();
}

// Defined here because the header only declares ProgressReporter, and unique_ptr needs the
// complete type to delete it.
ChannelProgress::~ChannelProgress() = default;

void ChannelProgress::Step(std::int32_t done) {
  if (reporter_ && done <= count_ && !reporter_->Update(done, count_)) throw CUserException();
}

// Destination 10 and source 4 give {3, 0, 4}; destination 4 and source 9 give {0, 2, 4}.
Placement Centre(std::int32_t destination, std::int32_t source) {
  if (destination < source) return {0, (source - destination) / 2, destination};
  return {(destination - source) / 2, 0, source};
}

}  // namespace mosaro
