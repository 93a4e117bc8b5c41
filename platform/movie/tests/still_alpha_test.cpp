// Pictures with alpha and the picture types added to the readers: files made
// by ffmpeg and by the libraries read as ffmpeg reads them, colours as
// stored and the alpha in the movie's "Alpha Channel" stream; PNG written
// and read back; files of no kind we read are named as such.

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"
#include "platform/movie/tests/movie_file_fixtures.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

using mosaro::test::RunTool;

// The store's frames as RGBA rows (alpha 255 when it has no alpha stream).
std::string OurRgba(const MovieStore& store) {
  // The search starts at 1 because stream 0 is the picture itself.
  int alpha_stream = -1;
  for (int i = 1; i < store.StreamCount(); ++i) {
    if (store.Stream(i).info.name == "Alpha Channel") alpha_stream = i;
  }
  std::string out;
  for (std::uint32_t f = 0; f < store.SampleCount(0); ++f) {
    const StillImage rgb = test::FrameOf(store, f);
    // Opaque is the default, the same value ffmpeg gives when it turns a picture without alpha
    // into rgba, so both kinds of file can go through one comparison.
    Bytes alpha(rgb.pixels.size() / 3, 255);
    if (alpha_stream >= 0) {
      const auto header = ParseBitmapHeader(*store.Stream(alpha_stream).format);
      // The alpha frame is decoded with its own header and palette and comes back as one level a
      // pixel, in the order of the RGB pixels it is joined with.
      alpha = AlphaOfFrame(FrameToStill(*header, PaletteOf(*store.Stream(alpha_stream).format), store.Sample(alpha_stream, f)));
    }
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      out.append(reinterpret_cast<const char*>(&rgb.pixels[3 * i]), 3);
      out.push_back(static_cast<char>(alpha[i]));
    }
  }
  return out;
}

// The reference for OurRgba: the same four bytes a pixel, top row first, with frames one after
// another.
std::string FfmpegRgba(const std::string& path) {
  return RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -vsync passthrough -");
}

// Holds just when the movie is one picture stream and one alpha stream, with the alpha marked
// disabled and as many alpha frames as pictures. A third stream makes it false as well.
bool HasAlphaStream(const MovieStore& store) {
  return store.StreamCount() == 2 && store.Stream(1).info.name == "Alpha Channel" &&
         (store.Stream(1).info.flags & kStreamDisabled) != 0 && store.SampleCount(1) == store.SampleCount(0);
}

