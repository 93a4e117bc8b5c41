#include "platform/movie/frame_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/movie/frame_cache.h"
#include "platform/movie/sample_source.h"

namespace mosaro::movie {
namespace {

constexpr std::size_t kFrame = 640 * 480 * 3;

// Starts with nothing kept, nothing held and the default budget; puts the
// budget found back after each test.
class FrameMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // What is kept past the budget follows the frames held: none may be.
    ClearFrameCache();
    ASSERT_EQ(FrameMemoryHeld(), 0u);
    SetFrameMemoryKept(0);
    SetFrameMemoryKept(kDefaultFrameMemoryKept);
  }
  void TearDown() override {
    SetFrameMemoryKept(0);
    SetFrameMemoryKept(start_);
  }
  const std::size_t start_ = FrameMemoryKeptBudget();
};

// A frame's buffer let go is handed out again for the next frame of that
// size, not for another size; small buffers and buffers past the budget are
// freed, and a lower budget frees what it no longer allows.
TEST_F(FrameMemory, BuffersOfAFramesSizeAreKeptWithinTheBudget) {
  const std::uint8_t* first = nullptr;
  {
    std::shared_ptr<std::uint8_t> bytes = NewFrameBytes(kFrame);
    std::memset(bytes.get(), 7, kFrame);
    first = bytes.get();
    SharedData shared = bytes;
    bytes.reset();
    EXPECT_EQ(FrameMemoryKept(), 0u) << "still held";
  }
  EXPECT_EQ(FrameMemoryKept(), kFrame);
  {
    std::shared_ptr<std::uint8_t> other = NewFrameBytes(kFrame / 2);
    EXPECT_NE(other.get(), first);
    std::shared_ptr<std::uint8_t> again = NewFrameBytes(kFrame);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(FrameMemoryKept(), 0u);
  }
  EXPECT_EQ(FrameMemoryKept(), kFrame + kFrame / 2);
  { auto small = NewFrameBytes(100); }
  EXPECT_EQ(FrameMemoryKept(), kFrame + kFrame / 2);

  SetFrameMemoryKept(0);
  EXPECT_EQ(FrameMemoryKept(), 0u);
  { auto none = NewFrameBytes(kFrame); }
  EXPECT_EQ(FrameMemoryKept(), 0u);
  SetFrameMemoryKept(2 * kFrame + kFrame / 2);
  {
    std::vector<std::shared_ptr<std::uint8_t>> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(NewFrameBytes(kFrame));
  }
  EXPECT_EQ(FrameMemoryKept(), 2 * kFrame);
  SetFrameMemoryKept(kFrame);
  EXPECT_EQ(FrameMemoryKept(), kFrame);
}

