/*
 * Checks a stream that holds its own copy of part of a movie, or a single picture, and refuses
 * edits. A stream is filled through InitFromRange or InitFromPicture, and its frames are then read
 * through GetFrameReader and compared with the pixels they came from. It can be cloned, or turned
 * into AVI bytes by MakeClipboardAvi and rebuilt from them by CreateAviStreamFromAvi. The fixture
 * installs a movie file factory and makes a five-frame source movie, so the factory is in place
 * before a test body runs and is put back afterwards.
 */
#include "model/avi_video_stream.h"

#include <gtest/gtest.h>

#include "model/avi_channel_streams.h"
#include "model/avi_video_layer.h"
#include "model/movie_factory.h"
#include "movie_fixture.h"
#include "platform/movie/movie_error.h"

namespace mosaro {
namespace {

using test::FrameColour;
using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::NewMovie;
using test::PixelAt;
using test::Rgba;
using test::SolidPicture;

const Rgba kBlack{0, 0, 0, 0};

class StreamTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so previous_ has to stay declared above movie:
  // that is what installs the factory before NewMovie runs. The destructor body puts the old
  // factory back first, and movie is released after it.
  StreamTest() : previous_(SetMovieFileFactory(&MovieFileFactory())), movie(NewMovie(5)) {}
  ~StreamTest() override { SetMovieFileFactory(previous_); }

  static ComPtr<CAviVideoStream> NewStream() { return ComPtr<CAviVideoStream>(NewComObject<CAviVideoStream>()); }
  // Times are in seconds from the start of the stream, not of the movie it was copied from.
  static ComPtr<IPict> FrameOf(IAviLayer* stream, double time) {
    return ComPtr<IPict>(stream->GetFrameReader()->GetFrameAt(time));
  }

 private:
  IMovieFileFactory* previous_;

 protected:
  ComPtr<test::RecordingMovieFileLayer> movie;
};

TEST_F(StreamTest, ARangeOfAMovieIsCopiedIntoAMovieOfItsOwn) {
  ComPtr<CAviVideoStream> stream = NewStream();
  // The rectangle gives edges, not a size: 6 - 2 and 5 - 1 make the 4 x 4 checked below. The two
  // times are a start and a length, so 0.1 and 0.3 take in source frames 1, 2 and 3.
  ASSERT_EQ(stream->InitFromRange(movie, 9, IntRect{2, 1, 6, 5}, 0.1, 0.3, kChannelImage | kChannelAlpha, false),
            S_OK);
  ASSERT_TRUE(stream->GetMovieLayer());
  EXPECT_NE(stream->GetMovieLayer(), static_cast<IMovieLayer*>(movie.get()));
  EXPECT_EQ(stream->GetMovieLayer()->GetFrameCount(), 3);
  EXPECT_EQ(stream->GetNumber(), 9);
  // The mask reads 15 although just image and alpha were requested; it is not the same value as
  // GetChannelBits, which later tests check.
  EXPECT_EQ(stream->GetChannelMask(), 15);
  EXPECT_EQ(stream->GetWidth(), 4);
  EXPECT_EQ(stream->GetHeight(), 4);
  EXPECT_DOUBLE_EQ(stream->GetLength(), 0.3);
  EXPECT_DOUBLE_EQ(stream->GetStartTime(), 0.1);
  EXPECT_NEAR(stream->GetFrameDuration(), kFrame, 1e-9);
  for (int i = 0; i < 3; ++i) {
    ComPtr<IPict> frame = FrameOf(stream, i * kFrame);
    ASSERT_EQ(frame->GetWidth(), 4);
    // Stream frame 0 is source frame 1, hence the offset of one.
    EXPECT_EQ(PixelAt(frame, 0, 0), FrameColour(i + 1)) << i;
  }
  // Changing the source afterwards leaves the copy alone.
  ASSERT_EQ(movie->ReplaceFrame(kChannelImage | kChannelAlpha, 0.1, SolidPicture(kPictKindColor, kBlack)), S_OK);
  EXPECT_EQ(PixelAt(FrameOf(stream, 0.0), 0, 0), FrameColour(1));
}

TEST_F(StreamTest, ClippingToTheSelectionAppliesItOnlyWhenTheBitsCarryIt) {
  ComPtr<IAviLayer> selection(CreateAviVideoLayer());
  // The selection layer writes into the same movie the stream is later cut from, so it has to be
  // filled before InitFromRange copies the range.
  selection->Init(movie, kChannelSelection, 2, nullptr, false);
  ComPtr<IPict> left = SolidPicture(kPictKindMatte, kBlack);
  ComPtr<IPictAccess> access;
  ASSERT_EQ(left->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()), S_OK);
  // Selects source columns 0 to 3 over the full height; the rest of the matte stays at zero.
  ASSERT_EQ(access->FillRect(0, 0, 4, kHeight, 0, 0, 0, 255), S_OK);
  selection->PutFrame(left, nullptr, 0.0, nullptr, false);
  struct Case {
    std::uint16_t bits;
    bool clipped;
  };
  // Clipping is requested in both cases through the last argument. 13 is 5 plus 8, the selection
  // bit, so the second case has no selection to clip with and keeps the whole frame.
  for (const Case& c : {Case{13, true}, Case{5, false}}) {
    ComPtr<CAviVideoStream> stream = NewStream();
    ASSERT_EQ(stream->InitFromRange(movie, 1, IntRect{2, 1, 6, 5}, 0.0, 0.1, c.bits, true), S_OK);
    ComPtr<IPict> frame = FrameOf(stream, 0.0);
    // The copy starts at source column 2, so its column 1 is source column 3, inside the
    // selection, and its column 3 is source column 5, outside it.
    EXPECT_EQ(PixelAt(frame, 1, 0), FrameColour(0)) << c.bits;
    EXPECT_EQ(PixelAt(frame, 3, 0), c.clipped ? kBlack : FrameColour(0)) << c.bits;
  }
}

