/*
 * Presents a stored movie as an editable layer: times in seconds become sample indices of a
 * channel's stream, and stored frames become pictures or the reverse. Layers share a movie record
 * by use count, while each layer has its own mask of shown channels. Reading goes from the stream
 * through FrameOf to the picture makers; writing goes through WriteSpan, which brings the stream
 * to the written format, inserts or overwrites samples and then recounts the record's channels.
 * Helpers throw, and the interface methods that call them turn this into a status through
 * GuardedCall or a catch of their own. Edits and undo are kept by the record's store.
 */
#include "files/movie_file_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/interfaces/pict.h"
#include "core/undo_sizes.h"
#include "files/blank_avi_stream.h"
#include "files/channel_streams.h"
#include "files/frame_pictures.h"
#include "files/movie_file_record.h"
#include "files/player_errors.h"
#include "platform/movie/clamped_cast.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace mosaro {

namespace {

using movie::MovieError;

// In seconds. A span this short counts as nothing, so rounding errors around 0 neither write a
// frame nor raise an error.
constexpr double kTiny = 1e-10;

// The sample of time t, the nearest one as the engine's frame of a time is
// (clamped to the stream). Rounding also absorbs the microsecond scale of
// stream rates: 1/15 s is stored as 66667 us.
std::uint32_t SampleAt(const AviStreamInfo& info, double t) {
  // An empty stream has no last sample to clamp to.
  if (info.length == 0) return 0;
  // With 66667 us a frame, t = 10/15 s divides to 9.99995; adding a half before the floor gives
  // frame 10, where plain truncation would give 9.
  const double index = std::floor(t / SampleDuration(info) + 0.5);
  return static_cast<std::uint32_t>(std::clamp(index, 0.0, static_cast<double>(info.length - 1)));
}

// The sample nearest to time t (a span boundary).
std::uint32_t NearestSample(const AviStreamInfo& info, double t) {
  // Unlike SampleAt this does not clamp to the stream's length, so a position at the end can be
  // named for appending. The range test must precede the cast, because converting a double that
  // does not fit the integer type is undefined.
  const double index = std::floor(t / SampleDuration(info) + 0.5);
  if (index < 0 || index > 0x7FFFFFF0) throw MovieError(movie::kErrorBadRange, "The time lies outside the movie.");
  return static_cast<std::uint32_t>(index);
}

// Samples from first covering [time, time + span): at least one.
std::uint32_t SpanSamples(const AviStreamInfo& info, double time, double span, std::uint32_t first) {
  // The count is the difference of two rounded boundaries, not a rounded span, so adjoining spans
  // meet without gap or overlap unless the minimum of one applies. At 0.1 s a sample, time 0.26
  // and span 0.2 give 3 and 5, hence 2 samples; time 0.1 and span 0.01 round to the same index and
  // still give 1. The caller passes NearestSample of time as first.
  const std::uint32_t end = NearestSample(info, time + span);
  return std::max<std::uint32_t>(1, end > first ? end - first : 0);
}

// The frame shown at time. Its bits stay null when the sample is empty, shorter than its format
// demands, or of an unreadable format, so such a frame is treated as an empty one instead of being
// read past its end. The view holds the sample's bytes but only borrows the format block from the
// store.
FrameView FrameOf(const movie::MovieStore& store, int index, double time) {
  const movie::StoreStream& s = store.Stream(index);
  FrameView view{s.format.get(), nullptr, {}};
  auto sample = store.Sample(index, SampleAt(s.info, time));
  auto header = movie::ParseBitmapHeader(*s.format);
  if (header && !sample.empty() && sample.size() >= movie::DibImageSize(header->width, header->height, header->bit_count)) {
    view.bits = sample.data();
    view.hold = sample.Holder();
  }
  return view;
}

// Converts one frame of the header's format into a bottom-up frame of
// bit_count bits (24 or 8), padding rows with 0.
void ConvertFrame(const movie::BitmapHeader& header, std::span<const std::uint32_t> palette,
                  const std::uint8_t* source, std::uint16_t bit_count, std::uint8_t* out) {
  const std::int32_t width = header.width;
  const std::int32_t height = header.height < 0 ? -header.height : header.height;
  const std::size_t stride = movie::DibStride(width, bit_count);
  const std::size_t used = static_cast<std::size_t>(width) * (bit_count == 24 ? 3 : 1);
  std::vector<std::uint8_t> rgba(bit_count == 24 ? static_cast<std::size_t>(width) * 4 : 0);
  for (std::int32_t y = 0; y < height; ++y) {
    // y counts picture rows from the top and the output is stored from the bottom: with height 3,
    // row 0 goes to the third stored row.
    std::uint8_t* row = out + static_cast<std::size_t>(height - 1 - y) * stride;
    if (bit_count == 24 && header.bit_count == 24) {
      // The same pixels in the other row order: the row as it is.
      const std::size_t from = static_cast<std::size_t>(header.height < 0 ? y : height - 1 - y) * stride;
      // Source and output are both 24 bits wide here, so one stride serves for both.
      std::memcpy(row, source + from, used);
    } else if (bit_count == 24) {
      movie::DibRowToRgba(header, palette, source, y, 0, width, rgba.data());
      movie::RgbaRowToBgr(rgba.data(), row, width);
    } else {
      movie::DibRowToGrey(header, palette, source, y, 0, width, row);
    }
    // A row of 5 pixels at 24 bits uses 15 of its 16 bytes; the last one is cleared here.
    std::memset(row + used, 0, stride - used);
  }
}

// The frames of a video stream read on demand whose depth or row order is
// not the one pictures are written in: each is converted as it is read (and
// then kept in the frame cache like any frame read), so the first picture
// written into a long movie changes no other frame's bytes in memory. Frame
// i of the list is read at offset i * FrameSize(); frames that share bytes
// share one offset.
class ConformedFrames final : public movie::SampleSource, public std::enable_shared_from_this<ConformedFrames> {
 public:
  // Objects must be created by std::make_shared, since Add hands out shared ownership of this
  // object. The size of a converted frame, fixed here, is also the spacing of the offsets.
  ConformedFrames(const movie::BitmapHeader& header, std::vector<std::uint32_t> palette, std::uint16_t bit_count)
      : header_(header),
        palette_(std::move(palette)),
        bit_count_(bit_count),
        size_(movie::DibImageSize(header.width, header.height, bit_count)) {}

