/*
 * Checks how the streams of AVI data and the channels of a movie map onto each other. Stream lists
 * are read into a recording movie, whose list of writes shows which channel received what, or into
 * a movie file that is asked for its channels afterwards. In the other direction, channels created
 * in a movie are taken as streams, and their headers and formats are compared with literal values.
 * The range copy is tested on its own, with a stream of four samples.
 */
#include "model/avi_channel_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie_fixture.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace mosaro {
namespace {

using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::MakeStreams;
using test::NewMovie;
using test::StreamDesc;

TEST(AviChannelStreams, EachStreamGoesToTheChannelItsTypeFlagAndNameGive) {
  const std::uint32_t disabled = kStreamDisabled;
  struct Case {
    const char* label;
    std::vector<StreamDesc> streams;
    // The channel each inserted stream went to, in stream order.
    std::vector<std::uint16_t> channels;
  };
  // The flag is weighed together with the name: "Alpha Channel" goes to the alpha channel when
  // disabled but to the image when enabled. A second enabled video stream gives no second image
  // write. A stream that fits no channel is passed over without ending the read, as the enabled
  // "x" after two of them still arrives.
  const Case cases[] = {
      {"a disabled alpha stream", {{kStreamTypeVideo, disabled, "Alpha Channel"}}, {kChannelAlpha}},
      {"an enabled alpha stream is the image", {{kStreamTypeVideo, 0, "Alpha Channel"}}, {kChannelImage}},
      {"a second enabled video stream", {{kStreamTypeVideo, 0, "First"}, {kStreamTypeVideo, 0, "Second"}},
       {kChannelImage}},
      {"streams of no channel",
       {{kStreamTypeText, disabled, "Subtitles"}, {kStreamTypeVideo, disabled, "Other"}, {kStreamTypeVideo, 0, "x"}},
       {kChannelImage}},
      {"the information and audio channels",
       {{kStreamTypeText, disabled, "Information Channel"}, {kStreamTypeAudio, 0, "Sound"}},
       {kChannelInformation, kChannelAudio}},
      {"names compare exactly", {{kStreamTypeVideo, disabled, "alpha channel"}}, {}},
  };
  for (const Case& c : cases) {
    ComPtr<test::RecordingMovieFileLayer> movie(NewComObject<test::RecordingMovieFileLayer>());
    ASSERT_EQ(movie->Create("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, 0), S_OK);
    EXPECT_EQ(ReadAviChannelStreams(movie, MakeStreams(c.streams)), S_OK) << c.label;
    std::vector<std::uint16_t> written;
    for (const auto& w : movie->writes) {
      written.push_back(w.channel);
      EXPECT_EQ(w.status, S_OK) << c.label;
      // Four samples of 0.1 each make 0.4, so the whole stream went in with one write.
      EXPECT_DOUBLE_EQ(w.span, 0.4) << c.label;
    }
    EXPECT_EQ(written, c.channels) << c.label;
  }
}

// Reading must not create an image channel to go with the alpha one, so the movie itself is asked
// here and not a list of writes.
TEST(AviChannelStreams, ADisabledAlphaStreamAloneGivesAnAlphaChannelAndNoImage) {
  ComPtr<IMovieLayer> movie;
  ASSERT_EQ(CreateMovieFile("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, 0, movie.Out()), S_OK);
  auto file = QueryAs<IMovieFile>(movie.get());
  ASSERT_EQ(ReadAviChannelStreams(file, MakeStreams({{kStreamTypeVideo, kStreamDisabled, "Alpha Channel"}})), S_OK);
  EXPECT_EQ(movie->HasChannels(kChannelAlpha), 1);
  EXPECT_EQ(movie->HasChannels(kChannelImage), 0);
}

// A stream that only tells its information.
class InfoOnlyStream final : public CComObject<IAVIStream> {
 public:
  explicit InfoOnlyStream(AviStreamInfo info) : info_(std::move(info)) {}
  HRESULT Info(AviStreamInfo* info) override {
    *info = info_;
    return S_OK;
  }
  // Finds no sample, and the methods below answer kAviErrNoData, so nothing but the header can be
  // had from this stream.
  std::int32_t FindSample(std::int32_t, std::int32_t) override { return -1; }
  HRESULT ReadFormat(std::int32_t, void*, std::int32_t*) override { return kAviErrNoData; }
  HRESULT SetFormat(std::int32_t, const void*, std::int32_t) override { return kAviErrNoData; }
  HRESULT Read(std::int32_t, std::int32_t, void*, std::int32_t, std::int32_t*, std::int32_t*) override {
    return kAviErrNoData;
  }
  HRESULT Write(std::int32_t, std::int32_t, const void*, std::int32_t, std::uint32_t, std::int32_t*,
                std::int32_t*) override {
    return kAviErrNoData;
  }
  HRESULT Delete(std::int32_t, std::int32_t) override { return kAviErrNoData; }

 private:
  AviStreamInfo info_;
};

TEST(AviChannelStreams, AStreamOfRateOrScaleZeroOrALateStartIsRefusedBeforeAnythingIsInserted) {
  struct Bad {
    StreamDesc desc;
    std::uint32_t start;
    const char* message;
  };
  for (const Bad& b : {Bad{{kStreamTypeVideo, 0, "Zero rate", 0, 1}, 0, "rate or a scale of 0"},
                       Bad{{kStreamTypeAudio, 0, "Zero scale", 10, 0}, 0, "rate or a scale of 0"},
                       Bad{{kStreamTypeVideo, 0, "Late", 10, 1}, 0x31000000, "starts later than it is long"}}) {
    const StreamDesc& bad = b.desc;
    ComPtr<test::RecordingMovieFileLayer> movie(NewComObject<test::RecordingMovieFileLayer>());
    ASSERT_EQ(movie->Create("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, 0), S_OK);
    // A good stream stands ahead of the bad one. If streams were checked one by one while
    // inserting, this one would already be in the movie when the bad one is refused, and writes
    // would not be empty.
    auto streams = MakeStreams({{kStreamTypeVideo, kStreamDisabled, "Alpha Channel"}});
    AviStreamInfo info;
    info.type = bad.type;
    info.rate = bad.rate;
    info.scale = bad.scale;
    info.length = 4;
    info.start = b.start;
    streams.emplace_back(NewComObject<InfoOnlyStream>(info));
    try {
      ReadAviChannelStreams(movie, streams);
      ADD_FAILURE() << bad.name << " was read";
    } catch (const movie::MovieError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(movie->writes.empty());
  }
}

TEST(AviChannelStreams, ARangeStartingOutsideTheStreamCopiesNothing) {
  auto streams = MakeStreams({{kStreamTypeVideo, 0, "Frames"}});
  // The stream has samples 0 to 3: -1 lies before it, 4 is the first position past it and 9 is
  // further out. All three set the start to 4, the stream's length, and the length to 0.
  for (std::int32_t outside : {-1, 4, 9}) {
    std::int32_t start = outside;
    std::int32_t length = 2;
    ComPtr<IAVIStream> copy;
    EXPECT_EQ(CopyStreamRange(streams[0], &start, &length, copy.Out()), S_FALSE) << outside;
    EXPECT_EQ(length, 0);
    EXPECT_EQ(start, 4);
    EXPECT_FALSE(copy);
  }
  // Two samples from 3 on would reach past the end, so only sample 3 is copied and the length is
  // set to 1.
  std::int32_t start = 3;
  std::int32_t length = 2;
  ComPtr<IAVIStream> copy;
  ASSERT_EQ(CopyStreamRange(streams[0], &start, &length, copy.Out()), S_OK);
  EXPECT_EQ(length, 1);
  AviStreamInfo info;
  ASSERT_EQ(copy->Info(&info), S_OK);
  EXPECT_EQ(info.length, 1u);
}

TEST(AviChannelStreams, CreatedChannelsCarryTheirHeaderAndFormat) {
  ComPtr<IMovieLayer> layer;
  ASSERT_EQ(CreateMovieFile("AVIVideo", 0x1020, 5, 3, 0.1, 0, 0, 0, 255, 0, layer.Out()), S_OK);
  auto file = QueryAs<IMovieFile>(layer.get());
  const std::uint16_t all = kChannelImage | kChannelAlpha | kChannelSelection | kChannelMask | kChannelInformation;
  // Rate 1000000 over scale 100000 is 10 samples a second, so the span of 0.4 gives the length of
  // 4 checked below.
  ASSERT_EQ(file->CreateChannels(all, 0.0, 0.4, 5, 3, 1000000, 100000, 10, 20, 30, 7, 1), S_OK);
  struct Case {
    std::uint16_t channel;
    FourCC type;
    FourCC handler;
    std::uint32_t flags;
    const char* name;
    std::uint16_t bit_count;
  };
  for (const Case& c : {Case{kChannelImage, kStreamTypeVideo, kHandlerDib, 0, "New Mosaro Studio Avi Stream", 24},
                        Case{kChannelAlpha, kStreamTypeVideo, kHandlerDib, 1, "Alpha Channel", 8},
                        Case{kChannelSelection, kStreamTypeVideo, kHandlerDib, 1, "Selection Channel", 8},
                        Case{kChannelMask, kStreamTypeVideo, kHandlerDib, 1, "Mask Channel", 8},
                        Case{kChannelInformation, kStreamTypeText, 0, 1, "Information Channel", 0}}) {
    IAVIStream* stream = nullptr;
    ASSERT_EQ(file->GetChannelStream(c.channel, &stream), S_OK) << c.name;
    AviStreamInfo info;
    ASSERT_EQ(stream->Info(&info), S_OK);
    EXPECT_EQ(info.type, c.type) << c.name;
    EXPECT_EQ(info.handler, c.handler) << c.name;
    EXPECT_EQ(info.flags, c.flags) << c.name;
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.scale, 100000u) << c.name;
    EXPECT_EQ(info.rate, 1000000u) << c.name;
    EXPECT_EQ(info.start, 0u) << c.name;
    EXPECT_EQ(info.length, 4u) << c.name;
    // A bit count of 0 marks the text stream, which has no bitmap header to check.
    if (c.bit_count == 0) continue;
    std::int32_t size = 0;
    ASSERT_EQ(stream->ReadFormat(0, nullptr, &size), S_OK);
    // DIB rows are padded to four bytes: at 24 bits 5 pixels take 15 bytes, stored as 16, so 3
    // rows are 48; at 8 bits a row is 8 bytes and the frame 24.
    const std::uint32_t frame_bytes = movie::DibImageSize(5, 3, c.bit_count);
    EXPECT_EQ(info.suggested_buffer_size, frame_bytes) << c.name;
    EXPECT_EQ(info.quality, -1) << c.name;
    EXPECT_EQ(info.frame, (AviRect{0, 0, 5, 3})) << c.name;
    // A 40-byte header, followed at 8 bits by a palette of 256 entries of 4 bytes, 1024 in all.
    EXPECT_EQ(size, c.bit_count == 8 ? 40 + 1024 : 40) << c.name;
    std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
    ASSERT_EQ(stream->ReadFormat(0, format.data(), &size), S_OK);
    auto header = movie::ParseBitmapHeader(format);
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->width, 5);
    EXPECT_EQ(header->height, 3);
    EXPECT_EQ(header->bit_count, c.bit_count);
    EXPECT_EQ(header->image_size, frame_bytes) << c.name;
    if (c.bit_count == 8) {
      // Entry i holds i in blue, green and red, so an 8-bit sample is its own grey level.
      for (int i : {0, 1, 128, 255}) {
        const std::uint8_t* entry = format.data() + 40 + 4 * i;
        EXPECT_EQ(entry[0], i);
        EXPECT_EQ(entry[1], i);
        EXPECT_EQ(entry[2], i);
      }
    }
  }
}

}  // namespace
}  // namespace mosaro