// The largest difference of two byte runs of one size (256 when the sizes differ).
int MostDifference(const std::string& a, const std::string& b) {
  // 256 is more than two bytes can differ by, so it fails every tolerance. Two empty strings also
  // give it; otherwise a failed ffmpeg run and an empty store would count as equal.
  if (a.size() != b.size() || a.empty()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Without the casts, a signed char would turn 255 into -1, and its distance from 0 would look
    // like 1.
    most = std::max(most, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
  }
  return most;
}

// Binary mode keeps the bytes as given, and the file is closed when the statement ends, so it can
// be read straight afterwards.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An RGB picture with a ramp of alpha across it.
StillImage WithAlpha(std::int32_t width, std::int32_t height, int seed) {
  StillImage image = test::Noise(width, height, false, seed);
  image.alpha.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Since 37 is odd, the levels go through all 256 values before they repeat. Neighbours differ
  // widely (0, 37, 74), so a shift by one pixel shows.
  for (std::size_t i = 0; i < image.alpha.size(); ++i) image.alpha[i] = static_cast<std::uint8_t>(i * 37 % 256);
  return image;
}

// Writes the image (and its alpha as the second stream) through the handler of the extension.
void WriteWithAlpha(std::string_view extension, const StillImage& image, const std::string& path) {
  // The store starts with one stream, which makes the alpha stream number 1. An image without
  // alpha levels may be passed too; the opaque PNG case does that.
  const auto store = test::StoreOf({image});
  AviStreamInfo info = store->Stream(0).info;
  info.name = "Alpha Channel";
  info.flags = kStreamDisabled;
  store->AddStream(info, AlphaFormat(image.width, image.height));
  store->Insert(1, 0, {WholePiece(std::make_shared<const Bytes>(AlphaToDibBits(image)))});
  const ComPtr<IAVIStream> colours(CreateStoreStream(store, store->Stream(0).id));
  const ComPtr<IAVIStream> alpha(CreateStoreStream(store, store->Stream(1).id));
  // Colours go first, because the PNG handler takes an alpha stream just when a picture stream is
  // already there.
  IAVIStream* streams[] = {colours.get(), alpha.get()};
  FindFileHandler(extension)->Write(streams, path);
}

// ffmpeg's picture with a pattern of alpha, in its pixel format fmt.
std::string FfmpegPicture(const std::string& path, const std::string& format) {
  // The alpha is 11 a column and 7 a row, modulo 256: the last pixel, at 22 and 10, gets 312 - 256
  // = 56. Formats without alpha drop it in the conversion. The path is returned so that a call can
  // stand where the name is needed.
  RunTool("ffmpeg -v error -y -f lavfi -i testsrc2=size=23x11 -frames:v 1 -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':"
          "b='b(X,Y)':a='mod(X*11+Y*7,256)'\" -pix_fmt " + format + " -update 1 '" + path + "'");
  return path;
}

// Each file is checked in two ways: whether an alpha stream appears just when the format has
// alpha, and whether the pixels agree with ffmpeg's. Grey and palette pictures are compared as
// RGB.
TEST(StillAlpha, PngsOfEveryLayoutFfmpegMakesReadAsFfmpegReadsThem) {
  struct Case {
    const char* format;
    bool alpha;    // the file holds alpha
    int tolerance; // 16-bit samples: two roundings of one value
  } cases[] = {
      {"rgb24", false, 0}, {"rgba", true, 0},     {"rgb48be", false, 1}, {"rgba64be", true, 1},
      {"pal8", false, 0},  {"gray", false, 0},    {"ya8", true, 0},      {"gray16be", false, 1},
      {"ya16be", true, 1}, {"monob", false, 0},
  };
  // One folder serves all cases, with the format in each name, because the palette picture is
  // opened again after the loop.
  mosaro::test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = FfmpegPicture(dir / (std::string("p_") + c.format + ".png"), c.format);
    // Stops here when ffmpeg made no file, so that a missing encoder is not taken for a fault of
    // the reader.
    ASSERT_TRUE(std::filesystem::exists(path)) << c.format;
    const MovieStore store = ReadMovieFile(path);
    EXPECT_EQ(HasAlphaStream(store), c.alpha) << c.format;
    EXPECT_LE(MostDifference(OurRgba(store), FfmpegRgba(path)), c.tolerance) << c.format;
  }
  // A palette picture without transparency stays indexed.
  const MovieStore palette = ReadMovieFile(dir / "p_pal8.png");
  EXPECT_EQ(ParseBitmapHeader(*palette.Stream(0).format)->bit_count, 8);
}

// Compares against the formula instead of ffmpeg's own 8-bit output, so no tolerance is needed.
// The four channels follow different ramps, and alpha is reduced by the same rule as the colours.
TEST(StillAlpha, SixteenBitSamplesRoundToEightBits) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "deep.png";
  RunTool("ffmpeg -v error -f lavfi -i color=c=red:size=23x11 -frames:v 1 -vf \"format=rgba64le,geq=r='X*2000+Y*37':"
          "g='Y*5000+1':b='X*Y*120':a='X*2500+Y*300'\" -pix_fmt rgba64be -update 1 '" + path + "'");
  // The samples are asked for low byte first, whatever order the file uses, which is how the loop
  // puts them together.
  const std::string deep = RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba64le -");
  const std::string ours = OurRgba(ReadMovieFile(path));
  ASSERT_EQ(deep.size(), 2 * ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const unsigned v = static_cast<unsigned char>(deep[2 * i]) | static_cast<unsigned char>(deep[2 * i + 1]) << 8;
    // Scales 0..65535 to 0..255 and rounds to the nearest: 128 gives 0 and 129 gives 1. Dropping
    // the low byte would differ, since 65280 gives 254 here but 255 that way.
    ASSERT_EQ(static_cast<unsigned char>(ours[i]), (v * 255 + 32767) / 65535) << i;
  }
}

