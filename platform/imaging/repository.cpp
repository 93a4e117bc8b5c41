/*
 * Holds two repositories, each created on demand and destroyed by its exit call, and a byte budget
 * in two atomics. The repository pointers have no lock, so callers must not enter and leave
 * concurrently. The limit outlives the repository it was set through.
 */
#include "platform/imaging/repository.h"

#include <atomic>
#include <memory>

namespace mosaro {
namespace {

std::unique_ptr<VXREPOSITORY>& EngineRepository() {
  static std::unique_ptr<VXREPOSITORY> repository;
  return repository;
}
std::unique_ptr<CSREPOSITORY>& ColorSpaceRepository() {
  static std::unique_ptr<CSREPOSITORY> repository;
  return repository;
}

std::atomic<std::int64_t> g_limit{0};
std::atomic<std::int64_t> g_in_use{0};

}  // namespace

void VXREPOSITORY::Configure(std::int32_t block_bytes, std::int32_t flags) {
  block_bytes_ = block_bytes;
  flags_ = flags;
}

void VXREPOSITORY::SetMemoryLimit(std::int64_t bytes) { g_limit = bytes < 0 ? 0 : bytes; }

VXREPOSITORY* VXREP() { return EngineRepository().get(); }

HRESULT VXENTER(std::int32_t, std::int32_t, std::int32_t) {
  auto& repository = EngineRepository();
  if (!repository) repository = std::make_unique<VXREPOSITORY>();
  ++repository->use_count_;
  return S_OK;
}

// Destroys the repository whatever its use count; pointers from VXREP dangle afterwards.
void VXEXIT() { EngineRepository().reset(); }

CSREPOSITORY* CSREP() { return ColorSpaceRepository().get(); }

HRESULT CSINIT() {
  auto& repository = ColorSpaceRepository();
  if (!repository) repository = std::make_unique<CSREPOSITORY>();
  return S_OK;
}

void CSEXIT() { ColorSpaceRepository().reset(); }

namespace vx_budget {
std::int64_t Limit() { return g_limit; }
std::int64_t BytesInUse() { return g_in_use; }
bool Reserve(std::int64_t bytes) {
  std::int64_t limit = g_limit;
  // Adding before checking keeps two threads from both taking the last room. With limit 100 and 80
  // in use, 20 is accepted at exactly 100; 30 reaches 110 and is taken back.
  std::int64_t now = g_in_use.fetch_add(bytes) + bytes;
  if (limit > 0 && now > limit) {
    g_in_use.fetch_sub(bytes);
    return false;
  }
  return true;
}
void Unreserve(std::int64_t bytes) { g_in_use.fetch_sub(bytes); }
}  // namespace vx_budget

}  // namespace mosaro
