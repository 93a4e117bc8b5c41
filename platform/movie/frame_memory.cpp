#include "platform/movie/frame_memory.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace mosaro::movie {
namespace {

// Buffers smaller than this come and go through the allocator, which keeps
// them well itself.
constexpr std::size_t kSmallest = std::size_t{64} << 10;

// Under the address sanitizer nothing is kept unless asked: a buffer used
// after it was let go is then found.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStartBudget = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kStartBudget = 0;
#else
constexpr std::size_t kStartBudget = kDefaultFrameMemoryKept;
#endif
#else
constexpr std::size_t kStartBudget = kDefaultFrameMemoryKept;
#endif

class Kept {
 public:
  std::uint8_t* Take(std::size_t size) {
    std::lock_guard lock(mutex_);
    auto found = free_.find(size);
    if (found == free_.end() || found->second.empty()) return nullptr;
    std::uint8_t* bytes = found->second.back();
    found->second.pop_back();
    bytes_ -= size;
    return bytes;
  }
  void Give(std::uint8_t* bytes, std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      if (bytes_ + size <= budget_) {
        free_[size].push_back(bytes);
        bytes_ += size;
        return;
      }
    }
    std::free(bytes);
  }
  void SetBudget(std::size_t budget) {
    std::vector<std::uint8_t*> dropped;
    {
      std::lock_guard lock(mutex_);
      budget_ = budget;
      for (auto& [size, buffers] : free_) {
        while (bytes_ > budget_ && !buffers.empty()) {
          dropped.push_back(buffers.back());
          buffers.pop_back();
          bytes_ -= size;
        }
      }
    }
    for (std::uint8_t* bytes : dropped) std::free(bytes);
  }
  std::size_t Budget() {
    std::lock_guard lock(mutex_);
    return budget_;
  }
  std::size_t Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::size_t, std::vector<std::uint8_t*>> free_;
  std::size_t bytes_ = 0;
  std::size_t budget_ = kStartBudget;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // outlives every frame of a static store
  return *kept;
}

}  // namespace

std::shared_ptr<std::uint8_t> NewFrameBytes(std::size_t size, bool* cleared) {
  if (cleared) *cleared = false;
  if (size < kSmallest) {
    return std::shared_ptr<std::uint8_t>(new std::uint8_t[size ? size : 1], std::default_delete<std::uint8_t[]>());
  }
  std::uint8_t* bytes = TheKept().Take(size);
  if (!bytes) {
    // The allocator hands out new memory from the system without writing it
    // (it is 0 already) and clears only a block it reuses.
    bytes = static_cast<std::uint8_t*>(cleared ? std::calloc(size, 1) : std::malloc(size));
    if (!bytes) throw std::bad_alloc();
    if (cleared) *cleared = true;
  }
  try {
    return std::shared_ptr<std::uint8_t>(bytes, [size](std::uint8_t* p) { TheKept().Give(p, size); });
  } catch (...) {
    std::free(bytes);
    throw;
  }
}

void SetFrameMemoryKept(std::size_t bytes) { TheKept().SetBudget(bytes); }
std::size_t FrameMemoryKeptBudget() { return TheKept().Budget(); }
std::size_t FrameMemoryKept() { return TheKept().Bytes(); }

}  // namespace mosaro::movie
