/*
 * Decides at start-up whether the machine has enough memory and sizes the caches from what is
 * available. The figures flow one way: ReadMemoryFigures turns /proc/meminfo into page counts,
 * CheckMemoryFigures judges them without touching any state, and CheckMemoryRequirements acts on
 * the verdict. A nonzero message id ends the check before the image engine or the frame cache is
 * given a budget.
 */
#include "app/memory_check.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>

#include "core/whole_file.h"
#include "model/image_engine_glue.h"
#include "platform/movie/frame_cache.h"

namespace mosaro {

std::optional<MemoryFigures> ReadMemoryFigures() {
  const WholeFile meminfo = ReadWholeFile("/proc/meminfo");
  if (!meminfo.opened || meminfo.error != 0) return std::nullopt;
  // Lines of "Name:   value kB": the name up to the first blank, then the
  // number after the blanks.
  std::map<std::string, std::uint64_t, std::less<>> kilobytes;
  std::string_view rest = meminfo.bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const std::size_t name_end = line.find_first_of(" \t");
    if (name_end == 0 || name_end == std::string_view::npos) continue;
    const std::size_t digits = line.find_first_not_of(" \t", name_end);
    if (digits == std::string_view::npos) continue;
    std::uint64_t value = 0;
    // The number ends at the first non-digit, so the trailing unit is ignored. Names keep their
    // colon as keys.
    if (std::from_chars(line.data() + digits, line.data() + line.size(), value).ec == std::errc())
      kilobytes[std::string(line.substr(0, name_end))] = value;
  }
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || !kilobytes.contains("MemTotal:") || !kilobytes.contains("MemAvailable:")) return std::nullopt;
  MemoryFigures figures;
  figures.page_size = static_cast<std::uint64_t>(page);
  // The file counts in units of 1024 bytes: 16384 kB with 4096-byte pages gives 4096 pages.
  // SwapTotal may be absent and then counts as 0.
  const auto pages = [&](const char* name) { return kilobytes[name] * 1024 / figures.page_size; };
  figures.total_pages = pages("MemTotal:");
  figures.swap_pages = pages("SwapTotal:");
  figures.linear_pages = figures.total_pages + figures.swap_pages;
  figures.lockable_pages = pages("MemAvailable:");
  return figures;
}

MemoryCheck CheckMemoryFigures(const std::optional<MemoryFigures>& figures) {
  if (!figures) return {kNoMemoryInformation, 0};
  const std::uint64_t page = figures->page_size;
  const std::uint64_t v = std::min(figures->total_pages + figures->swap_pages, figures->linear_pages) * page;
  if (figures->total_pages * page < kMinPhysicalBytes || figures->linear_pages * page < kMinLinearBytes) {
    return {kTooLittleMemory, 0};
  }
  // Figures from ReadMemoryFigures have linear equal to total plus swap, so the test above already
  // catches them; this one needs a linear figure larger than that sum.
  if (v < kMinLinearBytes) return {kTooLittleSwap, 0};
  std::uint64_t budget = figures->lockable_pages * page / 2;
  // With V at 20 MB and 8 MB available, 4 MB is halved again to 2 MB.
  if (v < kQuarterBudgetBelow) budget /= 2;
  return {0, budget};
}

unsigned CheckMemoryRequirements(const std::optional<MemoryFigures>& figures) {
  const MemoryCheck check = CheckMemoryFigures(figures);
  if (check.message != 0) return check.message;
  ImageEngineLibInit::SetMemoryLimit(static_cast<std::int64_t>(check.budget));
  // Frames read on demand share the budget, up to the cache's own default.
  movie::SetFrameCacheBudget(static_cast<std::size_t>(std::min<std::uint64_t>(check.budget, movie::kDefaultFrameCacheBudget)));
  ImageEngineLibInit::Configure();
  return 0;
}

}  // namespace mosaro
