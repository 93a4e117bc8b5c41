/*
 * Drives the thumbnail cache against real files and tells from pixel values and render counts
 * where a thumbnail came from. The fixture's renderer paints the requested time as a grey, so the
 * grey names the frame an id holds, while an unchanged render count means memory or disk answered.
 * Tests that reopen the cache first let their clients go, so what they find afterwards without a
 * render was read from a file.
 */
#include "platform/thumbs/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "core/com_ptr.h"
#include "platform/picture/draw_target.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;

// A cache over a fresh directory and a renderer that fills each thumbnail
// with the frame number (time x 10) as an opaque grey, counting its calls.
class ThumbsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test's own name keeps directories apart. Clearing comes first because a file left by an
    // earlier run would be loaded and the expected render never counted.
    directory_ =
        fs::path(MOSARO_BINARY_DIR) / "thumbs_test" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(directory_);
    Reopen();
  }
  void Reopen() { cache_.Reset(CreateThumbnailCache(directory_)); }

  ComPtr<IThumbnailClient> Client(std::int32_t width, std::int32_t height) {
    return ComPtr<IThumbnailClient>(cache_->CreateClient(width, height, [this](DrawTarget& target, double time) {
      ++renders_[time];
      // The added half rounds to the nearest step: 0.3 gives 3.5, cut to 3, even if the product
      // falls a hair short.
      const std::uint8_t v = static_cast<std::uint8_t>(time * 10 + 0.5);
      const std::uint8_t pixel[4] = {v, v, v, 255};
      // One pixel stretched over 64 x 64 covers both sizes used with this renderer, 8 x 6 and 16 x
      // 12; the target clips the rest.
      target.DrawPixels({pixel, 1, 1, 4}, {0, 0, 64, 64});
      return 1;
    }));
  }
  // The grey of the fetched thumbnail's first pixel.
  int Grey(std::uint32_t id) {
    const ThumbnailImage* image = cache_->GetImage(id);
    return image ? image->pixels[0] : -1;
  }
  int Renders() const {
    int n = 0;
    for (const auto& [time, count] : renders_) n += count;
    return n;
  }

  fs::path directory_;
  ComPtr<IThumbnailCache> cache_;
  std::map<double, int> renders_;
};

TEST_F(ThumbsTest, RendersOncePerSizeThenComesFromTheDiskCache) {
  {
    auto small = Client(8, 6);
    EXPECT_EQ(Grey(small->Fetch(7, 0.3, 0.4)), 3);
    EXPECT_EQ(Grey(small->Fetch(7, 0.3, 0.4)), 3);
    EXPECT_EQ(Renders(), 1);
    // Sizes share no entries or files, so the same frame is drawn again.
    auto large = Client(16, 12);
    EXPECT_EQ(Grey(large->Fetch(7, 0.3, 0.4)), 3);
    EXPECT_EQ(Renders(), 2);
  }
  Reopen();
  auto again = Client(8, 6);
  const std::uint32_t id = again->Fetch(7, 0.3, 0.4);
  EXPECT_EQ(Grey(id), 3);
  EXPECT_EQ(cache_->GetImage(id)->width, 8);
  EXPECT_EQ(Renders(), 2);
  // The file name is the start time in microseconds, 0.3 giving 300000, below the size and the
  // stamp as eight hex digits.
  EXPECT_TRUE(fs::exists(directory_ / "8x6" / "00000007" / "300000.thumb"));
}

TEST_F(ThumbsTest, AChangedMovieRendersAgain) {
  auto client = Client(8, 6);
  client->Fetch(7, 0.3, 0.4);
  client->Drop(0.2, 0.3);
  EXPECT_FALSE(fs::exists(directory_ / "8x6" / "00000007" / "300000.thumb"));
  client->Fetch(7, 0.3, 0.4);
  EXPECT_EQ(renders_[0.3], 2);
  client->Fetch(8, 0.3, 0.4);  // another movie stamp
  EXPECT_EQ(renders_[0.3], 3);
}

TEST_F(ThumbsTest, RemovalAndInsertionMoveThumbnailsInMemoryAndOnDisk) {
  {
    auto client = Client(8, 6);
    for (double t : {0.0, 0.1, 0.2, 0.3}) client->Fetch(1, t, t);
    // Frames 0.1 and 0.2 cut (d = 0.1): 0.3 moves to 0.1.
    client->Remove(0.1, 0.2, 0.2);
    // Grey 3 at time 0.1 proves the image moved with its key; a fresh render would give 1.
    const std::uint32_t moved = client->Fetch(1, 0.1, 0.1);
    EXPECT_EQ(Grey(moved), 3);
    // Two frames inserted at 0.0: 0.0 moves to 0.2, 0.1 to 0.3.
    client->Insert(0.0, 0.2);
    EXPECT_EQ(Grey(client->Fetch(1, 0.2, 0.2)), 0);
    EXPECT_EQ(Grey(client->Fetch(1, 0.3, 0.3)), 3);
    EXPECT_EQ(Renders(), 4);
  }
  Reopen();
  auto client = Client(8, 6);
  // The new cache starts without ids, so these greys show that the files were renamed too.
  EXPECT_EQ(Grey(client->Fetch(1, 0.3, 0.3)), 3);
  EXPECT_EQ(Grey(client->Fetch(1, 0.2, 0.2)), 0);
  EXPECT_EQ(Renders(), 4);
  client->Fetch(1, 0.0, 0.0);  // the inserted frame has no thumbnail yet
  EXPECT_EQ(Renders(), 5);
}

