/*
 * Presents a stream held in a MovieStore as a read-only IAVIStream, and turns AVI streams back
 * into samples, stores and AVI bytes. A view shares ownership of its store and keeps the stream's
 * id, looking up the index on each call, so a view whose stream has gone fails instead of reading
 * another one. ReadStreamContent, StoreViewSample and EditStreamCopy test for such a view with
 * dynamic_cast and then go straight to the store. For other streams, ReadStreamContent copies the
 * data through Info, ReadFormat and Read.
 */
#include "platform/movie/store_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/clamped_cast.h"
#include "platform/movie/movie_error.h"

namespace mosaro::movie {

namespace {

class CStoreStream : public CReadOnlyAviStream {
 public:
  CStoreStream(std::shared_ptr<MovieStore> store, std::uint32_t id) : store_(std::move(store)), id_(id) {}

  const MovieStore& Store() const { return *store_; }
  // Negative when the store no longer has a stream with this id; the methods below test for that
  // first.
  int Index() const { return store_->IndexOf(id_); }

  HRESULT Info(AviStreamInfo* info) override {
    const int index = Index();
    if (index < 0) return kAviErrNoData;
    *info = store_->Stream(index).info;
    return S_OK;
  }
  std::int32_t FindSample(std::int32_t position, std::int32_t flags) override {
    const int index = Index();
    if (index < 0) return -1;
    const auto length = static_cast<std::int32_t>(store_->SampleCount(index));
    // Searching backwards from past the end lands on the last sample: position 15 of 10 gives 9.
    // An empty stream gives -1 by the same sum.
    if ((flags & kFindPrev) != 0) return position < 0 ? -1 : std::min(position, length - 1);
    return position >= 0 && position < length ? position : -1;
  }
  HRESULT ReadFormat(std::int32_t, void* buffer, std::int32_t* size) override {
    const int index = Index();
    if (index < 0) return kAviErrNoData;
    const Bytes& format = *store_->Stream(index).format;
    const auto need = static_cast<std::int32_t>(format.size());
    // A null buffer is a question about the size, so *size is read only when there is a buffer.
    // Too small a buffer also gets the needed size back.
    if (buffer && *size < need) {
      *size = need;
      return kAviErrBufferTooSmall;
    }
    if (buffer && need > 0) std::memcpy(buffer, format.data(), format.size());
    *size = need;
    return S_OK;
  }
  HRESULT Read(std::int32_t start, std::int32_t count, void* buffer, std::int32_t size, std::int32_t* bytes,
               std::int32_t* samples) override {
    const int index = Index();
    if (index < 0) return kAviErrNoData;
    const StoreStream& s = store_->Stream(index);
    if (start < 0 || count <= 0 || static_cast<std::uint32_t>(start) >= s.info.length) return kAviErrBadParam;
    // Variable-size samples are read one at a time.
    const std::uint32_t n = s.info.sample_size == 0
                                ? 1
                                : std::min(static_cast<std::uint32_t>(count), s.info.length - static_cast<std::uint32_t>(start));
    // With 4-byte samples, length 100, start 90 and count 50, n is cut to 10 and need becomes 40.
    const std::uint32_t ss = s.info.sample_size;
    // A frame's size is known without reading it.
    const std::uint64_t need = ss == 0 ? [&] {
      const Piece frame = s.PieceAt(static_cast<std::size_t>(start));
      return frame.Empty() ? std::uint64_t{0} : frame.size;
    }() : std::uint64_t{n} * ss;
    // Filled in before the buffer is looked at, so a null buffer serves to ask for the sizes and a
    // caller with too small a buffer learns what it needs.
    if (bytes) *bytes = static_cast<std::int32_t>(need);
    if (samples) *samples = static_cast<std::int32_t>(n);
    if (!buffer) return S_OK;
    // A negative size counts as 0, since a direct cast to unsigned would make it look huge.
    if (static_cast<std::uint64_t>(std::max(size, 0)) < need) return kAviErrBufferTooSmall;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < (ss == 0 ? 1 : n); ++i) {
      auto sample = store_->Sample(index, static_cast<std::uint32_t>(start) + i);
      if (!sample.empty()) std::memcpy(out, sample.data(), sample.size());
      else if (ss != 0) std::memset(out, 0, ss);
      // Fixed-size samples advance by the full size even when the store had no bytes and zeroes
      // were written, so the later ones keep their places.
      out += ss == 0 ? sample.size() : ss;
    }
    return S_OK;
  }

