#include "movie_fixture.h"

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
  if (picture->GetBytesPerPixel() == 4) return {p[0], p[1], p[2], p[3]};
  return {p[0], 0, 0, 0};
}

Rgba MoviePixel(IMovieLayer* movie, std::uint16_t channels, double time) {
  ComPtr<IPict> picture;
  EXPECT_EQ(movie->GetFramePicture(channels, time, nullptr, picture.Out(), nullptr), S_OK);
  return picture ? PixelAt(picture, 1, 1) : Rgba{};
}

Rgba FrameColour(int i) {
  return {static_cast<std::uint8_t>(10 * i), 100, static_cast<std::uint8_t>(200 - 10 * i), 255};
}

ComPtr<RecordingMovieFileLayer> NewMovie(std::int32_t frames) {
  ComPtr<RecordingMovieFileLayer> movie(NewComObject<RecordingMovieFileLayer>());
  EXPECT_EQ(movie->CreateNew("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, frames), S_OK);
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(movie->ReplaceFrame(kChannelImage | kChannelAlpha, i * kFrame, SolidPicture(kPictKindColor, FrameColour(i))),
              S_OK);
  }
  movie->writes.clear();
  return movie;
}

}  // namespace mosaro::test
