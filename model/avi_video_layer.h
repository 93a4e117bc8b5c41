#pragma once
// CAviVideoLayer: a view of chosen channels of a movie file; the editing
// engine's image (image and alpha, with a pending frame), selection and mask
// layers. It reads frames through its frame reader, writes them with undo
// inside its edit session and copies, removes or repeats frame ranges, always
// restricted to its own channel bits.
//
// Every write writes the pending frame back first, except a write that keeps
// its picture pending: that one first writes back a pending picture of
// another time. A write that finds the view's session already open (the
// caller opened it around several writes) writes inside that edit and leaves
// the commit, and its undo item, to that caller. Every frame write trims the
// mask-buffer cache with 0.
//
// Failed movie calls throw (core/exceptions.h); the session's close then
// abandons the unfinished edit, so a failed write leaves the movie as it was.

#include <cstdint>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "model/frame_reader.h"
#include "model/layer_edit_session.h"
#include "model/pending_frame.h"

namespace mosaro {

class CAviVideoLayer final : public CComObject<IAviLayer> {
 public:
  void Init(IMovieLayer* movie_layer, std::uint16_t channel_mask, std::int16_t number, IMovieDocument* document,
            bool pending_frame) override;
  IMovieLayer* GetMovieLayer() override { return movie_; }
  void PutFrame(IPict* picture, IExtent* extent, double time, IUndoStep* recorder, bool keep_pending) override;
  void PutFrameMasked(IPict* picture, IExtent* extent, double time, bool use_mask, IAviLayer* mask_layer,
                      IUndoStep* recorder, bool keep_pending) override;
  void InsertFrames(IPict* picture, double time, std::int32_t count, IUndoStep* recorder) override;
  // first = trunc(first_time / d + 0.5), count = trunc(last_time / d + 0.5)
  // - first + 1. One frame is inserted once lasting repeat frames; more are
  // inserted repeat times back to back.
  void DuplicateFrames(double first_time, double last_time, double target_time, IUndoStep* recorder,
                       std::int32_t repeat) override;
  void RemoveFrames(double first_time, double last_time, IUndoStep* recorder) override;
  ILayerEditSession* GetEditSession() override { return session_.Open(); }
  std::int16_t GetNumber() override { return number_; }
  std::uint16_t GetChannelMask() override { return channel_mask_; }
  std::int32_t GetWidth() override { return movie_->GetWidth(); }
  std::int32_t GetHeight() override { return movie_->GetHeight(); }
  double GetLength() override { return movie_->GetLength(); }
  double GetFrameDuration() override { return movie_->GetFrameDuration(); }
  ITimeEdit* GetFrameReader() override { return reader_; }
  void CommitCachedFrame(double time, IUndoStep* recorder) override;
  bool HasCachedFrame() override { return pending_ && !pending_->IsEmpty(); }
  IPict* GetCachedFrameAt(double time) override;

  CLayerEditSession::State GetSessionState() const { return session_.GetState(); }

 private:
  // Runs the write inside the view's edit session (see above).
  template <class Write>
  void Edit(IUndoStep* recorder, Write write);

  ComPtr<IMovieLayer> movie_;
  std::int16_t number_ = 0;
  ComPtr<CFrameReader> reader_;
  CLayerEditSession session_{this};
  std::uint16_t channel_mask_ = 0;
  ComPtr<CPendingFrame> pending_;
};

// A new, uninitialised layer (one reference).
IAviLayer* CreateAviVideoLayer();

}  // namespace mosaro
