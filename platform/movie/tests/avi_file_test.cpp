/*
 * Tests the writing and reading of AVI movies in three ways: round trips from a store to bytes or
 * disk and back, comparison with what ffmpeg and ffprobe make of the same file, and files that are
 * damaged, cut short or left by an interrupted save. The helpers at the top build small movies
 * from numeric patterns and compare two stores sample by sample. Tests that run ffmpeg or ffprobe
 * need those tools installed. The OpenDML tests work under lowered RIFF limits, which their
 * fixture sets before a test and puts back after it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/movie_error.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

// An odd width makes rows need padding: 5 pixels of 24 bits take 15 bytes, stored in a stride of
// 16, so code that confuses row length with stride fails these tests.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// Rate over scale gives the frames per second: 1000000 / 66667 is just under 15. The audio stream
// overwrites both. The length is not set here; the tests read it from the store after the samples
// are inserted.
AviStreamInfo StreamInfo(FourCC type, const std::string& name, std::uint32_t flags) {
  AviStreamInfo info;
  info.type = type;
  info.handler = type == kStreamTypeVideo ? kHandlerDib : 0;
  info.flags = flags;
  info.rate = 1000000;
  info.scale = 66667;
  info.name = name;
  info.frame = {0, 0, kWidth, kHeight};
  return info;
}

// Byte i is i * 7 + seed * 31, cut to 8 bits, so seed 1 starts 31, 38, 45. Different small seeds
// give different frames, which keeps neighbouring frames from being taken for repeats. The padding
// bytes of the rows carry the pattern too.
Piece PatternFrame(std::uint16_t bits, int seed) {
  auto data = std::make_shared<Bytes>(DibImageSize(kWidth, kHeight, bits));
  for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = static_cast<std::uint8_t>(i * 7 + seed * 31);
  return WholePiece(std::move(data));
}

Piece Text(const std::string& text) {
  return WholePiece(std::make_shared<const Bytes>(text.begin(), text.end()));
}

// A movie with every channel: image (frame 2 repeats frame 1), alpha,
// selection and mask (disabled 8-bit), the information text stream and PCM.
MovieStore ChannelMovie() {
  // The order of the AddStream calls fixes the stream numbers used below: 0 is the image, 1 to 3
  // are the 8-bit channels, 4 is the text and 5 is the sound.
  MovieStore store;
  store.AddStream(StreamInfo(kStreamTypeVideo, "New Mosaro Studio Avi Stream", 0), MakeDibFormat(kWidth, kHeight, 24));
  Piece first = PatternFrame(24, 1);
  // The empty Piece in third place stands for a repeat of the frame before it, so the image stream
  // has four samples but three pictures.
  store.Insert(0, 0, {first, PatternFrame(24, 2), Piece{}, PatternFrame(24, 3)});
  for (const char* name : {"Alpha Channel", "Selection Channel", "Mask Channel"}) {
    store.AddStream(StreamInfo(kStreamTypeVideo, name, kStreamDisabled), MakeDibFormat(kWidth, kHeight, 8));
    // The newest stream has the highest number, so s runs through 1, 2 and 3 and also serves as
    // the pattern seed. Neighbouring channels share some patterns but start at different ones, so
    // swapped channels are noticed.
    const int s = store.StreamCount() - 1;
    store.Insert(s, 0, {PatternFrame(8, s), PatternFrame(8, s + 1), PatternFrame(8, s + 2), PatternFrame(8, s + 3)});
  }
  store.AddStream(StreamInfo(kStreamTypeText, "Information Channel", kStreamDisabled), {});
  store.Insert(4, 0, {Text("SelectionExtents=1 2 3 4\r\n"), Text("\r\n"), Text("\r\n"), Text("\r\n")});
  AviStreamInfo audio = StreamInfo(kStreamTypeAudio, "", 0);
  audio.rate = 8000;
  audio.scale = 1;
  audio.sample_size = 2;
  // A 16-byte PCM wave format in little-endian order: format 1, one channel, 0x1F40 = 8000 samples
  // a second, 0x3E80 = 16000 bytes a second, 2 bytes a block and 16 bits a sample. It has to agree
  // with the rate and sample_size set above.
  const Bytes wave = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
  store.AddStream(audio, wave);
  Piece pcm = WholePiece(std::make_shared<const Bytes>(1600, 9));
  // One piece holds the whole run of sound, so its count must be the bytes divided by the sample
  // size: 1600 / 2 = 800.
  pcm.count = 800;
  store.Insert(5, 0, {pcm});
  return store;
}

std::vector<int> AllStreams(const MovieStore& store) {
  std::vector<int> all;
  for (int i = 0; i < store.StreamCount(); ++i) all.push_back(i);
  return all;
}

// Copies the sample, so the result can be compared and kept without depending on the store's view
// of it.
Bytes SampleBytes(const MovieStore& store, int stream, std::uint32_t position) {
  auto s = store.Sample(stream, position);
  return {s.begin(), s.end()};
}

// Compares stream headers, formats and the bytes of the samples, but not how the samples are split
// into pieces or which buffers they share. A test that cares about sharing has to check it
// separately.
void ExpectSameMovie(const MovieStore& a, const MovieStore& b) {
  // This must be an ASSERT: the loop below indexes both stores by the stream count of the first.
  ASSERT_EQ(a.StreamCount(), b.StreamCount());
  for (int i = 0; i < a.StreamCount(); ++i) {
    const AviStreamInfo& x = a.Stream(i).info;
    const AviStreamInfo& y = b.Stream(i).info;
    EXPECT_EQ(x.type, y.type) << i;
    EXPECT_EQ(x.handler, y.handler) << i;
    EXPECT_EQ(x.flags, y.flags) << i;
    EXPECT_EQ(x.rate, y.rate) << i;
    EXPECT_EQ(x.scale, y.scale) << i;
    EXPECT_EQ(x.length, y.length) << i;
    EXPECT_EQ(x.sample_size, y.sample_size) << i;
    EXPECT_EQ(x.name, y.name) << i;
    EXPECT_EQ(*a.Stream(i).format, *b.Stream(i).format) << i;
    for (std::uint32_t p = 0; p < x.length; ++p) {
      EXPECT_EQ(SampleBytes(a, i, p), SampleBytes(b, i, p)) << "stream " << i << " sample " << p;
    }
  }
}

// Writing the movie that was read back must give the same bytes again, which a comparison of
// samples alone would not show: a repeat written out as a full frame would still compare equal
// there.
TEST(AviFile, ChannelMovieRoundTrips) {
  MovieStore store = ChannelMovie();
  const auto all = AllStreams(store);
  auto bytes = std::make_shared<const Bytes>(WriteAviBytes(store, all));
  MovieStore back = ReadAvi(bytes);
  ExpectSameMovie(store, back);
  // The repeated frame comes back sharing its buffer, and is written as an
  // empty sample again.
  EXPECT_EQ(back.SampleAddress(0, 2), back.SampleAddress(0, 1));
  EXPECT_EQ(WriteAviBytes(back, all), *bytes);
}

// Files from a few frames up to ones read into large pages (16 MB and more)
// come back from the disk as they were written.
TEST(AviFile, SmallAndLargeFilesRoundTripThroughTheDisk) {
  test::TempDir dir;
  // A frame takes 640 * 480 * 3 = 921600 bytes, so 30 frames come to about 27.6 million bytes,
  // well past 16 MB, while 1 and 3 frames stay far below it.
  for (int frames : {1, 3, 30}) {
    constexpr int kW = 640, kH = 480;
    MovieStore store;
    AviStreamInfo info = StreamInfo(kStreamTypeVideo, "New Mosaro Studio Avi Stream", 0);
    info.frame = {0, 0, kW, kH};
    store.AddStream(info, MakeDibFormat(kW, kH, 24));
    std::vector<Piece> pieces;
    for (int f = 0; f < frames; ++f) {
      auto data = std::make_shared<Bytes>(DibImageSize(kW, kH, 24));
      // The term i * 7 alone repeats after 256 bytes, so data shifted by a whole 4096-byte page
      // would look right. Adding i / 4099 changes nearly all bytes under such a shift.
      for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = static_cast<std::uint8_t>(i * 7 + i / 4099 + f * 31);
      pieces.push_back(WholePiece(std::move(data)));
    }
    store.Insert(0, 0, std::move(pieces));
    const std::string path = (dir.Path() / ("movie" + std::to_string(frames) + ".avi")).string();
    WriteAviFile(store, AllStreams(store), path);
    ExpectSameMovie(store, ReadAviFile(path));
  }
}

TEST(AviFile, ToolsSeeTheNamedStreamsAndOurFrames) {
  test::TempDir dir;
  const std::string path = dir / "channels.avi";
  MovieStore store = ChannelMovie();
  WriteAviFile(store, AllStreams(store), path);

  // The compact output prints a stream's name as tag:title, which is what the search below looks
  // for.
  const std::string probe = test::RunTool("ffprobe -v error -show_streams -of compact '" + path + "'");
  for (const char* name : {"New Mosaro Studio Avi Stream", "Alpha Channel", "Selection Channel", "Mask Channel",
                           "Information Channel"}) {
    EXPECT_NE(probe.find(std::string("tag:title=") + name), std::string::npos) << name << "\n" << probe;
  }
  EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;

  const std::string decoded =
      test::RunTool("ffmpeg -v error -i '" + path + "' -map 0:0 -f rawvideo -pix_fmt bgr24 -vsync passthrough -");
  // The raw video from ffmpeg has no row padding, while the store's rows are padded to four bytes:
  // here 15 bytes against 16.
  const std::size_t row = kWidth * 3, stride = DibStride(kWidth, 24);
  // The repeat (an empty sample) holds no picture of its own.
  const std::vector<std::uint32_t> shown = {0, 1, 3};
  // Passthrough keeps ffmpeg from filling the gap of the empty sample with a copy, so three
  // pictures are expected for four samples: 3 * 15 * 3 = 135 bytes. The check also keeps the
  // substr calls below inside the output.
  ASSERT_EQ(decoded.size(), shown.size() * row * kHeight);
  for (std::uint32_t f = 0; f < shown.size(); ++f) {
    const Bytes ours = SampleBytes(store, 0, shown[f]);
    for (int y = 0; y < kHeight; ++y) {
      // Rows come top-down from ffmpeg and lie bottom-up in the store. For y = 0 the store's row
      // is number 2, at byte 32.
      const std::string theirs = decoded.substr((f * kHeight + y) * row, row);
      const std::string mine(ours.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * stride),
                             ours.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * stride + row));
      EXPECT_EQ(theirs, mine) << "frame " << f << " row " << y;
    }
  }
}

// The reader hands out foreign compressed video as plain 24-bit frames, so the format in the store
// describes the decoded picture and not the coding found in the file.
TEST(AviFile, CompressedVideoOfAForeignFileIsDecoded) {
  test::TempDir dir;
  const std::string path = dir / "mjpeg.avi";
  test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 5 -c:v mjpeg -q:v 2 '" + path + "'");
  ASSERT_TRUE(std::filesystem::exists(path));
  MovieStore store = ReadAviFile(path);
  ASSERT_EQ(store.StreamCount(), 1);
  EXPECT_EQ(store.Stream(0).info.length, 5u);
  auto header = ParseBitmapHeader(*store.Stream(0).format);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 64);
  EXPECT_EQ(header->height, 48);
  EXPECT_EQ(header->bit_count, 24);
  EXPECT_EQ(header->compression, 0u);

  const std::string decoded = test::RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -");
  ASSERT_EQ(decoded.size(), 5u * 64 * 48 * 3);
  const std::uint32_t stride = DibStride(64, 24);
  for (std::uint32_t f = 0; f < 5; ++f) {
    const Bytes ours = SampleBytes(store, 0, f);
    // At 64 pixels a row is 192 bytes, already a multiple of four, so stride and row length agree
    // here.
    ASSERT_EQ(ours.size(), stride * 48);
    long total = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64 * 3; ++x) {
        const int theirs = static_cast<unsigned char>(decoded[(f * 48 + y) * 64 * 3 + x]);
        // Store row 47 - y matches output row y, because the store keeps the bottom row first.
        total += std::abs(theirs - ours[(47 - y) * stride + x]);
      }
    }
    // Both convert the same decoded planes; only the colour rounding may differ.
    EXPECT_LT(static_cast<double>(total) / (64 * 48 * 3), 3.0) << "frame " << f;
  }
}

// Codings that need their setup bytes, and uncompressed 16-bit rows either
// way up, decode as ffmpeg decodes them.
TEST(AviFile, EveryCodingDecodesAsFfmpegDecodesIt) {
  // One way of coding the test picture, given as ffmpeg options, and how closely the two decodings
  // must agree.
  struct Case {
    const char* options;
    bool exact;  // RGB all the way: no colour conversion to round
  };
  const Case cases[] = {
      {"-c:v huffyuv -pix_fmt yuv422p", false}, {"-c:v huffyuv -pix_fmt rgb24", true},
      {"-c:v huffyuv -pix_fmt bgra", true},     {"-c:v ffvhuff -pix_fmt yuv420p", false},
      {"-c:v utvideo -pix_fmt gbrp", true},     {"-c:v utvideo -pix_fmt yuv422p", false},
      {"-c:v rawvideo -pix_fmt rgb555le", true}, {"-c:v rawvideo -pix_fmt rgb565le", true},
  };
  constexpr int kW = 64, kH = 48, kFrames = 4;
  const std::uint32_t stride = DibStride(kW, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    test::TempDir dir;
    const std::string path = dir / "coded.avi";
    test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 4 " + std::string(c.options) + " '" + path + "'");
    ASSERT_TRUE(std::filesystem::exists(path));
    const MovieStore store = ReadAviFile(path);
    // Must hold before the loop, which reads kFrames samples from the store.
    ASSERT_EQ(store.Stream(0).info.length, static_cast<std::uint32_t>(kFrames));
    const std::string decoded = test::RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -");
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames) * kW * kH * 3);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      const Bytes ours = SampleBytes(store, 0, f);
      ASSERT_EQ(ours.size(), stride * kH);
      long total = 0;
      int most = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW * 3; ++x) {
          const int theirs = static_cast<unsigned char>(decoded[(f * kH + y) * kW * 3 + x]);
          const int d = std::abs(theirs - ours[(kH - 1 - y) * stride + x]);
          // The largest single difference is kept beside the sum because an average would hide one
          // wrong byte; the exact cases are judged by it.
          total += d, most = std::max(most, d);
        }
      }
      if (c.exact) {
        EXPECT_EQ(most, 0) << "frame " << f;
      } else {
        // The limit is a mean difference per colour byte: 64 * 48 * 3 = 9216 bytes a frame, so the
        // sum must stay below 27648.
        EXPECT_LT(static_cast<double>(total) / (kW * kH * 3), 3.0) << "frame " << f;
      }
    }
  }
}

// The byte offset of a chunk's data in a RIFF file, found by its tag.
std::size_t ChunkData(const std::string& file, const char* tag) {
  const std::size_t at = file.find(tag);
  EXPECT_NE(at, std::string::npos) << tag;
  return at + 8;
}

// A bottom-up 16-bit file: the same bytes as a top-down one with the height
// made positive, so its picture is the other way up.
TEST(AviFile, UncompressedSixteenBitRowsAreReadTheWayUpTheHeightSays) {
  // Rows of 40 pixels at 16 bits take 80 bytes and need no padding, so changing the sign of the
  // height is enough to turn the same bytes into a valid picture that is upside down.
  constexpr int kW = 40, kH = 30;
  test::TempDir dir;
  const std::string top_down = dir / "top_down.avi", bottom_up = dir / "bottom_up.avi";
  test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=40x30:rate=10 -frames:v 2 -c:v rawvideo -pix_fmt rgb555le '" +
                top_down + "'");
  std::string file;
  {
    std::ifstream in(top_down, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The strf data of a video stream is a bitmap header: its size takes bytes 0 to 3, the width 4
  // to 7 and the height 8 to 11.
  const std::size_t height_at = ChunkData(file, "strf") + 8;
  std::int32_t height = 0;
  std::memcpy(&height, file.data() + height_at, 4);
  ASSERT_EQ(height, -kH);  // ffmpeg writes uncompressed rows top-down
  height = kH;
  std::memcpy(file.data() + height_at, &height, 4);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is read below.
  std::ofstream(bottom_up, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

  const MovieStore down = ReadAviFile(top_down), up = ReadAviFile(bottom_up);
  const std::uint32_t stride = DibStride(kW, 24);
  const Bytes a = SampleBytes(down, 0, 1), b = SampleBytes(up, 0, 1);
  ASSERT_EQ(a.size(), stride * kH);
  ASSERT_EQ(b.size(), stride * kH);
  for (int y = 0; y < kH; ++y) {
    // Row y of one picture must equal row 29 - y of the other. The comparison takes the second
    // frame, so the flip has to apply beyond the first sample.
    EXPECT_TRUE(std::equal(a.begin() + y * stride, a.begin() + (y + 1) * stride, b.begin() + (kH - 1 - y) * stride))
        << "row " << y;
  }
}

// The file stays well formed and only its coding is unknown, so the error must come from looking
// for a decoder, and its text must contain the four characters that were looked up.
TEST(AviFile, ACodingThatCannotBeDecodedIsNamedInItsMessage) {
  test::TempDir dir;
  const std::string path = dir / "unknown.avi";
  test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=10 -frames:v 2 -c:v mjpeg '" + path + "'");
  std::string file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The FOURCC in the frame format (and the stream header's handler) becomes one no decoder has.
  for (std::size_t at = file.find("MJPG"); at != std::string::npos; at = file.find("MJPG", at)) file.replace(at, 4, "QZQZ");
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  try {
    (void)ReadAviFile(path);
    ADD_FAILURE() << "an unknown coding was read";
  } catch (const MovieError& e) {
    EXPECT_NE(std::string(e.what()).find("QZQZ"), std::string::npos) << e.what();
  }
}

TEST(AviFile, CompressedAudioOfAForeignFileBecomesPcm) {
  test::TempDir dir;
  const std::string path = dir / "mp2.avi";
  test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=10 -f lavfi -i sine=r=22050:d=1 -t 1 -c:v mjpeg "
                "-c:a mp2 -ac 2 '" + path + "'");
  MovieStore store = ReadAviFile(path);
  ASSERT_EQ(store.StreamCount(), 2);
  const AviStreamInfo& audio = store.Stream(1).info;
  EXPECT_EQ(audio.type, kStreamTypeAudio);
  EXPECT_EQ(audio.rate, 22050u);
  EXPECT_EQ(audio.scale, 1u);
  // Two channels of 16 bits make 4 bytes a sample block.
  EXPECT_EQ(audio.sample_size, 4u);
  // One second of sound, give or take the coder's frames.
  EXPECT_NEAR(static_cast<double>(audio.length), 22050.0, 2400.0);
  const Bytes& format = *store.Stream(1).format;
  // The format must be the plain 16-byte one that describes the decoded sound. Byte 0 is the
  // format number, byte 2 the channel count and byte 14 the bits per sample.
  ASSERT_EQ(format.size(), 16u);
  EXPECT_EQ(format[0], 1);  // PCM
  EXPECT_EQ(format[2], 2);  // two channels
  EXPECT_EQ(format[14], 16);
  // The sine is not silence.
  auto block = store.Sample(1, 11025);
  ASSERT_EQ(block.size(), 4u);
  int loud = 0;
  // Byte 1 of a block is the high byte of the first channel's little-endian sample. It is zero for
  // silence, so more than 10 of these 100 blocks must have it set.
  for (std::uint32_t i = 5000; i < 5100; ++i) loud += store.Sample(1, i)[1] != 0 ? 1 : 0;
  EXPECT_GT(loud, 10);
}

// Sound with more than 16 bits, more than 48 kHz or more than two channels
// is written in the extensible wave format: its samples are those the
// sub-format names, the same as ffmpeg's own decoding gives.
TEST(AviFile, ExtensibleSoundOfAForeignFileIsDecodedByItsSubFormat) {
  struct Case {
    const char* codec;
    int rate;
    int channels;
  };
  // The cases reach the extensible format by different routes: a high rate, more than 16 bits,
  // floating point with a high rate, and six channels.
  const Case cases[] = {{"pcm_s16le", 96000, 2}, {"pcm_s24le", 44100, 2}, {"pcm_f32le", 96000, 1}, {"pcm_s16le", 48000, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate) + " Hz " + std::to_string(c.channels));
    test::TempDir dir;
    const std::string path = dir / "sound.avi";
    const std::string sine = "sine=f=440:r=" + std::to_string(c.rate) + ":d=0.5";
    test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=10 -f lavfi -i " + sine +
                  " -t 0.5 -c:v mjpeg -c:a " + c.codec + " -ac " + std::to_string(c.channels) + " '" + path + "'");
    std::ifstream in(path, std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(in), {});
    // The format number 0xFFFE in little-endian order, followed by the low and high byte of the
    // channel count. Finding it proves that the file really tests the extensible path; without it
    // the case could pass on a plain format.
    const char extensible[] = {'\xfe', '\xff', static_cast<char>(c.channels), '\0'};
    ASSERT_NE(head.find(std::string(extensible, 4)), std::string::npos) << "ffmpeg wrote the extensible format";
    MovieStore store = ReadAviFile(path);
    ASSERT_EQ(store.StreamCount(), 2);
    const AviStreamInfo& audio = store.Stream(1).info;
    EXPECT_EQ(audio.rate, static_cast<std::uint32_t>(c.rate));
    // The reader gives 16-bit samples whatever the source depth, so a block is 2 bytes a channel:
    // 4 for the 24-bit stereo case and 12 for six channels.
    const std::uint32_t block = 2 * static_cast<std::uint32_t>(c.channels);
    ASSERT_EQ(audio.sample_size, block);
    const std::string theirs = test::RunTool("ffmpeg -v error -i '" + path + "' -map 0:1 -f s16le -acodec pcm_s16le -");
    ASSERT_EQ(audio.length, theirs.size() / block);
    int worst = 0;
    for (std::uint32_t i = 0; i < audio.length; ++i) {
      const auto ours = store.Sample(1, i);
      for (std::uint32_t b = 0; b + 1 < block; b += 2) {
        const auto at = static_cast<std::size_t>(i) * block + b;
        // Joins the low and high byte and converts to a signed 16-bit value, so that bytes FF FF
        // compare as -1 and not as 65535.
        const int mine = static_cast<std::int16_t>(ours[b] | ours[b + 1] << 8);
        const int their = static_cast<std::int16_t>(static_cast<std::uint8_t>(theirs[at]) |
                                                    static_cast<std::uint8_t>(theirs[at + 1]) << 8);
        worst = std::max(worst, std::abs(mine - their));
      }
    }
    // A difference of 1 leaves room for rounding when 24-bit or floating-point sound is reduced to
    // 16 bits. Bytes read under the wrong sub-format would differ by far more.
    EXPECT_LE(worst, 1) << "noise instead of the sine";
  }
}

// A movie too large for one RIFF part is written as OpenDML; the limits are
// lowered so that a small movie needs several parts.
class OpenDmlWrite : public ::testing::Test {
 protected:
  static constexpr int kW = 48, kH = 32, kFrames = 60;
  // SetAviRiffLimits returns the limits that were in force. They are kept so that TearDown can
  // restore them, since they outlast a single test and would otherwise change how later tests
  // write.
  void SetUp() override { previous_ = SetAviRiffLimits({20000, 20000}); }
  void TearDown() override { SetAviRiffLimits(previous_); }
  // Frames of their own, every fourth a repeat of the one before, with the
  // other channels and sound beside them.
  static MovieStore LongMovie() {
    MovieStore store;
    AviStreamInfo info = StreamInfo(kStreamTypeVideo, "New Mosaro Studio Avi Stream", 0);
    info.frame = {0, 0, kW, kH};
    store.AddStream(info, MakeDibFormat(kW, kH, 24));
    std::vector<Piece> frames;
    for (int f = 0; f < kFrames; ++f) {
      if (f % 4 == 3) {
        // The piece is pushed again, so the repeat shares the buffer of the frame before it.
        // Frames 3, 7, 11 and so on are repeats, which leaves 45 pictures out of 60.
        frames.push_back(frames.back());
        continue;
      }
      auto data = std::make_shared<Bytes>(DibImageSize(kW, kH, 24));
      for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = static_cast<std::uint8_t>(i * 13 + f * 29);
      frames.push_back(WholePiece(std::move(data)));
    }
    store.Insert(0, 0, std::move(frames));
    AviStreamInfo mask = StreamInfo(kStreamTypeVideo, "Mask Channel", kStreamDisabled);
    mask.frame = {0, 0, kW, kH};
    store.AddStream(mask, MakeDibFormat(kW, kH, 8));
    std::vector<Piece> masks;
    for (int f = 0; f < kFrames; ++f) {
      // Mask f is filled with the value f, so no mask equals the one before it and a mask out of
      // place is seen at once.
      masks.push_back(WholePiece(std::make_shared<const Bytes>(DibImageSize(kW, kH, 8), static_cast<std::uint8_t>(f))));
    }
    store.Insert(1, 0, std::move(masks));
    AviStreamInfo audio = StreamInfo(kStreamTypeAudio, "", 0);
    audio.rate = 8000;
    audio.scale = 1;
    audio.sample_size = 2;
    store.AddStream(audio, Bytes{1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0});
    // 32000 samples at 8000 a second last 4 seconds, the same as 60 frames of about 1/15 second,
    // so sound and picture run side by side to the end of the file.
    auto pcm = std::make_shared<Bytes>(2 * 32000);  // 4 s of a rising tone
    for (std::size_t i = 0; i < pcm->size(); ++i) (*pcm)[i] = static_cast<std::uint8_t>(i * 3);
    Piece run = WholePiece(pcm);
    run.count = 32000;
    store.Insert(2, 0, {run});
    return store;
  }
  AviRiffLimits previous_;
};

TEST_F(OpenDmlWrite, TheFileHasPartsIndexesAndTheExtendedHeaderAndReadsBackTheSame) {
  const MovieStore store = LongMovie();
  const Bytes bytes = WriteAviBytes(store, AllStreams(store));
  const std::string text(bytes.begin(), bytes.end());
  std::size_t parts = 0;
  for (std::size_t at = text.find("AVIX"); at != std::string::npos; at = text.find("AVIX", at + 4)) ++parts;
  // The first part is not counted, as its type is not AVIX. The pictures alone take 45 * 4608 =
  // 207360 bytes, so a limit of 20000 forces well over five further parts.
  EXPECT_GE(parts, 5u);
  // The tags cover the index in the stream headers, the extended header, the chunk indexes of the
  // three streams and the older index of the first part.
  for (const char* tag : {"indx", "odml", "dmlh", "ix00", "ix01", "ix02", "idx1"}) {
    EXPECT_NE(text.find(tag), std::string::npos) << tag;
  }
  // Every part keeps within the limit; the first part's 'idx1' lists only
  // its own chunks, after which the next part begins.
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    // A RIFF size does not count the tag and the size field, so the next part starts 8 + size
    // bytes on. The RIFF check at that place also proves that the size fields are exact: one wrong
    // size would land the walk inside a part.
    std::memcpy(&size, bytes.data() + at + 4, 4);
    EXPECT_EQ(text.substr(at, 4), "RIFF");
    EXPECT_LE(8u + size, 20000u);
    at += 8 + size;
  }
  ExpectSameMovie(store, ReadAvi(std::make_shared<const Bytes>(bytes)));
}

TEST_F(OpenDmlWrite, FfmpegReadsEveryFrameAndSampleSilently) {
  test::TempDir dir;
  const std::string path = dir / "long.avi";
  const MovieStore store = LongMovie();
  WriteAviFile(store, AllStreams(store), path);
  ExpectSameMovie(store, ReadAviFile(path));

  // Nothing said at the warning level but its usual guess of a plain mono
  // sound's layout: ffmpeg takes the indexes as they are.
  const std::string said =
      test::RunTool("ffmpeg -v warning -i '" + path + "' -map 0 -f null - 2>&1 | grep -v 'Guessed Channel Layout'");
  // What grep lets through is everything else ffmpeg said, so a single other warning about the
  // file fails the test.
  EXPECT_EQ(said, "");
  const std::string decoded =
      test::RunTool("ffmpeg -v error -i '" + path + "' -map 0:0 -f rawvideo -pix_fmt bgr24 -vsync passthrough -");
  const std::size_t row = kW * 3, stride = DibStride(kW, 24);
  std::vector<std::uint32_t> shown;  // repeats hold no picture of their own
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    if (f % 4 != 3) shown.push_back(f);
  }
  // 45 pictures of 144 * 32 = 4608 bytes are expected; a picture made for a repeat would make the
  // output longer.
  ASSERT_EQ(decoded.size(), shown.size() * row * kH);
  for (std::size_t f = 0; f < shown.size(); ++f) {
    const Bytes ours = SampleBytes(store, 0, shown[f]);
    for (int y = 0; y < kH; ++y) {
      ASSERT_EQ(decoded.compare((f * kH + y) * row, row, reinterpret_cast<const char*>(ours.data()) + (kH - 1 - y) * stride, row), 0)
          << "frame " << shown[f] << " row " << y;
    }
  }
  const std::string sound = test::RunTool("ffmpeg -v error -i '" + path + "' -map 0:2 -f s16le -");
  EXPECT_EQ(sound.size(), 2u * 32000);
  // The sound was inserted as a single piece, so the first piece holds all 64000 bytes and can be
  // compared in one go.
  const auto ours = store.Stream(2).Pieces().front().Load();
  EXPECT_EQ(sound.compare(0, sound.size(), reinterpret_cast<const char*>(ours.get()), 2u * 32000), 0);
}

TEST_F(OpenDmlWrite, AFrameLargerThanAPartIsRefused) {
  // Replaces the limits from SetUp with ones below a single frame of 4608 bytes, so no split into
  // parts can help. TearDown still restores the limits from before SetUp.
  SetAviRiffLimits({1000, 1000});
  const MovieStore store = LongMovie();
  try {
    (void)WriteAviBytes(store, AllStreams(store));
    ADD_FAILURE() << "a part past its limit was written";
  } catch (const MovieError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

// Appends a second RIFF part built by hand to a written file. The part has no index of its own and
// the headers before it are left as they were, so its frame has to be found from the part itself.
TEST(AviFile, OpenDmlPartsAddTheirSamples) {
  MovieStore store = ChannelMovie();
  const std::vector<int> image = {0};
  Bytes bytes = WriteAviBytes(store, image);
  const Bytes frame = SampleBytes(store, 0, 0);
  // RIFF numbers are little-endian, so the lowest byte goes first.
  auto put32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); };
  Bytes part;
  tag(part, "RIFF");
  // The size counts all that follows it: 4 for the type, 12 for the list's tag, size and type, 8
  // for the chunk header and 48 for the frame, 72 in all. The list's own size below is 4 + 8 + 48
  // = 60. The frame length is even, so no padding byte is needed.
  put32(part, static_cast<std::uint32_t>(4 + 12 + 8 + frame.size()));
  tag(part, "AVIX");
  tag(part, "LIST");
  put32(part, static_cast<std::uint32_t>(4 + 8 + frame.size()));
  tag(part, "movi");
  tag(part, "00db");
  put32(part, static_cast<std::uint32_t>(frame.size()));
  part.insert(part.end(), frame.begin(), frame.end());
  bytes.insert(bytes.end(), part.begin(), part.end());
  MovieStore back = ReadAvi(std::make_shared<const Bytes>(bytes));
  // Four frames from the first part and one from the second; the new one must come last, at
  // position 4.
  ASSERT_EQ(back.Stream(0).info.length, 5u);
  EXPECT_EQ(SampleBytes(back, 0, 4), frame);
}

// Damage to a valid file at a given offset.
struct Damage {
  const char* what;
  // Finds the place in the written bytes, since offsets depend on the file. It is a plain function
  // pointer, so the lambdas given for it cannot capture.
  std::size_t (*offset)(const Bytes&);
  // Written over four bytes at the offset, lowest byte first.
  std::uint32_t value;
};

// Returns the position of the tag after passing over skip earlier ones, so skip = 20 finds the
// 21st. The count goes down only on a match, because the right side of && is not evaluated
// otherwise. A tag that is not found gives 0.
std::size_t Find(const Bytes& b, const char* t, std::size_t skip = 0) {
  for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
    if (std::equal(t, t + 4, b.begin() + static_cast<std::ptrdiff_t>(i)) && skip-- == 0) return i;
  }
  return 0;
}

class AviDamage : public ::testing::TestWithParam<Damage> {};

// Damage must end in a MovieError with the bad-file code and a detail text that says so. Any other
// exception, or a successful read, fails the case.
TEST_P(AviDamage, IsRefusedWithAMessage) {
  MovieStore store = ChannelMovie();
  Bytes bytes = WriteAviBytes(store, AllStreams(store));
  const std::size_t at = GetParam().offset(bytes);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(GetParam().value >> (8 * i));
  try {
    ReadAvi(std::make_shared<const Bytes>(bytes));
    FAIL() << GetParam().what << " was read";
  } catch (const MovieError& e) {
    EXPECT_EQ(e.Code(), kErrorBadFile);
    EXPECT_NE(e.Detail().find("damaged"), std::string::npos);
  }
}

// The offsets add 8 for the chunk's tag and size. In strh data the scale is at byte 20 and the
// rate at 24; in strf data the width is at byte 4. An offset of 4 from a tag hits the chunk's size
// field. The value for the missing RIFF flips the lowest bit of the four letters, giving SHGG. The
// short frame claims 3 bytes where the image needs 48.
INSTANTIATE_TEST_SUITE_P(
    Cases, AviDamage,
    ::testing::Values(Damage{"zero rate", [](const Bytes& b) { return Find(b, "strh") + 8 + 24; }, 0},
                      Damage{"zero scale", [](const Bytes& b) { return Find(b, "strh") + 8 + 20; }, 0},
                      Damage{"a chunk past its list", [](const Bytes& b) { return Find(b, "strf") + 4; }, 0x7FFFFFF0},
                      Damage{"a huge RIFF size", [](const Bytes&) { return std::size_t{4}; }, 0xFFFFFFF0},
                      Damage{"no RIFF", [](const Bytes&) { return std::size_t{0}; }, 0x46464952 ^ 0x01010101},
                      Damage{"an impossible width", [](const Bytes& b) { return Find(b, "strf") + 8 + 4; }, 0x80000000},
                      Damage{"a short frame", [](const Bytes& b) { return Find(b, "00db") + 4; }, 3}));

// Starts with an empty file and grows by 7 bytes, so the cuts fall at varied places within tags,
// sizes and data. Both outcomes are accepted; the test fails on a crash or on an exception of
// another type.
TEST(AviFile, EveryTruncationIsReadOrRefused) {
  MovieStore store = ChannelMovie();
  const Bytes bytes = WriteAviBytes(store, AllStreams(store));
  for (std::size_t n = 0; n < bytes.size(); n += 7) {
    auto cut = std::make_shared<const Bytes>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      ReadAvi(cut);
    } catch (const MovieError&) {
    }
  }
}

// Thirty frames with their alpha frames interleaved, cut at points of the file.
TEST(AviFile, ACutFileOpensItsWholeFramesWhenAskedTo) {
  MovieStore store;
  store.AddStream(StreamInfo(kStreamTypeVideo, "New Mosaro Studio Avi Stream", 0), MakeDibFormat(kWidth, kHeight, 24));
  store.AddStream(StreamInfo(kStreamTypeVideo, "Alpha Channel", kStreamDisabled), MakeDibFormat(kWidth, kHeight, 8));
  std::vector<Piece> image, alpha;
  for (int i = 0; i < 30; ++i) {
    image.push_back(PatternFrame(24, i));
    alpha.push_back(PatternFrame(8, i));
  }
  store.Insert(0, 0, image);
  store.Insert(1, 0, alpha);
  const Bytes bytes = WriteAviBytes(store, AllStreams(store));
  // Frames are counted from 1 here, so frame 21 is sample 20, and a cut at or inside its chunk
  // leaves 20 whole frames. No frame repeats its neighbour, so the chunks can be counted this way.
  const std::size_t frame21 = Find(bytes, "00db", 20);  // the chunk of frame 21
  struct Case {
    const char* what;
    std::size_t size;
    std::uint32_t image, alpha;
  } cases[] = {
      {"in the middle of frame 21", frame21 + 20, 20, 20},
      {"just before frame 21", frame21, 20, 20},
      {"in the header of frame 21", frame21 + 3, 20, 20},
      {"after the last frame, in the index", Find(bytes, "idx1") + 20, 30, 30},
  };
  for (const Case& c : cases) {
    const auto cut = std::make_shared<const Bytes>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.size));
    AviCut report;
    // Passing a report is what asks the reader to accept a cut file; the same bytes without one
    // must throw, as checked at the end of the loop.
    const MovieStore back = ReadAvi(cut, &report);
    EXPECT_TRUE(report.cut) << c.what;
    EXPECT_EQ(report.frames_read, c.image) << c.what;
    EXPECT_EQ(report.frames_claimed, 30u) << c.what;
    ASSERT_EQ(back.StreamCount(), 2) << c.what;
    EXPECT_EQ(back.SampleCount(0), c.image) << c.what;
    EXPECT_EQ(back.SampleCount(1), c.alpha) << c.what;
    // The rescued frames must equal the original ones, so a partly read frame may not slip in
    // under a correct count.
    for (std::uint32_t p = 0; p < back.SampleCount(0); ++p) {
      EXPECT_EQ(SampleBytes(back, 0, p), SampleBytes(store, 0, p)) << c.what << " frame " << p;
    }
    // Asked for nothing, the reader refuses a cut file as before.
    EXPECT_THROW(ReadAvi(cut), MovieError) << c.what;
  }
  AviCut whole;
  EXPECT_EQ(ReadAvi(std::make_shared<const Bytes>(bytes), &whole).SampleCount(0), 30u);
  EXPECT_FALSE(whole.cut);
  EXPECT_EQ(whole.frames_read, 30u);
  // A cut in the headers leaves nothing to open.
  const auto headless = std::make_shared<const Bytes>(bytes.begin(), bytes.begin() + Find(bytes, "strf") + 10);
  AviCut report;
  EXPECT_THROW(ReadAvi(headless, &report), MovieError);
}

TEST(AviFile, AFailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  const std::string path = dir / "keep.avi";
  { std::ofstream(path) << "old"; }
  MovieStore store = ChannelMovie();
  // ChannelMovie has streams 0 to 5, so asking for stream 7 makes the write fail.
  const std::vector<int> missing = {7};
  EXPECT_ANY_THROW(WriteAviFile(store, missing, path));
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
  // One entry in the folder means that the failed write left no temporary file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), std::filesystem::directory_iterator()), 1);
}

// A child process saving a 300-frame movie over an old one is killed at ten
// random points spread over the save (by the kernel, at an exact byte of the
// new file): each time the old file is there byte for byte and nothing else
// is in the folder.
TEST(AviFile, AKilledSaveLeavesTheOldFileAndNothingBeside) {
  test::TempDir dir;
  const std::string path = dir / "movie.avi";
  MovieStore old_movie = ChannelMovie();
  const Bytes old_bytes = WriteAviBytes(old_movie, AllStreams(old_movie));

  MovieStore store;
  constexpr int kSide = 128;
  AviStreamInfo info = StreamInfo(kStreamTypeVideo, "New Mosaro Studio Avi Stream", 0);
  info.frame = {0, 0, kSide, kSide};
  store.AddStream(info, MakeDibFormat(kSide, kSide, 24));
  std::vector<Piece> frames;
  for (int i = 0; i < 300; ++i) {
    // Fills frame i with the value i cut to 8 bits. The values come round again after 256 frames,
    // but neighbours differ, so no frame is stored as an empty repeat and the file keeps its full
    // size of more than 14 million bytes.
    frames.push_back(WholePiece(std::make_shared<Bytes>(DibImageSize(kSide, kSide, 24), static_cast<std::uint8_t>(i))));
  }
  store.Insert(0, 0, frames);
  const std::vector<int> image = {0};
  const auto size = WriteAviBytes(store, image).size();
  // A fixed seed gives the same kill points on each run, so a failure can be repeated.
  std::mt19937 random(51);
  for (int kill = 0; kill < 10; ++kill) {
    // Restores the old file before each kill, so that one failed round does not spoil the next.
    WriteAviFile(old_movie, AllStreams(old_movie), path);
    // Picks a point within its own tenth of the file: kill 3 falls between 30 and 40 percent of
    // the size. This spreads the ten points over the whole save.
    const auto at = static_cast<std::uint64_t>(size * (kill + std::uniform_real_distribution<>(0, 1)(random)) / 10);
    const pid_t child = test::ForkChildKilledAtFileSize(at, [&] { WriteAviFile(store, image, path); });
    // SIGXFSZ is the signal for a write past the file size limit. Checking for it proves that the
    // child died while writing and did not finish or fail for another reason.
    ASSERT_EQ(test::WaitForSignal(child), SIGXFSZ) << "kill " << kill;
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the contents
    // of both files.
    EXPECT_TRUE(bytes == old_bytes) << "kill " << kill << " after " << at << " bytes: the old file changed";
    for (const auto& entry : std::filesystem::directory_iterator(dir / "")) {
      EXPECT_EQ(entry.path().filename(), "movie.avi") << "kill " << kill;
    }
  }
  // Unkilled, the same child replaces the file.
  ASSERT_TRUE(test::WaitForChild(test::ForkChild([&] { WriteAviFile(store, image, path); })));
  EXPECT_EQ(std::filesystem::file_size(path), size);
}

}  // namespace
}  // namespace mosaro::movie
