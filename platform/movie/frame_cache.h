#pragma once
// The frame cache: samples read from sources (sample_source.h) are kept
// here, the least recently used going first once their bytes pass the
// budget. A sample handed out stays alive while its holder keeps it, even
// after the cache has let it go, so a frame being drawn is never freed
// under the drawer. One cache serves the process; it is safe to use from
// several threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/movie/sample_source.h"

namespace mosaro::movie {

// 256 MB until the program sets its own.
inline constexpr std::size_t kDefaultFrameCacheBudget = std::size_t{256} << 20;

void SetFrameCacheBudget(std::size_t bytes);
std::size_t FrameCacheBudget();
// The bytes the cache holds now.
std::size_t FrameCacheBytes();
// Lets every cached sample go.
void ClearFrameCache();

// The bytes [offset, offset + size) of source: from the cache, else read
// (then cached). MovieError when they cannot be read.
SharedData LoadSample(const SampleSource& source, std::uint64_t offset, std::uint32_t size);

// The cached bytes of a source's sample, or null: never read.
SharedData CachedSample(const SampleSource& source, std::uint64_t offset, std::uint32_t size);

// Puts bytes already in memory into the cache as those of a source's
// sample (a sample just written to the spill file).
void CacheSample(const SampleSource& source, std::uint64_t offset, std::uint32_t size, SharedData bytes);

// Visits the cached samples of one source (offset, bytes), for a source
// that keeps them aside.
void ForEachCachedSample(std::uint64_t source_id, const std::function<void(std::uint64_t, const SharedData&)>& visit);

}  // namespace mosaro::movie
