#include "platform/movie/flic.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/movie/movie_error.h"
#include "platform/movie/tests/movie_file_fixtures.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

using test::FfmpegRgb;
using test::RgbBytes;

void Save(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<StillImage> FramesOf(const MovieStore& store) {
  std::vector<StillImage> frames;
  for (std::uint32_t i = 0; i < store.SampleCount(0); ++i) frames.push_back(test::FrameOf(store, i));
  return frames;
}

// Frames that exercise the deltas: noise, a few changed pixels (the last
// column among them), an unchanged frame, a changed run, a change far along
// a wide line, a new picture.
std::vector<StillImage> DeltaFrames(std::int32_t w, std::int32_t h) {
  std::vector<StillImage> frames{test::Noise(w, h, true, 1)};
  StillImage f = frames.back();
  f.Row(0)[0] = 9;
  f.Row(h / 2)[w - 1] ^= 0x55;
  f.Row(h - 1)[w / 2] = 200;
  frames.push_back(f);
  frames.push_back(f);
  std::fill_n(f.Row(h / 3), w, 7);
  frames.push_back(f);
  f.Row(1)[w - 2] = 3;
  f.Row(1)[1] = 4;
  frames.push_back(f);
  frames.push_back(test::Noise(w, h, true, 2, 16));
  return frames;
}

TEST(FlicFiles, FfmpegDecodesWhatWeWriteAsWeReadIt) {
  mosaro::test::TempDir dir;
  struct Case {
    bool fli;
    std::int32_t w, h;
  };
  for (const Case c : {Case{false, 37, 20}, Case{false, 320, 200}, Case{false, 600, 3}, Case{true, 320, 200},
                       Case{true, 301, 9}}) {
    const auto frames = DeltaFrames(c.w, c.h);
    const Bytes file = WriteFlic(test::FirstStream(test::StoreOf(frames, 15, 1)), c.fli);
    const MovieStore read = ReadFlic(file);
    ASSERT_EQ(read.SampleCount(0), frames.size());
    const auto back = FramesOf(read);
    const std::string path = dir / (c.fli ? "a.fli" : "a.flc");
    Save(path, file);
    EXPECT_EQ(FfmpegRgb(path), RgbBytes(back)) << c.fli << " " << c.w;
    if (!c.fli) {
      EXPECT_EQ(RgbBytes(back), RgbBytes(frames)) << c.w;  // FLC keeps the palette exactly
    }
    // The unchanged frame shares its buffer, and one palette serves: 8 bits.
    EXPECT_EQ(read.SampleAddress(0, 1), read.SampleAddress(0, 2));
    EXPECT_EQ(ParseBitmapHeader(*read.Stream(0).format)->bit_count, 8);
  }
}

TEST(FlicFiles, SmallChangesBecomeSmallDeltasAndSpeedFollowsTheFormat) {
  StillImage a = test::Noise(320, 200, true, 3);
  StillImage b = a;
  b.Row(100)[100] ^= 1;
  for (bool fli : {false, true}) {
    const Bytes file = WriteFlic(test::FirstStream(test::StoreOf({a, b, b}, 10, 1)), fli);
    const Bytes first = WriteFlic(test::FirstStream(test::StoreOf({a}, 10, 1)), fli);
    // The second frame holds one small delta chunk, the third is an empty frame chunk.
    EXPECT_LT(file.size() - first.size(), 48u + 16u) << fli;
    const MovieStore read = ReadFlic(file);
    EXPECT_EQ(read.Stream(0).info.rate, fli ? 70u : 1000u);
    EXPECT_EQ(read.Stream(0).info.scale, fli ? 7u : 100u);
  }
}

// A FLIC file built by hand: header, then chunks.
class HandMade {
 public:
  HandMade(bool fli, std::uint16_t frames, std::uint16_t w, std::uint16_t h) : bytes_(128, 0) {
    Set16(4, fli ? kFliMagic : kFlcMagic);
    Set16(6, frames);
    Set16(8, w);
    Set16(10, h);
    Set16(12, 8);
    Set16(16, 5);
  }
  // A frame chunk of sub-chunks (type, payload).
  HandMade& Frame(std::vector<std::pair<std::uint16_t, Bytes>> chunks) {
    Bytes frame = {0, 0, 0, 0, 0xFA, 0xF1, static_cast<std::uint8_t>(chunks.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (auto& [type, body] : chunks) {
      const auto size = static_cast<std::uint32_t>(body.size() + 6);
      frame.insert(frame.end(), {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0, 0,
                                 static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8)});
      frame.insert(frame.end(), body.begin(), body.end());
    }
    return Chunk(std::move(frame));
  }
  // Any chunk with its size filled in.
  HandMade& Chunk(Bytes chunk) {
    const auto size = static_cast<std::uint32_t>(chunk.size());
    for (int i = 0; i < 4; ++i) chunk[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    return *this;
  }
  Bytes Done() {
    const auto size = static_cast<std::uint32_t>(bytes_.size());
    for (int i = 0; i < 4; ++i) bytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes_;
  }

 private:
  void Set16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  Bytes bytes_;
};

// COLOR_64 of three entries 1, 32, 63 (as red, green, blue of entry 1) and
// one of 256 colours for COLOR_256.
Bytes Color64() { return {1, 0, 1, 1, 1, 32, 63}; }
Bytes Color256() {
  Bytes b = {1, 0, 0, 0};
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), 9});
  return b;
}