// An edit of every frame of a movie holds the old and the new version at
// once and lets the old one go: past the budget, as many bytes are kept as
// frames are held (up to four budgets), so the next edit takes them all; when
// the frames held go, what is kept falls back to the budget.
TEST_F(FrameMemory, AMoviesOldVersionIsKeptWhileItsNewOneIsHeld) {
  SetFrameMemoryKept(2 * kFrame);
  struct Case {
    int frames;
    std::size_t kept;
  } cases[] = {{2, 2 * kFrame}, {6, 6 * kFrame}, {12, 8 * kFrame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    std::vector<std::shared_ptr<std::uint8_t>> old_version, new_version;
    for (int i = 0; i < c.frames; ++i) old_version.push_back(NewFrameBytes(kFrame));
    for (int i = 0; i < c.frames; ++i) new_version.push_back(NewFrameBytes(kFrame));
    old_version.clear();
    EXPECT_EQ(FrameMemoryKept(), c.kept);
    std::vector<std::shared_ptr<std::uint8_t>> next_version;
    for (int i = 0; i < c.frames; ++i) next_version.push_back(NewFrameBytes(kFrame));
    EXPECT_EQ(FrameMemoryKept(), 0u) << "the next version takes them";
    new_version.clear();
    next_version.clear();
    EXPECT_EQ(FrameMemoryKept(), 2 * kFrame);
  }
  SetFrameMemoryKept(0);
  {
    std::vector<std::shared_ptr<std::uint8_t>> held;
    for (int i = 0; i < 4; ++i) held.push_back(NewFrameBytes(kFrame));
    { auto let_go = NewFrameBytes(kFrame); }
    EXPECT_EQ(FrameMemoryKept(), 0u) << "a budget of 0 keeps nothing";
  }
}

// Buffers of sizes not asked for lately (compressed samples the frame cache
// lets go, each of its own size) are freed at once, while the sizes still in
// use keep theirs.
TEST_F(FrameMemory, OnlySizesAskedForLatelyAreKept) {
  std::shared_ptr<std::uint8_t> odd = NewFrameBytes(kFrame / 3);
  for (std::size_t i = 1; i <= 8; ++i) {
    auto sample = NewFrameBytes(kFrame / 4 + i);
    sample.reset();
    EXPECT_EQ(FrameMemoryKept(), (kFrame / 4 + 1) * i + i * (i - 1) / 2) << "asked for just now";
  }
  SetFrameMemoryKept(0);
  SetFrameMemoryKept(kDefaultFrameMemoryKept);
  { auto frame = NewFrameBytes(kFrame); }
  EXPECT_EQ(FrameMemoryKept(), kFrame);
  odd.reset();
  EXPECT_EQ(FrameMemoryKept(), kFrame) << "its size was asked for nine sizes ago";
  { auto again = NewFrameBytes(kFrame / 3); }
  EXPECT_EQ(FrameMemoryKept(), kFrame + kFrame / 3);
}

// Asked for the part that may not be 0, new memory says none and is all 0
// (even where the allocator reuses a block just written and freed); a kept
// buffer says what its last writer said it wrote, else all of it, and is
// handed out as it was left; so is one asked for nothing.
TEST_F(FrameMemory, ABuffersDirtyPartIsWhatItsWriterWrote) {
  SetFrameMemoryKept(0);
  for (int round = 0; round < 3; ++round) {
    FrameBytesSpan dirty{1, 2};
    std::shared_ptr<std::uint8_t> bytes = NewFrameBytes(kFrame, &dirty);
    ASSERT_EQ(dirty.begin, dirty.end);
    for (std::size_t i = 0; i < kFrame; ++i) ASSERT_EQ(bytes.get()[i], 0) << "byte " << i;
    std::memset(bytes.get(), 9, kFrame);
  }
  SetFrameMemoryKept(kDefaultFrameMemoryKept);
  struct Case {
    const char* name;
    bool said;
    std::size_t begin, end;
    FrameBytesSpan dirty;
  } cases[] = {
      {"nothing said", false, 0, 0, {0, kFrame}},
      {"a part", true, 1000, 5000, {1000, 5000}},
      {"nothing written", true, 700, 700, {0, 0}},
      {"backwards", true, 5000, 1000, {0, 0}},
      {"past the end", true, kFrame - 10, kFrame + 99, {kFrame - 10, kFrame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* first = nullptr;
    {
      std::shared_ptr<std::uint8_t> bytes = NewFrameBytes(kFrame);
      std::memset(bytes.get(), 9, kFrame);
      if (c.said) SetFrameBytesWritten(bytes, c.begin, c.end);
      first = bytes.get();
    }
    FrameBytesSpan dirty;
    std::shared_ptr<std::uint8_t> again = NewFrameBytes(kFrame, &dirty);
    ASSERT_EQ(again.get(), first);
    EXPECT_EQ(dirty.begin, c.dirty.begin);
    EXPECT_EQ(dirty.end, c.dirty.end);
    EXPECT_EQ(again.get()[kFrame - 1], 9) << "not cleared";
    again.reset();
    // The next writer said nothing: all of it counts again, and a buffer
    // asked for nothing is as it was left.
    std::shared_ptr<std::uint8_t> plain = NewFrameBytes(kFrame);
    ASSERT_EQ(plain.get(), first);
    EXPECT_EQ(plain.get()[0], 9);
    plain.reset();
    FrameBytesSpan whole;
    EXPECT_EQ(NewFrameBytes(kFrame, &whole).get(), first);
    EXPECT_EQ(whole.begin, 0u);
    EXPECT_EQ(whole.end, kFrame);
  }
  // A small buffer is not kept: all of it counts.
  FrameBytesSpan small;
  std::shared_ptr<std::uint8_t> bytes = NewFrameBytes(100, &small);
  SetFrameBytesWritten(bytes, 10, 20);
  EXPECT_EQ(small.begin, 0u);
  EXPECT_EQ(small.end, 100u);
}

// Threads making and letting go frames at once (one thread's frames let go
// on another): every buffer is whole and its own while held.
TEST_F(FrameMemory, ThreadsShareTheKeptBuffers) {
  std::vector<std::thread> threads;
  std::vector<std::vector<std::shared_ptr<std::uint8_t>>> handed(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &handed] {
      for (int round = 0; round < 50; ++round) {
        std::shared_ptr<std::uint8_t> bytes = NewFrameBytes(kFrame);
        std::memset(bytes.get(), t, kFrame);
        for (std::size_t i = 0; i < kFrame; i += 4096) ASSERT_EQ(bytes.get()[i], t);
        if (round % 5 == 0) handed[static_cast<std::size_t>(t)].push_back(bytes);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  handed.clear();
  EXPECT_LE(FrameMemoryKept(), kDefaultFrameMemoryKept);
  EXPECT_GT(FrameMemoryKept(), 0u);
}

// Writers on several threads, each clearing only the part of its buffer
// that may not be 0 and saying what it wrote, their buffers let go on other
// threads: every buffer handed out is 0 outside the part it says.
TEST_F(FrameMemory, ThreadsSeeWhatEachWriterSaid) {
  std::mutex mutex;
  std::vector<std::shared_ptr<std::uint8_t>> mailbox;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mutex, &mailbox] {
      std::uint32_t state = 77u + static_cast<std::uint32_t>(t);
      for (int round = 0; round < 40; ++round) {
        FrameBytesSpan dirty;
        std::shared_ptr<std::uint8_t> bytes = NewFrameBytes(kFrame, &dirty);
        ASSERT_LE(dirty.begin, dirty.end);
        ASSERT_LE(dirty.end, kFrame);
        for (std::size_t i = 0; i < kFrame; i += 5) {
          if (i < dirty.begin || i >= dirty.end) {
            ASSERT_EQ(bytes.get()[i], 0) << "byte " << i;
          }
        }
        std::memset(bytes.get() + dirty.begin, 0, dirty.end - dirty.begin);
        state = state * 1664525u + 1013904223u;
        const std::size_t begin = (state >> 8) % kFrame;
        const std::size_t end = std::min(kFrame, begin + (state >> 4) % 50000);
        std::memset(bytes.get() + begin, t + 1, end - begin);
        SetFrameBytesWritten(bytes, begin, end);
        // Every other buffer is let go by whichever thread takes it next.
        std::lock_guard lock(mutex);
        if (round % 2 == 0) {
          mailbox.push_back(std::move(bytes));
        } else if (!mailbox.empty()) {
          mailbox.pop_back();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  mailbox.clear();
  EXPECT_EQ(FrameMemoryHeld(), 0u);
}

}  // namespace
}  // namespace mosaro::movie