// An interlaced grey picture with a transparent grey level, as libpng writes it.
std::string InterlacedGreyPng(const std::string& path, std::uint32_t width, std::uint32_t height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // For a grey picture, the transparency chunk names one level instead of holding alpha for each
  // pixel. It has to be set before the info is written.
  png_color_16 transparent{};
  transparent.gray = 7;
  png_set_tRNS(png, info, nullptr, 0, &transparent);
  png_write_info(png, info);
  std::vector<std::uint8_t> pixels(width * height);
  // Levels run from 0 to 8, so one pixel in nine has the transparent level 7, and its place moves
  // from row to row when the width is not a multiple of nine.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 9);
  std::vector<png_bytep> rows;
  // The row pointers point into the pixel vector, which must not be resized until the picture is
  // written.
  for (std::uint32_t y = 0; y < height; ++y) rows.push_back(pixels.data() + y * width);
  // Takes the whole picture at once and makes the interlace passes itself; writing single rows
  // would leave the passes to the caller.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  // The writer still refers to the file, so it is released before the file is closed.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return path;
}

TEST(StillAlpha, AnInterlacedGreyPngWithATransparentLevel) {
  mosaro::test::TempDir dir;
  const std::string path = InterlacedGreyPng(dir / "grey.png", 13, 10);
  const MovieStore store = ReadMovieFile(path);
  ASSERT_TRUE(HasAlphaStream(store));
  const std::string rgba = OurRgba(store);
  ASSERT_EQ(rgba.size(), 13u * 10 * 4);
  for (std::size_t i = 0; i < 130; ++i) {
    const auto level = static_cast<char>(i % 9);
    // The grey level is spread to all three colours, and stays 7 where the pixel is transparent:
    // alpha must not blank the colour beneath it.
    EXPECT_EQ(rgba.substr(4 * i, 4), std::string({level, level, level, static_cast<char>(level == 7 ? 0 : 255)})) << i;
  }
  EXPECT_EQ(rgba, FfmpegRgba(path));
}

TEST(StillAlpha, PngsWrittenKeepColoursAndAlphaAndFfmpegReadsThem) {
  mosaro::test::TempDir dir;
  const StillImage translucent = WithAlpha(21, 9, 3);
  // The picture has 21 x 9 = 189 pixels and its first alpha level is 0, so the test also shows
  // that the colour of an invisible pixel is kept.
  WriteWithAlpha("png", translucent, dir / "a.png");
  const MovieStore store = ReadMovieFile(dir / "a.png");
  ASSERT_TRUE(HasAlphaStream(store));
  std::string expected;
  for (std::size_t i = 0; i < translucent.alpha.size(); ++i) {
    expected.append(reinterpret_cast<const char*>(&translucent.pixels[3 * i]), 3);
    expected.push_back(static_cast<char>(translucent.alpha[i]));
  }
  EXPECT_EQ(OurRgba(store), expected);
  // Our reader and writer could share a mistake and still agree, so ffmpeg has to find the same
  // bytes.
  EXPECT_EQ(FfmpegRgba(dir / "a.png"), expected);

  // Opaque alpha writes an RGB picture, an indexed one a palette picture (the colour type at byte 25).
  const auto colour_type = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The 8-byte signature, the chunk's length and type, width and height with 4 bytes each and
    // one byte of bit depth come first, which makes 25. The type is 2 for RGB and 3 for a palette.
    in.seekg(25);
    return in.get();
  };
  StillImage opaque = test::Noise(8, 5, false, 4);
  WriteWithAlpha("png", opaque, dir / "o.png");
  EXPECT_EQ(colour_type(dir / "o.png"), 2);
  EXPECT_FALSE(HasAlphaStream(ReadMovieFile(dir / "o.png")));
  const StillImage indexed = test::Noise(9, 4, true, 5);
  const ComPtr<IAVIStream> stream = test::FirstStream(test::StoreOf({indexed}));
  IAVIStream* streams[] = {stream.get()};
  FindFileHandler("PNG")->Write(streams, dir / "i.png");
  EXPECT_EQ(colour_type(dir / "i.png"), 3);
  const MovieStore back = ReadMovieFile(dir / "i.png");
  EXPECT_EQ(ParseBitmapHeader(*back.Stream(0).format)->bit_count, 8);
  // Compared as RGB, because the order of the palette entries is free to change as long as the
  // colours stay.
  EXPECT_EQ(test::RgbBytes({test::FrameOf(back, 0)}), test::RgbBytes({indexed}));
}

