#pragma once
// What the object model, the actions and the application use of a drawing
// tool ("shaper"). The shaper framework implements these; later issues add
// the shaper's drawing and editing interfaces here.

#include "core/interfaces/unknown.h"

namespace mosaro {

// The information interface every shaper kind answers.
class IShaperInfo : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("64a536c0-27e9-101b-8f22-04021c007002");

  // The kind's display name ("Rectangle", "Paintbrush", "Floating Selection"),
  // owned by the shaper and valid while it lives.
  virtual const char* GetKindName() = 0;
  // A new shaper of the same kind with its own settings (one reference, owned
  // by the caller), as its main interface.
  virtual IUnknown* CreateInstance() = 0;

 protected:
  ~IShaperInfo() = default;
};

}  // namespace mosaro
