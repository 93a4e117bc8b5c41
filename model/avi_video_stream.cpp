/*
 * Implements a layer that holds a clip of its own, either as one source picture in its frame
 * reader or as a movie in movie_. InitFromRange copies channels out of another movie,
 * InitFromPicture just keeps the picture, and CreateAviStreamFromAvi builds the movie from AVI
 * data. Realize turns a kept picture into a movie of one frame; Clone and MakeClipboardAvi call it
 * first because they copy streams. New movies are filled inside an edit and reach movie_ only
 * after EndEdit succeeds. The frame-writing methods of the layer interface are refused.
 */
#include "model/avi_video_stream.h"

#include "core/exceptions.h"
#include "core/undo_sizes.h"
#include "model/avi_channel_streams.h"
#include "model/movie_factory.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace mosaro {
namespace {

// The movie's IMovieFile, or E_NOINTERFACE.
HRESULT MovieFileOf(IMovieLayer* movie, ComPtr<IMovieFile>* file) {
  *file = QueryAs<IMovieFile>(movie);
  // An HRESULT instead of a throw, so that callers can pass it on through their status chain.
  return *file ? S_OK : E_NOINTERFACE;
}

// Copies samples [first, first + count) of the stream into the target's
// channel over [0, duration); nothing when the range holds no sample.
HRESULT CopyChannel(IAVIStream* stream, IMovieFile* target, std::uint16_t bit, std::int32_t first,
                    std::int32_t count, double duration, int insert) {
  // Copies of the arguments, because CopyStreamRange overwrites both with the range it really
  // took.
  std::int32_t start = first;
  std::int32_t length = count;
  IAVIStream* copied = nullptr;
  const HRESULT status = CopyStreamRange(stream, &start, &length, &copied);
  ComPtr<IAVIStream> copy(copied);
  // An empty range answers S_FALSE, which counts as success: the caller goes on with the next
  // channel and this one stays empty.
  if (Failed(status) || length <= 0) return status;
  return target->WriteChannel(bit, 0.0, duration, copy, insert);
}

// A new empty movie with the source's frame size and duration, opened for an
// edit, and the IMovieFile of both.
HRESULT BeginCopy(IMovieLayer* source, ComPtr<IMovieLayer>* made, ComPtr<IMovieFile>* source_file,
                  ComPtr<IMovieFile>* made_file) {
  // On success the edit of the new movie is open, and the caller has to end it with EndEdit or
  // AbortEdit. On failure no edit was begun and the caller can simply return.
  IMovieLayer* layer = nullptr;
  HRESULT status = CreateModelMovie(source->GetWidth(), source->GetHeight(), source->GetFrameDuration(), 0, 0, 0, 255,
                                    0, &layer);
  made->Reset(layer);
  if (Failed(status)) return status;
  status = MovieFileOf(source, source_file);
  if (Succeeded(status)) status = MovieFileOf(*made, made_file);
  if (Succeeded(status)) status = (*made)->BeginEdit();
  return status;
}

}  // namespace

IAviLayer* CreateAviVideoStream() { return NewComObject<CAviVideoStream>(); }

HRESULT CAviVideoStream::InternalQueryInterface(const Guid& iid, void** out) {
  const HRESULT status = CComObject::InternalQueryInterface(iid, out);
  // Callers see E_NOTIMPL for an unknown interface, so a test for E_NOINTERFACE does not match
  // here.
  return status == E_NOINTERFACE ? E_NOTIMPL : status;
}

// Throws for any arguments; a clip gets its content from InitFromRange, InitFromPicture, Clone or
// CreateAviStreamFromAvi.
void CAviVideoStream::Init(IMovieLayer*, std::uint16_t, std::int16_t, IMovieDocument*, bool) {
  throw CUserException("A stream is filled through its own operations.");
}

// This and the four writing methods below throw E_NOTIMPL without touching the clip or the
// recorder.
void CAviVideoStream::PutFrame(IPict*, IExtent*, double, IUndoStep*, bool) { ThrowIfFailed(E_NOTIMPL); }

void CAviVideoStream::PutFrameMasked(IPict*, IExtent*, double, bool, IAviLayer*, IUndoStep*, bool) {
  ThrowIfFailed(E_NOTIMPL);
}