TEST(StillAlpha, ANumberedPngSeriesKeepsEachFramesAlpha) {
  mosaro::test::TempDir dir;
  const StillImage first = WithAlpha(6, 4, 1);
  StillImage second = WithAlpha(6, 4, 2);
  // One level for the whole second frame sets it apart from the first, whose levels change from
  // pixel to pixel.
  second.alpha.assign(second.alpha.size(), 9);
  WriteWithAlpha("png", first, dir / "s1.png");
  WriteWithAlpha("png", second, dir / "s2.png");
  // Just the first name is given; the reader has to find the second file through its number.
  const MovieStore store = ReadMovieFile(dir / "s1.png");
  ASSERT_EQ(store.SampleCount(0), 2u);
  ASSERT_TRUE(HasAlphaStream(store));
  const std::string rgba = OurRgba(store);
  // Looks at pixel 5, whose alpha is byte 3 of its four: 5 * 37 = 185 in the first frame. A frame
  // is 24 pixels or 96 bytes, so the same pixel of the second frame is 96 bytes further on.
  EXPECT_EQ(static_cast<unsigned char>(rgba[3 + 4 * 5]), first.alpha[5]);
  EXPECT_EQ(static_cast<unsigned char>(rgba[24 * 4 + 3 + 4 * 5]), 9);
}

// The second argument stands for the streams already chosen. PNG takes one picture and then one
// alpha: alpha alone, a second alpha and a second picture are all turned down.
TEST(StillAlpha, HandlersTakeAlphaOnlyWhereTheFormatKeepsIt) {
  AviStreamInfo video;
  video.type = kStreamTypeVideo;
  AviStreamInfo alpha = video;
  alpha.name = "Alpha Channel";
  EXPECT_TRUE(FindFileHandler("png")->TakesStream(alpha, std::span(&video, 1)));
  EXPECT_FALSE(FindFileHandler("png")->TakesStream(alpha, {}));
  const AviStreamInfo both[] = {video, alpha};
  EXPECT_FALSE(FindFileHandler("png")->TakesStream(alpha, both));
  EXPECT_FALSE(FindFileHandler("png")->TakesStream(video, std::span(&video, 1)));
  for (const char* extension : {"bmp", "jpg", "tif", "tga", "gif", "pcx"}) {
    EXPECT_FALSE(FindFileHandler(extension)->TakesStream(alpha, std::span(&video, 1))) << extension;
  }
}

// The 16-bit formats may differ by one level, as both sides round the same value down to 8 bits.
// Formats with 8-bit samples must match exactly.
TEST(StillAlpha, TiffBmpAndTgaPicturesFfmpegMakesKeepTheirAlpha) {
  struct Case {
    const char* extension;
    const char* format;
    int tolerance;
  } cases[] = {
      {"tif", "rgba", 0}, {"tif", "rgba64le", 1}, {"tif", "ya8", 0}, {"tif", "ya16le", 1},
      {"bmp", "bgra", 0}, {"tga", "bgra", 0},
  };
  mosaro::test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = FfmpegPicture(dir / (std::string("a_") + c.format + "." + c.extension), c.format);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const MovieStore store = ReadMovieFile(path);
    EXPECT_TRUE(HasAlphaStream(store)) << path;
    EXPECT_LE(MostDifference(OurRgba(store), FfmpegRgba(path)), c.tolerance) << path;
  }
  // Without alpha they open as before: no alpha stream.
  for (const char* extension : {"tif", "bmp", "tga"}) {
    // The names start differently from those above, so no picture of the first loop is opened by
    // mistake. BMP is given its colours in blue, green, red order.
    const std::string path = FfmpegPicture(dir / (std::string("o.") + extension), extension == std::string("bmp") ? "bgr24" : "rgb24");
    EXPECT_FALSE(HasAlphaStream(ReadMovieFile(path))) << extension;
  }
}

// The pixel vector must hold width * height * samples bytes without padding, because WriteTiff
// works out its offsets from these fields and does not check the length.
struct TiffPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 4;
  std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;  // the kind of the fourth sample
  bool tiled = false;
  std::vector<std::uint8_t> samples_of_pixels;  // contiguous, top-down
};

