// The selection's rectangles kept in the information channel.

#include <gtest/gtest.h>

#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "model/key_track.h"
#include "model/selection_extents.h"
#include "model/tests/movie_fixture.h"

namespace mosaro {
namespace {

using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::NewMovie;

TEST(SelectionExtentText, OnlyFourIntegersNamingARectangleGiveOne) {
  struct Case {
    const char* text;
    IntRect rect;
  };
  // Whatever is refused comes out as the empty rectangle, and so do rectangles without area: "5 5
  // 3 3" gives {} and not its own four numbers. Blanks and tabs may surround the numbers, but
  // commas may not separate them.
  const Case cases[] = {
      {"1 2 5 6", {1, 2, 5, 6}},
      {"  -3 0 4\t7  ", {-3, 0, 4, 7}},
      {"", {}},
      {"1 2 5", {}},
      {"1 2 5 6 7", {}},
      {"1 2 5 x", {}},
      {"1,2,5,6", {}},
      {"12 5 6", {}},
      {"5 5 3 3", {}},  // reversed: empty
      {"1 1 1 9", {}},  // no width
      {"99999999999 0 1 1", {}},
      {"0000000000000000000001 2 3000000000004 5", {}},  // 40 bytes or more
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSelectionExtent(c.text), c.rect) << '"' << c.text << '"';
  EXPECT_EQ(FormatSelectionExtent({1, -2, 30, 4}), "1 -2 30 4");
}

// Works on a movie of ten frames of 0.1 seconds. Both pointers refer to the same layer: movie for
// its frames, file for its channels and information entries.
class SelectionExtents : public ::testing::Test {
 protected:
  SelectionExtents() : movie(NewMovie(10)) {
    movie->QueryInterface(IMovieFile::kIid, file.OutVoid());
  }
  void AddSelectionChannel() {
    ThrowIfFailed(file->CreateChannels(kChannelSelection, 0.0, 10 * kFrame, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  std::string Entry(double t) {
    char buffer[40] = {};
    // The read must succeed even at a frame without a rectangle, where the entry is empty.
    EXPECT_EQ(file->GetInfoEntry(t, kSelectionExtentsEntry, buffer, 40), S_OK);
    return buffer;
  }
  ComPtr<test::RecordingMovieFileLayer> movie;
  ComPtr<IMovieFile> file;
};

TEST_F(SelectionExtents, AKeyAtHalfASecondIsWrittenAtThatFrameAndReadBack) {
  AddSelectionChannel();
  // Surplus information samples past the last frame are cut off.
  EXPECT_EQ(file->CreateChannels(kChannelInformation, 0.0, 14 * kFrame, 0, 0, 0, 0, 0, 0, 0, 0, 0), S_OK);
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, 0.5, {1, 2, 5, 6});
  EXPECT_TRUE(SaveSelectionExtents(movie.get(), track.get()));
  // The key at 0.5 belongs to frame 0.5 / 0.1 = 5, and the other nine frames must hold an empty
  // entry.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Entry(i * kFrame), i == 5 ? "1 2 5 6" : "") << i;
  IAVIStream* stream = nullptr;
  ASSERT_EQ(file->GetChannelStream(kChannelInformation, &stream), S_OK);
  AviStreamInfo info;
  stream->Info(&info);
  // The channel was made with 14 samples, four more than the movie has frames; saving brings it
  // down to ten.
  EXPECT_EQ(info.length, 10u);

  ComPtr<IKeyTrack> read(LoadSelectionExtents(movie.get()));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->GetKeyCount(), 1);
  EXPECT_NEAR(read->GetFirstKeyTime(), 0.5, 1e-10);
  EXPECT_EQ(read->GetValueAt(0.5)->GetRect(), (IntRect{1, 2, 5, 6}));
}

TEST_F(SelectionExtents, BadEntriesGiveNoKeyAndTheReadGoesOn) {
  AddSelectionChannel();
  ThrowIfFailed(file->SetInfoEntry(0.0, kSelectionExtentsEntry, "not a rectangle"));
  // Sixty characters do not fit the 40 bytes an entry is read into. This must count as a bad entry
  // and must not end the scan before the good one at 0.2.
  ThrowIfFailed(file->SetInfoEntry(0.1, kSelectionExtentsEntry, std::string(60, '7')));
  ThrowIfFailed(file->SetInfoEntry(0.2, kSelectionExtentsEntry, "0 0 2 2"));
  ComPtr<IKeyTrack> read(LoadSelectionExtents(movie.get()));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->GetKeyCount(), 1);
  EXPECT_NEAR(read->GetFirstKeyTime(), 0.2, 1e-10);
}

TEST_F(SelectionExtents, WithoutEntriesTheChannelStaysAndItsFramesGiveTheRectangles) {
  AddSelectionChannel();
  ComPtr<IPict> selection = test::SolidPicture(kPictKindMatte, {0, 0, 0, 0});
  ComPtr<IPictAccess> access;
  ThrowIfFailed(selection->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
  // The arguments are a corner and a size, so the filled area is {2, 1, 2 + 3, 1 + 2} = {2, 1, 5,
  // 3}, the rectangle expected below.
  ThrowIfFailed(access->FillRect(2, 1, 3, 2, 0, 0, 0, 255));
  // Ends the write access before the picture is handed to the movie.
  access.Release();
  ThrowIfFailed(movie->ReplaceFrame(kChannelSelection, 0.3, selection.get()));

  ComPtr<IKeyTrack> read(LoadSelectionExtents(movie.get()));
  ASSERT_TRUE(read);
  // Frames whose selection is blank give no key, so only the frame at 0.3 does.
  ASSERT_EQ(read->GetKeyCount(), 1);
  EXPECT_NEAR(read->GetFirstKeyTime(), 0.3, 1e-10);
  EXPECT_EQ(read->GetValueAt(0.3)->GetRect(), (IntRect{2, 1, 5, 3}));
  // The selection itself is still there.
  EXPECT_EQ(test::PixelAt(ComPtr<IPict>([&] {
              IPict* p = nullptr;
              movie->GetFramePicture(kChannelSelection, 0.3, nullptr, &p, nullptr);
              return p;
            }()).get(), 3, 2)[0],
            255);
}

TEST_F(SelectionExtents, AMovieWithoutASelectionChannelHasNoneAndSavesEmptyEntries) {
  EXPECT_EQ(LoadSelectionExtents(movie.get()), nullptr);
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, 0.2, {1, 1, 2, 2});
  // Saving reports false without a selection channel, yet the entry can be read afterwards and is
  // empty: the rectangle in the track is not written.
  EXPECT_FALSE(SaveSelectionExtents(movie.get(), track.get()));
  EXPECT_EQ(Entry(0.2), "");
}

}  // namespace
}  // namespace mosaro
