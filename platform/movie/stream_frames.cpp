/*
 * Reads a video stream's information, format and palette once, then turns single samples into
 * still images on demand. The constructor checks the format first, so Frame can rely on header_
 * and palette_. The stream pointer is kept without taking a reference.
 */
#include "platform/movie/stream_frames.h"

#include "platform/movie/movie_error.h"

namespace mosaro::movie {

namespace {

[[noreturn]] void Unreadable() { throw MovieError(kErrorNoStream, "The movie's frames cannot be read."); }

}  // namespace

StreamFrames::StreamFrames(IAVIStream* stream) : stream_(stream) {
  if (Failed(stream->Info(&info_)) || info_.type != kStreamTypeVideo) Unreadable();
  // A zero rate would make FrameDuration divide by zero.
  if (info_.rate == 0 || info_.scale == 0) throw MovieError(kErrorBadRange, "The stream has a zero rate or scale.");
  std::int32_t size = 0;
  if (Failed(stream->ReadFormat(0, nullptr, &size)) || size <= 0) Unreadable();
  format_.resize(static_cast<std::size_t>(size));
  if (Failed(stream->ReadFormat(0, format_.data(), &size))) Unreadable();
  const auto header = ParseBitmapHeader(format_);
  if (!header || !IsPlainFrameFormat(*header)) Unreadable();
  header_ = *header;
  palette_ = PaletteOf(format_);
}

StillImage StreamFrames::Frame(std::int32_t i) const {
  std::int32_t bytes = 0, samples = 0;
  if (Failed(stream_->Read(i, 1, nullptr, 0, &bytes, &samples)) || bytes < 0) Unreadable();
  Bytes bits(static_cast<std::size_t>(bytes));
  // A sample of zero bytes skips this second read and goes on as empty bits.
  if (bytes > 0 && Failed(stream_->Read(i, 1, bits.data(), bytes, &bytes, &samples))) Unreadable();
  return FrameToStill(header_, palette_, bits);
}

}  // namespace mosaro::movie