 private:
  std::shared_ptr<MovieStore> store_;
  std::uint32_t id_;
};

// Running out of memory keeps its own code; other movie errors are reported as a bad format.
HRESULT StatusOf(const MovieError& e) {
  return e.Code() == kErrorOutOfMemory ? E_OUTOFMEMORY : kAviErrBadFormat;
}

}  // namespace

IAVIStream* CreateStoreStream(std::shared_ptr<MovieStore> store, std::uint32_t stream_id) {
  return NewComObject<CStoreStream>(std::move(store), stream_id);
}

std::int32_t AviStreamTimeToSample(IAVIStream* stream, std::int32_t ms) {
  AviStreamInfo info;
  if (!stream || Failed(stream->Info(&info)) || info.scale == 0) return -1;
  // Rounds down to the sample showing at that time. The tiny addition keeps a quotient that should
  // be whole, but came out a hair below, from losing a sample.
  return ClampedCast<std::int32_t>(std::floor(static_cast<double>(ms) * info.rate / (1000.0 * info.scale) + 1e-9));
}

std::int32_t AviStreamSampleToTime(IAVIStream* stream, std::int32_t sample) {
  AviStreamInfo info;
  if (!stream || Failed(stream->Info(&info)) || info.rate == 0) return -1;
  // Rounds to the nearest millisecond: at 30 samples a second, sample 1 is at 33 and sample 2 at
  // 67.
  return ClampedCast<std::int32_t>(std::floor(static_cast<double>(sample) * info.scale * 1000.0 / info.rate + 0.5));
}

StreamContent ReadStreamContent(IAVIStream* stream) {
  StreamContent c;
  if (Failed(stream->Info(&c.info))) throw MovieError(kErrorNoStream, "The stream cannot be read.");
  // Both are used as divisors when converting between time and samples.
  if (c.info.rate == 0 || c.info.scale == 0) throw MovieError(kErrorBadRange, "The stream has a zero rate or scale.");
  if (auto* view = dynamic_cast<CStoreStream*>(stream)) {
    // Info succeeded just above, so the id still leads to a stream.
    const int index = view->Index();
    const StoreStream& s = view->Store().Stream(index);
    c.format = *s.format;
    c.pieces = s.Pieces();
    return c;
  }
  std::int32_t format_size = 0;
  // The first call, without a buffer, asks for the size. A stream that gives none is taken to have
  // an empty format.
  if (Succeeded(stream->ReadFormat(0, nullptr, &format_size)) && format_size > 0) {
    c.format.resize(static_cast<std::size_t>(format_size));
    if (Failed(stream->ReadFormat(0, c.format.data(), &format_size))) throw MovieError(kErrorNoStream, "The stream format cannot be read.");
  }
  const std::uint32_t ss = c.info.sample_size;
  for (std::uint32_t position = 0; position < c.info.length;) {
    std::int32_t bytes = 0, samples = 0;
    const auto at = static_cast<std::int32_t>(position);
    // Variable-size samples are fetched singly, fixed-size ones as all that remain.
    const auto want = static_cast<std::int32_t>(ss == 0 ? 1 : c.info.length - position);
    // A stream reporting no samples is refused, as position would stop advancing and the loop
    // would not end.
    if (Failed(stream->Read(at, want, nullptr, 0, &bytes, &samples)) || samples <= 0 || bytes < 0) {
      throw MovieError(kErrorNoStream, "The stream's samples cannot be read.");
    }
    Piece p;
    // A sample of no bytes still becomes a piece, an empty one, so that the samples after it keep
    // their numbers.
    if (bytes > 0) {
      auto data = std::make_shared<Bytes>(static_cast<std::size_t>(bytes));
      if (Failed(stream->Read(at, want, data->data(), bytes, &bytes, &samples))) {
        throw MovieError(kErrorNoStream, "The stream's samples cannot be read.");
      }
      // The second read may report fewer bytes than the first promised, so the buffer is trimmed
      // to what came.
      data->resize(static_cast<std::size_t>(bytes));
      p = WholePiece(std::move(data));
    }
    p.count = ss == 0 ? 1 : static_cast<std::uint32_t>(samples);
    c.pieces.push_back(std::move(p));
    // A fixed-size read may return less than was wanted: 40 samples out of 100 make the next round
    // start at 40 and ask for 60.
    position += ss == 0 ? 1 : static_cast<std::uint32_t>(samples);
  }
  return c;
}