TEST_F(StreamTest, AStreamIsReadOnly) {
  ComPtr<CAviVideoStream> stream = NewStream();
  ASSERT_EQ(stream->InitFromRange(movie, 1, IntRect{0, 0, kWidth, kHeight}, 0.0, 0.2, 5, false), S_OK);
  ComPtr<IPict> picture = SolidPicture(kPictKindColor, kBlack);
  EXPECT_THROW(stream->PutFrame(picture, nullptr, 0.0, nullptr, false), CNotSupportedException);
  EXPECT_THROW(stream->PutFrameMasked(picture, nullptr, 0.0, true, nullptr, nullptr, false), CNotSupportedException);
  EXPECT_THROW(stream->InsertFrames(picture, 0.0, 1, nullptr), CNotSupportedException);
  EXPECT_THROW(stream->DuplicateFrames(0.0, 0.0, 0.1, nullptr, 2), CNotSupportedException);
  EXPECT_THROW(stream->RemoveFrames(0.0, 0.0, nullptr), CNotSupportedException);
  // Init is refused with a different exception from the edits: a stream gets its contents from
  // InitFromRange or InitFromPicture instead.
  EXPECT_THROW(stream->Init(movie, 5, 1, nullptr, false), CUserException);
  EXPECT_EQ(stream->GetEditSession(), nullptr);
  EXPECT_FALSE(stream->HasCachedFrame());
  // Starts out as a non-null pointer, so the check below proves that a failed QueryInterface
  // clears it.
  void* out = &out;
  EXPECT_EQ(stream->QueryInterface(IMovieLayer::kIid, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(QueryAs<IMovieStreamInit>(static_cast<IAviLayer*>(stream.get())));
}

TEST_F(StreamTest, APictureStreamShowsItsPictureAndKeepsTheMovieItIsRealisedInto) {
  struct Case {
    Guid kind;
    std::uint16_t bits;
  };
  // The picture's kind decides the channel bits: a colour picture gives 5, a matte 4.
  for (const Case& c : {Case{kPictKindColor, 5}, Case{kPictKindMatte, 4}}) {
    ComPtr<IPict> picture = SolidPicture(c.kind, {40, 50, 60, 255});
    // The expected value is read back from the picture and not taken from the constant, because a
    // matte need not return the colour it was filled with.
    const Rgba shown = PixelAt(picture, 0, 0);
    ComPtr<CAviVideoStream> stream = NewStream();
    ASSERT_EQ(stream->InitFromPicture(picture, 4, IntRect{0, 0, kWidth, kHeight}, 0.5, 0.7), S_OK);
    EXPECT_EQ(stream->GetChannelBits(), c.bits);
    // Until Realize runs there is no movie and frames come straight from the picture. It counts as
    // one frame lasting the whole length, so the frame duration is 0.7.
    EXPECT_EQ(stream->GetMovieLayer(), nullptr);
    EXPECT_DOUBLE_EQ(stream->GetFrameDuration(), 0.7);
    EXPECT_EQ(PixelAt(FrameOf(stream, 0.0), 2, 2), shown);

    ASSERT_EQ(stream->Realize(), S_OK);
    ASSERT_TRUE(stream->GetMovieLayer());
    EXPECT_EQ(stream->GetMovieLayer()->GetFrameCount(), 1);
    // Once the duration comes from a movie it is compared within a tolerance, where the picture
    // stream gave 0.7 directly.
    EXPECT_NEAR(stream->GetFrameDuration(), 0.7, 1e-6);
    EXPECT_EQ(PixelAt(FrameOf(stream, 0.0), 2, 2), shown);

    ComPtr<IAviLayer> clone;
    ASSERT_EQ(stream->Clone(clone.Out()), S_OK);
    // The clone gets a movie of its own while number and length carry over.
    EXPECT_NE(clone->GetMovieLayer(), stream->GetMovieLayer());
    EXPECT_EQ(clone->GetNumber(), 4);
    EXPECT_DOUBLE_EQ(clone->GetLength(), 0.7);
    // A clone carries every channel: its frames are colour pictures, a matte
    // picture's value in their alpha.
    const Rgba cloned = PixelAt(FrameOf(clone, 0.0), 2, 2);
    if (c.bits == 5) {
      EXPECT_EQ(cloned, shown);
    }
    EXPECT_EQ(cloned[3], 255);
  }
}

TEST_F(StreamTest, ACloneOfARangeHoldsTheSameFrames) {
  ComPtr<CAviVideoStream> stream = NewStream();
  // Start 0.2 and length 0.2 cover source frames 2 and 3, which the clone shows at its own times
  // 0.0 and 0.1.
  ASSERT_EQ(stream->InitFromRange(movie, 2, IntRect{0, 0, kWidth, kHeight}, 0.2, 0.2, 5, false), S_OK);
  ComPtr<IAviLayer> clone;
  ASSERT_EQ(stream->Clone(clone.Out()), S_OK);
  EXPECT_EQ(clone->GetMovieLayer()->GetFrameCount(), 2);
  EXPECT_EQ(PixelAt(FrameOf(clone, 0.0), 1, 1), FrameColour(2));
  EXPECT_EQ(PixelAt(FrameOf(clone, 0.1), 1, 1), FrameColour(3));
}

TEST_F(StreamTest, DrawnIntoATargetTheSourceIsCentred) {
  ComPtr<CAviVideoStream> stream = NewStream();
  ComPtr<IPict> picture = SolidPicture(kPictKindColor, {40, 50, 60, 255});
  ASSERT_EQ(stream->InitFromPicture(picture, 1, IntRect{0, 0, kWidth, kHeight}, 0.0, 0.1), S_OK);
  // 8 x 6 into 10 x 10: placed at (1, 2).
  ComPtr<IPict> large = SolidPicture(kPictKindColor, kBlack, 10, 10);
  ComPtr<IPict> answer(stream->GetFrameReader()->GetFrameInto(0.0, large));
  EXPECT_EQ(answer.get(), large.get());
  // The offsets are (10 - 8) / 2 = 1 and (10 - 6) / 2 = 2, so the picture covers columns 1 to 8
  // and rows 2 to 7. The four pixels checked are its two opposite corners and a neighbour
  // diagonally outside each.
  EXPECT_EQ(PixelAt(large, 0, 1), kBlack);
  EXPECT_EQ(PixelAt(large, 1, 2), PixelAt(picture, 0, 0));
  EXPECT_EQ(PixelAt(large, 8, 7), PixelAt(picture, 0, 0));
  EXPECT_EQ(PixelAt(large, 9, 8), kBlack);
  // Into 4 x 4 the middle of the source is cut out.
  ComPtr<IPict> small = SolidPicture(kPictKindColor, kBlack, 4, 4);
  answer.Reset(stream->GetFrameReader()->GetFrameInto(0.0, small));
  // Here the offsets turn negative, (4 - 8) / 2 = -2 and (4 - 6) / 2 = -1, so the target is
  // covered up to its last pixel.
  EXPECT_EQ(PixelAt(small, 3, 3), PixelAt(picture, 0, 0));
}

TEST_F(StreamTest, AStreamTravelsAsAviDataAndComesBackWithItsChannels) {
  ComPtr<IAviLayer> selection(CreateAviVideoLayer());
  selection->Init(movie, kChannelSelection, 2, nullptr, false);
  // The selection is set on frame 1 alone. The range below takes frames 1 and 2, so clipping
  // leaves the first whole and blanks the second.
  selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 255}), nullptr, 0.1, nullptr, false);
  ComPtr<CAviVideoStream> stream = NewStream();
  ASSERT_EQ(stream->InitFromRange(movie, 3, IntRect{0, 0, kWidth, kHeight}, 0.1, 0.2, 13, true), S_OK);
  auto avi = std::make_shared<std::vector<std::uint8_t>>();
  ASSERT_EQ(stream->MakeClipboardAvi(false, avi.get()), S_OK);

  ComPtr<IAviLayer> pasted;
  ASSERT_EQ(CreateAviStreamFromAvi(avi, pasted.Out()), S_OK);
  auto* made = static_cast<CAviVideoStream*>(pasted.get());
  // The channels have to be recovered from the AVI bytes, since nothing else is passed to
  // CreateAviStreamFromAvi.
  EXPECT_EQ(made->GetChannelBits(), kChannelImage | kChannelAlpha | kChannelSelection);
  EXPECT_EQ(pasted->GetWidth(), kWidth);
  EXPECT_EQ(pasted->GetHeight(), kHeight);
  EXPECT_NEAR(pasted->GetLength(), 0.2, 1e-9);
  EXPECT_NEAR(pasted->GetFrameDuration(), kFrame, 1e-9);
  EXPECT_EQ(PixelAt(FrameOf(pasted, 0.0), 1, 1), FrameColour(1));
  EXPECT_EQ(PixelAt(FrameOf(pasted, 0.1), 1, 1), kBlack) << "frame 2 lies outside the selection";
}

