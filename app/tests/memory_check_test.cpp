/*
 * Checks the rules that turn a machine's memory figures into a refusal message or a memory budget.
 * A table feeds made-up figures to the check, so every threshold is tested on any machine. The
 * later tests read the real machine, compare its figures with those of sysinfo and expect the
 * check to pass there.
 */
#include "app/memory_check.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

namespace mosaro {
namespace {

constexpr std::uint64_t kMb = 1024 * 1024;
constexpr std::uint64_t kPage = 4096;

// Takes byte counts and stores whole pages, so 4 MB becomes 1024 pages of 4096 bytes. The division
// drops remainders, so the limits in the table move by a full page.
MemoryFigures Figures(std::uint64_t total, std::uint64_t swap, std::uint64_t linear, std::uint64_t lockable) {
  return {total / kPage, swap / kPage, linear / kPage, lockable / kPage, kPage};
}

struct Case {
  const char* name;
  MemoryFigures figures;
  unsigned message;
  std::uint64_t budget;
};

TEST(MemoryCheckTest, TableOfMachines) {
  // Physical memory plus swap makes V. With 8 MB and 12 MB, V is 20 MB and the budget is a quarter
  // of the 6 MB lockable; from 24 MB on it is half. The last row gives 2^32 bytes, which a 32-bit
  // budget would lose.
  const Case cases[] = {
      {"physical before swap", Figures(4 * kMb, 100 * kMb, 200 * kMb, 4 * kMb), kTooLittleMemory, 0},
      {"physical just under 5 MB", Figures(5 * kMb - kPage, 100 * kMb, 200 * kMb, 4 * kMb), kTooLittleMemory, 0},
      {"linear just under 19 MB", Figures(8 * kMb, 100 * kMb, 19 * kMb - kPage, 4 * kMb), kTooLittleMemory, 0},
      {"pages plus swap 18 MB", Figures(8 * kMb, 10 * kMb, 24 * kMb, 4 * kMb), kTooLittleSwap, 0},
      {"V just under 19 MB", Figures(8 * kMb, 11 * kMb - kPage, 24 * kMb, 4 * kMb), kTooLittleSwap, 0},
      {"V 20 MB: a quarter", Figures(8 * kMb, 12 * kMb, 40 * kMb, 6 * kMb), 0, 6 * kMb / 4},
      {"V just under 24 MB: a quarter", Figures(8 * kMb, 16 * kMb - kPage, 40 * kMb, 6 * kMb), 0, 6 * kMb / 4},
      {"V 24 MB: half", Figures(8 * kMb, 16 * kMb, 40 * kMb, 6 * kMb), 0, 3 * kMb},
      {"V 30 MB: half", Figures(10 * kMb, 20 * kMb, 30 * kMb, 6 * kMb), 0, 3 * kMb},
      {"past 4 GB", Figures(16384 * kMb, 0, 16384 * kMb, 8192 * kMb), 0, 4096 * kMb},
  };
  for (const Case& c : cases) {
    const MemoryCheck check = CheckMemoryFigures(c.figures);
    EXPECT_EQ(check.message, c.message) << c.name;
    EXPECT_EQ(check.budget, c.budget) << c.name;
  }
}

TEST(MemoryCheckTest, UnreadableFiguresGive60020) {
  EXPECT_EQ(CheckMemoryFigures(std::nullopt).message, kNoMemoryInformation);
  EXPECT_EQ(CheckMemoryRequirements(std::nullopt), kNoMemoryInformation);
}

TEST(MemoryCheckTest, ThisMachinePasses) {
  const std::optional<MemoryFigures> figures = ReadMemoryFigures();
  ASSERT_TRUE(figures.has_value());
  EXPECT_GT(figures->page_size, 0u);
  EXPECT_EQ(CheckMemoryFigures(figures).message, 0u);
}

TEST(MemoryCheckTest, TheFiguresAreThoseTheSystemGivesAsNumbers) {
  // The kernel's own totals, asked another way, in the same pages.
  struct sysinfo info {};
  ASSERT_EQ(sysinfo(&info), 0);
  const std::optional<MemoryFigures> figures = ReadMemoryFigures();
  ASSERT_TRUE(figures.has_value());
  const auto pages = [&](unsigned long amount) {
    // Widened to 64 bits before the multiplication, since the total in bytes may not fit an
    // unsigned long everywhere.
    return static_cast<std::uint64_t>(amount) * info.mem_unit / figures->page_size;
  };
  EXPECT_EQ(figures->total_pages, pages(info.totalram));
  EXPECT_EQ(figures->swap_pages, pages(info.totalswap));
  EXPECT_EQ(figures->linear_pages, figures->total_pages + figures->swap_pages);
  EXPECT_GT(figures->lockable_pages, 0u);
  EXPECT_LE(figures->lockable_pages, figures->total_pages);
}

}  // namespace
}  // namespace mosaro
