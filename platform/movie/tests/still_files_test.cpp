/*
 * Writes small frames through the file handlers, reads the files back, and compares the result
 * with the source frames and with what ffmpeg makes of the same file. Frames pass from a store
 * through its first stream to the handler for an extension, and reading builds a new store from
 * the file. Both sides are turned into RGB bytes, so indexed and 24-bit pictures can be compared
 * directly. Other tests cover numbered series, writes that are refused, damaged or oversized
 * input, and which streams a handler accepts.
 */
#include "platform/movie/file_handlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"
#include "platform/movie/tests/movie_file_fixtures.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

using test::FfmpegRgb;
using test::RgbBytes;

// The handler is chosen by the extension argument, not by the path, and must exist, because the
// lookup gives null for an unknown one. The array holds plain pointers, so the ComPtr has to live
// until Write returns.
void WriteWith(std::string_view extension, const std::vector<StillImage>& frames, const std::string& path) {
  const ComPtr<IAVIStream> stream = test::FirstStream(test::StoreOf(frames));
  IAVIStream* streams[] = {stream.get()};
  FindFileHandler(extension)->Write(streams, path);
}

// Joins the frames of stream 0 in order, so a missing, extra or swapped frame changes the string
// as a wrong pixel does.
std::string ReadRgb(const std::string& path) {
  const MovieStore store = ReadMovieFile(path);
  std::vector<StillImage> frames;
  for (std::uint32_t i = 0; i < store.SampleCount(0); ++i) frames.push_back(test::FrameOf(store, i));
  return RgbBytes(frames);
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One row of the round trip table; the two flags choose the source frame and how strictly the
// results are compared.
struct Format {
  const char* extension;
  bool indexed;   // the frames written
  bool lossless;  // read back exactly
};
constexpr Format kFormats[] = {
    {"bmp", false, true}, {"bmp", true, true}, {"dib", false, true}, {"rle", true, true},  {"jpg", false, false},
    {"tif", false, true}, {"tif", true, true}, {"gif", true, true},  {"tga", false, true}, {"tga", true, true},
    {"pcx", true, true},  {"pcx", false, true}, {"png", false, true}, {"png", true, true},
};

// Reading is checked against the source first and ffmpeg against our reading second, so together
// they tie the file itself to the source. Neither 33 nor 17 is a multiple of four, which makes BMP
// pad its rows: 33 pixels of 24 bits take 99 bytes and are stored as 100. The names have no
// digits, so each file stands alone, and a second row with the same extension overwrites the first
// one's file.
TEST(StillFiles, RoundTripAndFfmpegReadsThemAsWeDo) {
  mosaro::test::TempDir dir;
  for (const Format& f : kFormats) {
    const std::vector<StillImage> frames{f.lossless ? test::Noise(33, 17, f.indexed, 4, 40) : test::Smooth(64, 48, 1)};
    const std::string path = dir / (std::string("pic.") + f.extension);
    WriteWith(f.extension, frames, path);
    const std::string ours = ReadRgb(path);
    if (f.lossless) {
      EXPECT_EQ(ours, RgbBytes(frames)) << f.extension << f.indexed;
    } else {
      EXPECT_GE(test::Psnr(ours, RgbBytes(frames)), 35.0) << f.extension;
    }
    if (f.lossless) {
      EXPECT_EQ(FfmpegRgb(path), ours) << f.extension << f.indexed;
    } else {
      EXPECT_GE(test::Psnr(FfmpegRgb(path), ours), 40.0) << f.extension;  // two decoders of one file
    }
    const MovieStore store = ReadMovieFile(path);
    // Palette pictures come back as 8-bit frames where the format keeps them.
    const bool keeps_palette = f.indexed && std::string_view(f.extension) != "tif";
    EXPECT_EQ(ParseBitmapHeader(*store.Stream(0).format)->bit_count, keeps_palette ? 8 : 24) << f.extension;
  }
}

TEST(StillFiles, FilesMadeByFfmpegReadAsFfmpegReadsThem) {
  mosaro::test::TempDir dir;
  for (const char* extension : {"bmp", "jpg", "tif", "gif", "tga", "pcx", "png"}) {
    const std::string path = dir / (std::string("ff.") + extension);
    // The -update 1 option lets ffmpeg write one picture to a name without a number pattern.
    mosaro::test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=45x31 -frames:v 1 -update 1 '" + path + "'");
    ASSERT_TRUE(std::filesystem::exists(path)) << extension;
    const std::string theirs = FfmpegRgb(path);
    const std::string ours = ReadRgb(path);
    if (std::string_view(extension) == "jpg") {
      EXPECT_GE(test::Psnr(ours, theirs), 40.0);  // two decoders of one file
    } else {
      EXPECT_EQ(ours, theirs) << extension;
    }
  }
}

// Frame i gets the first number plus i, padded to the width of the digits in the name: 09, 10, 11.
// Each frame has its own noise seed, so frames in the wrong order would not compare equal.
TEST(StillFiles, NumberedNamesWriteAndReadASeries) {
  mosaro::test::TempDir dir;
  std::vector<StillImage> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(test::Noise(8, 6, false, 10 + i));
  WriteWith("bmp", frames, dir / "clip09.bmp");
  for (const char* name : {"clip09.bmp", "clip10.bmp", "clip11.bmp"}) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "clip12.bmp"));
  EXPECT_EQ(ReadRgb(dir / "clip09.bmp"), RgbBytes(frames));
  // Reading starts at the named file and goes forward only, so clip09 is left out.
  EXPECT_EQ(ReadRgb(dir / "clip10.bmp"), RgbBytes({frames[1], frames[2]}));
  // A name without digits holds the first frame.
  WriteWith("bmp", frames, dir / "still.bmp");
  EXPECT_EQ(ReadRgb(dir / "still.bmp"), RgbBytes({frames[0]}));
  // A picture of another size ends the series.
  WriteWith("bmp", {test::Noise(4, 4, false, 1)}, dir / "clip12.bmp");
  EXPECT_EQ(ReadRgb(dir / "clip09.bmp"), RgbBytes(frames));
  // Only the written files are left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "")) ++files;
  // These are clip09 to clip12 and still.bmp; a leftover temporary file would raise the count.
  EXPECT_EQ(files, 5);
}

