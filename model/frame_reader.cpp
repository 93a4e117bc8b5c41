/*
 * Reads movie frames for layers and streams, and turns notices of changed frames into undo calls.
 * The base reader asks its owner for a pending picture, then tries its one-frame cache, then reads
 * the movie and caches the result. The stream reader has no such chain: a still picture held in
 * the cache slot answers for every time, otherwise the movie is read anew. A read never hands out
 * the cached picture itself, only a copy, so the caller may draw on it.
 */
#include "model/frame_reader.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/movie_file.h"
#include "core/real_math.h"
#include "model/frame_undo_calls.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"

namespace mosaro {
namespace {

constexpr double kTimeTolerance = 1e-10;

// Adds a new record of type Call for the reader at the head of the list and
// sets its flag.
template <class Call>
void AddCall(IInterfaceList* call_list, ITimeEdit* target, double first, double second) {
  // Without a list nothing is recorded; the undo calls rely on this when they repeat a notice.
  if (!call_list) return;
  ComPtr<Call> call(NewComObject<Call>());
  call_list->AddHead(call->Init(target, first, second, 0));
  call_list->SetFlag();
}

// The movie's picture of the channels at time; none throws E_INVALIDARG.
ComPtr<IPict> MoviePicture(IMovieLayer* movie, std::uint16_t channels, double time) {
  IPict* picture = nullptr;
  // The status is not looked at: a picture left null, like a missing movie, is what counts as
  // failure.
  if (movie) movie->GetFramePicture(channels, time, nullptr, &picture, nullptr);
  ComPtr<IPict> held(picture);
  if (!held) ThrowIfFailed(E_INVALIDARG);
  return held;
}

}  // namespace

ComPtr<IPict> CopyPicture(IPict* picture) {
  IPict* copy = nullptr;
  ThrowIfFailed(picture->Clone(&copy));
  return ComPtr<IPict>(copy);
}

void CFrameReader::SetCachedFrame(IPict* picture, double time) {
  // The old frame goes first, so a copy that throws leaves an empty cache and not a stale one.
  cached_.Reset();
  if (!picture) return;
  cached_ = CopyPicture(picture);
  cached_time_ = time;
}

void CFrameReader::FramesRemoved(double from, double to, IInterfaceList* call_list) {
  DropCache();
  AddCall<CFramesInsertedCall>(call_list, this, from, to);
}

void CFrameReader::FramesInserted(double at, double last, IInterfaceList* call_list, std::int16_t) {
  DropCache();
  AddCall<CFramesRemovedCall>(call_list, this, at, last);
}

void CFrameReader::FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) {
  if (track && next_) next_->KeysChanged(track);
  DropCache();
  AddCall<CFramesChangedCall>(call_list, this, t0, t1);
}

ComPtr<IPict> CFrameReader::ReadFrame(double time, IPict*) {
  // A pending picture wins over the cache and leaves it as it is.
  if (ComPtr<IPict> pending{owner_->GetCachedFrameAt(time)}) return pending;
  if (cached_) {
    if (NearlyEqual(cached_time_, time, kTimeTolerance)) return CopyPicture(cached_);
    // The frame of another time is let go before the movie is read, so a failed read leaves the
    // cache empty.
    cached_.Reset();
  }
  ComPtr<IPict> frame = MoviePicture(owner_->GetMovieLayer(), owner_->GetChannelMask(), time);
  cached_ = std::move(frame);
  cached_time_ = time;
  return CopyPicture(cached_);
}

CStreamFrameReader::CStreamFrameReader(IAviLayer* owner, std::uint16_t channel_bits, bool clip_to_selection,
                                       const IntRect& rect, IPict* source)
    : CFrameReader(owner),
      channel_bits_(static_cast<std::uint16_t>(channel_bits & 0x0F)),
      clip_to_selection_(clip_to_selection),
      rect_(rect) {
  // The still picture is shared, not copied; ReadFrame makes a copy at each read.
  cached_ = ComPtr<IPict>::Share(source);
}

ComPtr<IPict> CStreamFrameReader::ReadFrame(double time, IPict* target) {
  const bool clip = (channel_bits_ & kChannelSelection) != 0 && clip_to_selection_;
  ComPtr<IPict> source;
  ComPtr<IPict> selection;
  if (cached_) {
    source = CopyPicture(cached_);
  } else {
    IMovieLayer* movie = owner_->GetMovieLayer();
    source = MoviePicture(movie, static_cast<std::uint16_t>(channel_bits_ & (kChannelImage | kChannelAlpha)), time);
    // The selection is read only beside a movie frame. With a still picture it stays null and
    // nothing is clipped.
    if (clip) selection = MoviePicture(movie, kChannelSelection, time);
  }
  if (target) {
    // Per axis: a smaller source is centred on the target, a larger one is
    // cut around its centre.
    auto place = [](std::int32_t from, std::int32_t to, std::int32_t& source_offset, std::int32_t& target_offset) {
      // A source 100 wide on a target 60 wide is read from 20 and written at 0, 60 wide; a source
      // 40 wide is read from 0 and written at 10, 40 wide.
      source_offset = from < to ? 0 : (from - to) / 2;
      target_offset = from < to ? (to - from) / 2 : 0;
      return std::min(from, to);
    };
    std::int32_t sx, sy, tx, ty;
    const std::int32_t width = place(source->GetWidth(), target->GetWidth(), sx, tx);
    const std::int32_t height = place(source->GetHeight(), target->GetHeight(), sy, ty);
    ThrowIfFailed(target->CopyFrom(tx, ty, width, height, source, sx, sy));
    // The rectangle and the selection play no part here, and the caller gets its own target back
    // with one more reference.
    return ComPtr<IPict>::Share(target);
  }
  const std::int32_t width = rect_.Width();
  const std::int32_t height = rect_.Height();
  IPict* made = nullptr;
  ThrowIfFailed(CreatePicture((channel_bits_ & kChannelImage) ? kPictKindColor : kPictKindMatte, width, height, &made));
  ComPtr<IPict> frame(made);
  ThrowIfFailed(frame->CopyFrom(0, 0, width, height, source, rect_.left, rect_.top));
  // The selection is read from the same corner as the frame, which keeps the matte in line with
  // the pixels.
  if (selection) ThrowIfFailed(ApplySelectionMatte(frame, 0, 0, width, height, selection, rect_.left, rect_.top));
  return frame;
}

}  // namespace mosaro
