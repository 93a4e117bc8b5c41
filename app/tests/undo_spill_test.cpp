// Undo history of large frames: with a 1 MB memory limit, the edits of a
// movie of 2 MB frames spill to the disk, where the disk limit discards the
// oldest steps; the steps kept undo to their frames byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "actions/undo_history.h"
#include "app/preferences.h"
#include "app/tests/movie_fixture.h"
#include "core/interfaces/movie_file.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_store.h"

namespace mosaro::test {
namespace {

constexpr std::int32_t kSide = 820;  // 2 MB frames at 24 bits
constexpr std::uint16_t kActionClear = 9;

std::string WriteLargeMovie(const TempDir& dir) {
  movie::MovieStore store;
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = 10;
  info.scale = 1;
  info.frame = {0, 0, kSide, kSide};
  store.AddStream(info, movie::MakeDibFormat(kSide, kSide, 24));
  std::vector<movie::Piece> frames;
  for (int f = 0; f < 2; ++f) {
    auto bits = std::make_shared<movie::Bytes>(movie::DibImageSize(kSide, kSide, 24));
    for (std::size_t i = 0; i < bits->size(); ++i) (*bits)[i] = static_cast<std::uint8_t>(i * 7 + f * 50);
    frames.push_back(movie::WholePiece(std::move(bits)));
  }
  store.Insert(0, 0, std::move(frames));
  const std::string path = dir / "large.avi";
  const std::vector<int> streams = {0};
  movie::WriteAviFile(store, streams, path);
  return path;
}

class UndoSpill : public DocumentTest {
 protected:
  ~UndoSpill() override { SetUndoLimits(app_.Executor(), kDefaultMemoryUndoLimit, kDefaultDiskUndoLimit); }
  // A checksum of both frames' image bits.
  std::size_t Frames() {
    std::string all;
    for (int f = 0; f < 2; ++f) {
      std::vector<std::uint8_t> dib;
      EXPECT_EQ(Movie()->GetFrameDib(kChannelImage, f * Movie()->GetFrameDuration(), &dib), S_OK);
      all.append(dib.begin(), dib.end());
    }
    return std::hash<std::string>()(all);
  }
};

TEST_F(UndoSpill, TwentyStepsSpillAndTheDiskLimitDiscardsTheOldest) {
  ASSERT_TRUE(Open(WriteLargeMovie(files)));
  constexpr std::uint32_t kDiskLimit = 12u << 20;
  SetUndoLimits(app_.Executor(), 1u << 20, kDiskLimit);
  std::vector<std::size_t> states = {Frames()};
  for (int step = 0; step < 20; ++step) {
    // Each step clears one frame to another colour.
    Engine()->SetCurrentTime((step % 2) * Engine()->GetFrameDuration(), nullptr);
    ASSERT_EQ(Run(kActionClear), kActionDone) << step;
    states.push_back(Frames());
  }
  std::uint64_t memory = 0, disk = 0;
  app_.Executor().GetUndoTotals(memory, disk);
  EXPECT_LE(memory, 1u << 20);
  EXPECT_GT(disk, 0u);
  EXPECT_LE(disk, kDiskLimit);
  ASSERT_TRUE(std::filesystem::exists(directory_ / "cache"));
  EXPECT_FALSE(std::filesystem::is_empty(directory_ / "cache"));

  CUndoHistory* history = doc.GetUndoHistory();
  const int kept = history->CountUndoable();
  EXPECT_GE(kept, 2);
  EXPECT_LT(kept, 20) << "the oldest steps went";
  for (int undone = 1; undone <= kept; ++undone) {
    movie::ClearFrameCache();
    ASSERT_EQ(app_.Undo(), kActionDone);
    EXPECT_EQ(Frames(), states[states.size() - 1 - static_cast<std::size_t>(undone)]) << "undo " << undone;
  }
  EXPECT_FALSE(history->CanUndo());
}

}  // namespace
}  // namespace mosaro::test