void CAviVideoStream::InsertFrames(IPict*, double, std::int32_t, IUndoStep*) { ThrowIfFailed(E_NOTIMPL); }

void CAviVideoStream::DuplicateFrames(double, double, double, IUndoStep*, std::int32_t) { ThrowIfFailed(E_NOTIMPL); }

void CAviVideoStream::RemoveFrames(double, double, IUndoStep*) { ThrowIfFailed(E_NOTIMPL); }

double CAviVideoStream::GetFrameDuration() {
  // While the clip is still a picture, that picture is its single frame and lasts the whole clip,
  // so the clip's duration is the answer. The same value serves before there is any movie.
  if ((reader_ && reader_->HasSource()) || !movie_) return duration_;
  return movie_->GetFrameDuration();
}

// Replaces the reader, and with it any picture the old one held. The reader is given rect_ as it
// is now, so Place has to run first. A null picture is passed when the frames are to come from
// movie_.
void CAviVideoStream::SetSource(IPict* picture, std::uint16_t channel_bits, bool clip_to_selection) {
  reader_.Reset(NewComObject<CStreamFrameReader>(this, channel_bits, clip_to_selection, rect_, picture));
}

void CAviVideoStream::Place(std::int16_t number, const IntRect& rect, double start_time, double duration) {
  number_ = number;
  rect_ = rect;
  start_time_ = start_time;
  duration_ = duration;
}

HRESULT CAviVideoStream::InitFromRange(IMovieLayer* source, std::int16_t number, const IntRect& rect,
                                       double start_time, double duration, std::uint16_t channel_bits,
                                       bool clip_to_selection) {
  // Place runs before anything can fail, so a failed call has already changed number, rectangle
  // and times, while reader_ and movie_ stay as they were.
  Place(number, rect, start_time, duration);
  // Keeps only the low four bits.
  channel_bits_ = static_cast<std::uint16_t>(channel_bits & 15);
  ComPtr<IMovieLayer> made;
  ComPtr<IMovieFile> source_file;
  ComPtr<IMovieFile> made_file;
  HRESULT status = BeginCopy(source, &made, &source_file, &made_file);
  if (Failed(status)) return status;
  // Milliseconds, one past the truncated time, so that a range starting on a
  // frame's time finds that frame.
  const auto start = static_cast<std::int32_t>(1000.0 * start_time) + 1;
  // Frame 1 at 30 frames a second starts at 33.33 ms; truncation gives 33, which is before it, and
  // the added 1 gives 34, which is inside it.
  const auto span = static_cast<std::int32_t>(1000.0 * duration) + 1;
  for (std::uint16_t bit : {kChannelImage, kChannelAudio, kChannelAlpha, kChannelSelection}) {
    // The image is copied even when channel_bits leaves it out; the other channels only when asked
    // for.
    if (((channel_bits | kChannelImage) & bit) == 0) continue;
    IAVIStream* stream = nullptr;
    status = source_file->GetChannelStream(bit, &stream);
    // A missing image is reported with a success code other than S_OK, so it is turned into a
    // failure here. Other missing channels are skipped below.
    if (Succeeded(status) && status != S_OK && bit == kChannelImage) status = E_NOTIMPL;
    if (Failed(status)) break;
    if (status != S_OK) continue;
    // The count is the difference of two sample numbers: a range from sample 10 to sample 35
    // copies 25 samples, and sample 35 is left out. They are laid over [0, duration), so the
    // clip's own time starts at 0.
    const std::int32_t first = movie::AviStreamTimeToSample(stream, start);
    status = CopyChannel(stream, made_file, bit, first, movie::AviStreamTimeToSample(stream, start + span) - first,
                         duration, 0);
    if (Failed(status)) break;
  }
  // A break above leaves a failed status, which skips EndEdit and leads to AbortEdit. A skipped
  // channel leaves a success code and does not stop the commit.
  if (Succeeded(status)) status = made->EndEdit(nullptr);
  if (Failed(status)) {
    made->AbortEdit();
    return status;
  }
  SetSource(nullptr, channel_bits, clip_to_selection);
  movie_ = std::move(made);
  return S_OK;
}

