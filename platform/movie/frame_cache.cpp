/*
 * LoadSample tries the cache, then the bytes the source itself has kept, and only then reads into
 * new frame memory and caches the result. The functions share one Cache: a list orders its entries
 * by use, an index finds them by source, offset and size, and one mutex guards both along with the
 * byte count. That mutex is not held during a read, so a slow one does not block other threads.
 */
#include "platform/movie/frame_cache.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/movie/frame_memory.h"
#include "platform/movie/movie_error.h"

namespace mosaro::movie {

namespace {

struct Key {
  std::uint64_t source = 0;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    std::uint64_t h = k.source * 0x9E3779B97F4A7C15ull ^ k.offset;
    h ^= (h >> 29) ^ (static_cast<std::uint64_t>(k.size) << 17);
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }
};

struct Entry {
  Key key;
  SharedData data;
};

class Cache {
 public:
  SharedData Find(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // Splicing relinks the node without copying it, so the iterator stored in index_ stays valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->data;
  }
  void Put(const Key& key, SharedData data) {
    std::lock_guard lock(mutex_);
    // Two threads can miss the same sample and both read it; the first to arrive here stays, and
    // the second caller still uses its own copy.
    if (index_.count(key)) return;
    // A sample larger than the whole budget is handed out but not kept.
    if (key.size > budget_) return;
    lru_.push_front({key, std::move(data)});
    index_.emplace(key, lru_.begin());
    bytes_ += key.size;
    // With a budget of 100 and 90 bytes held, adding 30 makes 120, so entries leave from the old
    // end until at most 100 remain; the new one, no larger than the budget, survives.
    Trim();
  }
  void SetBudget(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    budget_ = bytes;
    Trim();
  }
  std::size_t Budget() {
    std::lock_guard lock(mutex_);
    return budget_;
  }
  std::size_t Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  void Clear() {
    // Filled under the lock but destroyed after it, so letting many frames go does not hold up
    // other threads.
    std::list<Entry> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(lru_);
      index_.clear();
      bytes_ = 0;
    }
  }
  void Visit(std::uint64_t source, const std::function<void(std::uint64_t, const SharedData&)>& visit) {
    // Holding the data here lets visit run without the lock: it may call back into the cache, and
    // the bytes stay alive if their entries are dropped meanwhile.
    std::vector<std::pair<std::uint64_t, SharedData>> found;
    {
      std::lock_guard lock(mutex_);
      for (const Entry& e : lru_) {
        if (e.key.source == source) found.emplace_back(e.key.offset, e.data);
      }
    }
    for (const auto& [offset, data] : found) visit(offset, data);
  }

 private:
  void Trim() {
    while (bytes_ > budget_ && !lru_.empty()) {
      bytes_ -= lru_.back().key.size;
      index_.erase(lru_.back().key);
      lru_.pop_back();
    }
  }

  std::mutex mutex_;
  std::list<Entry> lru_;  // newest first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  std::size_t bytes_ = 0;
  std::size_t budget_ = kDefaultFrameCacheBudget;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // outlives every static store
  return *cache;
}

}  // namespace

void SetFrameCacheBudget(std::size_t bytes) { TheCache().SetBudget(bytes); }
std::size_t FrameCacheBudget() { return TheCache().Budget(); }
std::size_t FrameCacheBytes() { return TheCache().Bytes(); }
void ClearFrameCache() { TheCache().Clear(); }

SharedData LoadSample(const SampleSource& source, std::uint64_t offset, std::uint32_t size) {
  const Key key{source.Id(), offset, size};
  if (SharedData hit = TheCache().Find(key)) return hit;
  if (SharedData kept = source.Kept(offset)) return kept;
  std::shared_ptr<std::uint8_t> bytes;
  try {
    bytes = NewFrameBytes(size);
  } catch (const std::bad_alloc&) {
    throw MovieError(kErrorOutOfMemory, "There is not enough memory to read a frame of the movie.");
  }
  source.ReadInto(offset, size, bytes.get());
  TheCache().Put(key, bytes);
  return bytes;
}

SharedData CachedSample(const SampleSource& source, std::uint64_t offset, std::uint32_t size) {
  return TheCache().Find({source.Id(), offset, size});
}

void CacheSample(const SampleSource& source, std::uint64_t offset, std::uint32_t size, SharedData bytes) {
  TheCache().Put({source.Id(), offset, size}, std::move(bytes));
}

void ForEachCachedSample(std::uint64_t source_id, const std::function<void(std::uint64_t, const SharedData&)>& visit) {
  TheCache().Visit(source_id, visit);
}

}  // namespace mosaro::movie
