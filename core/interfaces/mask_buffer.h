#pragma once
// The paint strokes' shared mask buffer, as the layers see it: after each
// frame write (0) and when an edit session is committed or closed (1) they
// ask the cache to let the buffer go once the count reaches the kept limit.
// The stroke tools install the cache; until then trimming does nothing.

#include <cstdint>

namespace mosaro {

class MaskBufferCache {
 public:
  // Frees the buffer when count is at least the kept limit; answers the
  // limit (0 after a free).
  virtual std::int16_t Trim(std::int16_t count) = 0;

 protected:
  ~MaskBufferCache() = default;
};

inline MaskBufferCache*& InstalledMaskBufferCache() {
  static MaskBufferCache* cache = nullptr;
  return cache;
}

// Installs the cache (null: none); returns the previous one.
inline MaskBufferCache* SetMaskBufferCache(MaskBufferCache* cache) {
  MaskBufferCache* previous = InstalledMaskBufferCache();
  InstalledMaskBufferCache() = cache;
  return previous;
}

inline std::int16_t TrimMaskBufferCache(std::int16_t count) {
  MaskBufferCache* cache = InstalledMaskBufferCache();
  return cache ? cache->Trim(count) : 0;
}

}  // namespace mosaro
