#pragma once
// A mask-buffer cache for tests: installed for its lifetime, it records the
// count of every trim.

#include <vector>

#include "core/interfaces/mask_buffer.h"

namespace mosaro::test {

class RecordingMaskBufferCache final : public MaskBufferCache {
 public:
  RecordingMaskBufferCache() : previous_(SetMaskBufferCache(this)) {}
  ~RecordingMaskBufferCache() { SetMaskBufferCache(previous_); }
  RecordingMaskBufferCache(const RecordingMaskBufferCache&) = delete;
  RecordingMaskBufferCache& operator=(const RecordingMaskBufferCache&) = delete;

  std::int16_t Trim(std::int16_t count) override {
    trims.push_back(count);
    return 3;
  }
  std::vector<std::int16_t> trims;

 private:
  MaskBufferCache* previous_;
};

}  // namespace mosaro::test