// A TIFF of the pages as libtiff writes it (8-bit RGB or RGBA, LZW).
void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages) {
  // A failed assertion leaves just this function, not the test that called it; the test would go
  // on and fail when it reads the file.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (const TiffPage& page : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The tag tells a reader what the fourth sample means. It is set just for four samples, since
    // a three-sample page has none to describe.
    if (page.samples == 4) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &page.extra);
    const std::size_t stride = std::size_t{page.width} * page.samples;
    if (page.tiled) {
      // TIFF wants tile sides in multiples of 16. A 37 x 21 page takes three tiles across and two
      // down, the last ones holding just 5 columns or 5 rows of the picture.
      TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
      std::vector<std::uint8_t> tile(16 * 16 * page.samples);
      for (std::uint32_t ty = 0; ty < page.height; ty += 16) {
        for (std::uint32_t tx = 0; tx < page.width; tx += 16) {
          // The buffer is used again for every tile, so the part of an edge tile outside the
          // picture would otherwise keep pixels of the tile before.
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t y = ty; y < std::min(ty + 16, page.height); ++y) {
            for (std::uint32_t x = tx; x < std::min(tx + 16, page.width); ++x) {
              // Goes from picture rows to tile rows. With a 148-byte stride, the pixel at 34, 17
              // is read from 17 * 148 + 136 = 2652 and goes to (1 * 16 + 2) * 4 = 72 in the tile
              // that starts at 32, 16.
              std::memcpy(&tile[((y - ty) * 16 + (x - tx)) * page.samples], &page.samples_of_pixels[y * stride + x * page.samples], page.samples);
            }
          }
          TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
        }
      }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
      for (std::uint32_t y = 0; y < page.height; ++y) {
        // The cast is there because libtiff's write call takes a buffer that is not const.
        TIFFWriteScanline(t, const_cast<std::uint8_t*>(&page.samples_of_pixels[y * stride]), y, 0);
      }
    }
    // Ends the page; fields set after this belong to the next one.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// RGBA samples: colours from the seed, alpha stepping through 0, 1, 128 and 255 among others.
std::vector<std::uint8_t> RgbaSamples(std::uint32_t width, std::uint32_t height, int seed) {
  std::vector<std::uint8_t> s(std::size_t{width} * height * 4);
  const std::uint8_t levels[] = {0, 1, 128, 255, 77, 200};
  for (std::size_t i = 0; i < s.size() / 4; ++i) {
    // With seed 5, pixel 1 has the colours 34, 105 and 176. The distance of 71 between channels
    // makes swapped ones visible.
    for (int c = 0; c < 3; ++c) s[4 * i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((i * 29 + static_cast<std::size_t>(c * 71 + seed)) % 256);
    // The six levels repeat along the pixels, and 37 is not a multiple of six, so each column
    // meets several of them.
    s[4 * i + 3] = levels[i % 6];
  }
  return s;
}

// The same pixels are stored in four ways: straight, multiplied, tiled, and with a fourth sample
// of no stated meaning. Straight strips must come back exactly, while the two multiplied ways may
// lose what the rounding took.
TEST(StillAlpha, TiffColoursStayAsStoredBesideTheirAlpha) {
  mosaro::test::TempDir dir;
  TiffPage page;
  page.width = 37;
  page.height = 21;
  page.samples_of_pixels = RgbaSamples(page.width, page.height, 5);
  const std::string straight(page.samples_of_pixels.begin(), page.samples_of_pixels.end());
  // Unassociated alpha, in strips: every colour as stored, even under alpha 0.
  WriteTiff(dir / "straight.tif", {page});
  const MovieStore store = ReadMovieFile(dir / "straight.tif");
  ASSERT_TRUE(HasAlphaStream(store));
  EXPECT_EQ(OurRgba(store), straight);

  // Associated alpha: the stored colours are multiplied; they come back divided.
  TiffPage multiplied = page;
  for (std::size_t i = 0; i < multiplied.samples_of_pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest: 63 under alpha 128 becomes 32. Under alpha 1 a colour of
      // 34 becomes 0 and cannot be found again, which is why the check below is looser for small
      // alpha.
      multiplied.samples_of_pixels[i + c] = static_cast<std::uint8_t>((page.samples_of_pixels[i + c] * page.samples_of_pixels[i + 3] + 127) / 255);
    }
  }
  multiplied.extra = EXTRASAMPLE_ASSOCALPHA;
  WriteTiff(dir / "multiplied.tif", {multiplied});
  // Tiles go through libtiff's RGBA reader, which multiplies: divided back too.
  TiffPage tiled = page;
  // The page still holds straight colours; just its layout changes, and with it the way it is
  // read.
  tiled.tiled = true;
  WriteTiff(dir / "tiled.tif", {tiled});
  for (const char* name : {"multiplied.tif", "tiled.tif"}) {
    const std::string rgba = OurRgba(ReadMovieFile(dir / name));
    ASSERT_EQ(rgba.size(), straight.size()) << name;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      const auto alpha = static_cast<unsigned char>(straight[i + 3]);
      ASSERT_EQ(static_cast<unsigned char>(rgba[i + 3]), alpha) << name << i;
      // What the multiplication kept of the colour: within half a step of the alpha.
      for (std::size_t c = 0; c < 3 && alpha > 0; ++c) {
        const int error = std::abs(static_cast<unsigned char>(rgba[i + c]) - static_cast<unsigned char>(straight[i + c]));
        // Rounding the product costs up to half a level, which dividing enlarges by 255 / alpha,
        // and rounding the result adds another half; together that is (255 + alpha) / (2 * alpha).
        // It allows 1 at alpha 255 or 128, 2 at 77 and 128 at alpha 1.
        ASSERT_LE(error, (255 + alpha) / (2 * alpha)) << name << " " << i << " alpha " << int(alpha);
      }
    }
  }
  // A fourth sample of no stated kind is not alpha.
  TiffPage unspecified = page;
  unspecified.extra = EXTRASAMPLE_UNSPECIFIED;
  WriteTiff(dir / "unspecified.tif", {unspecified});
  EXPECT_FALSE(HasAlphaStream(ReadMovieFile(dir / "unspecified.tif")));
}

