/*
 * Builds pictures whose pixels can be computed, reads pictures back as flat bytes, and makes
 * movies and fetches their frames for the movie tests. PatternPicture fills its rows from
 * PatternByte, so a test can work out an expected byte without keeping a copy. NewMovie and Frame
 * record a failed call as a test failure but still return, so the pointer a caller gets then may
 * be empty.
 */
#include "movie_test_support.h"

#include <gtest/gtest.h>

#include "files/movie_file_layer.h"
#include "platform/picture/picture.h"

namespace mosaro::test {

// The sum wraps modulo 256: x = 20 with the rest 0 gives 260, stored as 4.
std::uint8_t PatternByte(std::int32_t x, std::int32_t y, int seed, int channel) {
  return static_cast<std::uint8_t>(x * 13 + y * 29 + seed * 47 + channel * 61);
}

ComPtr<IPict> PatternPicture(const Guid& kind, std::int32_t width, std::int32_t height, int seed) {
  ComPtr<IPict> picture;
  CreatePicture(kind, width, height, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kind, kPictAccessWrite, access.Out());
  const std::int32_t bytes = picture->GetBytesPerPixel();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * bytes);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      for (std::int32_t c = 0; c < bytes; ++c) row[x * bytes + c] = PatternByte(x, y, seed, c);
    }
    access->WriteRun(row.data(), 0, y, width);
  }
  return picture;
}

std::vector<std::uint8_t> PictureBytes(IPict* picture) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out());
  const std::int32_t bytes = picture->GetBytesPerPixel();
  // Rows are packed without padding, so channel c of pixel (x, y) lies at (y * width + x) * bytes
  // + c.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(picture->GetWidth()) * picture->GetHeight() * bytes);
  for (std::int32_t y = 0; y < picture->GetHeight(); ++y) {
    access->ReadRun(out.data() + static_cast<std::size_t>(y) * picture->GetWidth() * bytes, 0, y, picture->GetWidth());
  }
  return out;
}

CMovieLayerPtr NewMovie(std::int32_t width, std::int32_t height, double frame_duration, std::int32_t frames,
                        std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
  CMovieLayerPtr layer;
  // EXPECT_EQ rather than ASSERT_EQ, because a fatal assertion can only stand in a function that
  // returns void.
  EXPECT_EQ(CreateMovieFile("AVIVideo", 0x1020, width, height, frame_duration, red, green, blue, alpha, frames,
                            layer.Out()),
            S_OK);
  return layer;
}

CMovieFilePtr FileOf(IMovieLayer* layer) { return QueryAs<IMovieFile>(layer); }

ComPtr<IPict> Frame(IMovieLayer* layer, std::uint16_t channels, double time) {
  ComPtr<IPict> picture;
  EXPECT_EQ(layer->GetFramePicture(channels, time, nullptr, picture.Out(), nullptr), S_OK);
  return picture;
}

}  // namespace mosaro::test