HRESULT CAviVideoStream::InitFromPicture(IPict* picture, std::int16_t number, const IntRect& rect, double start_time,
                                         double duration) {
  Place(number, rect, start_time, duration);
  // A colour picture fills image and alpha, a picture of another kind only alpha. Realize later
  // writes the picture to just these channels.
  channel_bits_ = static_cast<std::uint16_t>(kChannelAlpha | (picture->GetKind() == kPictKindColor ? kChannelImage : 0));
  SetSource(picture, channel_bits_, false);
  return S_OK;
}

HRESULT CAviVideoStream::Realize() {
  // Nothing to do without a kept picture, so repeated calls are harmless; a clip that was never
  // filled also answers S_OK, and callers must check movie_ themselves.
  if (!reader_ || !reader_->HasSource()) return S_OK;
  // This takes the picture out of the reader. Each failure path below gives it back, as the clip
  // would otherwise have neither a picture nor a movie.
  ComPtr<IPict> picture = reader_->TakeSource();
  IMovieLayer* layer = nullptr;
  HRESULT status =
      CreateModelMovie(picture->GetWidth(), picture->GetHeight(), duration_, 0, 0, 0, 255, 1, &layer);
  ComPtr<IMovieLayer> made(layer);
  if (Succeeded(status)) status = made->BeginEdit();
  if (Failed(status)) {
    reader_->GiveSource(std::move(picture));
    return status;
  }
  try {
    status = made->ReplaceFrame(channel_bits_, 0.0, picture);
    if (Succeeded(status)) status = made->EndEdit(nullptr);
  } catch (...) {
    // The calls can fail by throwing as well as by status; both ways abort the edit and restore
    // the picture.
    made->AbortEdit();
    reader_->GiveSource(std::move(picture));
    throw;
  }
  if (Failed(status)) {
    made->AbortEdit();
    reader_->GiveSource(std::move(picture));
    return status;
  }
  movie_ = std::move(made);
  // An undo item holding this layer now counts its movie, not its picture.
  NoteUndoSizesChanged();
  return S_OK;
}

// The clone gets its own movie with copied channels. *out stays null until everything has
// succeeded, and the ComPtr frees a half-made clone on an early return. Realize changes this clip
// too: a kept picture becomes a movie.
HRESULT CAviVideoStream::Clone(IAviLayer** out) {
  *out = nullptr;
  HRESULT status = Realize();
  if (Failed(status)) return status;
  // Still no movie after Realize: the clip was never filled.
  if (!movie_) return E_NOTIMPL;
  ComPtr<CAviVideoStream> clone(NewComObject<CAviVideoStream>());
  clone->Place(number_, rect_, start_time_, duration_);
  ComPtr<IMovieLayer> made;
  ComPtr<IMovieFile> source_file;
  ComPtr<IMovieFile> made_file;
  status = BeginCopy(movie_, &made, &source_file, &made_file);
  if (Failed(status)) return status;
  // The clip's own time starts at 0, so the truncated duration is the end of the range: 2.5 s
  // gives 2500 ms.
  const auto end_ms = static_cast<std::int32_t>(1000.0 * duration_);
  for (std::uint16_t bit : {kChannelImage, kChannelAlpha, kChannelSelection, kChannelAudio}) {
    IAVIStream* stream = nullptr;
    // Any answer but S_OK leaves the channel out, the image included, and does not change status.
    if (source_file->GetChannelStream(bit, &stream) != S_OK) continue;
    const std::int32_t first = movie::AviStreamTimeToSample(stream, 0);
    status = CopyChannel(stream, made_file, bit, first, movie::AviStreamTimeToSample(stream, end_ms) - first, duration_,
                         1);
    if (Failed(status)) break;
  }
  if (Succeeded(status)) status = made->EndEdit(nullptr);
  if (Failed(status)) {
    made->AbortEdit();
    return status;
  }
  // A copy without a selection channel is not clipped by the missing one
  // (which reads as empty).
  const bool has_selection = made->HasChannels(kChannelSelection) != 0;
  clone->channel_bits_ = 15;
  clone->SetSource(nullptr, has_selection ? 15 : 15 & ~kChannelSelection, true);
  clone->movie_ = std::move(made);
  *out = clone.Detach();
  return S_OK;
}

}  // namespace mosaro

