#pragma once
// CAviVideoStream: a free-standing stretch of movie (a range of frames copied
// out of a movie, a still picture, or AVI data), used for copy, cut, paste
// and floating selections. Filled once through IMovieStreamInit, read-only
// afterwards: its writes fail with CNotSupportedException, Init throws a
// silent user exception and it never opens an edit session. Its frames are
// its rectangle of its movie's frames (or of its still picture); it reports
// the channel mask 15 whatever channels it holds.
//
// A stream made from a picture has no movie until Realize writes the picture
// into a one-frame movie of its own; the stream keeps that movie and reads
// its frames from it from then on, so it can be cloned afterwards.
//
// Its in-memory movies come from the model's movie factory
// (model/movie_factory.h).
//
// On the clipboard a stream travels as AVI data: one stream per channel it
// holds (audio only when asked for). The clipboard itself is the caller's:
// these operations make and read the bytes.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "model/frame_reader.h"

namespace mosaro {

class CAviVideoStream final : public CComObject<IAviLayer, IMovieStreamInit> {
 public:
  // IAviLayer
  void Init(IMovieLayer*, std::uint16_t, std::int16_t, IMovieDocument*, bool) override;
  IMovieLayer* GetMovieLayer() override { return movie_; }
  void PutFrame(IPict*, IExtent*, double, IUndoStep*, bool) override;
  void PutFrameMasked(IPict*, IExtent*, double, bool, IAviLayer*, IUndoStep*, bool) override;
  void InsertFrames(IPict*, double, std::int32_t, IUndoStep*) override;
  void DuplicateFrames(double, double, double, IUndoStep*, std::int32_t) override;
  void RemoveFrames(double, double, IUndoStep*) override;
  ILayerEditSession* GetEditSession() override { return nullptr; }
  std::int16_t GetNumber() override { return number_; }
  std::uint16_t GetChannelMask() override { return 15; }
  std::int32_t GetWidth() override { return rect_.Width(); }
  std::int32_t GetHeight() override { return rect_.Height(); }
  double GetLength() override { return duration_; }
  // The duration while the stream shows a still picture (one frame lasting
  // the whole range), else its movie's frame duration.
  double GetFrameDuration() override;
  ITimeEdit* GetFrameReader() override { return reader_; }
  void CommitCachedFrame(double, IUndoStep*) override {}
  bool HasCachedFrame() override { return false; }
  IPict* GetCachedFrameAt(double) override { return nullptr; }

  // IMovieStreamInit
  HRESULT InitFromRange(IMovieLayer* source, std::int16_t number, const IntRect& rect, double start_time,
                        double duration, std::uint16_t channel_bits, bool clip_to_selection) override;
  HRESULT InitFromPicture(IPict* picture, std::int16_t number, const IntRect& rect, double start_time,
                          double duration) override;
  HRESULT Clone(IAviLayer** out) override;

  // A new stream reader over the channel bits, showing the picture (null:
  // the stream's movie).
  void SetSource(IPict* picture, std::uint16_t channel_bits, bool clip_to_selection);
  // Writes a still picture into a one-frame movie that the stream keeps.
  // Nothing to do for a stream without one.
  HRESULT Realize();

  // The stream's channels as AVI data (realising a picture stream first);
  // from then on the stream shows the channels it gave, without clipping to
  // the selection.
  HRESULT MakeClipboardAvi(bool include_audio, std::vector<std::uint8_t>* avi);

  std::uint16_t GetChannelBits() const { return channel_bits_; }
  // The time of the range in its source movie.
  double GetStartTime() const { return start_time_; }

 protected:
  // Ids other than the stream's own answer E_NOTIMPL.
  HRESULT InternalQueryInterface(const Guid& iid, void** out) override;

 private:
  friend HRESULT CreateAviStreamFromAvi(std::shared_ptr<const std::vector<std::uint8_t>> avi, IAviLayer** stream);

  // Stores the stream's place and area.
  void Place(std::int16_t number, const IntRect& rect, double start_time, double duration);

  ComPtr<IMovieLayer> movie_;
  std::int16_t number_ = 0;
  ComPtr<CStreamFrameReader> reader_;
  std::uint16_t channel_bits_ = 0;
  double start_time_ = 0.0;
  double duration_ = 0.0;
  IntRect rect_;
};

// A new, empty stream (one reference).
IAviLayer* CreateAviVideoStream();

// A stream over a movie of its own holding the channels of AVI data (taken
// from the clipboard): image and alpha, with the selection and audio when the
// data hold them, clipped to the selection; its rectangle is the whole frame.
// Damaged data raise MovieError and make nothing; data without a video stream
// give E_INVALIDARG.
HRESULT CreateAviStreamFromAvi(std::shared_ptr<const std::vector<std::uint8_t>> avi, IAviLayer** stream);

}  // namespace mosaro