  // The piece that reads original (a sample of a source) converted.
  movie::Piece Add(const movie::Piece& original) {
    movie::Piece p;
    // With frames of 1000 bytes the third original gets offset 2000, and ReadInto divides that
    // back to index 2. Originals are only appended, so offsets already given out stay valid.
    p.offset = static_cast<std::size_t>(originals_.size()) * size_;
    p.size = size_;
    // The piece keeps this object alive, and through it the originals; no other owner is needed
    // once ConformFrames has returned.
    p.source = shared_from_this();
    originals_.push_back(original);
    return p;
  }

  // Only a whole frame at its exact offset can be read, because the conversion works on full
  // frames and may reverse the row order.
  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override {
    const std::uint64_t index = offset / size_;
    if (size != size_ || offset % size_ != 0 || index >= originals_.size()) {
      throw MovieError(movie::kErrorBadRange, "A converted frame was read outside its bytes.");
    }
    const movie::Piece& original = originals_[index];
    const std::uint32_t need = movie::DibImageSize(header_.width, header_.height, header_.bit_count);
    // ConvertFrame does not check lengths, so a short original must be refused before its bytes
    // are read.
    if (original.size < need) throw MovieError(movie::kErrorBadFile, "A frame of the movie is shorter than its format.");
    // Read past the frame cache: only the converted frame is kept.
    movie::SharedData bytes = original.source->Kept(original.offset);
    // Bytes the source already holds are converted in place; otherwise the original goes into a
    // local buffer that is dropped after the conversion.
    std::vector<std::uint8_t> read;
    if (!bytes) {
      read.resize(original.size);
      original.source->ReadInto(original.offset, original.size, read.data());
    }
    ConvertFrame(header_, palette_, bytes ? bytes.get() : read.data(), bit_count_, out);
  }
  // The question is passed on to the original's source at the original's own offset, since the
  // converted frame can be had only when that one can.
  bool Readable(std::uint64_t offset) const override {
    const std::uint64_t index = offset / size_;
    return index < originals_.size() && originals_[index].source->Readable(originals_[index].offset);
  }

 private:
  movie::BitmapHeader header_;
  std::vector<std::uint32_t> palette_;
  std::uint16_t bit_count_;
  std::uint32_t size_;
  std::vector<movie::Piece> originals_;
};

// Gives a video stream bottom-up frames of bit_count bits (24 for the image,
// 8 for the grey channels) before a picture is written into it. Frames of
// other depths or of the other row order are converted: those in memory at
// once, each shared buffer once; those read on demand when they are read.
void ConformFrames(movie::MovieStore& store, int index, std::uint16_t bit_count) {
  // A format that cannot be read or is not plain throws here, so callers may use the stream's
  // parsed header without testing it after this returns, and its height is then positive.
  const movie::StoreStream& s = store.Stream(index);
  const auto header = movie::ParseBitmapHeader(*s.format);
  if (!header || !movie::IsPlainFrameFormat(*header)) {
    throw MovieError(movie::kErrorUnsupported, "Frames of this format cannot be written.");
  }
  // A positive height means bottom-up rows. A stream already in the wanted form is left alone,
  // which makes repeated writes cheap.
  if (header->bit_count == bit_count && header->height > 0) return;
  const std::int32_t width = header->width;
  const std::int32_t height = header->height < 0 ? -header->height : header->height;
  const auto palette = movie::PaletteOf(*s.format);
  const std::uint32_t size = movie::DibImageSize(width, height, bit_count);
  auto conformed = std::make_shared<ConformedFrames>(*header, palette, bit_count);
  std::vector<movie::Piece> frames = store.CopySamples(index, 0, s.info.length);
  std::optional<movie::SampleKey> last_source;
  movie::Piece last;
  for (movie::Piece& frame : frames) {
    // An empty frame reads as 0 in either format and stays empty.
    if (frame.Empty()) continue;
    // Neighbouring frames with the same key share one conversion, so a still held over many frames
    // is stored once. Only the preceding non-empty frame is compared: the run A A B A is converted
    // as A, B, A.
    if (frame.Key() != last_source) {
      if (frame.data) {
        auto bits = std::make_shared<movie::Bytes>(size);
        const movie::SharedData held = frame.Load();
        if (frame.size < movie::DibImageSize(header->width, header->height, header->bit_count)) {
          throw MovieError(movie::kErrorBadFile, "A frame of the movie is shorter than its format.");
        }
        ConvertFrame(*header, palette, held.get(), bit_count, bits->data());
        last = movie::WholePiece(std::move(bits));
      } else {
        last = conformed->Add(frame);
      }
      // The key must be taken before the frame is replaced below, or the next frame would be
      // compared with the converted piece.
      last_source = frame.Key();
    }
    frame = last;
  }
  // The store is first changed here, after the loop, so a short frame found on the way leaves the
  // stream as it was. Samples and format must both be replaced, because readers take depth and row
  // order from the format alone.
  store.Overwrite(index, 0, std::move(frames));
  store.SetFormat(index, movie::MakeDibFormat(width, height, bit_count));
}

// The stream of exactly this channel, or -1.
int OwnChannelStream(const movie::MovieStore& store, std::uint16_t channel) {
  // The found stream's channel is compared again, so a stream that FindChannelStream gives for
  // this channel without being exactly of it counts as none. Writers rely on this to avoid
  // changing another channel's frames.
  const int index = FindChannelStream(store, channel);
  return index >= 0 && ChannelOfStream(store.Stream(index).info) == channel ? index : -1;
}

// The frames a colour picture of `channels` at `time` is made of: the image
// frame, and the frame of the grey channel shown that gives its alpha (none
// when no grey channel is asked for and shown); false when the movie has no
// image stream of its own.
bool ColorFramesOf(const movie::MovieStore& store, std::uint16_t channels, std::uint16_t shown, double time,
                   FrameView& image, std::optional<FrameView>& alpha) {
  const int index = OwnChannelStream(store, kChannelImage);
  if (index < 0) return false;
  image = FrameOf(store, index, time);
  // Whether alpha is set matters apart from its bits: a set view without bits makes the picture
  // transparent, while no view makes it opaque. A grey channel that is hidden or absent must
  // therefore leave it unset.
  const auto grey = static_cast<std::uint16_t>(channels & shown & kGreyChannels);
  if (grey != 0) alpha = FrameOf(store, FindChannelStream(store, grey), time);
  return true;
}

}  // namespace

