#pragma once
// The application's table of prototype shapers, one per kind, found by the
// kind's display name.

#include <string>

#include "core/interfaces/unknown.h"

namespace mosaro {

class INamedObjectRegistry : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("b6a7c820-27e9-101b-8f22-04021c007002");

  // Releases every registered object and forgets it.
  virtual void ReleaseAll() = 0;
  // Registers a prototype (it must answer IShaperInfo) under its kind's
  // display name, replacing and releasing one registered before under that
  // name; the registry takes its own reference. The name is shown as the
  // splash window's status text.
  virtual void Register(IUnknown* object) = 0;
  // A new object of the kind registered under the name (one reference, owned
  // by the caller), or null when no object has that name. Names compare exactly.
  virtual IUnknown* CreateInstance(const std::string& name) = 0;

 protected:
  ~INamedObjectRegistry() = default;
};

}  // namespace mosaro
