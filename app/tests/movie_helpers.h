#pragma once
// Real in-memory movies for the app tests: the movie-file layer's factory
// installed for a test's lifetime, movies with a colour per frame, pixel
// reads.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "files/movie_file_layer.h"
#include "model/movie_factory.h"
#include "platform/picture/picture.h"

namespace mosaro::test {

using Pixel = std::array<std::uint8_t, 4>;

struct ScopedMovieFactory {
  ScopedMovieFactory() : previous(SetMovieFileFactory(&MovieFileFactory())) {}
  ~ScopedMovieFactory() { SetMovieFileFactory(previous); }
  IMovieFileFactory* previous;
};

// Frame i's colour: (20 i, 100 + x, 50 + y) at (x, y), opaque.
inline Pixel FramePixel(int i, int x, int y) {
  return {static_cast<std::uint8_t>(20 * i), static_cast<std::uint8_t>(100 + x), static_cast<std::uint8_t>(50 + y),
          255};
}

inline ComPtr<IPict> FramePicture(int i, std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, width, height, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) access->WritePixel(FramePixel(i, x, y).data(), x, y);
  }
  return picture;
}

// A movie of `frames` frames of FramePixel.
inline ComPtr<IMovieLayer> MakeMovie(std::int32_t width, std::int32_t height, double d, std::int32_t frames) {
  ComPtr<IMovieLayer> movie;
  EXPECT_EQ(CreateModelMovie(width, height, d, 0, 0, 0, 255, frames, movie.Out()), S_OK);
  for (int i = 0; i < frames; ++i)
    EXPECT_EQ(movie->ReplaceFrame(kChannelImage | kChannelAlpha, i * d, FramePicture(i, width, height)), S_OK);
  return movie;
}

inline Pixel PixelOf(IMovieLayer* movie, std::uint16_t channels, double time, int x, int y) {
  ComPtr<IPict> picture;
  EXPECT_EQ(movie->GetFramePicture(channels, time, nullptr, picture.Out(), nullptr), S_OK);
  Pixel p{};
  if (!picture) return p;
  ComPtr<IPictAccess> access;
  picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out());
  access->ReadRun(p.data(), x, y, 1);
  return p;
}

}  // namespace mosaro::test