CMovieFileLayer::~CMovieFileLayer() {
  // Playback is stopped while the record is still held.
  StopPlaybackSound();
  ReleaseMovieFileRecord(record_);
}

HRESULT CMovieFileLayer::InternalQueryInterface(const Guid& iid, void** out) {
  if (iid == IFrameLayer::kIid) {
    // IMovieLayer is named as the base to convert through. The caller uses the untyped pointer as
    // an IFrameLayer, so this relies on IMovieLayer beginning with that interface.
    auto* layer = static_cast<IMovieLayer*>(this);
    layer->AddRef();
    *out = layer;
    return S_OK;
  }
  return CComAggObject::InternalQueryInterface(iid, out);
}

void CMovieFileLayer::TakeRecord(MovieFileRecord* record, std::uint32_t mode, std::uint16_t channel_mask) {
  // The new record is counted up before the old one is released, so taking the record already held
  // cannot free it in between.
  ++record->use_count;
  MovieFileRecord* previous = std::exchange(record_, record);
  ReleaseMovieFileRecord(previous);
  // Undo items holding this layer measure another movie's history now.
  if (previous != record) NoteUndoSizesChanged();
  open_mode_ = mode;
  channel_mask_ = channel_mask;
}

// For code whose exceptions are caught further up. Simple queries test record_ themselves and
// answer with a default instead.
MovieFileRecord& CMovieFileLayer::Held() {
  if (!record_) throw MovieError(movie::kErrorNoStream, "No movie is open.");
  return *record_;
}

// The record's channel set is a stored result that ShownChannels and HasChannels read, so it must
// be renewed after streams are written, deleted or undone. Layers that share the record see the
// new set at once.
void CMovieFileLayer::Recount() { Held().channels = CountChannels(*Held().store); }

// ---- Frame access ----

std::uint16_t CMovieFileLayer::ShownChannels() { return static_cast<std::uint16_t>(Held().channels & channel_mask_); }

double CMovieFileLayer::WithinMovie(double time) {
  // The latest time allowed is the start of the last frame: 10 frames of 0.1 s turn time 1.0 into
  // 0.9. For an empty movie the difference is negative and the outer maximum gives 0.
  return std::max(0.0, std::min(time, GetLength() - GetFrameDuration()));
}

// Answers in one of two ways: S_FALSE with a stream, when the caller passes a place for one and
// asks for sound or information, or S_OK with a picture. S_OK with a null picture is no failure;
// it means there is nothing to show, as with no open movie, an invalid mask, an empty rectangle or
// no image stream of its own.
HRESULT CMovieFileLayer::GetFramePicture(std::uint16_t channels, double time, const MovieRect* rect, IPict** picture,
                                         IAVIStream** stream) {
  *picture = nullptr;
  if (stream && (channels & (kChannelAudio | kChannelInformation)) != 0) {
    *stream = nullptr;
    IAVIStream* found = nullptr;
    // Sound wins when both channels are asked for.
    const HRESULT status =
        GetChannelStream((channels & kChannelAudio) != 0 ? kChannelAudio : kChannelInformation, &found);
    if (status != S_OK) return status;
    // The caller gets a reference of its own to release.
    found->AddRef();
    *stream = found;
    return S_FALSE;
  }
  if (!IsValidChannelMask(channels) || !record_) return S_OK;
  return GuardedCall([&] {
    MovieRect area{0, 0, GetWidth(), GetHeight()};
    // The rectangle may reach outside the frame; the picture keeps its full size and is 0 there.
    if (rect) area = *rect;
    if (area.right <= area.left || area.bottom <= area.top) return S_OK;
    time = WithinMovie(time);
    *picture = ReadPicture(channels, time, area).Detach();
    return S_OK;
  });
}

// Gives the same pixels as GetFramePicture for the whole image, converted only as they are read.
// Null covers both faults and cases this way does not serve, so a caller must be ready to ask for
// the picture instead. The filter holds the frames' bits itself and may outlive the local views.
VXFilterPtr CMovieFileLayer::ColorFrameFilter(std::uint16_t channels, double time) {
  if (!IsValidChannelMask(channels) || !record_ || (channels & kChannelImage) == 0) return nullptr;
  try {
    if (GetWidth() <= 0 || GetHeight() <= 0) return nullptr;
    time = WithinMovie(time);
    FrameView image;
    std::optional<FrameView> alpha;
    if (!ColorFramesOf(*Held().store, channels, ShownChannels(), time, image, alpha)) return nullptr;
    VXFilterPtr filter = ColorFrameReadFilter(image, alpha ? &*alpha : nullptr);
    // The picture is of the movie's frame size: a frame of another size is
    // placed in it.
    if (filter && !(filter->SIZE() == VXSIZE{GetWidth(), GetHeight()})) return nullptr;
    return filter;
  } catch (...) {
    // GetFramePicture tells the fault.
    return nullptr;
  }
}

