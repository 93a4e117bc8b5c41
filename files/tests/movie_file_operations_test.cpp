/*
 * Exercises movie files from end to end through the layer and file interfaces: status codes,
 * information entries, blank streams, saving and reopening, foreign formats, stream copies,
 * sprites and playback. The movie tests mostly build a small movie or open one, reach its file
 * side with FileOf, change frames or entries, and compare pixels as flat byte vectors from
 * PictureBytes. Frames are addressed by time in seconds, the frame index times the frame duration,
 * and edits of several calls are bracketed by BeginEdit and EndEdit. Some tests use ffmpeg and
 * ffprobe as an independent writer or reader, so they need both tools installed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/interfaces/pict.h"
#include "files/blank_avi_stream.h"
#include "files/info_entries.h"
#include "files/movie_file_layer.h"
#include "files/movie_file_record.h"
#include "files/player_errors.h"
#include "files/sprite_movie.h"
#include "movie_test_support.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/store_stream.h"

namespace mosaro {
namespace {

using test::PatternPicture;
using test::PictureBytes;

// An odd width gives 24-bit rows padding: 7 * 3 = 21 bytes are stored as 24. Code that mixes up
// row length and stride then fails the comparisons, which a width of 4 or 8 would not show.
constexpr std::int32_t kWidth = 7;
constexpr std::int32_t kHeight = 5;
// Frame f starts at f * kFrame, so the time 2 * kFrame means the third frame.
constexpr double kFrame = 0.1;

using test::FileOf;
using test::Frame;

CMovieLayerPtr NewMovie(std::int32_t frames) { return test::NewMovie(kWidth, kHeight, kFrame, frames); }

std::string Entry(IMovieFile* file, double time, const std::string& key) {
  // The buffer starts with other text so that an absent key is seen to store an empty string, not
  // just to leave the buffer alone. Values read here must fit in 63 characters and a terminator.
  char buffer[64] = "junk";
  EXPECT_EQ(file->GetInfoEntry(time, key, buffer, sizeof buffer), S_OK);
  return buffer;
}

TEST(PlayerErrors, CodesMapToStatuses) {
  struct Case {
    std::uint16_t code;
    std::uint32_t status;
  };
  // The first four codes have statuses of their own. The last two keep their number in the low
  // half of 0x800E0000: 258 is 0x102, which gives 0x800E0102.
  for (const Case& c : {Case{0, 0}, Case{256, 0x80000002}, Case{263, 0x80000007}, Case{776, 0x80000001},
                        Case{5, 0x800E0005}, Case{258, 0x800E0102}}) {
    EXPECT_EQ(PlayerStatus(c.code), static_cast<HRESULT>(c.status)) << c.code;
  }
  // Recording returns the mapped status, 300 being 0x12C, and also keeps the code and text for
  // LastPlayerError, since a status alone cannot carry the message.
  const HRESULT status = RecordPlayerError(movie::MovieError(300, "The frame could not be found."));
  EXPECT_EQ(status, static_cast<HRESULT>(0x800E012C));
  EXPECT_EQ(LastPlayerError().code, 300);
  EXPECT_EQ(LastPlayerError().text, "The frame could not be found.");
}

TEST(InfoEntries, SamplesAreReadAndRewrittenLineByLine) {
  struct Read {
    const char* sample;
    const char* key;
    const char* value;  // null: no entry
  };
  // Keys match whole, so neither "Se" nor "Sel" finds a longer key, and a blank before the equals
  // sign counts as part of the key. Blanks around the line are dropped, empty lines are skipped
  // and the first of two equal keys wins. "A=" is an entry with an empty value, which differs from
  // no entry.
  for (const Read& r : {Read{"SelectionExtents=1 2 3 4\r\n", "SelectionExtents", "1 2 3 4"},
                        Read{"  A=x  \r\n", "A", "x"}, Read{"Sel=1\r\n", "Se", nullptr},
                        Read{"SelectionExtents=1\r\n", "Sel", nullptr}, Read{"A =1\r\n", "A", nullptr},
                        Read{"\r\n   \r\nB=2\r\nB=3\r\n", "B", "2"}, Read{"A=\r\n", "A", ""}}) {
    auto value = FindInfoEntry(r.sample, r.key);
    // The check is on the pointer, not the text, so the case with an empty value still demands
    // that an entry is found.
    if (r.value) {
      ASSERT_TRUE(value) << r.sample;
      EXPECT_EQ(*value, r.value) << r.sample;
    } else {
      EXPECT_FALSE(value) << r.sample;
    }
  }
  struct Write {
    const char* sample;
    const char* key;
    const char* value;
    const char* result;  // null: nothing to write
  };
  // A changed entry moves to the end: setting A to 3 in "A=1, B=2" gives B first. An empty value
  // drops each line with the key, both A=1 and A=4 in the third case. When no line remains the
  // sample becomes a bare line end, and removing an absent key gives no result at all.
  for (const Write& w : {Write{"\r\n", "A", "1", "A=1\r\n"}, Write{"A=1\r\nB=2\r\n", "A", "3", "B=2\r\nA=3\r\n"},
                         Write{"A=1\r\nB=2\r\nA=4\r\n", "A", "", "B=2\r\n"}, Write{"A=1\r\n", "A", "", "\r\n"},
                         Write{"B=2\r\n", "A", "", nullptr}}) {
    auto result = SetInfoEntryInSample(w.sample, w.key, w.value);
    if (w.result) {
      ASSERT_TRUE(result) << w.sample;
      EXPECT_EQ(*result, w.result) << w.sample;
    } else {
      EXPECT_FALSE(result) << w.sample;
    }
  }
}

TEST(InfoEntries, TheLayerKeepsOneLinePerKeyAndChecksTheBuffer) {
  CMovieLayerPtr layer = NewMovie(3);
  CMovieFilePtr file = FileOf(layer);
  // Asking for an entry in a movie that has none yet succeeds and yields an empty string; it is
  // not an error.
  EXPECT_EQ(Entry(file, kFrame, "SelectionExtents"), "");
  ASSERT_EQ(file->SetInfoEntry(kFrame, "SelectionExtents", "1 2 3 4"), S_OK);
  ASSERT_EQ(file->SetInfoEntry(kFrame, "Other", "x"), S_OK);
  // The second value for the key replaces the first and lands behind "Other", which is why the raw
  // sample read below lists "Other" first.
  ASSERT_EQ(file->SetInfoEntry(kFrame, "SelectionExtents", "5 6 7 8"), S_OK);
  EXPECT_EQ(Entry(file, kFrame, "SelectionExtents"), "5 6 7 8");
  EXPECT_EQ(Entry(file, kFrame, "Sel"), "");
  // Entries belong to one frame: what was set at the second frame is not seen at the first.
  EXPECT_EQ(Entry(file, 0.0, "SelectionExtents"), "");
  EXPECT_EQ(layer->HasChannels(kChannelInformation), 1);
  IAVIStream* info = nullptr;
  ASSERT_EQ(file->GetChannelStream(kChannelInformation, &info), S_OK);
  char sample[64] = {};
  std::int32_t bytes = 0;
  // Sample 1 is the frame at time 0.1. Reading it straight from the stream shows the stored text
  // itself, where a leftover line of the old value would be visible.
  ASSERT_EQ(info->Read(1, 1, sample, sizeof sample, &bytes, nullptr), S_OK);
  EXPECT_EQ(std::string(sample, static_cast<std::size_t>(bytes)), "Other=x\r\nSelectionExtents=5 6 7 8\r\n");
  AviStreamInfo stream_info;
  info->Info(&stream_info);
  // One frame got entries, yet the stream is three samples long: the information channel keeps the
  // length of the movie.
  EXPECT_EQ(stream_info.length, 3u);
  EXPECT_EQ(stream_info.flags & kStreamDisabled, kStreamDisabled);

  ASSERT_EQ(file->SetInfoEntry(0.0, "Ten", "0123456789"), S_OK);
  // Ten characters need eleven bytes with the terminator. A buffer of exactly ten is refused
  // rather than filled without its end, and so is a size of zero.
  char ten[10];
  EXPECT_EQ(file->GetInfoEntry(0.0, "Ten", ten, 10), kAviErrBufferTooSmall);
  char eleven[11];
  EXPECT_EQ(file->GetInfoEntry(0.0, "Ten", eleven, 11), S_OK);
  EXPECT_STREQ(eleven, "0123456789");
  EXPECT_EQ(file->GetInfoEntry(0.0, "Ten", eleven, 0), kAviErrBufferTooSmall);

  // An empty value removes the entry; when there is none nothing is written.
  ASSERT_EQ(file->SetInfoEntry(kFrame, "Other", ""), S_OK);
  EXPECT_EQ(Entry(file, kFrame, "Other"), "");
  EXPECT_EQ(Entry(file, kFrame, "SelectionExtents"), "5 6 7 8");
  // Removing an absent key inside an edit must store no sample, so the new version holds 0 bytes.
  // The edit itself still counts as one history level, even though it changed nothing.
  const std::int32_t levels = layer->GetHistoryLevels();
  layer->BeginEdit();
  ASSERT_EQ(file->SetInfoEntry(2 * kFrame, "Absent", ""), S_OK);
  layer->EndEdit(nullptr);
  EXPECT_EQ(layer->GetVersionMemorySize(layer->GetVersion(), 0), 0);
  EXPECT_EQ(layer->GetHistoryLevels(), levels + 1);
}

TEST(BlankAviStream, ColourFrameRepeatsThePixelWithZeroPadding) {
  // Rows with and without padding, one row, and a buffer that held other bytes.
  struct Case {
    std::int32_t width, height;
  };
  // Row lengths by width: 1 pixel is 3 bytes stored as 4, 4 pixels are 12 with no padding, 5 are
  // 15 stored as 16, and 7 are 21 stored as 24.
  for (const Case c : {Case{1, 1}, Case{1, 3}, Case{4, 3}, Case{5, 4}, Case{7, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    BlankStreamSpec spec;
    spec.frame_count = 2;
    spec.width = c.width;
    spec.height = c.height;
    spec.scale = 100000;
    spec.red = 10;
    spec.green = 20;
    spec.blue = 30;
    ComPtr<IAVIStream> stream(CreateBlankAviStream(spec));
    // Rounds the row up to a multiple of four bytes: for width 5, (15 + 3) / 4 * 4 = 16.
    const std::size_t stride = (static_cast<std::size_t>(c.width) * 3 + 3) / 4 * 4;
    // The fill value differs from the colour bytes and from zero, so a byte the stream forgets to
    // write, padding included, fails the loop below.
    std::vector<std::uint8_t> frame(stride * static_cast<std::size_t>(c.height), 0xEE);
    std::int32_t bytes = -1, samples = -1;
    ASSERT_EQ(stream->Read(0, 1, frame.data(), static_cast<std::int32_t>(frame.size()), &bytes, &samples), S_OK);
    ASSERT_EQ(bytes, static_cast<std::int32_t>(frame.size()));
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const std::size_t x = i % stride;
      // Pixels are stored blue, green, red, and what follows the last pixel is zero. At width 5,
      // bytes 0 to 14 repeat 30, 20, 10 and byte 15 is 0.
      const std::uint8_t expected = x >= static_cast<std::size_t>(c.width) * 3 ? 0 : x % 3 == 0 ? 30 : x % 3 == 1 ? 20 : 10;
      ASSERT_EQ(frame[i], expected) << "byte " << i;
    }
  }
}

// Sample 0 of a blank picture stream carries the whole frame, and later samples are empty, which
// tells the reader to keep showing it. A long blank channel therefore costs one frame of data.
TEST(BlankAviStream, GivesOneFullFrameThenRepeats) {
  BlankStreamSpec spec;
  spec.name = "Alpha Channel";
  spec.frame_count = 10;
  spec.bit_count = 24;
  spec.width = 3;
  spec.height = 2;
  spec.scale = 100000;
  spec.red = 1;
  spec.green = 2;
  spec.blue = 3;
  spec.disabled = true;
  ComPtr<IAVIStream> stream(CreateBlankAviStream(spec));
  // Three pixels take 9 bytes, padded to 12, and two rows make 24.
  std::uint8_t frame[24];
  std::int32_t bytes = -1, samples = -1;
  ASSERT_EQ(stream->Read(0, 1, frame, sizeof frame, &bytes, &samples), S_OK);
  EXPECT_EQ(bytes, 24);
  EXPECT_EQ(samples, 1);
  const std::uint8_t row[12] = {3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(frame, row, 12), 0);
  EXPECT_EQ(std::memcmp(frame + 12, row, 12), 0);
  // A buffer one byte short is refused; the frame is not cut to fit.
  EXPECT_EQ(stream->Read(0, 1, frame, 23, &bytes, &samples), kAviErrBufferTooSmall);
  // An empty sample still reports one sample read with 0 bytes. That sets it apart from a failed
  // read, and callers must not take the 0 for the end of the stream.
  ASSERT_EQ(stream->Read(1, 1, frame, sizeof frame, &bytes, &samples), S_OK);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(samples, 1);
  // Valid positions are 0 to 9, so 10 is out of range, and a request for zero samples is refused
  // as well.
  EXPECT_EQ(stream->Read(10, 1, frame, sizeof frame, &bytes, &samples), kAviErrBadParam);
  EXPECT_EQ(stream->Read(0, 0, frame, sizeof frame, &bytes, &samples), kAviErrBadParam);
  AviStreamInfo info;
  ASSERT_EQ(stream->Info(&info), S_OK);
  EXPECT_EQ(info.type, kStreamTypeVideo);
  EXPECT_EQ(info.handler, kHandlerDib);
  EXPECT_EQ(info.flags, kStreamDisabled);
  EXPECT_EQ(info.length, 10u);
  EXPECT_EQ(info.suggested_buffer_size, 24u);
  EXPECT_EQ(info.quality, -1);
  EXPECT_EQ(info.frame, (AviRect{0, 0, 3, 2}));
  EXPECT_EQ(info.name, "Alpha Channel");
  // Without a direction flag the search finds nothing. Backwards from 5 it reaches 0, the sample
  // with the full frame, which is where decoding has to start.
  EXPECT_EQ(stream->FindSample(5, 0), -1);
  EXPECT_EQ(stream->FindSample(5, kFindPrev), 0);
  EXPECT_EQ(stream->Write(0, 1, frame, 1, 0, nullptr, nullptr), kAviErrUnsupported);

  // At 8 bits the pixel value comes from the fourth component, not from red, green and blue.
  spec.bit_count = 8;
  spec.fourth = 77;
  ComPtr<IAVIStream> grey(CreateBlankAviStream(spec));
  std::int32_t format_size = 0;
  ASSERT_EQ(grey->ReadFormat(0, nullptr, &format_size), S_OK);
  // A 40-byte header is followed by 256 colours of 4 bytes, 1064 bytes in all. The first call
  // passes no buffer and only asks for this size.
  EXPECT_EQ(format_size, 40 + 4 * 256);
  std::vector<std::uint8_t> format(static_cast<std::size_t>(format_size));
  ASSERT_EQ(grey->ReadFormat(0, format.data(), &format_size), S_OK);
  // Entry 200 starts at byte 840. Its first component equals its index, as in a grey ramp.
  EXPECT_EQ(format[40 + 4 * 200], 200);
  // Three one-byte pixels are padded to 4, so two rows take 8 bytes. Byte 5 checked below is the
  // second pixel of the second row.
  std::uint8_t grey_frame[8];
  ASSERT_EQ(grey->Read(0, 1, grey_frame, sizeof grey_frame, &bytes, &samples), S_OK);
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(grey_frame[5], 77);

  // A bit count of 0 makes a text stream. Its format is reported as 2 bytes long while the
  // caller's buffer stays as it was, so the contents must not be relied on.
  spec.bit_count = 0;
  ComPtr<IAVIStream> text(CreateBlankAviStream(spec));
  std::uint8_t untouched[4] = {9, 9, 9, 9};
  format_size = 4;
  ASSERT_EQ(text->ReadFormat(0, untouched, &format_size), S_OK);
  EXPECT_EQ(format_size, 2);
  EXPECT_EQ(untouched[0], 9);
  char line[2];
  // Sample 7 holds an empty line of its own instead of repeating sample 0, so a search at 7 finds
  // 7 itself.
  ASSERT_EQ(text->Read(7, 1, line, 2, &bytes, &samples), S_OK);
  EXPECT_EQ(std::string(line, 2), "\r\n");
  EXPECT_EQ(text->FindSample(7, 0), 7);
}

// A movie of every channel, saved and opened again.
TEST(MovieFiles, AMovieOfEveryChannelIsWrittenAndReadBackEqual) {
  test::TempDir dir;
  const std::string path = dir / "channels.avi";
  CMovieLayerPtr layer = NewMovie(2);
  CMovieFilePtr file = FileOf(layer);
  ASSERT_EQ(layer->BeginEdit(), S_OK);
  for (int f = 0; f < 3; ++f) {
    const double t = f * kFrame;
    // The movie starts with two frames, so the third must be inserted at the end before it can be
    // replaced like the others.
    if (f == 2) {
      ASSERT_EQ(layer->InsertFrames(kChannelImage | kChannelAlpha, t, PatternPicture(kPictKindColor, kWidth, kHeight, 9), 1),
                S_OK);
    }
    ASSERT_EQ(layer->ReplaceFrame(kChannelImage | kChannelAlpha, t, PatternPicture(kPictKindColor, kWidth, kHeight, f)), S_OK);
    // Selection patterns start at 10 and mask patterns at 20, so channels swapped by a save or a
    // load would not compare equal.
    ASSERT_EQ(layer->ReplaceFrame(kChannelSelection, t, PatternPicture(kPictKindMatte, kWidth, kHeight, 10 + f)), S_OK);
    ASSERT_EQ(layer->ReplaceFrame(kChannelMask, t, PatternPicture(kPictKindMatte, kWidth, kHeight, 20 + f)), S_OK);
    ASSERT_EQ(file->SetInfoEntry(t, "SelectionExtents", std::to_string(f) + " 0 4 4"), S_OK);
  }
  ASSERT_EQ(layer->EndEdit(nullptr), S_OK);
  EXPECT_EQ(layer->GetFrameCount(), 3);
  // A save without the copy flag ties the movie to the new file and clears its modified state.
  ASSERT_EQ(file->SaveAs(path, 0, kAllChannels, nullptr), S_OK);
  EXPECT_EQ(file->IsModified(), 0);

  // A copy of the saved file, opened afresh.
  const std::string copy = dir / "copy.avi";
  ASSERT_EQ(file->SaveAs(copy, kSaveCopy, kAllChannels, nullptr), S_OK);
  CMovieLayerPtr back;
  ASSERT_EQ(OpenMovieFile(copy, "AVIVideo", 0x1000, kAllChannels, back.Out()), S_OK);
  EXPECT_EQ(back->GetFrameCount(), 3);
  EXPECT_EQ(back->HasChannels(kChannelImage | kChannelAlpha | kChannelSelection | kChannelMask | kChannelInformation), 1);
  for (int f = 0; f < 3; ++f) {
    const double t = f * kFrame;
    for (std::uint16_t channels : {std::uint16_t(kChannelImage | kChannelAlpha), kChannelSelection, kChannelMask}) {
      EXPECT_EQ(PictureBytes(Frame(back, channels, t)), PictureBytes(Frame(layer, channels, t))) << f << " " << channels;
    }
    EXPECT_EQ(Entry(FileOf(back), t, "SelectionExtents"), std::to_string(f) + " 0 4 4");
  }
  // Compares with the source pattern as well, because the check above would also pass if both
  // movies held the same wrong pixels.
  EXPECT_EQ(PictureBytes(Frame(back, kChannelImage | kChannelAlpha, kFrame)),
            PictureBytes(PatternPicture(kPictKindColor, kWidth, kHeight, 1)));

  // Stream names are read by another program, which shows that they are stored where AVI readers
  // look for titles.
  const std::string probe = test::RunTool("ffprobe -v error -show_streams -of compact '" + copy + "'");
  for (const char* name : {"New Mosaro Studio Avi Stream", "Alpha Channel", "Selection Channel", "Mask Channel",
                           "Information Channel"}) {
    EXPECT_NE(probe.find(std::string("tag:title=") + name), std::string::npos) << name << "\n" << probe;
  }
  // Decodes the first stream alone, and passthrough timing stops ffmpeg from adding or dropping
  // frames. The size check below then counts the three frames.
  const std::string decoded = test::RunTool("ffmpeg -v error -i '" + copy +
                                            "' -map 0:0 -f rawvideo -pix_fmt bgr24 -vsync passthrough -");
  const std::size_t row = kWidth * 3, stride = movie::DibStride(kWidth, 24);
  ASSERT_EQ(decoded.size(), 3 * row * kHeight);
  for (int f = 0; f < 3; ++f) {
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(back->GetFrameDib(kChannelImage, f * kFrame, &dib), S_OK);
    // Skips the 40-byte header; 24-bit frames have no palette after it.
    const std::uint8_t* bits = dib.data() + 40;
    for (int y = 0; y < kHeight; ++y) {
      // ffmpeg gives rows from the top without padding, while the DIB stores them from the bottom
      // with padding. Row 0 here is matched with the bytes at 4 * 24 = 96 of ours, and only the 21
      // bytes of pixels are compared.
      const std::string theirs = decoded.substr((f * kHeight + y) * row, row);
      const std::string ours(reinterpret_cast<const char*>(bits) + (kHeight - 1 - y) * stride, row);
      EXPECT_EQ(theirs, ours) << "frame " << f << " row " << y;
    }
  }
}

TEST(MovieFiles, AForeignMjpegFileOpensAndGivesItsFrames) {
  test::TempDir dir;
  const std::string path = dir / "foreign.avi";
  // Four frames of one flat colour at 5 per second, so a frame lasts 0.2. JPEG is lossy, hence the
  // tolerance of 6 on each component below.
  test::RunTool("ffmpeg -v error -f lavfi -i color=c=0x3060c0:size=32x16:rate=5 -frames:v 4 -c:v mjpeg -q:v 1 '" +
                path + "'");
  CMovieLayerPtr layer;
  ASSERT_EQ(OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, layer.Out()), S_OK);
  EXPECT_EQ(layer->GetFrameCount(), 4);
  EXPECT_EQ(layer->GetWidth(), 32);
  EXPECT_EQ(layer->GetHeight(), 16);
  EXPECT_NEAR(layer->GetFrameDuration(), 0.2, 1e-9);
  const auto pixels = PictureBytes(Frame(layer, kChannelImage, 3 * 0.2));
  ASSERT_EQ(pixels.size(), 32u * 16 * 4);
  EXPECT_NEAR(pixels[0], 0x30, 6);
  EXPECT_NEAR(pixels[1], 0x60, 6);
  EXPECT_NEAR(pixels[2], 0xc0, 6);
  EXPECT_EQ(pixels[3], 255);
}

TEST(MovieFiles, PaletteFramesReadInTheirColours) {
  test::TempDir dir;
  const std::string path = dir / "palette.avi";
  test::RunTool("ffmpeg -v error -f lavfi -i testsrc=size=24x12:rate=5 -frames:v 2 -pix_fmt pal8 -c:v rawvideo '" +
                path + "'");
  CMovieLayerPtr layer;
  ASSERT_EQ(OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, layer.Out()), S_OK);
  // The value follows the depth of the image frames: 8 for this palette file, and 24 once a
  // picture has been written.
  EXPECT_EQ(layer->GetParameter7(), 8);
  const std::string rgba = test::RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -");
  ASSERT_EQ(rgba.size(), 2u * 24 * 12 * 4);
  // Compares one frame with ffmpeg's output, where frames lie end to end: each is 24 * 12 * 4 =
  // 1152 bytes, so frame 1 starts at 1152. Alpha bytes are skipped, as only the colours are in
  // question.
  auto expect_frame = [&](int f) {
    const auto ours = PictureBytes(Frame(layer, kChannelImage, f * 0.2));
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (i % 4 == 3) continue;
      ASSERT_EQ(ours[i], static_cast<std::uint8_t>(rgba[f * ours.size() + i])) << "frame " << f << " byte " << i;
    }
  };
  expect_frame(0);
  expect_frame(1);
  // Writing a picture turns the image into 24-bit frames, keeping the others.
  ComPtr<IPict> picture = PatternPicture(kPictKindColor, 24, 12, 3);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage | kChannelAlpha, 0.0, picture), S_OK);
  EXPECT_EQ(layer->GetParameter7(), 24);
  EXPECT_EQ(PictureBytes(Frame(layer, kChannelImage | kChannelAlpha, 0.0)), PictureBytes(picture));
  // The second frame must still give its palette colours although the movie now reports 24 bits.
  expect_frame(1);
}

// The memory the open movies' stores hold in samples.
std::int64_t StoreMemory() {
  std::int64_t bytes = 0;
  // The sum runs over the open records, not one movie, so a test that expects an exact figure must
  // hold no other movie with samples in memory.
  ForEachMovieFileRecord([&](MovieFileRecord& record) { bytes += record.store->MemoryBytes(); });
  return bytes;
}

// Files whose frames are not the ones pictures are written in (top-down,
// palette, 32 bits): the first picture written changes that frame alone in
// memory; every other frame reads as before (converted when it is read),
// undo gives the file's frames back, and a save writes them all.
TEST(MovieFiles, TheFirstPictureWrittenIntoAForeignFormatConvertsNoOtherFrameInMemory) {
  // These must agree with the size and frame count in the ffmpeg command below, which spells them
  // out again.
  constexpr std::int32_t kW = 24, kH = 12, kFrames = 5;
  for (const char* pix_fmt : {"bgr24", "pal8", "bgra"}) {
    SCOPED_TRACE(pix_fmt);
    test::TempDir dir;
    const std::string path = dir / "foreign.avi";
    test::RunTool(std::string("ffmpeg -v error -f lavfi -i testsrc=size=24x12:rate=5 -frames:v 5 -pix_fmt ") + pix_fmt +
                  " -c:v rawvideo '" + path + "'");
    CMovieLayerPtr layer;
    ASSERT_EQ(OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, layer.Out()), S_OK);
    std::vector<std::vector<std::uint8_t>> before;
    // Taken before the edit, as the reference for the untouched frames and for the undo.
    for (int f = 0; f < kFrames; ++f) before.push_back(PictureBytes(Frame(layer, kChannelImage, f * 0.2)));
    ComPtr<IPict> picture = PatternPicture(kPictKindColor, kW, kH, 3);
    // The image alone is written: it reads back opaque.
    auto written = PictureBytes(picture);
    for (std::size_t i = 3; i < written.size(); i += 4) written[i] = 255;
    ASSERT_EQ(layer->BeginEdit(), S_OK);
    ASSERT_EQ(layer->ReplaceFrame(kChannelImage, 2 * 0.2, picture), S_OK);
    ASSERT_EQ(layer->EndEdit(nullptr), S_OK);
    // One 24-bit frame is 72 * 12 = 864 bytes. Converting all five on the first write would hold
    // 4320.
    EXPECT_EQ(StoreMemory(), movie::DibImageSize(kW, kH, 24)) << "only the frame written is held";
    EXPECT_EQ(layer->GetParameter7(), 24);
    // Takes the movie as an argument so that the edited movie, its saved copy and the undone movie
    // meet the same check; only frame 2 differs between the edited and the original state.
    const auto expect_frames = [&](IMovieLayer* movie, bool edited) {
      for (int f = 0; f < kFrames; ++f) {
        const auto& want = edited && f == 2 ? written : before[static_cast<std::size_t>(f)];
        EXPECT_EQ(PictureBytes(Frame(movie, kChannelImage, f * 0.2)), want) << "frame " << f;
      }
    };
    expect_frames(layer, true);
    // Saved as a copy, so the movie stays on the foreign file and the undo below can get that
    // file's frames back.
    ASSERT_EQ(FileOf(layer)->SaveAs(dir / "saved.avi", kSaveCopy, kAllChannels, nullptr), S_OK);
    CMovieLayerPtr saved;
    ASSERT_EQ(OpenMovieFile(dir / "saved.avi", "AVIVideo", 0x1000, kAllChannels, saved.Out()), S_OK);
    expect_frames(saved, true);
    ASSERT_EQ(layer->RevertToVersion(0), S_OK);
    expect_frames(layer, false);
  }
}

TEST(MovieFiles, SavingAMaskThatLeavesNoStreamWritesNothing) {
  test::TempDir dir;
  CMovieLayerPtr layer = NewMovie(1);
  // The movie has no mask channel, so a save limited to masks has no stream to write. It fails
  // before a file is made.
  EXPECT_EQ(FileOf(layer)->SaveAs(dir / "nothing.avi", 0, kChannelMask, nullptr), E_NOTIMPL);
  EXPECT_FALSE(std::filesystem::exists(dir / "nothing.avi"));
}

TEST(MovieFiles, StreamsCopiedIntoAnEmptyMovieBringTheirChannels) {
  CMovieLayerPtr source = NewMovie(4);
  for (int f = 0; f < 4; ++f) {
    ASSERT_EQ(source->ReplaceFrame(kChannelImage | kChannelAlpha, f * kFrame, PatternPicture(kPictKindColor, kWidth, kHeight, f)),
              S_OK);
  }
  CMovieLayerPtr target;
  // The target has a size and a frame duration but no frames, so its length must come from the
  // streams written into it.
  ASSERT_EQ(CreateMovieFile("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, 0, target.Out()), S_OK);
  EXPECT_EQ(target->GetFrameCount(), 0);
  ASSERT_EQ(target->BeginEdit(), S_OK);
  for (std::uint16_t channel : {kChannelImage, kChannelAlpha}) {
    IAVIStream* stream = nullptr;
    ASSERT_EQ(FileOf(source)->GetChannelStream(channel, &stream), S_OK);
    // Takes samples 1 and 2 of the source. Target frame 1 is therefore source frame 2, which the
    // last check compares with pattern 2.
    std::int32_t start = 1, length = 2;
    ComPtr<IAVIStream> copy;
    ASSERT_EQ(movie::EditStreamCopy(stream, &start, &length, copy.Out()), S_OK);
    ASSERT_EQ(FileOf(target)->WriteChannel(channel, 0.0, 2 * kFrame, copy, 1), S_OK);
  }
  // Mask 0 (a stream of no known channel) is refused; the copy goes on.
  EXPECT_EQ(FileOf(target)->WriteChannel(0, 0.0, kFrame, nullptr, 1), E_NOTIMPL);
  ASSERT_EQ(target->EndEdit(nullptr), S_OK);
  EXPECT_EQ(target->GetFrameCount(), 2);
  for (std::uint16_t channel : {kChannelImage, kChannelAlpha}) {
    IAVIStream* stream = nullptr;
    ASSERT_EQ(FileOf(target)->GetChannelStream(channel, &stream), S_OK);
    AviStreamInfo info;
    stream->Info(&info);
    EXPECT_EQ(info.length, 2u) << channel;
  }
  EXPECT_EQ(PictureBytes(Frame(target, kChannelImage | kChannelAlpha, kFrame)),
            PictureBytes(PatternPicture(kPictKindColor, kWidth, kHeight, 2)));
}

TEST(MovieFiles, CreatedChannelsKeepTheMovieLength) {
  CMovieLayerPtr layer = NewMovie(4);
  CMovieFilePtr file = FileOf(layer);
  // The fourth colour value, 9, fills the selection and the mask; the three before it stay 0.
  ASSERT_EQ(file->CreateChannels(kChannelSelection | kChannelMask, 0.0, 4 * kFrame, 0, 0, 0, 0, 0, 0, 0, 9, 1), S_OK);
  for (std::uint16_t channel : {kChannelSelection, kChannelMask}) {
    IAVIStream* stream = nullptr;
    ASSERT_EQ(file->GetChannelStream(channel, &stream), S_OK);
    AviStreamInfo info;
    stream->Info(&info);
    EXPECT_EQ(info.length, 4u) << channel;
    EXPECT_EQ(PictureBytes(Frame(layer, channel, 3 * kFrame))[0], 9) << channel;
  }
  // Inserting into channels that exist lengthens them all alike.
  ASSERT_EQ(file->CreateChannels(kChannelImage | kChannelAlpha, kFrame, 2 * kFrame, 0, 0, 0, 0, 1, 2, 3, 4, 1), S_OK);
  // Two frames inserted at frame 1 turn 4 into 6. They become frames 1 and 2, and the later one is
  // read below.
  EXPECT_EQ(layer->GetFrameCount(), 6);
  const auto inserted = PictureBytes(Frame(layer, kChannelImage | kChannelAlpha, 2 * kFrame));
  EXPECT_EQ(std::vector<int>(inserted.begin(), inserted.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST(SpriteMovie, OpensMoviesWithAnImageChannel) {
  test::TempDir dir;
  CMovieLayerPtr movie = NewMovie(2);
  ASSERT_EQ(FileOf(movie)->SaveAs(dir / "sprite.avi", kSaveCopy, kAllChannels, nullptr), S_OK);
  ASSERT_EQ(FileOf(movie)->SaveAs(dir / "alpha-only.avi", kSaveCopy, kChannelAlpha, nullptr), S_OK);
  // This flag is shared by the whole process, so it is cleared first. A refused open leaves it
  // alone, and a successful one sets it.
  SpriteSourceIsMovie() = false;
  CMovieLayerPtr sprite;
  EXPECT_EQ(OpenSpriteMovie(dir / "alpha-only.avi", sprite.Out()), E_NOTIMPL);
  EXPECT_FALSE(sprite);
  EXPECT_FALSE(SpriteSourceIsMovie());
  ASSERT_EQ(OpenSpriteMovie(dir / "sprite.avi", sprite.Out()), S_OK);
  EXPECT_TRUE(SpriteSourceIsMovie());
  EXPECT_EQ(sprite->GetFrameCount(), 2);
  // A file that cannot be opened reports a player status, unlike the movie without an image, which
  // is refused with E_NOTIMPL.
  EXPECT_EQ(StatusFacility(OpenSpriteMovie(dir / "missing.avi", sprite.Out())), kFacilityPlayer);
}

// Keeps the first byte, the red of the first pixel, of each frame shown, which is enough to tell
// frames apart when each has its own red. It takes no lock, so it counts on being called from the
// thread that reads it.
class RecordingSink : public IPlaybackSink {
 public:
  void ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect&) override {
    shown.push_back(PictureBytes(frame)[0]);
    last_image = image;
  }
  std::vector<int> shown;
  MovieRect last_image;
};

TEST(MoviePlayback, PlaysTheRangeOnTheCallersTicks) {
  CMovieLayerPtr layer = NewMovie(3);
  for (int f = 0; f < 3; ++f) {
    ComPtr<IPict> p = PatternPicture(kPictKindColor, kWidth, kHeight, 0);
    ComPtr<IPictAccess> access;
    p->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    // Red is the frame number plus one: frames 0, 1 and 2 show up in the sink as 1, 2 and 3.
    access->FillRect(0, 0, kWidth, kHeight, static_cast<std::uint8_t>(f + 1), 0, 0, 255);
    layer->ReplaceFrame(kChannelImage, f * kFrame, p);
  }
  CMovieFilePtr file = FileOf(layer);
  RecordingSink sink;
  // Stopping a movie that is not playing succeeds.
  ASSERT_EQ(file->StopPlaying(), S_OK);
  ASSERT_EQ(file->SetPlayFrom(kFrame), S_OK);
  ASSERT_EQ(file->SetPlayTo(2 * kFrame), S_OK);
  // Play shows the first frame of the range before it returns, so the sink can be checked at once.
  ASSERT_EQ(file->Play(&sink, MovieRect{0, 0, kWidth, kHeight}, MovieRect{0, 0, 70, 50}), S_OK);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown.front(), 2);
  EXPECT_EQ(sink.last_image, (MovieRect{0, 0, kWidth, kHeight}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Playback is moved on by these queries, which give 1 while it runs and 0 at the end. The
  // deadline keeps a playback that never ends from hanging the test.
  while (file->QueryPlayback() == 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(file->QueryPlayback(), 0);
  EXPECT_EQ(sink.shown.back(), 3);
  // The number of frames shown depends on timing, so only their values are checked: frames 1 and
  // 2, both ends of the range, and never frame 0.
  for (int red : sink.shown) EXPECT_TRUE(red == 2 || red == 3) << red;
  ASSERT_EQ(file->StopPlaying(), S_OK);
  EXPECT_NEAR(file->GetPlayTime(), 2 * kFrame, 1e-9);
}

}  // namespace
}  // namespace mosaro
