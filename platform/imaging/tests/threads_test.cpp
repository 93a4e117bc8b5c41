// The band pool's size: MOSARO_THREADS and the setter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/imaging/filters.h"
#include "platform/imaging/tests/test_helpers.h"

namespace mosaro {
namespace {

// The ids of this process's threads.
std::set<int> ProcessThreads() {
  std::set<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(std::stoi(entry.path().filename()));
  return ids;
}

// Whether none of the threads is listed any more. A joined thread can stay
// listed a while after the join returns (longer on a loaded machine), so this
// waits for them, within a bound no ending thread comes near.
bool ThreadsGone(const std::set<int>& threads) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const std::set<int> now = ProcessThreads();
    if (std::none_of(threads.begin(), threads.end(), [&](int id) { return now.count(id) != 0; })) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The threads a filter's bands ran on and the bands its rows were asked in.
struct ReadLog {
  std::mutex m;
  std::set<std::thread::id> threads;
  std::vector<std::pair<std::int32_t, std::int32_t>> bands;
};

// Passes its input through and notes where and how its rows are asked.
class ReadProbe final : public VXBANDFILTER {
 public:
  ReadProbe(VXFilterPtr input, ReadLog* log) : VXBANDFILTER(0, 1), log_(log) {
    VXPIXTYP type = input->PIXTYP();
    INIT(input->SIZE(), type, input->COLORSPACE());
    CONNECTINPUT(0, std::move(input), type, type.ColorSpace());
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    {
      std::lock_guard<std::mutex> lock(log_->m);
      log_->threads.insert(std::this_thread::get_id());
      log_->bands.emplace_back(y, count);
    }
    Input(0)->ReadRows(y, count, out, stride);
  }

