/*
 * Checks the reduction of 24-bit frames to palette indexes at two levels: the quantizer alone, fed
 * raw pixel arrays, then the stream that wraps a source movie. The quantizer tests collect frames,
 * make the palette and map, in that order, or set the palette directly. The stream tests build a
 * movie in memory, call BuildPalette before reading format or frames, and compare the colour table
 * and the indexes with the source. Random frames come from fixed seeds, so each run sees the same
 * pixels.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "files/color_quantizer.h"
#include "files/movie_frame_avi_stream.h"
#include "platform/dib/dib.h"
#include "platform/movie/store_stream.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

using Pixels = std::vector<std::uint8_t>;

// 24-bit frames (blue, green, red; rows of width * 3, no padding needed for width % 4 == 0).
Pixels Flat(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Pixels p(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < p.size(); i += 3) p[i] = b, p[i + 1] = g, p[i + 2] = r;
  return p;
}

// With colours above 0, pixels are picked from that many random colours; with 0, each pixel draws
// its own. Only the low 24 bits of a draw are used. Tests that expect an exact colour count rely
// on their seed giving distinct colours that all occur in the frame.
Pixels Random(std::int32_t w, std::int32_t h, int seed, int colours = 0) {
  std::mt19937 random(static_cast<unsigned>(seed));
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < colours; ++i) palette.push_back(random() & 0xFFFFFF);
  Pixels p(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < p.size(); i += 3) {
    const std::uint32_t c = colours ? palette[random() % palette.size()] : random();
    p[i] = static_cast<std::uint8_t>(c), p[i + 1] = static_cast<std::uint8_t>(c >> 8), p[i + 2] = static_cast<std::uint8_t>(c >> 16);
  }
  return p;
}

// Maps a tightly packed frame: source rows are w * 3 bytes apart and output rows w, one index a
// pixel.
Pixels Map(CColorQuantizer& q, const Pixels& frame, std::int32_t w, std::int32_t h) {
  Pixels out(static_cast<std::size_t>(w) * h);
  q.MapFrame(frame.data(), w, h, static_cast<std::size_t>(w) * 3, 3, out.data(), static_cast<std::size_t>(w));
  return out;
}

// Mean squared error per channel. Mapped values are palette indexes that start at FirstIndex, so
// it is subtracted to reach Colors(). The frame holds blue first and the colours red first, hence
// 2 - ch: red, channel 0, is byte 3 * i + 2.
double Mse(const CColorQuantizer& q, const Pixels& frame, const Pixels& mapped) {
  double sum = 0;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const QuantizerRgb& c = q.Colors()[mapped[i] - q.FirstIndex()];
    for (int ch = 0; ch < 3; ++ch) {
      const double d = frame[3 * i + static_cast<std::size_t>(2 - ch)] - static_cast<double>(c[static_cast<std::size_t>(ch)]);
      sum += d * d;
    }
  }
  return sum / (3.0 * static_cast<double>(mapped.size()));
}

TEST(ColorQuantizer, FewColoursAreKeptExactly) {
  // A flat frame gives its one colour; 200 colours of a frame come back exactly.
  CColorQuantizer flat(0, 256, false);
  const Pixels grey = Flat(8, 4, 10, 10, 10);
  flat.AddFrame(grey.data(), 8, 4, 24, 3);
  ASSERT_EQ(flat.MakePalette(), 1);
  EXPECT_EQ(flat.Colors()[0], (QuantizerRgb{10, 10, 10}));
  CColorQuantizer many(0, 256, false);
  const Pixels frame = Random(64, 64, 1, 200);
  many.AddFrame(frame.data(), 64, 64, 64 * 3, 3);
  EXPECT_EQ(many.MakePalette(), 200);
  EXPECT_EQ(Mse(many, frame, Map(many, frame, 64, 64)), 0.0);
  // A 3-colour movie asked for 64 colours makes 3.
  CColorQuantizer three(100, 64, false);
  const Pixels small = Random(16, 16, 2, 3);
  three.AddFrame(small.data(), 16, 16, 48, 3);
  EXPECT_EQ(three.MakePalette(), 3);
  // The range starts at 100, so three colours may only give the indexes 100, 101 and 102.
  for (std::uint8_t index : Map(three, small, 16, 16)) EXPECT_TRUE(index >= 100 && index < 103);
}

TEST(ColorQuantizer, ManyColoursGiveAtMostTheCountAndTheNearestOfThem) {
  const Pixels frame = Random(128, 64, 3);
  for (int count : {256, 64, 8}) {
    CColorQuantizer q(0, count, false);
    q.AddFrame(frame.data(), 128, 64, 128 * 3, 3);
    const int made = q.MakePalette();
    EXPECT_LE(made, count);
    // One colour fewer than asked is accepted, even though the frame has far more colours than any
    // of the counts.
    EXPECT_GE(made, count - 1);
    const Pixels mapped = Map(q, frame, 128, 64);
    // Every pixel got a nearest colour (none closer exists).
    for (std::size_t i = 0; i < mapped.size(); i += 97) {
      auto distance = [&](const QuantizerRgb& c) {
        int d = 0;
        for (int ch = 0; ch < 3; ++ch) {
          const int v = frame[3 * i + static_cast<std::size_t>(2 - ch)] - c[static_cast<std::size_t>(ch)];
          d += v * v;
        }
        return d;
      };
      for (const QuantizerRgb& c : q.Colors()) EXPECT_LE(distance(q.Colors()[mapped[i]]), distance(c));
    }
  }
  // More colours, less error.
  double previous = 1e9;
  for (int count : {8, 32, 256}) {
    CColorQuantizer q(0, count, false);
    q.AddFrame(frame.data(), 128, 64, 128 * 3, 3);
    q.MakePalette();
    const double mse = Mse(q, frame, Map(q, frame, 128, 64));
    EXPECT_LT(mse, previous) << count;
    previous = mse;
  }
}

TEST(ColorQuantizer, DitheringSpreadsTheErrorAcrossAFlatArea) {
  // Between two palette colours, a flat grey dithers into a mix whose mean is the grey.
  const QuantizerRgb palette[] = {{0, 0, 0}, {200, 200, 200}};
  const Pixels grey = Flat(32, 32, 50, 50, 50);
  // Both get the same fixed palette, so dithering is the only difference between them.
  CColorQuantizer plain(0, 2, false), dithered(0, 2, true);
  plain.SetPalette(palette);
  dithered.SetPalette(palette);
  const Pixels flat_out = Map(plain, grey, 32, 32);
  // Without dithering each pixel takes the nearer colour: 50 is 50 levels from black and 150 from
  // the light grey, so only index 0 appears.
  EXPECT_EQ(std::set<std::uint8_t>(flat_out.begin(), flat_out.end()), std::set<std::uint8_t>{0});
  const Pixels mixed = Map(dithered, grey, 32, 32);
  const double light = static_cast<double>(std::count(mixed.begin(), mixed.end(), 1)) / static_cast<double>(mixed.size());
  // A quarter of the pixels at 200 averages 50. The tolerance of 4 allows about 236 to 276 light
  // pixels of the 1024.
  EXPECT_NEAR(light * 200, 50, 4);
}

// A movie stream of 24-bit frames, for the reducing stream.
ComPtr<IAVIStream> StreamOf(const std::vector<Pixels>& frames, std::int32_t w, std::int32_t h) {
  auto store = std::make_shared<movie::MovieStore>();
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  // Rate over scale gives the frames per second, here ten.
  info.rate = 10;
  info.scale = 1;
  info.frame = {0, 0, w, h};
  store->AddStream(info, movie::MakeDibFormat(w, h, 24));
  std::vector<movie::Piece> pieces;
  // Each frame is copied into shared bytes, so the stream does not depend on the caller's vectors.
  for (const Pixels& f : frames) pieces.push_back(movie::WholePiece(std::make_shared<const movie::Bytes>(f)));
  store->Insert(0, 0, std::move(pieces));
  return ComPtr<IAVIStream>(movie::CreateStoreStream(store, store->Stream(0).id));
}

std::vector<std::uint8_t> FormatOf(IAVIStream* stream) {
  std::int32_t size = 0;
  // The first call passes no buffer and only asks for the size; the second fills a buffer of that
  // size. EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_EQ(stream->ReadFormat(0, nullptr, &size), S_OK);
  std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
  EXPECT_EQ(stream->ReadFormat(0, format.data(), &size), S_OK);
  return format;
}

// The colour table follows the 40-byte bitmap header, four bytes an entry in the order blue,
// green, red, reserved. Entry 15 starts at byte 100; the result is turned to red, green, blue.
QuantizerRgb Entry(const std::vector<std::uint8_t>& format, int i) {
  const std::uint8_t* e = format.data() + 40 + 4 * i;
  return {e[2], e[1], e[0]};
}

TEST(ReducingStream, SystemColoursFillTheEntriesAroundTheRange) {
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  const ComPtr<IAVIStream> source = StreamOf({Random(8, 4, 5), Random(8, 4, 6)}, 8, 4);
  struct Case {
    int first, count;
    int system_below, system_above;  // entries taken by system colours
  };
  // System colours take up to ten entries at each end, as far as the range leaves room. A range of
  // 100 from 4 covers 4 to 103, leaving four below and all ten above; 56 from 200 runs to 255 and
  // leaves none above.
  for (const Case& c : {Case{10, 236, 10, 10}, Case{0, 256, 0, 0}, Case{4, 100, 4, 10}, Case{200, 56, 10, 0}}) {
    ComPtr<CMovieFrameAviStream> reduced(NewComObject<CMovieFrameAviStream>(source.get(), c.first, c.count, false));
    std::string why;
    ASSERT_EQ(reduced->BuildPalette("", &why), S_OK);
    const auto format = FormatOf(reduced.get());
    // 40 header bytes plus 256 entries of 4; byte 14 is the low byte of the bit count.
    ASSERT_EQ(format.size(), 1064u);
    EXPECT_EQ(format[14], 8);
    for (int i = 0; i < c.system_below; ++i) EXPECT_EQ(Entry(format, i), kDefaultSystemColors[i]) << c.first << " " << i;
    // Counted down from the top, so entry 255 is system colour 19 and entry 246 is colour 10.
    for (int i = 0; i < c.system_above; ++i) EXPECT_EQ(Entry(format, 255 - i), kDefaultSystemColors[19 - i]) << c.first;
  }
  // The progress window: its texts, one step a frame.
  EXPECT_EQ(ui.progress_texts[0], "Computing Color Map...");
  EXPECT_EQ(ui.progress_texts[1], "Scanning colors in each frame.");
  EXPECT_EQ(ui.progress_updates[2], (std::pair{2, 2}));
}

TEST(ReducingStream, ReadsFramesOntoThePaletteAndChecksItsBuffers) {
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  // 3 colours asked into 64 entries from 100: 3 made, the rest of the range black.
  const Pixels frame = Random(8, 4, 7, 3);
  // The source's pointer is a temporary that ends with this statement, so the reducing stream must
  // hold its own reference for the calls below to work.
  ComPtr<CMovieFrameAviStream> reduced(NewComObject<CMovieFrameAviStream>(StreamOf({frame}, 8, 4).get(), 100, 64, false));
  std::string why;
  ASSERT_EQ(reduced->BuildPalette("", &why), S_OK);
  const auto format = FormatOf(reduced.get());
  for (int i = 103; i < 164; ++i) EXPECT_EQ(Entry(format, i), (QuantizerRgb{0, 0, 0})) << i;
  std::vector<std::uint8_t> bits(32, 0xEE);
  std::int32_t bytes = 0, samples = 0;
  ASSERT_EQ(reduced->Read(0, 1, bits.data(), 32, &bytes, &samples), S_OK);
  EXPECT_EQ(bytes, 32);
  for (std::size_t i = 0; i < 32; ++i) {
    // The bytes read index the whole 256-entry table, so the first index is not subtracted here.
    const QuantizerRgb c = Entry(format, bits[i]);
    EXPECT_EQ(c, (QuantizerRgb{frame[3 * i + 2], frame[3 * i + 1], frame[3 * i]})) << i;
  }
  // One byte short: refused, the buffer untouched; no count; a small format buffer.
  std::vector<std::uint8_t> untouched(31, 0xEE);
  EXPECT_EQ(reduced->Read(0, 1, untouched.data(), 31, &bytes, &samples), kAviErrBufferTooSmall);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(31, 0xEE));
  EXPECT_EQ(reduced->Read(0, 0, bits.data(), 32, &bytes, &samples), kAviErrBadParam);
  std::int32_t size = 1000;
  std::vector<std::uint8_t> small(1000);
  EXPECT_EQ(reduced->ReadFormat(0, small.data(), &size), kAviErrBufferTooSmall);
  // The refused call still reports the size needed, so a caller can retry with a larger buffer.
  EXPECT_EQ(size, 1064);
  EXPECT_EQ(reduced->Write(0, 1, bits.data(), 32, 0, nullptr, nullptr), kAviErrUnsupported);
  AviStreamInfo info;
  ASSERT_EQ(reduced->Info(&info), S_OK);
  EXPECT_EQ(info.handler, kHandlerDib);
}

TEST(ReducingStream, CancellingTheScanStopsIt) {
  test::ScriptedUi ui;
  // Falls within the scan of the three frames below, so BuildPalette has to report the cancel
  // instead of finishing.
  ui.cancel_progress_at = 2;
  ScopedUi scoped(&ui);
  ComPtr<CMovieFrameAviStream> reduced(
      NewComObject<CMovieFrameAviStream>(StreamOf({Random(4, 4, 1), Random(4, 4, 2), Random(4, 4, 3)}, 4, 4).get(), 0, 256, false));
  std::string why;
  EXPECT_EQ(reduced->BuildPalette("", &why), kPaletteCancelled);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // test reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ReducingStream, PaletteFilesGiveTheirColoursOrAReason) {
  test::TempDir dir;
  Dib sixteen = MakeDib(2, 2, 4);
  // Each entry differs from the others, so a shifted position would show. The fields are blue,
  // green, red: entry 15 has blue 15 and red 150.
  for (int i = 0; i < 16; ++i) sixteen.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(10 * i), 0};
  WriteFile(dir / "sixteen.bmp", WriteBmpFile(sixteen));
  WriteFile(dir / "deep.bmp", WriteBmpFile(MakeDib(2, 2, 24)));
  // Starts with the bitmap signature but ends long before a full file header, so it must fail like
  // the missing file.
  WriteFile(dir / "junk.bmp", {'B', 'M', 1, 2});
  const ComPtr<IAVIStream> source = StreamOf({Random(4, 4, 9)}, 4, 4);
  struct Case {
    const char* file;
    int first, count;
    HRESULT status;
  };
  // The file's colours are used from the range's first index on. From 2, fourteen of the sixteen
  // remain and are accepted; from 10, only six remain and the palette is refused.
  for (const Case& c : {Case{"sixteen.bmp", 2, 236, S_OK}, Case{"sixteen.bmp", 10, 236, kPaletteTooFew},
                        Case{"deep.bmp", 0, 256, kPaletteTooDeep}, Case{"missing.bmp", 0, 256, kPaletteNoFrame},
                        Case{"junk.bmp", 0, 256, kPaletteNoFrame}}) {
    ComPtr<CMovieFrameAviStream> reduced(NewComObject<CMovieFrameAviStream>(source.get(), c.first, c.count, false));
    std::string why;
    EXPECT_EQ(reduced->BuildPalette(dir / c.file, &why), c.status) << c.file << c.first;
    // A reason is given exactly when the palette is refused.
    EXPECT_EQ(why.empty(), c.status == S_OK) << c.file;
    if (c.status != S_OK) continue;
    // Colours 2..15 of the file, at their own positions, are all the mapping uses.
    ASSERT_EQ(reduced->Quantizer().Colors().size(), 14u);
    const auto format = FormatOf(reduced.get());
    EXPECT_EQ(Entry(format, 15), (QuantizerRgb{150, 0, 15}));
  }
}

}  // namespace
}  // namespace mosaro