// Has no value when the stream is not a store view, its stream is gone, its samples have a fixed
// size or i is out of range. This differs from a value with no bytes, which is an empty sample.
std::optional<SampleBytes> StoreViewSample(IAVIStream* stream, std::int32_t i) {
  auto* view = dynamic_cast<CStoreStream*>(stream);
  if (!view) return std::nullopt;
  const int index = view->Index();
  if (index < 0) return std::nullopt;
  const StoreStream& s = view->Store().Stream(index);
  if (s.info.sample_size != 0 || i < 0 || static_cast<std::uint32_t>(i) >= s.info.length) return std::nullopt;
  return view->Store().Sample(index, static_cast<std::uint32_t>(i));
}

HRESULT EditStreamCopy(IAVIStream* source, std::int32_t* start, std::int32_t* length, IAVIStream** copy) {
  *copy = nullptr;
  try {
    // A stream of a store is sliced where it is, without a copy of all of it.
    StreamContent c;
    // Points into the source's store, so it is good only while source is alive and that store is
    // unchanged.
    const StoreStream* whole = nullptr;
    if (auto* view = dynamic_cast<CStoreStream*>(source)) {
      if (Failed(source->Info(&c.info))) throw MovieError(kErrorNoStream, "The stream cannot be read.");
      whole = &view->Store().Stream(view->Index());
      c.format = *whole->format;
    } else {
      c = ReadStreamContent(source);
    }
    const auto total = static_cast<std::int32_t>(c.info.length);
    const auto first = static_cast<std::uint32_t>(std::clamp(*start, 0, total));
    // The range is clamped, not refused: of 100 samples, start 90 and length 50 give 10, and start
    // 120 gives first 100 and none. The caller gets the values used through start and length, and
    // only on success.
    const auto n = static_cast<std::uint32_t>(std::clamp(*length, 0, total - static_cast<std::int32_t>(first)));
    auto store = std::make_shared<MovieStore>();
    const std::uint32_t id = store->AddStream(c.info, std::move(c.format));
    // The slice goes into a new store owned by the copy.
    store->Insert(0, 0, whole ? whole->Slice(first, n) : SliceSamples(c.pieces, c.info.sample_size, first, n));
    *start = static_cast<std::int32_t>(first);
    *length = static_cast<std::int32_t>(n);
    *copy = CreateStoreStream(std::move(store), id);
    return S_OK;
  } catch (const MovieError& e) {
    // Exceptions are turned into status codes here, and *copy stays null on failure.
    return StatusOf(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

Bytes MakeAviFromStreams(const std::vector<IAVIStream*>& streams) {
  MovieStore store;
  std::vector<int> order;
  for (IAVIStream* s : streams) {
    StreamContent c = ReadStreamContent(s);
    store.AddStream(c.info, std::move(c.format));
    // The stream just added is the last one, so its index is the count less one; order therefore
    // follows the order of streams.
    store.Insert(store.StreamCount() - 1, 0, std::move(c.pieces));
    order.push_back(store.StreamCount() - 1);
  }
  return WriteAviBytes(store, order);
}

std::vector<ComPtr<IAVIStream>> StreamsFromAvi(SharedBytes avi) {
  auto store = std::make_shared<MovieStore>(ReadAvi(std::move(avi)));
  std::vector<ComPtr<IAVIStream>> out;
  // The views share one store, which lives until the last of them is released.
  for (int i = 0; i < store->StreamCount(); ++i) out.emplace_back(CreateStoreStream(store, store->Stream(i).id));
  return out;
}

}  // namespace mosaro::movie