HRESULT CMovieFileLayer::GetStoredColourRows(double time, StoredColourRows* rows) {
  *rows = {};
  // S_FALSE says the rows cannot be had in this form, E_FAIL that reading failed. In both cases
  // the caller's rows are left empty, since they are filled only after the last test.
  if (!record_) return S_FALSE;
  try {
    const movie::MovieStore& store = *Held().store;
    const int index = OwnChannelStream(store, kChannelImage);
    if (index < 0 || GetWidth() <= 0 || GetHeight() <= 0) return S_FALSE;
    StoredColourRows found;
    if (!StoredColourRowsOf(FrameOf(store, index, WithinMovie(time)), &found)) return S_FALSE;
    // GetFramePicture places a frame of another size in the movie's.
    if (found.width != GetWidth() || found.height != GetHeight()) return S_FALSE;
    *rows = std::move(found);
    return S_OK;
  } catch (...) {
    // GetFramePicture tells the fault.
    return E_FAIL;
  }
}

VXFilterPtr MovieColorFrameFilter(IMovieLayer* layer, std::uint16_t channels, double time) {
  // A null layer, or a layer of another class, gives a null result.
  auto* file = dynamic_cast<CMovieFileLayer*>(layer);
  return file ? file->ColorFrameFilter(channels, time) : nullptr;
}

ComPtr<IPict> CMovieFileLayer::ReadPicture(std::uint16_t channels, double time, const MovieRect& rect) {
  if ((channels & kVideoLikeChannels) == 0) return nullptr;
  const movie::MovieStore& store = *Held().store;
  const std::uint16_t shown = ShownChannels();
  if ((channels & kChannelImage) != 0) {
    FrameView image;
    std::optional<FrameView> alpha;
    // Null here means no image stream of its own; a stream whose frame is empty still gives a
    // picture, in black.
    if (!ColorFramesOf(store, channels, shown, time, image, alpha)) return nullptr;
    return ColorPictureFromFrames(image, alpha ? &*alpha : nullptr, rect);
  }
  // Keeps the lowest set bit: 0110 & -0110 is 0010. When several grey channels are asked for
  // without the image, only that one is read.
  const auto bit = static_cast<std::uint16_t>(channels & -channels);
  const int index = (shown & bit) != 0 ? FindChannelStream(store, bit) : -1;
  // A hidden or absent grey channel reads as a matte of 0, not as a missing picture.
  if (index < 0) return MattePictureFromFrame(FrameView{}, GetWidth(), GetHeight(), rect);
  return MattePictureFromFrame(FrameOf(store, index, time), GetWidth(), GetHeight(), rect);
}

// Gives the format block followed directly by the frame's bits as stored, without conversion.
// Exactly one channel must be named, and its stream must be video. The layer's mask is not
// consulted, so a hidden channel can be read too, and SampleAt clamps the time.
HRESULT CMovieFileLayer::GetFrameDib(std::uint16_t channel, double time, std::vector<std::uint8_t>* dib) {
  dib->clear();
  if (std::popcount(channel) != 1 || channel == kChannelAudio) return E_NOTIMPL;
  return GuardedCall([&] {
    const movie::MovieStore& store = *Held().store;
    const int index = FindChannelStream(store, channel);
    if (index < 0 || store.Stream(index).info.type != kStreamTypeVideo) {
      throw MovieError(movie::kErrorNoStream, "The movie has no such channel.");
    }
    const FrameView frame = FrameOf(store, index, time);
    auto header = movie::ParseBitmapHeader(*frame.format);
    const std::uint32_t size = movie::DibImageSize(header->width, header->height, header->bit_count);
    dib->assign(frame.format->begin(), frame.format->end());
    if (frame.bits) {
      dib->insert(dib->end(), frame.bits, frame.bits + size);
    } else {
      // An empty frame is written out as zeros, so the block has the length its header promises.
      dib->resize(dib->size() + size, 0);
    }
    return S_OK;
  });
}

double CMovieFileLayer::GetLength() {
  if (!record_) return 0.0;
  const movie::MovieStore& store = *record_->store;
  // Pictures decide the length and sound counts only when there are none: sound running past the
  // last frame does not lengthen the movie.
  int index = FirstVideoLikeStream(store);
  if (index < 0) index = FindChannelStream(store, kChannelAudio);
  if (index < 0) return 0.0;
  const AviStreamInfo& info = store.Stream(index).info;
  return SampleDuration(info) * info.length;
}

int CMovieFileLayer::HasChannels(std::uint16_t mask) {
  return record_ && (record_->channels & channel_mask_ & mask) != 0 ? 1 : 0;
}

double CMovieFileLayer::GetFrameSpan(const MovieRect*, const MovieRect*, double t) {
  // The lower bound keeps very short durations from giving huge results or a division by 0. A time
  // of 0.5 at 0.25 a frame gives 2; a time within one frame gives 1. The rectangles play no part.
  const double d = std::max(GetFrameDuration(), 0.01);
  return d < t ? t / d : 1.0;
}

MovieRect CMovieFileLayer::FrameRect() const {
  if (!record_) return {};
  const int index = FirstVideoLikeStream(*record_->store);
  // Without frames the record's own size is used, so a movie made empty still has a width and
  // height.
  if (index < 0) return {0, 0, record_->width, record_->height};
  return record_->store->Stream(index).info.frame;
}