 private:
  ReadLog* log_;
};

VXIMG Frame(std::uint32_t seed) {
  const std::int32_t w = 640, h = 360;
  VXIMG img({w, h}, CSRGB, kVxRgba);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = img.MutableRow(y);
    for (std::int32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t a = static_cast<std::uint8_t>(seed >> 24);
      for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<std::uint8_t>(((seed >> (8 * c)) & 0xFF) * a / 255);
      row[4 * x + 3] = a;
    }
  }
  return img;
}

// Over, blur and half-size scale of two frames; the threads the first
// input's bands ran on go to *threads.
std::vector<std::uint8_t> Chain(std::set<std::thread::id>* threads) {
  static const VXIMG s = Frame(1), d = Frame(2);
  ReadLog log;
  VXIMG out(NEWVXFSCALE(NEWVXFLOWPASS(NEWVXFALPHACOMPOSITE(0, std::make_unique<ReadProbe>(NEWVXFREAD(s), &log),
                                                           NEWVXFREAD(d)),
                                      kVxLowPassBox, 8),
                        0.5, 0.5, 2));
  *threads = log.threads;
  return test::Bytes(out);
}

// Puts the pool back to its size at the start of the test.
class VxThreads : public ::testing::Test {
 protected:
  void TearDown() override { VxSetThreadCount(start_); }
  const int start_ = VxThreadCount();
};

TEST_F(VxThreads, OneThreadRunsEveryBandOnTheCallerWithTheSamePixels) {
  // The workers are the threads the new size brought (those it ended may
  // still be listed, but are not new).
  const std::set<int> before = ProcessThreads();
  VxSetThreadCount(4);
  EXPECT_EQ(VxThreadCount(), 4);
  const std::set<int> with_workers = ProcessThreads();
  std::set<int> workers;
  std::set_difference(with_workers.begin(), with_workers.end(), before.begin(), before.end(),
                      std::inserter(workers, workers.end()));
  EXPECT_EQ(workers.size(), 3u);
  std::set<std::thread::id> pooled_threads;
  const auto pooled = Chain(&pooled_threads);

  VxSetThreadCount(1);
  EXPECT_EQ(VxThreadCount(), 1);
  EXPECT_TRUE(ThreadsGone(workers)) << "the workers end";
  std::set<std::thread::id> single_threads;
  EXPECT_EQ(Chain(&single_threads), pooled);
  EXPECT_EQ(single_threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A render inside one of the pool's tasks (the pool busy) reads its rows in
// one band on that task's thread, with the pixels of a render of its own,
// which the pool shares out in bands.
TEST_F(VxThreads, ARenderInsideATaskReadsItsRowsInOneBand) {
  VxSetThreadCount(4);
  static const VXIMG s = Frame(3);
  ReadLog alone_log;
  VXIMG alone(std::make_unique<ReadProbe>(NEWVXFREAD(s), &alone_log));
  EXPECT_GT(alone_log.bands.size(), 1u);
  constexpr int kTasks = 6;
  std::vector<ReadLog> bands(kTasks);
  std::vector<std::vector<std::uint8_t>> pixels(kTasks);
  VxForTasks(kTasks, [&](std::int32_t i) {
    VXIMG out(std::make_unique<ReadProbe>(NEWVXFREAD(s), &bands[static_cast<std::size_t>(i)]));
    pixels[static_cast<std::size_t>(i)] = test::Bytes(out);
  });
  const std::vector<std::pair<std::int32_t, std::int32_t>> whole{{0, s.GetSize().y}};
  for (int i = 0; i < kTasks; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bands[static_cast<std::size_t>(i)].bands, whole);
    EXPECT_EQ(pixels[static_cast<std::size_t>(i)], test::Bytes(alone));
  }
}

TEST_F(VxThreads, SetterClampsAndResizesBackAndForth) {
  for (auto [asked, expect] : {std::pair{0, 1}, {-5, 1}, {3, 3}, {1000, kVxMaxThreads}, {2, 2}}) {
    VxSetThreadCount(asked);
    EXPECT_EQ(VxThreadCount(), expect) << asked;
  }
  std::set<std::thread::id> threads;
  std::set<std::thread::id> ignored;
  const auto expect = Chain(&ignored);
  VxSetThreadCount(6);
  EXPECT_EQ(Chain(&threads), expect);
}

// Tasks whose work takes uneven times: then runs once for each, in order,
// never two at once and each after its own work; a failing work or then
// stops the thens after it and is raised on the caller.
TEST_F(VxThreads, InOrderRunsThenInOrderAndStopsAtAFailure) {
  VxSetThreadCount(4);
  constexpr std::int32_t kCount = 40;
  struct Case {
    std::int32_t failing_work, failing_then;
  };
  for (const Case c : {Case{-1, -1}, Case{17, -1}, Case{-1, 9}, Case{0, -1}}) {
    std::mutex m;
    std::vector<int> worked(kCount, 0), order;
    std::atomic<int> inside{0}, overlaps{0};
    const auto work = [&](std::int32_t i) {
      std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 5 * 200));
      if (i == c.failing_work) throw std::runtime_error("work");
      std::lock_guard<std::mutex> lock(m);
      worked[static_cast<std::size_t>(i)] = 1;
    };
    const auto then = [&](std::int32_t i) {
      if (inside.fetch_add(1) != 0) ++overlaps;
      {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(worked[static_cast<std::size_t>(i)], 1) << i;
        order.push_back(i);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      --inside;
      if (i == c.failing_then) throw std::runtime_error("then");
    };
    const bool fails = c.failing_work >= 0 || c.failing_then >= 0;
    if (fails) {
      EXPECT_THROW(VxForTasksInOrder(kCount, work, then), std::runtime_error);
    } else {
      VxForTasksInOrder(kCount, work, then);
    }
    const std::int32_t reached = c.failing_work >= 0 ? c.failing_work : c.failing_then >= 0 ? c.failing_then + 1 : kCount;
    std::vector<int> expect(static_cast<std::size_t>(reached));
    for (std::int32_t i = 0; i < reached; ++i) expect[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expect) << c.failing_work << " " << c.failing_then;
    EXPECT_EQ(overlaps.load(), 0);
  }
}

// Renders of changing sizes one after another, as filters issue them: every
// task of each runs exactly once, and none runs on after its render returned
// (a worker late from one render must claim nothing of the next).
TEST_F(VxThreads, BackToBackRendersOfChangingSizeRunEachTaskOnce) {
  VxSetThreadCount(8);
  constexpr std::int32_t kCounts[] = {2, 40, 3, 64, 1, 17, 5, 33};
  std::atomic<int> live{0};
  int faults = 0;
  for (int round = 0; round < 20000 && faults == 0; ++round) {
    const std::int32_t count = kCounts[round % std::size(kCounts)];
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    VxForTasks(count, [&](std::int32_t i) {
      ++live;
      ++runs[static_cast<std::size_t>(i)];
      --live;
    });
    if (live.load() != 0) ++faults;
    for (const auto& r : runs)
      if (r.load() != 1) ++faults;
  }
  EXPECT_EQ(faults, 0);
}

TEST(VxThreadsText, OnlyWholeNumbersInRange) {
  for (auto [text, expect] : {std::pair{"1", 1}, {"4", 4}, {"64", 64}, {"0", 0}, {"65", 0}, {"-2", 0}, {"", 0},
                              {"abc", 0}, {"4x", 0}, {" 4", 0}, {"2.5", 0}})
    EXPECT_EQ(VxParseThreadCount(text), expect) << '"' << text << '"';
  EXPECT_EQ(VxParseThreadCount(nullptr), 0);
}

// Run by ctest a second time with MOSARO_THREADS=1 (see CMakeLists.txt).
TEST(VxThreadsEnvironment, OneMeansNoWorkerThreads) {
  const char* text = std::getenv("MOSARO_THREADS");
  if (!text || std::string(text) != "1") GTEST_SKIP() << "run with MOSARO_THREADS=1";
  const std::set<int> before = ProcessThreads();
  EXPECT_EQ(VxThreadCount(), 1);
  std::set<std::thread::id> threads;
  const auto single = Chain(&threads);
  EXPECT_EQ(ProcessThreads(), before);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  VxSetThreadCount(4);
  EXPECT_EQ(Chain(&threads), single);
}

}  // namespace
}  // namespace mosaro
