#pragma once
// A view of chosen channels of a movie file (the editing engine's image,
// selection and mask layers), or a free-standing stretch of movie (a range of
// frames copied out of a movie, a still picture, or AVI data), and the edit
// session that brackets every change of a layer's movie.
//
// Times are seconds. Pictures are whole frames; an extent (null: the whole
// frame) names the area that changed. A recorder is the undo step of the
// outer action, or null: with one, what a write changes can be undone.
// Writes fail with CNotSupportedException on a stream.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IExtent;
class IMovieDocument;
class IMovieLayer;
class IPict;
class ITimeEdit;
class IUndoStep;

// The bracket around one change of a layer's movie. Commit ends the edit
// (recording with a recorder the undo item that puts the movie back);
// Release closes the session: an edit still open is abandoned, a commit whose
// undo item could not be recorded is put back. The session is part of its
// layer: AddRef and Release do not count, and a holder going out of scope
// closes it.
class ILayerEditSession : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5c0b43f2-6a0e-4c57-9d36-0e7a4f8c2b11");

  virtual void Commit(IUndoStep* recorder) = 0;

 protected:
  ~ILayerEditSession() = default;
};

using CLayerEditSessionPtr = ComPtr<ILayerEditSession>;

class IAviLayer : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("1f67a2a0-27e4-101b-8f22-04021c007002");

  // Makes the view work on the channels of movie_layer, numbered `number`;
  // its frame reader joins the document's time-edit chain. With
  // pending_frame, frames may be kept in memory before they are written.
  virtual void Init(IMovieLayer* movie_layer, std::uint16_t channel_mask, std::int16_t number,
                    IMovieDocument* document, bool pending_frame) = 0;
  // The movie layer under the view, or null (no reference added).
  virtual IMovieLayer* GetMovieLayer() = 0;
  // Writes the frame at time (with keep_pending, into the pending frame
  // only, where the view has one).
  virtual void PutFrame(IPict* picture, IExtent* extent, double time, IUndoStep* recorder, bool keep_pending) = 0;
  // As PutFrame; on the image channel with use_mask and a mask layer whose
  // movie has a mask, keeps the old frame where the mask is set.
  virtual void PutFrameMasked(IPict* picture, IExtent* extent, double time, bool use_mask, IAviLayer* mask_layer,
                              IUndoStep* recorder, bool keep_pending) = 0;
  // Inserts at time count frames showing the picture.
  virtual void InsertFrames(IPict* picture, double time, std::int32_t count, IUndoStep* recorder) = 0;
  // Inserts at target_time the frames first_time..last_time, repeat times.
  virtual void DuplicateFrames(double first_time, double last_time, double target_time, IUndoStep* recorder,
                               std::int32_t repeat) = 0;
  // Removes the frames first_time..last_time.
  virtual void RemoveFrames(double first_time, double last_time, IUndoStep* recorder) = 0;
  // Opens an edit of the movie and hands out the session; null while the
  // view's session is already open (edits of one view do not nest).
  virtual ILayerEditSession* GetEditSession() = 0;
  virtual std::int16_t GetNumber() = 0;
  // The channel bits the view reads and writes.
  virtual std::uint16_t GetChannelMask() = 0;
  // Frame size in pixels.
  virtual std::int32_t GetWidth() = 0;
  virtual std::int32_t GetHeight() = 0;
  // Length (frame count times frame duration) and frame duration, in seconds.
  virtual double GetLength() = 0;
  virtual double GetFrameDuration() = 0;
  // The view's frame reader (no reference added).
  virtual ITimeEdit* GetFrameReader() = 0;
  // Writes the pending frame back into the movie, recording the change with
  // recorder (may be null); time is not used by the layers.
  virtual void CommitCachedFrame(double time, IUndoStep* recorder) = 0;
  // True while a pending frame holds a picture not yet written back.
  virtual bool HasCachedFrame() = 0;
  // A copy of the pending picture when it is held for time (within 1e-10),
  // one reference for the caller; else null.
  virtual IPict* GetCachedFrameAt(double time) = 0;

 protected:
  ~IAviLayer() = default;
};

// How a stream is filled. Rectangles are areas of the source's frames.
class IMovieStreamInit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("ee70ade1-b136-101b-b516-04021c007002");

  // Copies duration seconds from start_time of the source's channels
  // (channel_bits AND 15; the image always) into a movie of the stream's own.
  virtual HRESULT InitFromRange(IMovieLayer* source, std::int16_t number, const IntRect& rect, double start_time,
                                double duration, std::uint16_t channel_bits, bool clip_to_selection) = 0;
  // A still picture lasting duration; the stream makes its movie on demand.
  virtual HRESULT InitFromPicture(IPict* picture, std::int16_t number, const IntRect& rect, double start_time,
                                  double duration) = 0;
  // A new stream with a movie of its own holding the same frames (one
  // reference for the caller in *out).
  virtual HRESULT Clone(IAviLayer** out) = 0;

 protected:
  ~IMovieStreamInit() = default;
};

using CAviLayerPtr = ComPtr<IAviLayer>;
using CMovieStreamInitPtr = ComPtr<IMovieStreamInit>;

}  // namespace mosaro