std::int32_t CMovieFileLayer::GetWidth() { return FrameRect().right - FrameRect().left; }

std::int32_t CMovieFileLayer::GetHeight() { return FrameRect().bottom - FrameRect().top; }

// The bits per pixel of the image frames, or 0 when there is no movie, no image stream or no
// readable format.
std::int32_t CMovieFileLayer::GetParameter7() {
  if (!record_) return 0;
  const int index = FindChannelStream(*record_->store, kChannelImage);
  if (index < 0) return 0;
  auto header = movie::ParseBitmapHeader(*record_->store->Stream(index).format);
  return header ? header->bit_count : 0;
}

double CMovieFileLayer::GetFrameDuration() {
  // The fallback is not 0, so callers can turn frame counts into spans even before the first
  // picture is written.
  if (!record_) return 1.0 / 15.0;
  const int index = FirstVideoLikeStream(*record_->store);
  return index < 0 ? 1.0 / 15.0 : SampleDuration(record_->store->Stream(index).info);
}

std::int32_t CMovieFileLayer::GetFrameCount() {
  if (!record_) return 0;
  const int index = FirstVideoLikeStream(*record_->store);
  return index < 0 ? 0 : static_cast<std::int32_t>(record_->store->Stream(index).info.length);
}

// ---- Writing ----

HRESULT CMovieFileLayer::SetFrameDuration(double duration) {
  // Durations are kept in whole microseconds.
  if (!(duration >= 1e-6)) return E_INVALIDARG;
  return GuardedCall([&] {
    movie::MovieStore& store = *Held().store;
    for (int i = 0; i < store.StreamCount(); ++i) {
      // Sound keeps its own rate.
      if ((ChannelOfStream(store.Stream(i).info) & kVideoLikeChannels) == 0) continue;
      AviStreamInfo info = store.Stream(i).info;
      // At this rate the scale is the duration in microseconds: 0.5 s becomes 500000. The number
      // of frames stays, so 30 frames then last 15 s.
      info.rate = 1000000;
      info.scale = movie::ClampedCast<std::uint32_t>(duration * 1000000.0);
      store.SetInfo(i, info);
    }
    return S_OK;
  });
}

HRESULT CMovieFileLayer::InsertFrames(std::uint16_t channels, double time, IPict* picture, std::int32_t count) {
  if ((channels & kChannelAudio) != 0 || !IsValidChannelMask(channels)) return E_NOTIMPL;
  return GuardedCall([&] {
    // The frame count becomes a span of time, which each stream turns back into its own samples. A
    // count of 0 writes nothing; a negative one makes WriteSpan throw.
    WriteSpan(channels, time, count * GetFrameDuration(), picture, true);
    return S_OK;
  });
}

HRESULT CMovieFileLayer::ReplaceFrame(std::uint16_t channels, double time, IPict* picture) {
  if ((channels & kChannelAudio) != 0 || !IsValidChannelMask(channels)) return E_NOTIMPL;
  return GuardedCall([&] {
    // Same path as InsertFrames with a span of one frame, but existing samples are overwritten and
    // nothing moves.
    WriteSpan(channels, time, GetFrameDuration(), picture, false);
    return S_OK;
  });
}

HRESULT CMovieFileLayer::DeleteFrames(std::uint16_t channels, double time, std::int32_t count) {
  return GuardedCall([&] {
    const double d = GetFrameDuration();
    if (d <= kTiny || count <= 0) return S_OK;
    movie::MovieStore& store = *Held().store;
    for (int i = 0; i < store.StreamCount(); ++i) {
      const AviStreamInfo& info = store.Stream(i).info;
      if ((ChannelOfStream(info) & channels) == 0) continue;
      // Position and count are worked out per stream, since sound has other sample lengths than
      // pictures: two frames of 0.1 s take 2 samples from a picture stream and 0.2 s worth of
      // samples from a sound stream.
      const std::uint32_t first = NearestSample(info, time);
      store.Delete(i, first, SpanSamples(info, time, count * d, first));
    }
    Recount();
    return S_OK;
  });
}

// Sends a picture or a stream to the channels named. For a picture the image goes first, because
// CreateMissingChannels needs an image stream to take size, rate and length from, and the grey
// channels are written only once they exist. Data that is neither a picture nor a stream throws,
// after no more than a look at its interfaces.
void CMovieFileLayer::WriteSpan(std::uint16_t channels, double time, double span, IUnknown* data, bool insert) {
  if (span < -kTiny) throw std::invalid_argument("negative span");
  if (span <= kTiny) return;
  if (auto picture = QueryAs<IPict>(data)) {
    auto grey = static_cast<std::uint16_t>(channels & kGreyChannels);
    if ((channels & kChannelImage) != 0 && (grey & kChannelAlpha) != 0 && WriteImageAndAlpha(time, span, picture, insert)) {
      // Alpha is done and leaves the mask; otherwise the loop below would write it again, and an
      // insertion would add its frames twice.
      grey = static_cast<std::uint16_t>(grey & ~kChannelAlpha);
    } else if ((channels & kChannelImage) != 0) {
      // Reached when the joint write declined, for example because there is no alpha stream yet.
      // Alpha is still in the mask and is then created and written by itself.
      WritePicture(kChannelImage, time, span, picture, insert);
    }
    CreateMissingChannels(grey);
    for (std::uint16_t bit : {kChannelAlpha, kChannelSelection, kChannelMask}) {
      if ((grey & bit) != 0) WritePicture(bit, time, span, picture, insert);
    }
  } else if (auto stream = QueryAs<IAVIStream>(data)) {
    WriteStream(channels, time, span, stream, insert);
  } else {
    throw MovieError(movie::kErrorUnsupported, "Only pictures and streams can be written into a movie.");
  }
  // WritePicture and WriteStream may have added streams.
  Recount();
}