TEST(FlicFiles, HandMadeFilesReadAsFfmpegsFirstFrames) {
  mosaro::test::TempDir dir;
  // 8 x 4 after a prefix chunk: BYTE_RUN lines, then DELTA_FLC (a line skip, a
  // repeat and a copy), BLACK, FLI_COPY, a stamp chunk to skip, and a ring
  // frame after the counted ones.
  Bytes brun;
  for (int y = 0; y < 4; ++y) {
    brun.insert(brun.end(), {2, 3, static_cast<std::uint8_t>(10 + y), static_cast<std::uint8_t>(-5), 1, 2, 3, 4, 5});
  }
  const Bytes delta = {2, 0, 0xFF, 0xFF, 2, 0, 0, static_cast<std::uint8_t>(-1), 5, 6, 0, 1, 7, 8, 1, 0, 2, 1, 9, 9};
  Bytes copy(32);
  for (int i = 0; i < 32; ++i) copy[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
  const Bytes prefix = {0, 0, 0, 0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes flc = HandMade(false, 4, 8, 4)
                        .Chunk(prefix)
                        .Frame({{kFlicColor256, Color256()}, {kFlicByteRun, brun}})
                        .Frame({{kFlicDeltaFlc, delta}, {18, {1, 2, 3}}})
                        .Frame({{kFlicBlack, {}}})
                        .Frame({{kFlicCopy, copy}})
                        .Frame({{kFlicByteRun, brun}})  // the ring frame
                        .Done();
  // FLI: COLOR_64 and DELTA_FLI (line 1, two lines: a copy, then a repeat).
  Bytes fli_brun;
  for (int y = 0; y < 4; ++y) fli_brun.insert(fli_brun.end(), {1, 6, 1});
  const Bytes lc = {1, 0, 2, 0, 1, 2, 2, 1, 1, 1, 3, static_cast<std::uint8_t>(-2), 0};
  const Bytes fli = HandMade(true, 2, 6, 4).Frame({{kFlicColor64, Color64()}, {kFlicByteRun, fli_brun}}).Frame({{kFlicDeltaFli, lc}}).Done();
  for (const auto& [name, file, frames] : {std::tuple{"h.flc", flc, 4u}, std::tuple{"h.fli", fli, 2u}}) {
    const std::string path = dir / name;
    Save(path, file);
    const MovieStore read = ReadFlic(file);
    ASSERT_EQ(read.SampleCount(0), frames) << name;
    const std::string ours = RgbBytes(FramesOf(read));
    const std::string theirs = FfmpegRgb(path);
    ASSERT_GE(theirs.size(), ours.size()) << name;
    EXPECT_EQ(theirs.substr(0, ours.size()), ours) << name;
  }
  // The last-pixel opcode of DELTA_FLC sets the line's last pixel (ffmpeg
  // puts it past the visible line, so our writer never uses it).
  const Bytes last = HandMade(false, 2, 5, 2)
                         .Frame({{kFlicColor256, Color256()}, {kFlicBlack, {}}})
                         .Frame({{kFlicDeltaFlc, {1, 0, 0xFF, 0xFF, 0x2A, 0x80, 0, 0}}})
                         .Done();
  const StillImage second = test::FrameOf(ReadFlic(last), 1);
  EXPECT_EQ(Bytes(second.Row(1) + 12, second.Row(1) + 15), (Bytes{42, 21, 9}));
  EXPECT_EQ(Bytes(second.Row(1) + 9, second.Row(1) + 12), (Bytes{0, 0, 9}));
  // The six-bit values 1, 32 and 63 read as 4, 130 and 255.
  const StillImage first = test::FrameOf(ReadFlic(fli), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(first.pixels.begin(), first.pixels.begin() + 3), (std::vector<std::uint8_t>{4, 130, 255}));
}

TEST(FlicFiles, PaletteChangesGiveTwentyFourBitFrames) {
  StillImage a = test::Noise(8, 4, true, 5);
  const Bytes one = WriteFlic(test::FirstStream(test::StoreOf({a, a}, 15, 1)), false);
  // A second frame that changes only colour 0 keeps its pixels and shows the new colour.
  const Bytes file = HandMade(false, 2, 2, 1)
                         .Frame({{kFlicColor256, Color256()}, {kFlicBlack, {}}})
                         .Frame({{kFlicColor256, {1, 0, 0, 1, 50, 60, 70}}})
                         .Done();
  const MovieStore read = ReadFlic(file);
  EXPECT_EQ(ParseBitmapHeader(*read.Stream(0).format)->bit_count, 24);
  EXPECT_EQ(test::FrameOf(read, 0).pixels, (Bytes{0, 0, 9, 0, 0, 9}));
  EXPECT_EQ(test::FrameOf(read, 1).pixels, (Bytes{50, 60, 70, 50, 60, 70}));
  EXPECT_EQ(ParseBitmapHeader(*ReadFlic(one).Stream(0).format)->bit_count, 8);
}

TEST(FlicFiles, DamagedFilesAreRefusedWithAMessage) {
  const Bytes good = WriteFlic(test::FirstStream(test::StoreOf(DeltaFrames(21, 7), 15, 1)), false);
  ASSERT_NO_THROW(ReadFlic(good));
  // Every cut of the file is refused, none crashes.
  for (std::size_t n = 0; n < good.size(); n += 1 + n / 64) {
    EXPECT_THROW(ReadFlic(std::span(good).first(n)), MovieError) << n;
  }
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  } cases[] = {
      {"magic", [](Bytes& b) { b[5] = 0; }},
      {"no frames", [](Bytes& b) { b[6] = b[7] = 0; }},
      {"width 0", [](Bytes& b) { b[8] = b[9] = 0; }},
      {"depth 16", [](Bytes& b) { b[12] = 16; }},
      {"chunk size past the file", [](Bytes& b) { b[128 + 3] = 0x7F; }},
      {"chunk size 0", [](Bytes& b) { b[128] = b[129] = b[130] = b[131] = 0; }},
      {"sub-chunk past its frame", [](Bytes& b) { b[128 + 16 + 2] = 0x7F; }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    EXPECT_THROW(ReadFlic(b), MovieError) << c.what;
  }
  // A frame larger than the limit is refused before anything is allocated.
  DecodeLimits small;
  small.frame_bytes = 100;
  EXPECT_THROW(ReadFlic(good, small), MovieError);
  small = {};
  small.total_bytes = 21 * 7 * 2;
  EXPECT_THROW(ReadFlic(good, small), MovieError);
}

TEST(FlicFiles, WriterRefusesWhatFlicCannotHold) {
  EXPECT_THROW(WriteFlic(test::FirstStream(test::StoreOf({test::Noise(4, 4, false, 1)})), false), MovieError);
}

}  // namespace
}  // namespace mosaro::movie
