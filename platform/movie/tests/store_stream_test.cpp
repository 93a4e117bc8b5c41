/*
 * Tests streams that serve their samples from a movie store. Each test builds the same small store
 * and opens streams on it by stream id, then reads, copies or packs them through the stream
 * interface. The streams keep no samples of their own, so edits to the store show in the next
 * read. Sample values follow from their positions, which lets a single byte tell which sample was
 * read.
 */
#include "platform/movie/store_stream.h"

#include <gtest/gtest.h>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {
namespace {

// A 15 fps video stream of five 4-byte frames valued 1..5, and 8 kHz PCM.
std::shared_ptr<MovieStore> TwoStreams() {
  auto store = std::make_shared<MovieStore>();
  AviStreamInfo video;
  video.type = kStreamTypeVideo;
  video.rate = 15;
  video.scale = 1;
  video.name = "Selection Channel";
  video.flags = kStreamDisabled;
  // One 24-bit pixel takes three bytes, padded to four in a DIB row, hence the 4-byte frames.
  store->AddStream(video, MakeDibFormat(1, 1, 24));
  std::vector<Piece> frames;
  for (std::uint8_t v = 1; v <= 5; ++v) frames.push_back(WholePiece(std::make_shared<const Bytes>(4, v)));
  store->Insert(0, 0, frames);
  AviStreamInfo audio;
  audio.type = kStreamTypeAudio;
  audio.rate = 8000;
  audio.scale = 1;
  audio.sample_size = 2;
  store->AddStream(audio, Bytes{1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0});
  Bytes pcm(2000);
  // Byte i holds i modulo 256, and a sample is two bytes, so sample 100 starts with the value 200.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i);
  Piece run = WholePiece(std::make_shared<const Bytes>(pcm));
  // The whole run is one piece: 2000 bytes at 2 bytes a sample make 1000 samples.
  run.count = 1000;
  store->Insert(1, 0, {run});
  return store;
}

TEST(StoreStream, ReadsWhatTheStoreHoldsNow) {
  auto store = TwoStreams();
  ComPtr<IAVIStream> video(CreateStoreStream(store, store->Stream(0).id));
  std::uint8_t frame[4];
  std::int32_t bytes = 0, samples = 0;
  // Five frames are asked for but one is returned; position 2 holds the value 3 because values
  // start at 1.
  ASSERT_EQ(video->Read(2, 5, frame, 4, &bytes, &samples), S_OK);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(frame[0], 3);
  EXPECT_EQ(video->Read(2, 1, frame, 3, &bytes, &samples), kAviErrBufferTooSmall);
  // Positions run from 0 to 4, so 5 is just past the end.
  EXPECT_EQ(video->Read(5, 1, frame, 4, &bytes, &samples), kAviErrBadParam);
  // With the first frame gone the others move down one, and the same position 2 now gives 4.
  store->Delete(0, 0, 1);
  ASSERT_EQ(video->Read(2, 1, frame, 4, &bytes, &samples), S_OK);
  EXPECT_EQ(frame[0], 4);
  std::int32_t size = 0;
  // A null buffer asks only for the size, here the 40 bytes of a bitmap header without a palette.
  ASSERT_EQ(video->ReadFormat(0, nullptr, &size), S_OK);
  EXPECT_EQ(size, 40);
  store->RemoveStream(0);
  AviStreamInfo info;
  // The stream object outlives the stream it was opened on and then reports that there is no data.
  EXPECT_EQ(video->Info(&info), kAviErrNoData);
  EXPECT_EQ(video->Read(0, 1, frame, 4, &bytes, &samples), kAviErrNoData);
}

// Times round down to the sample showing at that moment. At 15 frames a second frame 1 starts at
// 66.67 ms, so 66 still gives 0 and 67 gives 1.
TEST(StoreStream, TimesAndSamples) {
  auto store = TwoStreams();
  ComPtr<IAVIStream> video(CreateStoreStream(store, store->Stream(0).id));
  ComPtr<IAVIStream> audio(CreateStoreStream(store, store->Stream(1).id));
  struct Case {
    IAVIStream* stream;
    std::int32_t ms;
    std::int32_t sample;
  };
  for (const Case& c : {Case{video, 0, 0}, Case{video, 66, 0}, Case{video, 67, 1}, Case{video, 134, 2},
                        Case{audio, 1, 8}, Case{audio, 125, 1000}}) {
    EXPECT_EQ(AviStreamTimeToSample(c.stream, c.ms), c.sample) << c.ms;
  }
  EXPECT_EQ(AviStreamSampleToTime(video, 3), 200);
  // Sample 4000 lies past the 1000 stored ones; the conversion uses only the rate and does not
  // clamp.
  EXPECT_EQ(AviStreamSampleToTime(audio, 4000), 500);
}

TEST(StoreStream, CopiesShareTheSampleBuffers) {
  auto store = TwoStreams();
  ComPtr<IAVIStream> video(CreateStoreStream(store, store->Stream(0).id));
  std::int32_t start = 3, length = 10;
  ComPtr<IAVIStream> copy;
  // Start and length are passed by address and come back as what was really copied: of the ten
  // frames asked for from 3, only 3 and 4 exist.
  ASSERT_EQ(EditStreamCopy(video, &start, &length, copy.Out()), S_OK);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(length, 2);
  StreamContent content = ReadStreamContent(copy);
  ASSERT_EQ(content.pieces.size(), 2u);
  // Equal addresses prove that the copy points into the store's own buffer.
  EXPECT_EQ(content.pieces[0].data.get() + content.pieces[0].offset, store->SampleAddress(0, 3));
  EXPECT_EQ(content.info.name, "Selection Channel");

  ComPtr<IAVIStream> audio(CreateStoreStream(store, store->Stream(1).id));
  start = 100;
  length = 50;
  ComPtr<IAVIStream> part;
  ASSERT_EQ(EditStreamCopy(audio, &start, &length, part.Out()), S_OK);
  std::uint8_t pcm[4];
  ASSERT_EQ(part->Read(0, 2, pcm, 4, nullptr, nullptr), S_OK);
  // The copy counts from zero again, so its sample 0 is sample 100 of the source, at byte 200.
  EXPECT_EQ(pcm[0], 200);
  EXPECT_EQ(pcm[3], 203);
}

// Packs both streams into one AVI in memory and opens it again. Order, length, name, flags and
// format must survive, including the disabled flag of the video stream.
TEST(StoreStream, StreamsTravelAsAviBytes) {
  auto store = TwoStreams();
  ComPtr<IAVIStream> video(CreateStoreStream(store, store->Stream(0).id));
  ComPtr<IAVIStream> audio(CreateStoreStream(store, store->Stream(1).id));
  const Bytes avi = MakeAviFromStreams({video, audio});
  auto streams = StreamsFromAvi(std::make_shared<const Bytes>(avi));
  ASSERT_EQ(streams.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    StreamContent back = ReadStreamContent(streams[i]);
    const StoreStream& original = store->Stream(static_cast<int>(i));
    EXPECT_EQ(back.info.length, original.info.length);
    EXPECT_EQ(back.info.name, original.info.name);
    EXPECT_EQ(back.info.flags, original.info.flags);
    EXPECT_EQ(back.format, *original.format);
  }
  std::uint8_t frame[4];
  ASSERT_EQ(streams[0]->Read(4, 1, frame, 4, nullptr, nullptr), S_OK);
  EXPECT_EQ(frame[0], 5);
  // The first 30 bytes alone are not a readable AVI, and this must show as an exception, not as an
  // empty list.
  EXPECT_THROW(StreamsFromAvi(std::make_shared<const Bytes>(avi.begin(), avi.begin() + 30)), MovieError);
}

}  // namespace
}  // namespace mosaro::movie
