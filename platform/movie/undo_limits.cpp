/*
 * Turns the machine's RAM and free disk space into tops for the undo limits and cuts a new
 * profile's defaults down to them, unless a range set beforehand in two process-wide atomics
 * replaces the measuring.
 */
#include "platform/movie/undo_limits.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "core/undo_sizes.h"

#include "platform/movie/sample_source.h"

namespace mosaro::movie {

UndoLimitRange UndoLimitRangeFor(std::uint64_t ram, std::uint64_t free_disk) {
  return {std::max(ram / 4, kMinMemoryUndoBytes), std::max(free_disk, kMinDiskUndoBytes)};
}

namespace {
std::atomic<std::uint64_t> g_memory_top{0};
std::atomic<std::uint64_t> g_disk_top{0};
}  // namespace

void SetMachineUndoLimitRange(const UndoLimitRange& range) {
  g_memory_top = range.max_memory;
  g_disk_top = range.max_disk;
}

UndoLimitRange MachineUndoLimitRange() {
  // The memory top alone tells whether a range was set.
  if (g_memory_top != 0) return {g_memory_top, g_disk_top};
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a figure it cannot tell; RAM then counts as 0 and the memory top becomes
  // the lowest limit, 512 KB.
  const std::uint64_t ram = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
  const auto spilled = static_cast<std::uint64_t>(std::max<std::int64_t>(SpilledBytes(), 0));
  return UndoLimitRangeFor(ram, SpillDiskFreeBytes() + spilled);
}

void DefaultUndoLimits(const UndoLimitRange& range, std::uint64_t& memory, std::uint64_t& disk) {
  memory = std::min(kDefaultMemoryUndoBytes, range.max_memory);
  disk = std::min(kDefaultDiskUndoBytes, range.max_disk);
}

}  // namespace mosaro::movie
