#pragma once
// The frames of a video stream as the file writers take them: one by one, as
// images (indexed for 8-bit formats). The stream may be a view of the movie
// store or a stream that makes its frames on reading (the colour reduction).

#include <cstdint>
#include <vector>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie {

class StreamFrames {
 public:
  // Reads the stream's information and format; MovieError when it is not a
  // video stream of plain frames.
  explicit StreamFrames(IAVIStream* stream);

  std::int32_t Count() const { return static_cast<std::int32_t>(info_.length); }
  std::int32_t Width() const { return header_.width; }
  std::int32_t Height() const { return header_.height < 0 ? -header_.height : header_.height; }
  bool Indexed() const { return header_.bit_count == 8; }
  // Seconds a frame lasts.
  double FrameDuration() const { return static_cast<double>(info_.scale) / info_.rate; }
  const AviStreamInfo& Info() const { return info_; }
  // Frame i (0 <= i < Count()); an empty first sample reads as black.
  StillImage Frame(std::int32_t i) const;

 private:
  IAVIStream* stream_;
  AviStreamInfo info_;
  Bytes format_;
  BitmapHeader header_;
  std::vector<std::uint32_t> palette_;
};

}  // namespace mosaro::movie
