#pragma once
// The engine's repository and the colour-space repository.
//
// VXENTER creates the engine repository when it is missing and adds one user;
// VXEXIT removes it (the last user calls it). CSINIT creates the colour-space
// repository; its users are counted by whoever enters it.
//
// The cache budget: every image representation reserves its pixel bytes here.
// With a limit set (SetMemoryLimit, bytes; 0 = none) a representation that
// would take the bytes in use past the limit is refused, so the images held
// never exceed the budget. Reservations are counted whether or not the
// repository exists, so images that outlive it release their bytes safely.

#include <cstdint>

#include "core/status.h"

namespace mosaro {

class VXREPOSITORY {
 public:
  // The 32-bit use count of the repository.
  std::int32_t* UseCount() { return &use_count_; }
  // Start-up set-up values, kept as given: this engine holds whole images in
  // memory and has no row cache for them to size.
  void Configure(std::int32_t block_bytes, std::int32_t flags);
  std::int32_t BlockBytes() const { return block_bytes_; }
  std::int32_t Flags() const { return flags_; }
  void SetMemoryLimit(std::int64_t bytes);

 private:
  friend HRESULT VXENTER(std::int32_t, std::int32_t, std::int32_t);
  std::int32_t use_count_ = 0;
  std::int32_t block_bytes_ = 16384;
  std::int32_t flags_ = 0;
};

// Null until the first VXENTER and after VXEXIT.
VXREPOSITORY* VXREP();
// The arguments are accepted as callers pass them; this engine needs no
// per-module set-up.
HRESULT VXENTER(std::int32_t flags, std::int32_t rows, std::int32_t width);
void VXEXIT();

class CSREPOSITORY {
 public:
  using Callback = int (*)();
  std::int32_t* UseCount() { return &use_count_; }
  void SetCallback(Callback callback) { callback_ = callback; }
  Callback GetCallback() const { return callback_; }

 private:
  std::int32_t use_count_ = 0;
  Callback callback_ = nullptr;
};

CSREPOSITORY* CSREP();
HRESULT CSINIT();
void CSEXIT();

// The cache budget (see above).
namespace vx_budget {
std::int64_t Limit();
std::int64_t BytesInUse();
// Reserves bytes; false (nothing reserved) when the limit would be passed.
bool Reserve(std::int64_t bytes);
void Unreserve(std::int64_t bytes);
}  // namespace vx_budget

}  // namespace mosaro