namespace mosaro {

// Packs the clip's channels into AVI data. The bits of the streams found are gathered in put, as
// the reader is rebuilt for them afterwards.
HRESULT CAviVideoStream::MakeClipboardAvi(bool include_audio, std::vector<std::uint8_t>* avi) {
  HRESULT status = Realize();
  if (Failed(status)) return status;
  ComPtr<IMovieFile> file;
  status = MovieFileOf(movie_, &file);
  if (Failed(status)) return status;
  std::vector<IAVIStream*> streams;
  std::uint16_t put = 0;
  for (std::uint16_t bit : {kChannelImage, kChannelAudio, kChannelAlpha, kChannelSelection, kChannelMask,
                            kChannelInformation}) {
    if (bit == kChannelAudio && !include_audio) continue;
    IAVIStream* stream = nullptr;
    status = file->GetChannelStream(bit, &stream);
    if (Failed(status)) return status;
    if (status != S_OK) continue;
    // The pointers are kept without a reference of their own, so movie_ has to stay in place until
    // the data are made.
    streams.push_back(stream);
    put = static_cast<std::uint16_t>(put | bit);
  }
  *avi = movie::MakeAviFromStreams(streams);
  // The selection goes into the data, but its bit is withheld from the new reader.
  SetSource(nullptr, static_cast<std::uint16_t>(put & ~kChannelSelection), true);
  return S_OK;
}

HRESULT CreateAviStreamFromAvi(std::shared_ptr<const std::vector<std::uint8_t>> avi, IAviLayer** out) {
  *out = nullptr;
  const std::vector<ComPtr<IAVIStream>> streams = movie::StreamsFromAvi(std::move(avi));
  AviStreamInfo video;
  // The first video stream, enabled or not, sets the frame size and frame duration of the new
  // movie; which channel it fills is decided later in ReadAviChannelStreams.
  for (const auto& stream : streams) {
    AviStreamInfo info;
    const HRESULT status = stream->Info(&info);
    if (Failed(status)) return status;
    if (info.type == kStreamTypeVideo) {
      video = info;
      break;
    }
  }
  if (video.type != kStreamTypeVideo) return E_INVALIDARG;
  // Has to come before the division below; ReadAviChannelStreams makes the same check, but only
  // once the movie exists.
  if (video.rate == 0 || video.scale == 0) movie::ThrowBadFile("a video stream has a rate or a scale of 0");
  IMovieLayer* layer = nullptr;
  // The size is taken from the edges, so a frame from 10 to 330 is 320 wide. Scale 1 and rate 25
  // give a frame duration of 0.04 s.
  HRESULT status = CreateModelMovie(video.frame.right - video.frame.left, video.frame.bottom - video.frame.top,
                                    static_cast<double>(video.scale) / video.rate, 0, 0, 0, 255, 0, &layer);
  ComPtr<IMovieLayer> made(layer);
  if (Failed(status)) return status;
  ComPtr<IMovieFile> file;
  status = MovieFileOf(made, &file);
  if (Succeeded(status)) status = made->BeginEdit();
  if (Failed(status)) return status;
  try {
    // Damaged data throw from here while the edit is open, which is why the catch aborts it before
    // passing the exception on.
    status = ReadAviChannelStreams(file, streams);
    if (Succeeded(status)) status = made->EndEdit(nullptr);
  } catch (...) {
    made->AbortEdit();
    throw;
  }
  if (Failed(status)) {
    made->AbortEdit();
    return status;
  }
  // Image and alpha are always given to the reader; selection and audio only when the data filled
  // them.
  std::uint16_t bits = kChannelImage | kChannelAlpha;
  if (made->HasChannels(kChannelSelection)) bits |= kChannelSelection;
  if (made->HasChannels(kChannelAudio)) bits |= kChannelAudio;
  ComPtr<CAviVideoStream> stream(NewComObject<CAviVideoStream>());
  // Size and times are read from made before it is moved into movie_ below, and Place comes before
  // SetSource, which hands the rectangle to the reader.
  stream->Place(0, IntRect{0, 0, made->GetWidth(), made->GetHeight()}, made->GetStartTime(), made->GetLength());
  stream->channel_bits_ = bits;
  stream->SetSource(nullptr, bits, true);
  stream->movie_ = std::move(made);
  *out = stream.Detach();
  return S_OK;
}

}  // namespace mosaro