// The number is the run of digits just before the extension. It keeps its width, as 099 becomes
// 100, and grows when it must, as 9 becomes 10. A digit in a folder name does not count, so
// /d.1/clip has no series.
TEST(StillFiles, SeriesNames) {
  struct Case {
    const char* path;
    const char* second;  // the name of frame 2, "" for no series
  } cases[] = {
      {"/d/clip01.bmp", "/d/clip02.bmp"}, {"clip9.gif", "clip10.gif"}, {"/d/x099.jpg", "/d/x100.jpg"},
      {"/d/9.tga", "/d/10.tga"},          {"/d/clip.bmp", ""},         {"/d.1/clip", ""},
  };
  for (const Case& c : cases) {
    const auto name = ParseSeriesName(c.path);
    EXPECT_EQ(name ? SeriesPath(*name, name->first + 1) : "", c.second) << c.path;
  }
}

TEST(StillFiles, AFailedWriteKeepsTheOldFiles) {
  mosaro::test::TempDir dir;
  const std::vector<StillImage> old{test::Noise(5, 5, true, 1)};
  WriteWith("gif", old, dir / "s01.gif");
  // 24-bit frames cannot go into a GIF: refused before any file is made.
  std::vector<StillImage> rgb{test::Noise(5, 5, false, 2), test::Noise(5, 5, false, 3)};
  // The name is numbered, so two accepted frames would have replaced s01.gif and added s02.gif;
  // the checks below look for both effects.
  EXPECT_THROW(WriteWith("gif", rgb, dir / "s01.gif"), MovieError);
  EXPECT_EQ(ReadRgb(dir / "s01.gif"), RgbBytes(old));
  EXPECT_FALSE(std::filesystem::exists(dir / "s02.gif"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "")) ++files;
  EXPECT_EQ(files, 1);
}

TEST(StillFiles, DamagedPicturesAreRefusedWithAMessage) {
  mosaro::test::TempDir dir;
  for (const Format& f : kFormats) {
    const std::string path = dir / (std::string("d.") + f.extension);
    WriteWith(f.extension, {test::Noise(16, 9, f.indexed, 7, 30)}, path);
    const Bytes good = FileBytes(path);
    // Cuts: refused or read, never a crash; a cut inside the header is always refused.
    for (std::size_t n = 0; n < good.size(); n += 1 + n / 16) {
      auto cut = std::make_shared<Bytes>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
      try {
        ReadMovieBytes(cut, f.extension);
        // Reached only when the read succeeded, which a cut of 17 bytes or fewer must not do.
        EXPECT_GT(n, 17u) << f.extension;
      } catch (const MovieError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
      }
    }
  }
  // A header that claims a huge picture is refused before decoding.
  DecodeLimits small;
  // The 40 by 40 pictures need 4800 bytes at 24 bits and 1600 at 8 bits, so both depths are over
  // this limit.
  small.frame_bytes = 1000;
  for (const char* extension : {"bmp", "jpg", "tif", "gif", "tga", "pcx", "png"}) {
    const std::string path = dir / (std::string("big.") + extension);
    WriteWith(extension, {test::Noise(40, 40, std::string_view(extension) == "gif", 1)}, path);
    auto bytes = std::make_shared<Bytes>(FileBytes(path));
    EXPECT_THROW(ReadMovieBytes(bytes, extension, small), MovieError) << extension;
  }
}

TEST(StillFiles, HandlersTakeTheStreamsTheirFormatHolds) {
  AviStreamInfo video;
  video.type = kStreamTypeVideo;
  AviStreamInfo audio;
  audio.type = kStreamTypeAudio;
  for (const char* extension : {"fli", "FLC", "cel", "bmp", "dib", "rle", "jpg", "jpeg", "tif", "TIFF", "gif", "tga", "pcx", "png"}) {
    const FileHandler* h = FindFileHandler(extension);
    ASSERT_NE(h, nullptr) << extension;
    EXPECT_TRUE(h->TakesStream(video, {})) << extension;
    // A picture file holds one video stream, so a second is refused once the list has one.
    EXPECT_FALSE(h->TakesStream(video, std::span(&video, 1))) << extension;
    EXPECT_FALSE(h->TakesStream(audio, {})) << extension;
  }
  EXPECT_TRUE(FindFileHandler("avi")->TakesStream(audio, std::span(&video, 1)));
  EXPECT_EQ(FindFileHandler("xyz"), nullptr);
  EXPECT_EQ(CompressorTakesBitCount(MakeFourCC("AFLC"), 24), false);
  EXPECT_EQ(CompressorTakesBitCount(MakeFourCC("MRLE"), 8), true);
  // An unknown compressor gives no answer at all, which callers must tell apart from false.
  EXPECT_EQ(CompressorTakesBitCount(MakeFourCC("ABCD"), 24), std::nullopt);
}

}  // namespace
}  // namespace mosaro::movie
