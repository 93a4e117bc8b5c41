#pragma once
// The memory check at start-up: whether this machine has enough memory to
// run, and how much of it the image engine may keep as its cache.
//
// The figures are those of the machine: total pages = physical memory, swap
// pages = the swap space, linear space = physical memory plus swap (what the
// program can commit), lockable pages = the memory available now, all in
// pages of the machine's page size. Products are 64-bit, since today's
// figures pass 4 GB.
//
// The tests, in this order: physical memory below 5 MB or linear space below
// 19 MB gives 60019; V = min(total + swap, linear) below 19 MB gives 60028;
// no figures at all give 60020. Otherwise the budget is half the lockable
// memory, a quarter when V is below 24 MB.

#include <cstdint>
#include <optional>

namespace mosaro {

struct MemoryFigures {
  std::uint64_t total_pages = 0;
  std::uint64_t swap_pages = 0;
  std::uint64_t linear_pages = 0;
  std::uint64_t lockable_pages = 0;
  std::uint64_t page_size = 0;
};

inline constexpr std::uint64_t kMinPhysicalBytes = 0x500000;   // 5 MB
inline constexpr std::uint64_t kMinLinearBytes = 0x1300000;    // 19 MB
inline constexpr std::uint64_t kQuarterBudgetBelow = 0x1800000;  // 24 MB

inline constexpr unsigned kNoMemoryInformation = 60020;
inline constexpr unsigned kTooLittleMemory = 60019;
inline constexpr unsigned kTooLittleSwap = 60028;

struct MemoryCheck {
  unsigned message = 0;         // 0 when the machine is good enough
  std::uint64_t budget = 0;     // the image engine's cache budget in bytes
};

// This machine's figures from /proc/meminfo and the page size; nullopt when
// they cannot be read.
std::optional<MemoryFigures> ReadMemoryFigures();

// The check over the figures (nullopt: the figures could not be read).
MemoryCheck CheckMemoryFigures(const std::optional<MemoryFigures>& figures);

// CheckMemoryFigures; when it passes, hands the budget to the image engine
// (and to the frame cache, at most its default) and configures its
// repository. Answers the message id, or 0.
unsigned CheckMemoryRequirements(const std::optional<MemoryFigures>& figures);

}  // namespace mosaro
