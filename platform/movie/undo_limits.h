#pragma once
// The undo limits this machine offers: memory up to a quarter of its RAM,
// disk up to the free space of the disk the spill file uses; a new profile
// starts at 512 MB and 4 GB, or at those tops where the machine has less.

#include <cstdint>

namespace mosaro::movie {

inline constexpr std::uint64_t kMinMemoryUndoBytes = 512ull << 10;
inline constexpr std::uint64_t kMinDiskUndoBytes = 4ull << 20;
inline constexpr std::uint64_t kDefaultMemoryUndoBytes = 512ull << 20;
inline constexpr std::uint64_t kDefaultDiskUndoBytes = 4ull << 30;

struct UndoLimitRange {
  std::uint64_t max_memory = 0;
  std::uint64_t max_disk = 0;
};

// The tops for a machine with `ram` bytes of memory and `free_disk` bytes
// free on the spill disk (never below the lowest limits).
UndoLimitRange UndoLimitRangeFor(std::uint64_t ram, std::uint64_t free_disk);
// The tops of this machine, looked at now: the disk's free space counts
// what the spill file holds already as free.
UndoLimitRange MachineUndoLimitRange();
// Makes MachineUndoLimitRange answer `range` (tests of a machine of a given
// size); a range of zeros looks at the machine again.
void SetMachineUndoLimitRange(const UndoLimitRange& range);
// A new profile's limits within the range.
void DefaultUndoLimits(const UndoLimitRange& range, std::uint64_t& memory, std::uint64_t& disk);

}  // namespace mosaro::movie