TEST_F(ThumbsTest, ADamagedFileIsRenderedAgain) {
  { Client(8, 6)->Fetch(1, 0.5, 0.5); }
  const fs::path file = directory_ / "8x6" / "00000001" / "500000.thumb";
  ASSERT_TRUE(fs::exists(file));
  // Twenty bytes keep the 12-byte header whole but just 8 of the 192 pixel bytes, so the damage
  // shows only when the pixels are read.
  fs::resize_file(file, 20);
  Reopen();
  auto client = Client(8, 6);
  EXPECT_EQ(Grey(client->Fetch(1, 0.5, 0.5)), 5);
  EXPECT_EQ(renders_[0.5], 2);
  EXPECT_EQ(fs::file_size(file), 12u + 8 * 6 * 4);
}

TEST_F(ThumbsTest, TheCacheTellsItsMemoryAndFileUse) {
  EXPECT_EQ(cache_->GetMemoryUse(), 0u);
  EXPECT_EQ(cache_->GetFileUse(), 0) << "no folder yet";
  auto client = Client(8, 6);
  client->Fetch(1, 0.1, 0.1);
  client->Fetch(1, 0.2, 0.2);
  EXPECT_EQ(cache_->GetMemoryUse(), 2u * 8 * 6 * 4);
  EXPECT_EQ(cache_->GetFileUse(), 2 * (12 + 8 * 6 * 4));
  client->Drop(0.1, 0.1);
  EXPECT_EQ(cache_->GetFileUse(), 12 + 8 * 6 * 4);
}

TEST_F(ThumbsTest, AFailedRenderAnswersZeroAndKeepsNothing) {
  ComPtr<IThumbnailClient> client(cache_->CreateClient(4, 4, [](DrawTarget&, double) { return 0; }));
  EXPECT_EQ(client->Fetch(1, 0.0, 0.0), 0u);
  EXPECT_FALSE(fs::exists(directory_ / "4x4" / "00000001" / "0.thumb"));
  EXPECT_EQ(cache_->CreateClient(0, 4, {}), nullptr);
}

TEST_F(ThumbsTest, DrawingScalesIntoTheDestinationAndCompositesOver) {
  ComPtr<IThumbnailClient> client(cache_->CreateClient(4, 2, [](DrawTarget& target, double) {
    const std::uint8_t opaque[8] = {200, 0, 0, 255, 0, 200, 0, 255};
    target.DrawPixels({opaque, 2, 1, 8}, {0, 0, 4, 2});
    // At coverage 128 the alpha comes out as 128 + (255 x 127 + 127) / 255 = 255, so the pixel
    // stays opaque.
    const std::uint8_t half[4] = {0, 0, 100, 128};
    target.DrawPixels({half, 1, 1, 4}, {3, 1, 5, 5});  // clipped to the last pixel
    return 1;
  }));
  const ThumbnailImage* image = cache_->GetImage(client->Fetch(1, 0.0, 0.0));
  ASSERT_NE(image, nullptr);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &image->pixels[(y * 4 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(1, 0), (std::vector<int>{200, 0, 0, 255}));
  EXPECT_EQ(pixel(2, 1), (std::vector<int>{0, 200, 0, 255}));
  // 200 x 127 / 255 kept under the half-covering blue.
  EXPECT_EQ(pixel(3, 1), (std::vector<int>{0, 100, 100, 255}));
}

TEST(ThumbsDirectory, FollowsTheCacheHome) {
  const char* old_xdg = std::getenv("XDG_CACHE_HOME");
  // Copied, since setenv may invalidate the pointer getenv returned.
  const std::string saved = old_xdg ? old_xdg : "";
  setenv("XDG_CACHE_HOME", "/tmp/cache home", 1);
  EXPECT_EQ(DefaultThumbnailDirectory(), fs::path("/tmp/cache home/mosaro"));
  // A relative cache home is passed over, and the path falls back to .cache under HOME.
  setenv("XDG_CACHE_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DefaultThumbnailDirectory(), fs::path("/home/someone/.cache/mosaro"));
  if (old_xdg) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace mosaro
