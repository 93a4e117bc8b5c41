/*
 * Builds the pictures, movies and streams that the movie tests share, with contents that can be
 * worked out from the frame or sample number. Pictures are filled and read through access objects,
 * movies are made by replacing every frame with such a picture, and streams come from a single
 * in-memory store. Failures inside these helpers are reported as test failures but do not stop
 * them.
 */
#include "movie_fixture.h"

#include <memory>

#include "platform/movie/dib_format.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/store_stream.h"
#include "platform/picture/picture.h"

namespace mosaro::test {

ComPtr<IPict> SolidPicture(const Guid& kind, Rgba colour, std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kind, width, height, picture.Out()), S_OK);
  ComPtr<IPictAccess> access;
  EXPECT_EQ(picture->OpenAccess(kind, kPictAccessWrite, access.Out()), S_OK);
  EXPECT_EQ(access->FillRect(0, 0, width, height, colour[0], colour[1], colour[2], colour[3]), S_OK);
  return picture;
}

Rgba PixelAt(IPict* picture, std::int32_t x, std::int32_t y) {
  ComPtr<IPictAccess> access;
  EXPECT_EQ(picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out()), S_OK);
  const std::uint8_t* p = access->GetPixelPointer(x, y);
  // A picture with one byte per pixel has its value in the first place and zeros elsewhere, so its
  // fourth place says nothing about alpha.
  if (picture->GetBytesPerPixel() == 4) return {p[0], p[1], p[2], p[3]};
  return {p[0], 0, 0, 0};
}

Rgba MoviePixel(IMovieLayer* movie, std::uint16_t channels, double time) {
  ComPtr<IPict> picture;
  EXPECT_EQ(movie->GetFramePicture(channels, time, nullptr, picture.Out(), nullptr), S_OK);
  // Samples (1, 1), so the picture must be at least two pixels wide and high. Without a picture
  // the result is all zeros.
  return picture ? PixelAt(picture, 1, 1) : Rgba{};
}

// Frame 3 gives (30, 100, 170, 255). Colours differ from frame to frame, and the formulas stay
// within a byte for i from 0 to 20.
Rgba FrameColour(int i) {
  return {static_cast<std::uint8_t>(10 * i), 100, static_cast<std::uint8_t>(200 - 10 * i), 255};
}

ComPtr<IPict> GreenDotFrame(int i) {
  ComPtr<IPict> frame = SolidPicture(kPictKindColor, FrameColour(i));
  ComPtr<IPictAccess> access;
  EXPECT_EQ(frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()), S_OK);
  // The exact green dot moves one column per frame and wraps at the width. The second dot stays at
  // (3, 4) with green 254, a near miss for tests that key on an exact colour.
  access->FillRect(i % kWidth, 2, 1, 1, 0, 255, 0, 255);
  access->FillRect(3, 4, 1, 1, 0, 254, 0, 255);
  return frame;
}

ComPtr<RecordingMovieFileLayer> NewMovie(std::int32_t frames, std::int32_t width) {
  ComPtr<RecordingMovieFileLayer> movie(NewComObject<RecordingMovieFileLayer>());
  EXPECT_EQ(movie->CreateNew("AVIVideo", 0x1020, width, kHeight, kFrame, 0, 0, 0, 255, frames), S_OK);
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(movie->ReplaceFrame(kChannelImage | kChannelAlpha, i * kFrame,
                                  SolidPicture(kPictKindColor, FrameColour(i), width)),
              S_OK);
  }
  // Forgets the writes made while filling the frames, so a test sees only its own.
  movie->writes.clear();
  return movie;
}

std::vector<ComPtr<IAVIStream>> MakeStreams(const std::vector<StreamDesc>& descs) {
  auto store = std::make_shared<movie::MovieStore>();
  std::vector<ComPtr<IAVIStream>> streams;
  for (const StreamDesc& desc : descs) {
    AviStreamInfo info;
    info.type = desc.type;
    info.flags = desc.flags;
    info.name = desc.name;
    info.rate = desc.rate;
    info.scale = desc.scale;
    movie::Bytes format;
    // Streams that are neither video nor audio keep this size and an empty format.
    std::size_t sample_bytes = 3;
    if (desc.type == kStreamTypeVideo) {
      info.handler = kHandlerDib;
      info.frame = {0, 0, kWidth, kHeight};
      format = movie::MakeDibFormat(kWidth, kHeight, 8);
      sample_bytes = movie::DibImageSize(kWidth, kHeight, 8);
    } else if (desc.type == kStreamTypeAudio) {
      info.sample_size = 2;
      format = {1, 0, 1, 0, 10, 0, 0, 0, 20, 0, 0, 0, 2, 0, 16, 0};
      sample_bytes = 2;
    }
    const std::uint32_t id = store->AddStream(info, format);
    std::vector<movie::Piece> pieces;
    for (int i = 0; i < 4; ++i) {
      // Every byte of sample i is 40 * i, so the four samples hold 0, 40, 80 and 120 and can be
      // told apart.
      pieces.push_back(movie::WholePiece(std::make_shared<const movie::Bytes>(sample_bytes, std::uint8_t(40 * i))));
    }
    // Insert takes the stream's position in the store, not its id, so the id is looked up first.
    store->Insert(store->IndexOf(id), 0, pieces);
    streams.emplace_back(movie::CreateStoreStream(store, id));
  }
  return streams;
}

}  // namespace mosaro::test
