/*
 * Checks the QuickTime and WAVE handlers against ffmpeg, which acts as an independent second
 * opinion in both directions. Movies are built in memory as a store of picture, alpha and sound
 * streams, written through the handler for an extension, then decoded by ffmpeg and by our own
 * reader, and both results are compared with the source. Files made by ffmpeg take the opposite
 * path. The helpers flatten a store into the byte order ffmpeg prints, so that comparing comes
 * down to string equality. Later tests damage good files or force a write to fail and look at the
 * error code and at what is left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"
#include "platform/movie/tests/movie_file_fixtures.h"
#include "platform/movie/wave.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

using mosaro::test::RunTool;
using test::FrameOf;
using test::Noise;

// A 24-bit row holds 37 * 3 = 111 bytes and is padded to 112; an 8-bit alpha row grows from 37 to
// 40. A multiple of four would let code that confuses width with stride pass.
constexpr std::int32_t kW = 37;  // odd: rows of 24-bit frames are padded
constexpr std::int32_t kH = 21;

std::string Bytes(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Interleaved PCM of a tone: 16-bit signed or 8-bit unsigned.
movie::Bytes Tone(std::uint32_t samples, int channels, int bits) {
  movie::Bytes pcm;
  for (std::uint32_t i = 0; i < samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The ramp runs from -2000 to 1999 and repeats after 4000 samples, since 37 and 4000 share
      // no factor. In 8 bits that is 28 to 227 around the middle of 128, so no value wraps; in 16
      // bits -2000 is stored as 0x30, 0xF8, low byte first.
      const int v = static_cast<int>((i * 37 + static_cast<std::uint32_t>(c) * 1000) % 4000) - 2000;
      if (bits == 8) {
        pcm.push_back(static_cast<std::uint8_t>(128 + v / 20));
      } else {
        pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      }
    }
  }
  return pcm;
}

// Appends the sound as the last stream, so picture streams added earlier keep their indices. The
// whole PCM becomes one piece that stands for many samples.
void AddSound(MovieStore& store, const movie::Bytes& pcm, std::uint32_t rate, int channels, int bits) {
  AviStreamInfo info;
  info.type = kStreamTypeAudio;
  info.rate = rate;
  info.scale = 1;
  info.sample_size = static_cast<std::uint32_t>(channels * bits / 8);
  store.AddStream(info, PcmWaveFormat(channels, rate, bits));
  Piece run = WholePiece(std::make_shared<const movie::Bytes>(pcm));
  // A sample here is one value for every channel: 16-bit stereo has a sample size of 4, so 400
  // bytes count as 100 samples. The size must be set first, as it is the divisor.
  run.count = run.size / info.sample_size;
  store.Insert(store.StreamCount() - 1, 0, {run});
}

// Alpha frames as the store holds them: 8-bit grey, bottom-up, rows padded.
std::vector<movie::Bytes> AddAlpha(MovieStore& store, int frames) {
  // Starting from the picture stream's info gives the alpha the same rate and scale, so frame f of
  // one belongs to frame f of the other. Stream 0 must therefore exist already.
  AviStreamInfo info = store.Stream(0).info;
  info.name = "Alpha Channel";
  info.flags = kStreamDisabled;
  store.AddStream(info, MakeDibFormat(kW, kH, 8));
  std::vector<movie::Bytes> grey;
  std::vector<Piece> pieces;
  for (int f = 0; f < frames; ++f) {
    // Seeds from 100 up differ from those of the pictures, which start at 0, so alpha cannot be
    // mistaken for picture data.
    const StillImage noise = Noise(kW, kH, true, 100 + f);
    grey.push_back(noise.pixels);
    pieces.push_back(WholePiece(std::make_shared<const movie::Bytes>(GreyToDib8(noise.pixels.data(), kW, kH, kW))));
  }
  store.Insert(store.StreamCount() - 1, 0, std::move(pieces));
  return grey;
}

// Hands every stream of the store, in store order, to the handler. A failed write leaves as an
// exception, which the failure test relies on.
void Write(const char* extension, const std::shared_ptr<MovieStore>& store, const std::string& path) {
  // The handler takes raw pointers, so this vector holds the references that keep the streams
  // alive until the write returns.
  std::vector<ComPtr<IAVIStream>> held;
  std::vector<IAVIStream*> streams;
  for (int i = 0; i < store->StreamCount(); ++i) {
    held.emplace_back(CreateStoreStream(store, store->Stream(i).id));
    streams.push_back(held.back().get());
  }
  FindFileHandler(extension)->Write(streams, path);
}

// Type and name must both match, because picture and alpha are both video streams and differ by
// name. The first match wins, and -1 means there is none.
int IndexOfType(const MovieStore& store, FourCC type, const std::string& name = "") {
  for (int i = 0; i < store.StreamCount(); ++i) {
    if (store.Stream(i).info.type == type && store.Stream(i).info.name == name) return i;
  }
  return -1;
}

// Joins the pieces in order, so the result does not depend on how a reader split the sound. The
// store must have a sound stream, as the index is not checked.
std::string StoreSound(const MovieStore& store) {
  const int s = IndexOfType(store, kStreamTypeAudio);
  std::string out;
  for (const Piece& p : store.Stream(s).Pieces()) out.append(reinterpret_cast<const char*>(p.Load().get()), p.size);
  return out;
}

// Frames of the store's image (and alpha) as ffmpeg prints them: RGB, or
// ARGB with the alpha stream's grey levels.
std::string StoreFrames(const MovieStore& store, const std::vector<movie::Bytes>* alpha) {
  std::string out;
  for (std::uint32_t f = 0; f < store.SampleCount(0); ++f) {
    const StillImage rgb = FrameOf(store, f);
    for (std::size_t p = 0; p < rgb.pixels.size() / 3; ++p) {
      // Alpha comes from the levels AddAlpha returned and not from the store, so the expected
      // bytes stay the same when the alpha stream is stored top-down.
      if (alpha) out += static_cast<char>((*alpha)[f][p]);
      out.append(reinterpret_cast<const char*>(rgb.pixels.data() + 3 * p), 3);
    }
  }
  return out;
}

// Undoes the storage layout: rows are taken from the last to the first and just the 37 pixels of
// each 40-byte row are kept. It expects a stream that is bottom-up and has an alpha stream.
std::string AlphaOf(const MovieStore& store) {
  const int a = IndexOfType(store, kStreamTypeVideo, "Alpha Channel");
  std::string out;
  for (std::uint32_t f = 0; f < store.SampleCount(a); ++f) {
    const auto bits = store.Sample(a, f);
    const std::uint32_t stride = DibStride(kW, 8);
    for (std::int32_t y = kH - 1; y >= 0; --y) out.append(reinterpret_cast<const char*>(bits.data() + stride * y), kW);
  }
  return out;
}

// The store with the frames of the chosen video streams stored top-down (a
// negative height, the first row first), as ffmpeg's uncompressed AVIs
// hold them.
std::shared_ptr<MovieStore> TopDown(const MovieStore& store, const std::vector<int>& flipped) {
  auto out = std::make_shared<MovieStore>();
  for (int s = 0; s < store.StreamCount(); ++s) {
    const StoreStream& stream = store.Stream(s);
    movie::Bytes format = *stream.format;
    const bool flip = std::find(flipped.begin(), flipped.end(), s) != flipped.end();
    // The height is read before the format is changed, so it stays positive for the row arithmetic
    // below.
    const auto header = ParseBitmapHeader(format);
    if (flip) {
      const std::int32_t h = -header->height;
      // The height is the 32-bit field at byte 8 of a bitmap header, after the header size and the
      // width. Its sign tells a reader which row comes first, so it has to change together with
      // the rows.
      std::memcpy(format.data() + 8, &h, 4);
    }
    out->AddStream(stream.info, format);
    std::vector<Piece> pieces;
    for (const Piece& p : stream.Pieces()) {
      if (!flip) {
        // A stream that is not flipped shares its pieces with the source store instead of copying
        // the bytes.
        pieces.push_back(p);
        continue;
      }
      const std::uint32_t stride = DibStride(header->width, header->bit_count);
      const std::uint8_t* bits = p.Load().get();
      auto rows = std::make_shared<movie::Bytes>(p.size);
      for (std::int32_t y = 0; y < header->height; ++y) {
        // Whole padded rows are moved, so the stride stays as it was. With 21 rows, row 0 comes
        // from row 20 and row 10 stays in place.
        std::memcpy(rows->data() + static_cast<std::size_t>(y) * stride,
                    bits + static_cast<std::size_t>(header->height - 1 - y) * stride, stride);
      }
      pieces.push_back(WholePiece(std::move(rows)));
    }
    out->Insert(s, 0, std::move(pieces));
  }
  return out;
}

// The cases cover each pixel layout in both row orders. With alpha, the image and the alpha are
// also flipped one at a time, which catches a writer that applies the row order of one stream to
// the other.
TEST(QuickTimeFiles, WhatWeWriteFfmpegDecodesByteForByteAndWeReadBack) {
  struct Case {
    const char* name;
    bool indexed;
    bool alpha;
    int bits;  // of the sound, 0: none
    int channels;
    std::vector<int> top_down;  // the video streams stored top-down
  };
  const Case cases[] = {
      {"rgb24", false, false, 16, 2, {}},
      {"argb", false, true, 8, 1, {}},
      {"indexed", true, false, 0, 0, {}},
      {"rgb24 top-down", false, false, 0, 0, {0}},
      {"argb top-down", false, true, 0, 0, {0, 1}},
      {"argb, top-down image, bottom-up alpha", false, true, 0, 0, {0}},
      {"argb, bottom-up image, top-down alpha", false, true, 0, 0, {1}},
      {"indexed top-down", true, false, 0, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mosaro::test::TempDir dir;
    const std::string path = dir / "out.mov";
    std::vector<StillImage> frames;
    for (int f = 0; f < 14; ++f) frames.push_back(Noise(kW, kH, c.indexed, f, 5));  // few colours: runs for the coder
    // The comparison below wants 14 frames, so a repeat must still come out as a frame of its own.
    frames[7] = frames[6];  // a repeated frame
    // A rate of 25 over a scale of 2 is 12.5 frames a second, which a writer that keeps just whole
    // rates would lose.
    auto store = test::StoreOf(frames, 25, 2);
    std::vector<movie::Bytes> alpha;
    // Alpha has to be added before the flip, because the cases name streams 0 and 1, and the sound
    // after it, so that TopDown deals with video streams alone.
    if (c.alpha) alpha = AddAlpha(*store, 14);
    if (!c.top_down.empty()) store = TopDown(*store, c.top_down);
    movie::Bytes pcm;
    if (c.bits != 0) {
      // The sound lasts as long as the pictures: 14 frames at 12.5 a second are 1.12 seconds, or
      // 8960 samples at 8000 Hz.
      pcm = Tone(8000 * 14 * 2 / 25, c.channels, c.bits);
      AddSound(*store, pcm, 8000, c.channels, c.bits);
    }
    Write("mov", store, path);

    const std::string pix = c.alpha ? "argb" : "rgb24";
    EXPECT_EQ(RunTool("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate "
                      "-of csv=p=0 '" + path + "'"),
              "qtrle," + std::to_string(kW) + "," + std::to_string(kH) + ",25/2\n");
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so its
    // output holds just the frames in the file. Indexed pictures are compared after their palette
    // has been applied.
    const std::string theirs =
        RunTool("ffmpeg -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt " + pix + " -vsync passthrough -");
    // Comparing inside EXPECT_TRUE keeps a failure to one line instead of printing thousands of
    // binary bytes.
    EXPECT_TRUE(theirs == StoreFrames(*store, c.alpha ? &alpha : nullptr)) << "frames differ";
    if (c.bits != 0) {
      const std::string sound = RunTool("ffmpeg -v error -i '" + path + "' -map 0:a -f " + (c.bits == 8 ? "u8" : "s16le") + " -");
      EXPECT_TRUE(sound == Bytes(pcm)) << "samples differ";
    }

    // Our reader gives the same frames, alpha and samples.
    const MovieStore back = ReadMovieFile(path);
    ASSERT_EQ(back.SampleCount(0), 14u);
    // The two fractions are compared by cross-multiplying, so 25/2 and 50/4 both pass; the reader
    // may choose its own scale.
    EXPECT_EQ(back.Stream(0).info.rate * 2, back.Stream(0).info.scale * 25);
    for (std::uint32_t f = 0; f < 14; ++f) EXPECT_EQ(FrameOf(back, f).pixels, ToRgb(frames[f]).pixels) << f;
    EXPECT_EQ(IndexOfType(back, kStreamTypeVideo, "Alpha Channel") >= 0, c.alpha);
    if (c.alpha) {
      std::string grey;
      for (const auto& a : alpha) grey += Bytes(a);
      EXPECT_TRUE(AlphaOf(back) == grey) << "alpha differs";
    }
    if (c.bits == 16) {
      EXPECT_TRUE(StoreSound(back) == Bytes(pcm)) << "samples read back differ";
    } else if (c.bits == 8) {
      // The samples come back wider than they were written, so their bytes cannot be compared with
      // the source; for mono, a size of 2 shows the 16-bit form.
      EXPECT_EQ(back.Stream(IndexOfType(back, kStreamTypeAudio)).info.sample_size, 2u);  // read as 16 bits
    }
  }
}

// Each case makes two seconds of 48 x 32 pictures at 12 a second, which is where the 24 frames
// come from. Stream 0 must be the picture, whatever else the file holds.
TEST(QuickTimeFiles, MoviesMadeByFfmpegOpenWithTheirFramesRateAndSound) {
  struct Case {
    const char* name;
    const char* video;
    const char* audio;  // null: no sound
    bool alpha;
    bool exact;  // lossless: our frames are ffmpeg's
  };
  const Case cases[] = {
      {"h264 aac", "-c:v libx264 -pix_fmt yuv420p", "-c:a aac", false, false},
      {"mjpeg pcm", "-c:v mjpeg -q:v 3", "-c:a pcm_s16le", false, false},
      {"png rgba", "-c:v png -pix_fmt rgba", nullptr, true, true},
      {"qtrle argb", "-c:v qtrle -pix_fmt argb", "-c:a pcm_s16le", true, true},
      {"qtrle rgb24", "-c:v qtrle -pix_fmt rgb24", nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mosaro::test::TempDir dir;
    const std::string path = dir / "in.mov";
    RunTool(std::string("ffmpeg -v error -f lavfi -i testsrc=size=48x32:rate=12 ") +
            (c.audio ? "-f lavfi -i sine=frequency=1000:sample_rate=22050 " : "") + "-t 2 " + c.video + " " +
            (c.audio ? c.audio : "") + " '" + path + "'");
    const MovieStore store = ReadMovieFile(path);
    ASSERT_GE(store.StreamCount(), 1);
    const AviStreamInfo& video = store.Stream(0).info;
    EXPECT_EQ(video.type, kStreamTypeVideo);
    EXPECT_EQ(store.SampleCount(0), 24u);
    // Fixes the ratio and not the two numbers: 12/1 and 12000/1000 are both right.
    EXPECT_EQ(video.rate, 12u * video.scale);
    EXPECT_EQ(video.frame.right, 48);
    EXPECT_EQ(video.frame.bottom, 32);
    EXPECT_EQ(IndexOfType(store, kStreamTypeVideo, "Alpha Channel") >= 0, c.alpha);
    const int audio = IndexOfType(store, kStreamTypeAudio);
    EXPECT_EQ(audio >= 0, c.audio != nullptr);
    if (audio >= 0) {
      EXPECT_EQ(store.Stream(audio).info.rate, 22050u);
      // Two seconds at 22050 Hz are 44100 samples. AAC works in frames of 1024 samples and may add
      // some at the ends, so the margin leaves room for two such frames.
      EXPECT_NEAR(static_cast<double>(store.SampleCount(audio)), 44100.0, 2100.0);
    }
    // Lossy pictures are checked by size, count and rate alone, since two decoders may round their
    // colours differently.
    if (c.exact) {
      std::string ours;
      for (std::uint32_t f = 0; f < 24; ++f) ours += Bytes(FrameOf(store, f).pixels);
      EXPECT_TRUE(ours == test::FfmpegRgb(path)) << "frames differ";
    }
  }
}

// The block is the byte size of one sample over all channels as the store keeps it: 8-bit stereo
// gives 2, and 24-bit stereo gives 4 once reduced to 16 bits.
TEST(WaveFiles, PlainSamplesReadAsFfmpegReadsThem) {
  struct Case {
    const char* codec;
    int channels;
    const char* raw;  // ffmpeg's raw form of what we keep
    std::uint32_t block;
  };
  const Case cases[] = {
      {"pcm_u8", 1, "u8", 1}, {"pcm_u8", 2, "u8", 2}, {"pcm_s16le", 1, "s16le", 2}, {"pcm_s16le", 2, "s16le", 4},
      // Other codings become 16-bit samples.
      {"pcm_mulaw", 1, "s16le", 2}, {"adpcm_ms", 2, "s16le", 4}, {"pcm_s24le", 2, "s16le", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.channels));
    mosaro::test::TempDir dir;
    const std::string path = dir / "s.wav";
    RunTool("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=11025:duration=0.5 -ac " +
            std::to_string(c.channels) + " -c:a " + c.codec + " '" + path + "'");
    const MovieStore store = ReadMovieFile(path);
    ASSERT_EQ(store.StreamCount(), 1);
    const AviStreamInfo& info = store.Stream(0).info;
    EXPECT_EQ(info.type, kStreamTypeAudio);
    EXPECT_EQ(info.rate, 11025u);
    EXPECT_EQ(info.sample_size, c.block);
    const std::string theirs = RunTool("ffmpeg -v error -i '" + path + "' -f " + c.raw + " -");
    if (std::string(c.codec).rfind("pcm_s16", 0) == 0 || std::string(c.codec) == "pcm_u8" || std::string(c.codec) == "pcm_mulaw") {
      EXPECT_TRUE(StoreSound(store) == theirs) << "samples differ";
    } else {
      // For ADPCM and 24-bit sound just the length is compared, within 2048 bytes or 512 stereo
      // samples. The values of reduced 24-bit samples have a test of their own below.
      EXPECT_NEAR(static_cast<double>(StoreSound(store).size()), static_cast<double>(theirs.size()), 2048.0);
    }
  }
}

// 24-bit samples become the nearest 16-bit ones, not the ones below.
TEST(WaveFiles, DeeperSamplesAreRoundedToSixteenBits) {
  struct Case {
    std::int32_t deep;  // a 24-bit sample
    std::int16_t expected;
  };
  // One 16-bit step is 256 of the 24-bit ones, and a half goes upwards: 383 is just under 1.5
  // steps and gives 1, 384 gives 2, while -128 gives 0 and -129 gives -1. The largest value would
  // round to 0x8000, which does not fit, so it has to stop at 0x7FFF.
  const Case cases[] = {{0, 0},        {127, 0},        {128, 1},       {383, 1},       {384, 2},
                        {-128, 0},     {-129, -1},      {-256, -1},     {-385, -2},     {0x7FFFFF, 0x7FFF},
                        {-0x800000, -0x8000}};
  // Little-endian numbers of 2, 3 or 4 bytes.
  const auto le = [](std::uint32_t v, int bytes) {
    std::string b;
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
    return b;
  };
  std::string data;
  for (const Case& c : cases) data += le(static_cast<std::uint32_t>(c.deep), 3);
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk with its
  // header, 8 of the data header and the samples. The 11 cases give 33 bytes of samples and a size
  // of 69. The format is mono at 8000 Hz with 3 bytes a sample, hence 24000 bytes a second.
  const std::string file = "RIFF" + le(static_cast<std::uint32_t>(4 + 24 + 8 + data.size()), 4) + "WAVE" + "fmt " +
                           le(16, 4) + le(kWaveFormatPcm, 2) + le(1, 2) + le(8000, 4) + le(24000, 4) + le(3, 2) +
                           le(24, 2) + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  mosaro::test::TempDir dir;
  const std::string path = dir / "deep.wav";
  // The unnamed stream is closed at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

  const MovieStore store = ReadMovieFile(path);
  ASSERT_EQ(store.StreamCount(), 1);
  EXPECT_EQ(store.Stream(0).info.sample_size, 2u);
  const std::string sound = StoreSound(store);
  ASSERT_EQ(sound.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Both bytes are made unsigned first, as a negative low byte would otherwise set all the upper
    // bits. FE FF then gives 0xFFFE, which is -2.
    const auto got = static_cast<std::int16_t>(static_cast<std::uint8_t>(sound[2 * i]) | static_cast<std::uint8_t>(sound[2 * i + 1]) << 8);
    EXPECT_EQ(got, cases[i].expected) << "24-bit sample " << cases[i].deep;
  }
}

// A picture stream stands before the sound, so the handler has to pick by type and not by
// position. Unlike the QuickTime case, 8-bit samples must come back as 8-bit here.
TEST(WaveFiles, WhatWeWriteFfmpegReadsWithTheSameSamples) {
  for (const int bits : {8, 16}) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
      mosaro::test::TempDir dir;
      const std::string path = dir / "out.wav";
      auto store = test::StoreOf({Noise(4, 4, false, 1)});
      const movie::Bytes pcm = Tone(3001, channels, bits);  // an odd size for 8-bit mono: the pad byte
      AddSound(*store, pcm, 22050, channels, bits);
      // The handler takes the sound alone.
      const FileHandler* wave = FindFileHandler("WAV");
      ASSERT_NE(wave, nullptr);
      EXPECT_FALSE(wave->TakesStream(store->Stream(0).info, {}));
      EXPECT_TRUE(wave->TakesStream(store->Stream(1).info, {}));
      const ComPtr<IAVIStream> sound(CreateStoreStream(store, store->Stream(1).id));
      IAVIStream* streams[] = {sound.get()};
      wave->Write(streams, path);
      EXPECT_EQ(RunTool("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 '" + path + "'"),
                "22050," + std::to_string(channels) + "\n");
      EXPECT_TRUE(RunTool("ffmpeg -v error -i '" + path + "' -f " + (bits == 8 ? "u8" : "s16le") + " -") == Bytes(pcm));
      const MovieStore back = ReadMovieFile(path);
      // Equality also covers the end of the sound: 3001 bytes must come back as 3001, without a
      // pad byte counted as a sample.
      EXPECT_TRUE(StoreSound(back) == Bytes(pcm));
    }
  }
}

// Bytes of a small movie with sound, made by ffmpeg.
std::string FfmpegMovie(const mosaro::test::TempDir& dir, const std::string& extension, const std::string& codecs) {
  const std::string path = dir / ("made." + extension);
  RunTool("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=sample_rate=8000 -t 1 " + codecs +
          " '" + path + "'");
  return FileBytes(path);
}

// Gives the code of the MovieError, or 0 when the bytes are read. Any other kind of exception
// passes through and fails the test, so damaged input must end in the project's own error.
std::uint16_t ReadError(const std::string& bytes, const char* extension, const DecodeLimits& limits = {}) {
  try {
    ReadMovieBytes(std::make_shared<const movie::Bytes>(bytes.begin(), bytes.end()), extension, limits);
  } catch (const MovieError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    return e.Code();
  }
  return 0;
}

TEST(QuickTimeAndWaveFiles, DamagedCutAndOversizedFilesAreRefused) {
  mosaro::test::TempDir dir;
  // With faststart the index stands before the samples. Cutting off the last third therefore
  // leaves a readable index that points past the end, while keeping 200 bytes cuts the index
  // itself.
  const std::string mov = FfmpegMovie(dir, "mov", "-c:v qtrle -c:a pcm_s16le -movflags +faststart");
  const std::string wav = FfmpegMovie(dir, "wav", "-map 1:a -c:a pcm_s16le");
  // The whole files must read first; otherwise the refusals below would prove nothing about the
  // damage.
  ASSERT_EQ(ReadError(mov, "mov"), 0);
  ASSERT_EQ(ReadError(wav, "wav"), 0);

  std::string mov_garbled = mov;
  for (std::size_t i = 40; i < std::min<std::size_t>(mov.size(), 400); ++i) mov_garbled[i] = static_cast<char>(i * 13);
  std::string wav_long = wav;
  // The chunk after the 16-byte format chunk starts at byte 36 and has its size at byte 40, low
  // byte first. 0xFFF0 is 65520, well above the 16000 bytes that one second of 16-bit mono takes
  // at 8000 Hz.
  wav_long[40] = static_cast<char>(0xF0);  // the data chunk claims more than there is
  wav_long[41] = static_cast<char>(0xFF);
  std::string wav_rate = wav;
  // The sample rate is at bytes 24 to 27: 12 bytes of RIFF header, 8 of chunk header, then the
  // coding and the channel count with 2 bytes each.
  for (int i = 24; i < 28; ++i) wav_rate[static_cast<std::size_t>(i)] = 0;
  struct Case {
    const char* name;
    std::string bytes;
    const char* extension;
  };
  const Case cases[] = {
      {"mov cut in its samples", mov.substr(0, mov.size() * 2 / 3), "mov"},
      {"mov cut in its header", mov.substr(0, 200), "mov"},
      {"mov header garbled", mov_garbled, "mov"},
      {"mov atom alone", mov.substr(0, 8), "mov"},
      {"wav data past the end", wav_long, "wav"},
      {"wav cut short", wav.substr(0, wav.size() / 2), "wav"},
      {"wav without rate", wav_rate, "wav"},
      {"wav header only", wav.substr(0, 20), "wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes, c.extension), kErrorBadFile) << c.name;

  // More frames than the memory allowed.
  DecodeLimits small;
  // Room for five frames of 32 x 24 at 4 bytes a pixel is 15360 bytes. The movie has ten, which
  // need 23040 even at 3 bytes a pixel. The file is sound, so the code must differ from the one
  // for damage.
  small.total_bytes = 32 * 24 * 4 * 5;
  EXPECT_EQ(ReadError(mov, "mov", small), kErrorOutOfMemory);
}

TEST(QuickTimeFiles, AFailedWriteKeepsTheFileThatWasThere) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "keep.mov";
  { std::ofstream(path) << "the old movie"; }
  auto store = test::StoreOf({Noise(kW, kH, false, 1)});
  // A sound coded otherwise than as plain samples cannot be written.
  AviStreamInfo info;
  info.type = kStreamTypeAudio;
  info.rate = 8000;
  info.scale = 1;
  info.sample_size = 2;
  movie::Bytes format = PcmWaveFormat(1, 8000, 16);
  // The coding is the first field of a wave format. Changing its low byte leaves rate, channels
  // and sample size looking like plain 16-bit sound, so the coding alone is the reason to refuse.
  format[0] = 2;
  store->AddStream(info, format);
  Piece run = WholePiece(std::make_shared<const movie::Bytes>(200, 0));
  run.count = 100;
  store->Insert(1, 0, {run});
  EXPECT_THROW(Write("mov", store, path), MovieError);
  EXPECT_EQ(FileBytes(path), "the old movie");
  // Counts the entries of the folder: just the old movie may be there, so a temporary file of the
  // failed write would show up here.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace mosaro::movie