namespace {

// The picture's frame bits over the samples of [time, time + span) of a stream.
void StorePicturePiece(movie::MovieStore& store, int index, double time, double span, const movie::Piece& bits,
                       bool insert) {
  // A copy, because inserting below changes the stream it comes from.
  const AviStreamInfo info = store.Stream(index).info;
  const std::uint32_t first = NearestSample(info, time);
  // Each sample gets the same piece, which shares its bytes: a still written over 100 frames is
  // stored once.
  std::vector<movie::Piece> frames(SpanSamples(info, time, span, first), bits);
  if (insert) {
    store.Insert(index, first, std::move(frames));
  } else {
    store.Overwrite(index, first, std::move(frames));
  }
}

}  // namespace

// Returns false before any of the picture is stored, so the caller can write the channels one by
// one. Conforming may have happened by then, but WritePicture would do the same to both streams.
bool CMovieFileLayer::WriteImageAndAlpha(double time, double span, IPict* picture, bool insert) {
  MovieFileRecord& record = Held();
  movie::MovieStore& store = *record.store;
  const int image = OwnChannelStream(store, kChannelImage);
  const int alpha = OwnChannelStream(store, kChannelAlpha);
  if (image < 0 || alpha < 0) return false;
  ConformFrames(store, image, 24);
  ConformFrames(store, alpha, 8);
  // Parsed after conforming, which may have replaced both formats. The heights are positive now
  // and serve as row counts.
  const auto image_header = movie::ParseBitmapHeader(*store.Stream(image).format);
  const auto alpha_header = movie::ParseBitmapHeader(*store.Stream(alpha).format);
  if (image_header->width != alpha_header->width || image_header->height != alpha_header->height) return false;
  // Both frames from one pass over the picture's rows.
  const auto [image_bits, alpha_bits] =
      ImageAndAlphaPiecesFromPicture(picture, image_header->width, image_header->height);
  StorePicturePiece(store, image, time, span, image_bits, insert);
  StorePicturePiece(store, alpha, time, span, alpha_bits, insert);
  return true;
}

void CMovieFileLayer::WritePicture(std::uint16_t channel, double time, double span, IPict* picture, bool insert) {
  MovieFileRecord& record = Held();
  movie::MovieStore& store = *record.store;
  int index = OwnChannelStream(store, channel);
  if (index < 0) {
    // Only the image stream can be started here; grey streams have to exist already, which
    // WriteSpan sees to with CreateMissingChannels.
    if (channel != kChannelImage) throw MovieError(movie::kErrorUnsupported, "The movie has no image stream.");
    // A movie made without frames gets its image stream from the first picture.
    AviStreamInfo info;
    info.type = kStreamTypeVideo;
    info.handler = kHandlerDib;
    info.rate = 1000000;
    // The added half rounds to the nearest microsecond: 1/15 s is 66666.67, plus 0.5 is 66667.17,
    // stored as 66667.
    info.scale = movie::ClampedCast<std::uint32_t>(record.frame_duration * 1000000.0 + 0.5);
    info.name = kNewImageStreamName;
    // The first picture sets the movie's frame size. Later pictures of other sizes are cut to it
    // or leave the uncovered part 0.
    info.frame = {0, 0, picture->GetWidth(), picture->GetHeight()};
    store.AddStream(info, movie::MakeDibFormat(picture->GetWidth(), picture->GetHeight(), 24));
    // A new stream is appended, so it is the last one.
    index = store.StreamCount() - 1;
  }
  // Must come before the header is read below: the picture is converted to the depth and size
  // found there.
  ConformFrames(store, index, channel == kChannelImage ? 24 : 8);
  const movie::StoreStream& s = store.Stream(index);
  const auto header = movie::ParseBitmapHeader(*s.format);
  const std::int32_t rows = header->height;
  StorePicturePiece(store, index, time, span, FramePieceFromPicture(picture, header->bit_count, header->width, rows),
                    insert);
}

// Fills the span with the source's samples from its first on, one for one. The count comes from
// the target stream's timing, so a source of another rate is not resampled. The channel must be a
// single bit, since one stream cannot fill several.
void CMovieFileLayer::WriteStream(std::uint16_t channel, double time, double span, IAVIStream* source, bool insert) {
  if (std::popcount(channel) != 1) throw MovieError(movie::kErrorUnsupported, "A stream fills exactly one channel.");
  // The source is read before the store is touched.
  movie::StreamContent content = movie::ReadStreamContent(source);
  movie::MovieStore& store = *Held().store;
  int index = FindChannelStream(store, channel);
  // The same rule as in OwnChannelStream: a stream not exactly of this channel is not written
  // into.
  if (index >= 0 && ChannelOfStream(store.Stream(index).info) != channel) index = -1;
  if (index < 0) {
    // A new stream takes over the source's own description and format, so there is nothing to
    // compare.
    store.AddStream(content.info, content.format);
    index = store.StreamCount() - 1;
  } else if (store.Stream(index).info.type == kStreamTypeVideo) {
    auto ours = movie::ParseBitmapHeader(*store.Stream(index).format);
    auto theirs = movie::ParseBitmapHeader(content.format);
    // Samples are stored without conversion, so depth and size must agree. Heights are compared
    // with their sign, which refuses frames of the opposite row order as well.
    if (!ours || !theirs || ours->width != theirs->width || ours->height != theirs->height ||
        ours->bit_count != theirs->bit_count) {
      throw MovieError(movie::kErrorUnsupported, "The stream's frames do not match the movie's.");
    }
  }
  const AviStreamInfo info = store.Stream(index).info;
  const std::uint32_t first = NearestSample(info, time);
  const std::uint32_t count = SpanSamples(info, time, span, first);
  std::vector<movie::Piece> pieces = movie::SliceSamples(content.pieces, content.info.sample_size, 0, count);
  std::uint32_t have = 0;
  // One piece may stand for many samples, so counts are summed instead of pieces.
  for (const movie::Piece& p : pieces) have += p.count;
  if (have < count) {
    // A short source: video repeats its last frame, other samples are empty or silent.
    movie::Piece pad;
    // Samples of a fixed size can share one piece: 100 missing samples of 4 bytes become a single
    // piece of 400 zero bytes with count 100. Samples of varying size need one piece each, left
    // empty.
    if (info.sample_size != 0) {
      pad = movie::WholePiece(std::make_shared<const movie::Bytes>(static_cast<std::size_t>(count - have) * info.sample_size, 0));
      pad.count = count - have;
      pieces.push_back(pad);
    } else {
      pieces.insert(pieces.end(), count - have, pad);
    }
  }
  if (insert) {
    store.Insert(index, first, std::move(pieces));
  } else {
    store.Overwrite(index, first, std::move(pieces));
  }
}

