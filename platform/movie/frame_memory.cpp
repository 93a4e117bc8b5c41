#include "platform/movie/frame_memory.h"

#include <algorithm>
#include <array>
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

// A kept buffer and the part of it its last writer may have left other than 0.
struct Buffer {
  std::uint8_t* bytes = nullptr;
  FrameBytesSpan dirty;
};

class Kept {
 public:
  // A kept buffer of size bytes, or null; either way the caller now holds
  // size bytes of frames. *dirty gets the part of it that may not be 0.
  std::uint8_t* Take(std::size_t size, FrameBytesSpan* dirty) {
    std::lock_guard lock(mutex_);
    held_ += size;
    Remember(size);
    auto found = free_.find(size);
    if (found == free_.end() || found->second.empty()) return nullptr;
    const Buffer buffer = found->second.back();
    found->second.pop_back();
    bytes_ -= size;
    *dirty = buffer.dirty;
    return buffer.bytes;
  }
  // The caller took size bytes but holds no buffer of them after all.
  void Unhold(std::size_t size) {
    std::lock_guard lock(mutex_);
    held_ -= size;
  }
  void Give(std::uint8_t* bytes, std::size_t size, FrameBytesSpan dirty) {
    std::vector<std::uint8_t*> dropped;
    {
      std::lock_guard lock(mutex_);
      held_ -= size;
      const std::size_t limit = Limit();
      if (bytes_ + size <= limit && Recent(size)) {
        free_[size].push_back({bytes, dirty});
        bytes_ += size;
        return;
      }
      dropped.push_back(bytes);
      DropPast(limit, dropped);
    }
    for (std::uint8_t* p : dropped) std::free(p);
  }
  void SetBudget(std::size_t budget) {
    std::vector<std::uint8_t*> dropped;
    {
      std::lock_guard lock(mutex_);
      budget_ = budget;
      DropPast(Limit(), dropped);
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
  std::size_t Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  // What may be kept: the budget, or as much as the frames held now up to
  // kMostKeptFactor budgets. An edit that replaces every frame of a movie
  // holds two versions of them at once and then lets the old one go; when
  // the next edit finds them all kept, it neither faults fresh pages in nor
  // leaves the allocator to give the old ones back to the system and take
  // them again.
  std::size_t Limit() const {
    if (budget_ == 0) return 0;
    return std::max(budget_, std::min(held_, kMostKeptFactor * budget_));
  }
  // Only buffers of a size asked for lately are kept: the frames of the
  // movies being edited share a few sizes, while compressed samples let go by
  // the frame cache each have their own and would only fill the budget.
  void Remember(std::size_t size) {
    if (Recent(size)) return;
    recent_[next_recent_] = size;
    next_recent_ = (next_recent_ + 1) % recent_.size();
  }
  bool Recent(std::size_t size) const { return std::find(recent_.begin(), recent_.end(), size) != recent_.end(); }
  // Frees kept buffers (into dropped) until no more than limit bytes are kept.
  void DropPast(std::size_t limit, std::vector<std::uint8_t*>& dropped) {
    for (auto& [size, buffers] : free_) {
      while (bytes_ > limit && !buffers.empty()) {
        dropped.push_back(buffers.back().bytes);
        buffers.pop_back();
        bytes_ -= size;
      }
    }
  }

  static constexpr std::size_t kMostKeptFactor = 4;

  std::mutex mutex_;
  std::array<std::size_t, 8> recent_{};
  std::size_t next_recent_ = 0;
  std::unordered_map<std::size_t, std::vector<Buffer>> free_;
  std::size_t bytes_ = 0;
  // Bytes of the buffers handed out and not let go yet.
  std::size_t held_ = 0;
  std::size_t budget_ = kStartBudget;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // outlives every frame of a static store
  return *kept;
}

// Gives a buffer back to the kept ones when its last holder lets it go. It
// carries what its writer said may not be 0: the holders' count is changed
// with acquire and release, so what the writer set before it let go is seen
// here, whichever thread lets go last.
struct GiveBack {
  std::size_t size = 0;
  FrameBytesSpan dirty;
  void operator()(std::uint8_t* bytes) const { TheKept().Give(bytes, size, dirty); }
};

}  // namespace

std::shared_ptr<std::uint8_t> NewFrameBytes(std::size_t size, FrameBytesSpan* dirty) {
  if (size < kSmallest) {
    if (dirty) *dirty = {0, size};
    return std::shared_ptr<std::uint8_t>(new std::uint8_t[size ? size : 1], std::default_delete<std::uint8_t[]>());
  }
  FrameBytesSpan span{0, size};
  std::uint8_t* bytes = TheKept().Take(size, &span);
  if (!bytes) {
    // The allocator hands out new memory from the system without writing it
    // (it is 0 already) and clears only a block it reuses.
    bytes = static_cast<std::uint8_t*>(dirty ? std::calloc(size, 1) : std::malloc(size));
    if (!bytes) {
      TheKept().Unhold(size);
      throw std::bad_alloc();
    }
    span = {};  // (only reported when the memory was cleared)
  }
  if (dirty) *dirty = span;
  // Until its writer says otherwise, any byte may be written. Should the
  // shared pointer's own record not be had, it gives the buffer back itself
  // before it throws.
  return std::shared_ptr<std::uint8_t>(bytes, GiveBack{size, {0, size}});
}

void SetFrameBytesWritten(const std::shared_ptr<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
  GiveBack* give_back = std::get_deleter<GiveBack>(bytes);
  if (!give_back) return;  // a small buffer, not kept
  end = std::min(end, give_back->size);
  give_back->dirty = begin < end ? FrameBytesSpan{begin, end} : FrameBytesSpan{};
}

void SetFrameMemoryKept(std::size_t bytes) { TheKept().SetBudget(bytes); }
std::size_t FrameMemoryKeptBudget() { return TheKept().Budget(); }
std::size_t FrameMemoryKept() { return TheKept().Bytes(); }
std::size_t FrameMemoryHeld() { return TheKept().Held(); }

}  // namespace mosaro::movie
