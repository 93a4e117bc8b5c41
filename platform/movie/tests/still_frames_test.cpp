// Picture files of several frames: animated GIFs (ffmpeg's, with their
// sub-rectangles and transparency, and ours) and TIFFs of several pages
// open as movies, one frame a picture; a movie saved as a GIF is an
// animation that loops, which ffmpeg reads frame for frame.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>

#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/tests/movie_file_fixtures.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

using mosaro::test::RunTool;
using test::FfmpegRgb;
using test::RgbBytes;

// Keeps the frames apart, in sample order, for tests that look at single frames or their sizes.
std::vector<StillImage> FramesOf(const MovieStore& store) {
  std::vector<StillImage> frames;
  for (std::uint32_t i = 0; i < store.SampleCount(0); ++i) frames.push_back(test::FrameOf(store, i));
  return frames;
}

// Seconds per frame: scale 2 at rate 25 gives 0.08. The cast comes before the division, which
// would otherwise drop the fraction.
double FrameDuration(const MovieStore& store) {
  return static_cast<double>(store.Stream(0).info.scale) / store.Stream(0).info.rate;
}

// Gives a string so that tests can search it; binary mode keeps the bytes as they are on disk.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StillFrames, AnAnimatedGifFfmpegMakesOpensAsTheMovieFfmpegReads) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "anim.gif";
  RunTool("ffmpeg -v error -f lavfi -i testsrc=size=40x30:rate=10 -frames:v 20 '" + path + "'");
  const MovieStore store = ReadMovieFile(path);
  // Stops the test here on a wrong count, because frame 19 is indexed below.
  ASSERT_EQ(store.SampleCount(0), 20u);
  EXPECT_DOUBLE_EQ(FrameDuration(store), 0.1);
  EXPECT_EQ(RgbBytes(FramesOf(store)), FfmpegRgb(path));
  // The frames differ: each is drawn over the one before.
  EXPECT_NE(RgbBytes({FramesOf(store)[0]}), RgbBytes({FramesOf(store)[19]}));
}

// The setpts expression puts the frames at 0, 10 and 40 hundredths, which makes the first two
// delays 10 and 30. The last frame has no successor to end it, so -final_delay supplies its 20.
TEST(StillFrames, DelaysThatDifferGiveTheirMean) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "delays.gif";
  // Delays of 10, 30 and 20 hundredths.
  RunTool("ffmpeg -v error -f lavfi -i testsrc=size=16x16:rate=100 -frames:v 3 -vf "
          "\"setpts='if(eq(N,0),0,if(eq(N,1),10,40))/100/TB'\" -final_delay 20 '" + path + "'");
  const MovieStore store = ReadMovieFile(path);
  ASSERT_EQ(store.SampleCount(0), 3u);
  // A stream has one rate for all its frames, so the delays are averaged: (10 + 30 + 20) / 3 is 20
  // hundredths.
  EXPECT_DOUBLE_EQ(FrameDuration(store), 0.2);
}

TEST(StillFrames, AMovieSavedAsAGifIsALoopingAnimationFfmpegReads) {
  mosaro::test::TempDir dir;
  std::vector<StillImage> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(test::Noise(23, 14, true, 30 + i));
  // Rate 25 and scale 2 make 0.08 seconds a frame, a whole 8 hundredths, so the GIF delay holds it
  // without rounding.
  const ComPtr<IAVIStream> stream = test::FirstStream(test::StoreOf(frames, 25, 2));
  IAVIStream* streams[] = {stream.get()};
  FindFileHandler("gif")->Write(streams, dir / "ours.gif");
  // The length of 16 is needed because the pattern contains zero bytes, at which a plain search
  // would stop. It covers the 11 letters, the four escaped bytes and the literal's own closing
  // zero, which matches the end of the GIF block. A loop count of zero means repeat forever.
  EXPECT_NE(FileText(dir / "ours.gif").find("NETSCAPE2.0\x03\x01\x00\x00", 0, 16), std::string::npos);
  EXPECT_EQ(FfmpegRgb(dir / "ours.gif"), RgbBytes(frames));
  EXPECT_EQ(RunTool("ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
                    (dir / "ours.gif") + "'"),
            "5\n");
  const MovieStore back = ReadMovieFile(dir / "ours.gif");
  EXPECT_EQ(RgbBytes(FramesOf(back)), RgbBytes(frames));
  EXPECT_DOUBLE_EQ(FrameDuration(back), 0.08);
  EXPECT_EQ(ParseBitmapHeader(*back.Stream(0).format)->bit_count, 8);
  // One frame stays a plain picture; a numbered name a series of them.
  FindFileHandler("gif")->Write(streams, dir / "s01.gif");
  EXPECT_TRUE(std::filesystem::exists(dir / "s05.gif"));
  EXPECT_EQ(FileText(dir / "s01.gif").find("NETSCAPE2.0"), std::string::npos);
  // Opening the second file of the series gives the four frames from there to the end.
  EXPECT_EQ(RgbBytes(FramesOf(ReadMovieFile(dir / "s02.gif"))), RgbBytes({frames[1], frames[2], frames[3], frames[4]}));
}