// Adds a blank stream for each channel asked for that the record does not have, and returns the
// bits it added. Channels already there are not touched, so it may be called before any grey
// write.
std::uint16_t CMovieFileLayer::CreateMissingChannels(std::uint16_t mask) {
  MovieFileRecord& record = Held();
  std::uint16_t added = 0;
  struct Missing {
    std::uint16_t bit;
    const char* name;
    std::uint16_t bit_count;
    std::uint8_t fill;
  };
  // The last value fills the new frames: 255 makes existing images fully opaque under the new
  // alpha, while 0 leaves the selection and the mask empty.
  for (const Missing& m : {Missing{kChannelAlpha, kAlphaChannelName, 8, 255},
                           Missing{kChannelSelection, kSelectionChannelName, 8, 0},
                           Missing{kChannelMask, kMaskChannelName, 8, 0},
                           Missing{kChannelInformation, kInformationChannelName, 0, 0}}) {
    if ((mask & m.bit) == 0 || (record.channels & m.bit) != 0) continue;
    // Looked up in each pass, since the pass before may have added a stream.
    const int image = FindChannelStream(*record.store, kChannelImage);
    if (image < 0 || ChannelOfStream(record.store->Stream(image).info) != kChannelImage) {
      throw MovieError(movie::kErrorUnsupported, "The movie has no image stream.");
    }
    const AviStreamInfo& info = record.store->Stream(image).info;
    BlankStreamSpec spec;
    spec.name = m.name;
    // Length, size and timing follow the image stream, so frame n of the new channel belongs to
    // frame n of the image.
    spec.frame_count = static_cast<std::int32_t>(info.length);
    spec.bit_count = m.bit_count;
    spec.width = info.frame.right - info.frame.left;
    spec.height = info.frame.bottom - info.frame.top;
    spec.rate = info.rate;
    spec.scale = info.scale;
    spec.fourth = m.fill;
    spec.disabled = true;
    ComPtr<IAVIStream> blank(CreateBlankAviStream(spec));
    WriteStream(m.bit, 0.0, SampleDuration(info) * info.length, blank, true);
    // The set is updated within the loop, without waiting for a recount. This layer's mask gets
    // the bit too, or the new channel would exist but stay hidden; other layers on the same record
    // keep their masks.
    record.channels |= m.bit;
    channel_mask_ |= m.bit;
    added |= m.bit;
  }
  return added;
}

// ---- Edit sessions and history ----

std::int32_t CMovieFileLayer::GetEditDepth() { return record_ ? record_->store->EditDepth() : 0; }

HRESULT CMovieFileLayer::BeginEdit() {
  return GuardedCall([&] {
    Held().store->BeginEdit();
    return S_OK;
  });
}

HRESULT CMovieFileLayer::EndEdit(std::int32_t* version) {
  return GuardedCall([&] {
    movie::MovieStore& store = *Held().store;
    if (store.EditDepth() == 0) throw MovieError(movie::kErrorBadRange, "No edit is open.");
    // Taken before the edit is closed. With the store at 7 the caller gets 8; once the store
    // stands at 8, RevertToVersion(8) undoes one level, which is this very edit.
    if (version) *version = store.Version() + 1;
    const std::uint16_t before = Held().channels;
    store.EndEdit();
    Recount();
    // Only channels that appear through closing the edit are made visible; one the layer had
    // hidden before stays hidden. With 001 before and 101 after, 100 is added to the mask.
    channel_mask_ |= static_cast<std::uint16_t>(Held().channels & ~before);
    return S_OK;
  });
}

HRESULT CMovieFileLayer::AbortEdit() {
  return GuardedCall([&] {
    const std::uint16_t before = Held().channels;
    Held().store->AbortEdit();
    Recount();
    // Aborting can bring back a channel deleted during the edit, and it is shown again.
    channel_mask_ |= static_cast<std::uint16_t>(Held().channels & ~before);
    return S_OK;
  });
}

std::int64_t CMovieFileLayer::GetHistoryMemorySize() { return record_ ? record_->store->LevelMemorySize(0) : 0; }