// Two messages are told apart. A file with neither known content nor a known extension is called
// no movie or picture, while one that an extension assigns to a reader is called damaged by that
// reader.
TEST(StillAlpha, FilesOfNoKindWeReadAreNamedSoAndDamagedOnesOfAKnownKindAreDamaged) {
  mosaro::test::TempDir dir;
  const std::string png = FfmpegPicture(dir / "good.png", "rgb24");
  std::ifstream in(png, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The RIFF text is built with an explicit length of 16, because it contains zero bytes that
  // would otherwise end it early. The good PNG under an unknown extension has to open by its
  // content.
  struct Case {
    const char* name;
    std::string bytes;
    const char* said;  // "" when the file reads
  } cases[] = {
      {"notes.txt", "Some words of a letter, nothing more.\n", " is not a movie or picture file that this program reads."},
      {"empty", "", " is not a movie or picture file that this program reads."},
      {"riff.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(16, 'x'), " is not a movie or picture file"},
      {"random.png", std::string(300, '\x5A'), "The movie file is damaged: the PNG file is unreadable"},
      {"random.avi", std::string(300, '\x5A'), "The movie file is damaged"},
      {"random.jpg", std::string(300, '\x5A'), "The movie file is damaged: the JPEG file is unreadable"},
      {"cut.png", good.substr(0, good.size() / 2), "The movie file is damaged: the PNG file is unreadable"},
      {"named.xyz", good, ""},
  };
  // Empty files named as every kind we read: damaged, each said by its reader.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const char* name : {"e.avi", "e.fli", "e.flc", "e.cel", "e.bmp", "e.rle", "e.jpg", "e.tif", "e.gif", "e.tga",
                           "e.pcx", "e.png", "e.mov", "e.mp4", "e.wav"}) {
    // The text is shorter here because each reader words the rest itself. The extension decides:
    // the empty file without one, in the table above, gets the other message.
    all.push_back({name, "", "damaged"});
  }
  for (const Case& c : all) {
    const std::string path = dir / c.name;
    WriteFile(path, c.bytes);
    try {
      const MovieStore store = ReadMovieFile(path);
      EXPECT_STREQ(c.said, "") << c.name;
      EXPECT_EQ(store.SampleCount(0), 1u) << c.name;
    } catch (const MovieError& e) {
      const std::string text = e.Detail();
      // Needed beside the search below, since an empty text is found in every string: a file that
      // should open but throws would pass without this line.
      EXPECT_NE(std::string_view(c.said), "") << c.name << ": " << text;
      EXPECT_NE(text.find(c.said), std::string::npos) << c.name << ": " << text;
      if (std::string_view(c.said).find("is not a movie") != std::string_view::npos) {
        // This message has to begin with the path, so that the user sees which file was meant.
        EXPECT_EQ(text.rfind(path, 0), 0u) << text;
      }
    }
  }
}

}  // namespace
}  // namespace mosaro::movie