// Writing straight to a numbered name would split the frames into single pictures, so the
// animation is saved as a.gif and then renamed. The copy beside it has the next number and the
// same size, which would make it a fitting next picture if a series were looked for.
TEST(StillFrames, AnAnimationWithANumberedNameStartsNoSeries) {
  mosaro::test::TempDir dir;
  std::vector<StillImage> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(test::Noise(6, 5, true, 50 + i));
  const ComPtr<IAVIStream> stream = test::FirstStream(test::StoreOf(frames));
  IAVIStream* streams[] = {stream.get()};
  FindFileHandler("gif")->Write(streams, dir / "a.gif");
  std::filesystem::rename(dir / "a.gif", dir / "clip01.gif");
  std::filesystem::copy_file(dir / "clip01.gif", dir / "clip02.gif");
  EXPECT_EQ(ReadMovieFile(dir / "clip01.gif").SampleCount(0), 3u);
}

// A page of 8-bit RGB in one colour.
void WritePage(TIFF* t, std::uint32_t width, std::uint32_t height, const Rgb& colour) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  // Red, green and blue lie side by side in one plane, so a single row buffer of three bytes a
  // pixel serves each scanline.
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  for (std::size_t x = 0; x < width; ++x) std::copy(colour.begin(), colour.end(), row.begin() + static_cast<std::ptrdiff_t>(3 * x));
  for (std::uint32_t y = 0; y < height; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  // Ends the page; the tags set by the next call then belong to a new one.
  TIFFWriteDirectory(t);
}

TEST(StillFrames, ATiffOfSeveralPagesOpensAFrameAPage) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "pages.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  WritePage(t, 12, 8, {200, 10, 10});
  WritePage(t, 12, 8, {10, 200, 10});
  WritePage(t, 7, 9, {10, 10, 200});  // taller and narrower: the frames grow to hold it
  // Closing finishes the file on disk, so it has to come before the read.
  TIFFClose(t);
  const MovieStore store = ReadMovieFile(path);
  ASSERT_EQ(store.SampleCount(0), 3u);
  const std::vector<StillImage> frames = FramesOf(store);
  // Each side is the largest over all pages: width 12 from the first two, height 9 from the third.
  EXPECT_EQ(frames[0].width, 12);
  EXPECT_EQ(frames[0].height, 9);
  const auto at = [](const StillImage& f, int x, int y) { return Rgb{f.Row(y)[3 * x], f.Row(y)[3 * x + 1], f.Row(y)[3 * x + 2]}; };
  EXPECT_EQ(at(frames[0], 11, 7), (Rgb{200, 10, 10}));
  // Pages sit at the top left and the rest is black. Row 7 is the last of the first page, so row 8
  // is filler, as is column 7 beside the third page.
  EXPECT_EQ(at(frames[0], 11, 8), (Rgb{0, 0, 0}));
  EXPECT_EQ(at(frames[1], 0, 0), (Rgb{10, 200, 10}));
  EXPECT_EQ(at(frames[2], 6, 8), (Rgb{10, 10, 200}));
  EXPECT_EQ(at(frames[2], 7, 0), (Rgb{0, 0, 0}));
  // ffmpeg reads the first page; the first frame is it.
  const std::string first = RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -frames:v 1 -");
  StillImage page = MakeStill(12, 8, false);
  // Frame and page are both 12 wide with packed rows, so the first 12 * 8 * 3 = 288 bytes are
  // exactly the page without the added ninth row.
  std::copy(frames[0].pixels.begin(), frames[0].pixels.begin() + 12 * 8 * 3, page.pixels.begin());
  EXPECT_EQ(RgbBytes({page}), first);
}

TEST(StillFrames, DamagedAnimationsAreRefusedWithAMessage) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "anim.gif";
  RunTool("ffmpeg -v error -f lavfi -i testsrc=size=40x30:rate=10 -frames:v 6 '" + path + "'");
  const std::string good = FileText(path);
  for (std::size_t n = 0; n < good.size(); n += 1 + n / 8) {
    try {
      // A cut that still reads is accepted here; only the message of a refusal is checked.
      ReadMovieBytes(std::make_shared<Bytes>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), "gif");
    } catch (const MovieError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << n << e.what();
    }
  }
  // The frames together past the limit: refused, nothing allocated past it.
  DecodeLimits small;
  // Room for one 24-bit frame, 3600 bytes. The six frames need 7200 even at one byte a pixel, so
  // the total must be refused although a single frame would fit.
  small.total_bytes = 40 * 30 * 3;
  EXPECT_THROW(ReadMovieBytes(std::make_shared<Bytes>(good.begin(), good.end()), "gif", small), MovieError);
}

}  // namespace
}  // namespace mosaro::movie