TEST_F(StreamTest, ARealisedPictureStreamCanBePutOnTheClipboard) {
  ComPtr<CAviVideoStream> stream = NewStream();
  ASSERT_EQ(stream->InitFromPicture(SolidPicture(kPictKindColor, {40, 50, 60, 255}), 1, IntRect{0, 0, kWidth, kHeight},
                                    0.0, 0.1),
            S_OK);
  std::vector<std::uint8_t> avi;
  // Realize is not called beforehand, so this call has to produce the movie itself; the second
  // call then starts from a stream that already has one.
  ASSERT_EQ(stream->MakeClipboardAvi(false, &avi), S_OK);
  ASSERT_EQ(stream->MakeClipboardAvi(false, &avi), S_OK) << "again, from the movie it keeps";
  ComPtr<IAviLayer> pasted;
  ASSERT_EQ(CreateAviStreamFromAvi(std::make_shared<std::vector<std::uint8_t>>(avi), pasted.Out()), S_OK);
  EXPECT_EQ(PixelAt(FrameOf(pasted, 0.0), 1, 1), (Rgba{40, 50, 60, 255}));
}

TEST_F(StreamTest, AudioGoesOnTheClipboardOnlyWhenAskedFor) {
  ComPtr<IMovieLayer> source;
  ASSERT_EQ(CreateMovieFile("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, 0, source.Out()), S_OK);
  // Gives the new movie a sound stream beside its video, which the check on kChannelAudio confirms
  // before it is relied on.
  ASSERT_EQ(ReadAviChannelStreams(QueryAs<IMovieFile>(source.get()),
                                  test::MakeStreams({{kStreamTypeVideo, 0, "Frames"}, {kStreamTypeAudio, 0, "Sound"}})),
            S_OK);
  ASSERT_EQ(source->HasChannels(kChannelAudio), 1);
  for (bool include_audio : {false, true}) {
    ComPtr<CAviVideoStream> stream = NewStream();
    // All the bits of 15 are requested in both rounds and the stream's movie has audio each time,
    // so include_audio alone decides what reaches the clipboard. The selection bit is missing from
    // the result because this source has no selection.
    ASSERT_EQ(stream->InitFromRange(source, 1, IntRect{0, 0, kWidth, kHeight}, 0.0, 0.3, 15, false), S_OK);
    ASSERT_EQ(stream->GetMovieLayer()->HasChannels(kChannelAudio), 1);
    auto avi = std::make_shared<std::vector<std::uint8_t>>();
    ASSERT_EQ(stream->MakeClipboardAvi(include_audio, avi.get()), S_OK);
    ComPtr<IAviLayer> pasted;
    ASSERT_EQ(CreateAviStreamFromAvi(avi, pasted.Out()), S_OK);
    EXPECT_EQ(static_cast<CAviVideoStream*>(pasted.get())->GetChannelBits(),
              kChannelImage | kChannelAlpha | (include_audio ? kChannelAudio : 0));
  }
}

TEST_F(StreamTest, DamagedAviDataMakeNoStream) {
  ComPtr<IAviLayer> pasted;
  // Twelve bytes of value 7 are not an AVI file. The failure arrives as an exception, not as a
  // result code, and the output pointer stays empty.
  EXPECT_THROW(CreateAviStreamFromAvi(std::make_shared<std::vector<std::uint8_t>>(12, 7), pasted.Out()),
               movie::MovieError);
  EXPECT_FALSE(pasted);
}

}  // namespace
}  // namespace mosaro
