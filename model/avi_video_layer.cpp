/*
 * Keeps a view's frame writes, its pending frame and its frame reader in step with the movie. A
 * write goes through Edit, which wraps the movie calls in the view's session, or with keep_pending
 * stays in the pending frame until CommitCachedFrame or a later write sends it to the movie.
 * PutFrameMasked merges the pictures first and then hands the result to PutFrame. Methods that
 * change the movie directly call CommitCachedFrame before they open their own edit.
 */
#include "model/avi_video_layer.h"

#include "core/exceptions.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/mask_buffer.h"
#include "core/interfaces/movie_document.h"
#include "core/real_math.h"
#include "model/avi_channel_streams.h"
#include "platform/picture/picture_ops.h"

namespace mosaro {
namespace {

// Slack for comparing the pending frame's time with an asked one: both are doubles, and the same
// frame's time may differ in its last bits when it was computed another way.
constexpr double kTimeTolerance = 1e-10;

// The movie's mask stream exists.
bool HasMaskStream(IAviLayer* layer) {
  // A layer whose movie has no IMovieFile counts as one without a mask, and so does a failed
  // lookup.
  auto file = QueryAs<IMovieFile>(layer->GetMovieLayer());
  IAVIStream* stream = nullptr;
  return file && file->GetChannelStream(kChannelMask, &stream) == S_OK;
}

VXFilterPtr ReadFilter(IPict* picture, const IntRect& area) {
  VXFilterPtr filter;
  ThrowIfFailed(picture->CreateReadFilter(area.left, area.top, area.Width(), area.Height(), 0, &filter));
  return filter;
}

}  // namespace

IAviLayer* CreateAviVideoLayer() { return NewComObject<CAviVideoLayer>(); }

void CAviVideoLayer::Init(IMovieLayer* movie_layer, std::uint16_t channel_mask, std::int16_t number,
                          IMovieDocument* document, bool pending_frame) {
  movie_ = ComPtr<IMovieLayer>::Share(movie_layer);
  channel_mask_ = channel_mask;
  number_ = number;
  reader_.Reset(NewComObject<CFrameReader>(this));
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  reader_->SetNext(engine ? engine->GetTimeEdit() : nullptr);
  // Without this object keep_pending has no effect: PutFrame writes straight to the movie.
  pending_.Reset(pending_frame ? NewComObject<CPendingFrame>() : nullptr);
}

template <class Write>
void CAviVideoLayer::Edit(IUndoStep* recorder, Write write) {
  // The session is null when the caller already has it open; then the write runs without a commit
  // here. If write throws, Commit is skipped and the session pointer's release closes the edit
  // uncommitted.
  CLayerEditSessionPtr session(GetEditSession());
  write();
  if (session) session->Commit(recorder);
}

void CAviVideoLayer::PutFrame(IPict* picture, IExtent*, double time, IUndoStep* recorder, bool keep_pending) {
  if (pending_ && keep_pending) {
    // The pending frame holds one time: a picture for another time sends the
    // one it holds to its own frame first.
    if (!pending_->IsEmpty() && !NearlyEqual(pending_->GetTime(), time, kTimeTolerance)) {
      pending_->WriteBack(this, recorder);
    }
    // The reader may still hold an older picture of this time, which would hide the new pending
    // one.
    reader_->DropCachedFrame(time, time);
    pending_->Store(picture, time, recorder);
    // The movie is untouched on this path, so there is no edit session to record; undo comes from
    // a snapshot of the pending frame instead.
    if (recorder && movie_) {
      ComPtr<CLayerSnapshotUndo> item(NewComObject<CLayerSnapshotUndo>(this, pending_->NextSnapshot()));
      recorder->AddItem(item);
    }
  } else {
    // The older pending picture goes out first, so that at an equal time the new picture is the
    // one that remains.
    CommitCachedFrame(time, recorder);
    Edit(recorder, [&] { ThrowIfFailed(movie_->ReplaceFrame(channel_mask_, time, picture)); });
    // Reached only once the write has succeeded; after a throw the reader is not given a picture
    // the movie lacks.
    reader_->SetCachedFrame(picture, time);
  }
  TrimMaskBufferCache(0);
}

void CAviVideoLayer::PutFrameMasked(IPict* picture, IExtent* extent, double time, bool use_mask,
                                    IAviLayer* mask_layer, IUndoStep* recorder, bool keep_pending) {
  // Masking needs an image channel in this view and a mask stream in the other layer. Otherwise
  // the picture is written whole, as if no mask had been asked for.
  if (!use_mask || !mask_layer || (channel_mask_ & kChannelImage) == 0 || !HasMaskStream(mask_layer)) {
    PutFrame(picture, extent, time, recorder, keep_pending);
    return;
  }
  const IntRect area = extent ? extent->GetRect() : IntRect{0, 0, picture->GetWidth(), picture->GetHeight()};
  ComPtr<IPict> frame(reader_->GetFrameAt(time));
  ComPtr<IPict> mask(mask_layer->GetFrameReader()->GetFrameAt(time));
  VXFilterPtr merged =
      CreateMaskedMergeFilter(ReadFilter(frame, area), ReadFilter(picture, area), ReadFilter(mask, area));
  if (!merged) throw CMemoryException();
  // The merge is drawn into the frame read from this view at the area's corner, so the frame keeps
  // its own pixels outside the area and can be written back as a whole.
  ThrowIfFailed(frame->RenderFilter(std::move(merged), area.left, area.top, 0));
  PutFrame(frame, extent, time, recorder, keep_pending);
}

void CAviVideoLayer::InsertFrames(IPict* picture, double time, std::int32_t count, IUndoStep* recorder) {
  // The pending time refers to the frames as they stand now, so it has to be written before the
  // insertion moves them.
  CommitCachedFrame(time, recorder);
  Edit(recorder, [&] { ThrowIfFailed(movie_->InsertFrames(channel_mask_, time, picture, count)); });
}

void CAviVideoLayer::DuplicateFrames(double first_time, double last_time, double target_time, IUndoStep* recorder,
                                     std::int32_t repeat) {
  CommitCachedFrame(target_time, recorder);
  Edit(recorder, [&] {
    const double d = GetFrameDuration();
    // Adding 0.5 before the truncation rounds to the nearest frame. With d = 0.04, times 0.08 and
    // 0.16 give frames 2 and 4, both included, so count is 3.
    const auto first = static_cast<std::int32_t>(first_time / d + 0.5);
    const std::int32_t count = static_cast<std::int32_t>(last_time / d + 0.5) - first + 1;
    reader_->DropCachedFrame(first_time, last_time);
    auto file = QueryAs<IMovieFile>(movie_.get());
    if (!file) ThrowIfFailed(E_NOINTERFACE);
    // Visits the view's channels from the lowest bit up. After 0x8000 the cast turns the shifted
    // bit into 0, which ends the loop even when the mask has its top bit set.
    for (std::uint16_t bit = 1; bit != 0 && bit <= channel_mask_; bit = static_cast<std::uint16_t>(bit << 1)) {
      if ((channel_mask_ & bit) == 0) continue;
      IAVIStream* stream = nullptr;
      const HRESULT found = file->GetChannelStream(bit, &stream);
      ThrowIfFailed(found);
      if (found != S_OK) continue;
      std::int32_t start = first;
      std::int32_t length = count;
      IAVIStream* copied = nullptr;
      // A start outside the stream answers S_FALSE, which does not throw; length is then 0 and
      // neither branch below inserts anything for this channel.
      ThrowIfFailed(CopyStreamRange(stream, &start, &length, &copied));
      ComPtr<IAVIStream> copy(copied);
      if (length == 1) {
        // One insertion stretched over all repeats: with repeat 3 and d = 0.04 the frame lasts
        // 0.12 s.
        ThrowIfFailed(file->WriteChannel(bit, target_time, repeat * d, copy, 1));
      } else if (length > 1) {
        // Each round starts where the last one ended: 3 frames of 0.04 s go to target_time, then
        // to target_time + 0.12. The length is the one the copy answered, which may differ from
        // count.
        for (std::int32_t i = 0; i < repeat; ++i) {
          ThrowIfFailed(file->WriteChannel(bit, target_time + i * length * d, length * d, copy, 1));
        }
      }
    }
  });
}

void CAviVideoLayer::RemoveFrames(double first_time, double last_time, IUndoStep* recorder) {
  CommitCachedFrame(first_time, recorder);
  Edit(recorder, [&] {
    // Both end frames are removed, hence the + 1: from 0.08 to 0.16 with frames of 0.04 s the
    // quotient rounds to 2 and count is 3.
    const auto count = static_cast<std::int32_t>((last_time - first_time) / GetFrameDuration() + 0.5) + 1;
    ThrowIfFailed(movie_->DeleteFrames(channel_mask_, first_time, count));
  });
}

// The time is ignored: whatever frame is pending is written, even when the caller works at another
// time.
void CAviVideoLayer::CommitCachedFrame(double, IUndoStep* recorder) {
  if (pending_) pending_->WriteBack(this, recorder);
}

IPict* CAviVideoLayer::GetCachedFrameAt(double time) {
  if (!HasCachedFrame() || !NearlyEqual(pending_->GetTime(), time, kTimeTolerance)) return nullptr;
  // Detach passes the picture's reference to the caller.
  return pending_->CopyPicture().Detach();
}

}  // namespace mosaro