HRESULT CMovieFileLayer::RevertToVersion(std::int32_t version) {
  return GuardedCall([&] {
    movie::MovieStore& store = *Held().store;
    // The named version is itself undone, hence the added one below: at version 9, reverting to 8
    // gives 1 step and undoes 2 levels. A version above the current one is already gone, and
    // nothing happens.
    std::int32_t steps = store.Version() - version;
    if (steps < 0) return S_OK;
    // An older version than the history holds undoes all levels: with 3 levels, 5 steps become 2
    // and 3 levels are undone. With no levels steps becomes -1 and Undo gets 0.
    if (steps >= store.HistoryLevels()) steps = store.HistoryLevels() - 1;
    // The frame duration is changed outside the movie's edits (the document
    // undoes its own changes of it): an older state must not bring an old
    // duration back.
    std::vector<std::pair<std::uint32_t, AviStreamInfo>> timing;
    // Remembered by stream id, because undoing can add or remove streams and so shift their
    // indices.
    for (int i = 0; i < store.StreamCount(); ++i) timing.emplace_back(store.Stream(i).id, store.Stream(i).info);
    store.Undo(steps + 1);
    for (const auto& [id, info] : timing) {
      const int index = store.IndexOf(id);
      // The stream was added by an edit now undone.
      if (index < 0) continue;
      // Starts from the restored description, so length, name and frame keep the older state and
      // only rate and scale are carried over.
      AviStreamInfo now = store.Stream(index).info;
      if (now.rate == info.rate && now.scale == info.scale) continue;
      now.rate = info.rate;
      now.scale = info.scale;
      store.SetInfo(index, now);
    }
    Recount();
    return S_OK;
  });
}

std::int64_t CMovieFileLayer::GetHistoryDiskSize() { return record_ ? record_->store->LevelDiskSize(0) : 0; }

// The current version is level 1 and each older one a level further: at version 9, version 8 is
// level 2. Level 0 is what GetHistoryMemorySize asks for. Versions outside the history count as 0,
// and the second argument is not used.
std::int64_t CMovieFileLayer::GetVersionMemorySize(std::int32_t version, std::int32_t) {
  if (!record_) return 0;
  const movie::MovieStore& store = *record_->store;
  const std::int32_t steps = store.Version() - version;
  if (steps < 0 || steps >= store.HistoryLevels()) return 0;
  return store.LevelMemorySize(steps + 1);
}

std::int64_t CMovieFileLayer::GetVersionDiskSize(std::int32_t version, std::int32_t) {
  if (!record_) return 0;
  const movie::MovieStore& store = *record_->store;
  const std::int32_t steps = store.Version() - version;
  if (steps < 0 || steps >= store.HistoryLevels()) return 0;
  return store.LevelDiskSize(steps + 1);
}

std::int32_t CMovieFileLayer::GetHistoryLevels() { return record_ ? record_->store->HistoryLevels() : 0; }

std::int32_t CMovieFileLayer::GetVersion() { return record_ ? record_->store->Version() : 0; }

HRESULT CMovieFileLayer::DropHistoryBefore(std::int32_t version) {
  return GuardedCall([&] {
    movie::MovieStore& store = *Held().store;
    // Keeps the levels newer than version: at 9, a call with 6 keeps 3, those of 9, 8 and 7. A
    // version at or above the current one keeps none, and one older than the history keeps
    // everything.
    store.KeepHistoryLevels(std::clamp(store.Version() - version, 0, store.HistoryLevels()));
    return S_OK;
  });
}

// ---- Factories ----

HRESULT OpenMovieFileEx(const std::string& path, std::int32_t extra, const std::string& kind, std::uint32_t mode,
                        std::uint16_t channel_mask, IMovieLayer** layer) {
  *layer = nullptr;
  ComPtr<IMovieLayer> made;
  try {
    made.Reset(NewComObject<CMovieFileLayer>());
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT status = static_cast<CMovieFileLayer*>(made.get())->Open(path, extra, kind, mode, channel_mask);
  // The caller's pointer is still null here, and made gives up the layer that could not be opened.
  // A success code other than S_OK is passed on unchanged below.
  if (Failed(status)) return status;
  *layer = made.Detach();
  return status;
}

HRESULT OpenMovieFile(const std::string& path, const std::string& kind, std::uint32_t mode,
                      std::uint16_t channel_mask, IMovieLayer** layer) {
  // The name form bits are removed, so they take effect only through OpenMovieFileEx.
  return OpenMovieFileEx(path, 0, kind, mode & ~kNameFormBits, channel_mask, layer);
}

HRESULT CreateMovieFile(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                        double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::uint8_t alpha, std::int32_t frame_count, IMovieLayer** layer) {
  *layer = nullptr;
  ComPtr<IMovieLayer> made;
  try {
    made.Reset(NewComObject<CMovieFileLayer>());
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  }
  // Only the low 16 bits of the mode reach the new movie.
  const HRESULT status = static_cast<CMovieFileLayer*>(made.get())->CreateNew(
      kind, mode & 0xFFFF, width, height, frame_duration, red, green, blue, alpha, frame_count);
  if (Failed(status)) return status;
  *layer = made.Detach();
  return status;
}

namespace {
class Factory final : public IMovieFileFactory {
 public:
  HRESULT OpenMovieFile(const std::string& path, const std::string& kind, std::uint32_t mode,
                        std::uint16_t channel_mask, IMovieLayer** layer) override {
    // The namespace must be written out: the method's own name hides the free function, and the
    // bare call would call itself without end.
    return mosaro::OpenMovieFile(path, kind, mode, channel_mask, layer);
  }
  HRESULT CreateMovieFile(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                          double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t alpha, std::int32_t frame_count, IMovieLayer** layer) override {
    return mosaro::CreateMovieFile(kind, mode, width, height, frame_duration, red, green, blue, alpha, frame_count,
                                   layer);
  }
};
}  // namespace

IMovieFileFactory& MovieFileFactory() {
  // One stateless object, made on the first call and kept until the program ends; callers do not
  // own it.
  static Factory factory;
  return factory;
}

}  // namespace mosaro
