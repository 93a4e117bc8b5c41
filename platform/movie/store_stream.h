#pragma once
// Streams as the file functions hand them out: a live, read-only view of one
// stream of a shared movie store (it reads what the store holds now; once the
// stream is gone every call answers kAviErrNoData; changes go through the
// movie), and the stream functions built on IAVIStream: time and sample
// conversion, copying a range, reading a whole stream for a store, and AVI
// bytes made from streams and streams read from AVI bytes (the clipboard's
// AVI data).

#include <memory>
#include <optional>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_stream.h"
#include "platform/movie/movie_store.h"

namespace mosaro::movie {

// The base of streams that are only read: changing the format or the samples
// is not supported.
class CReadOnlyAviStream : public CComObject<IAVIStream> {
 public:
  HRESULT SetFormat(std::int32_t, const void*, std::int32_t) override { return kAviErrUnsupported; }
  HRESULT Write(std::int32_t, std::int32_t, const void*, std::int32_t, std::uint32_t, std::int32_t*,
                std::int32_t*) override {
    return kAviErrUnsupported;
  }
  HRESULT Delete(std::int32_t, std::int32_t) override { return kAviErrUnsupported; }
};

// One reference for the caller.
IAVIStream* CreateStoreStream(std::shared_ptr<MovieStore> store, std::uint32_t stream_id);

// Frame i of a video stream that is a store view: the store's own bytes,
// held while the answer lives (no copy); nullopt for any other stream or a
// frame outside it.
std::optional<SampleBytes> StoreViewSample(IAVIStream* stream, std::int32_t i);

// The sample that holds the time in milliseconds (rounded down), and the time
// at which a sample starts; -1 for a stream without information.
std::int32_t AviStreamTimeToSample(IAVIStream* stream, std::int32_t ms);
std::int32_t AviStreamSampleToTime(IAVIStream* stream, std::int32_t sample);

// A new stream holding samples [*start, *start + *length) of source (clipped;
// *start and *length are set to what was copied). Copies of store streams
// share their sample buffers.
HRESULT EditStreamCopy(IAVIStream* source, std::int32_t* start, std::int32_t* length, IAVIStream** copy);

// Everything a store needs to take a stream: its information, format and
// samples (shared when the stream is a store view, read otherwise). Throws
// MovieError when the stream cannot be read.
struct StreamContent {
  AviStreamInfo info;
  Bytes format;
  std::vector<Piece> pieces;
};
StreamContent ReadStreamContent(IAVIStream* stream);

// An AVI file of the streams, in order, as bytes; and the streams of such
// bytes (each over a store of its own that holds them all).
Bytes MakeAviFromStreams(const std::vector<IAVIStream*>& streams);
std::vector<ComPtr<IAVIStream>> StreamsFromAvi(SharedBytes avi);

}  // namespace mosaro::movie
