#include "app/memory_check.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "model/image_engine_glue.h"
#include "platform/movie/frame_cache.h"

namespace mosaro {

std::optional<MemoryFigures> ReadMemoryFigures() {
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  std::map<std::string, std::uint64_t> kilobytes;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t value = 0;
    if (fields >> name >> value) kilobytes[name] = value;
  }
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || !kilobytes.contains("MemTotal:") || !kilobytes.contains("MemAvailable:")) return std::nullopt;
  MemoryFigures figures;
  figures.page_size = static_cast<std::uint64_t>(page);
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
  if (v < kMinLinearBytes) return {kTooLittleSwap, 0};
  std::uint64_t budget = figures->lockable_pages * page / 2;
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
