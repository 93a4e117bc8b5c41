#pragma once
// The root of every component interface. Every interface class declares its id
// as `static constexpr Guid kIid` so that holders and queries can name it by type.

#include <cstdint>

#include "core/guid.h"
#include "core/status.h"

namespace mosaro {

using RefCount = std::int32_t;

class IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("00000000-0000-0000-c000-000000000046");

  // Stores an AddRef'd pointer to the asked interface in *out (S_OK), or null
  // and E_NOINTERFACE. The IUnknown id gives the same pointer through every
  // interface of one object.
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual RefCount AddRef() = 0;
  // Destroys the object when the count reaches 0 and then returns 0.
  virtual RefCount Release() = 0;

 protected:
  ~IUnknown() = default;
};

template <class I>
constexpr const Guid& IidOf() {
  return I::kIid;
}

}  // namespace mosaro
