#pragma once
// A drawn object that is still editable: its settings, number and shaper.
// Declared with what the undo history uses; the object issues complete it.

#include "core/interfaces/unknown.h"

namespace mosaro {

class ISettingsTable;

class IObjectInstance : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("62ea472a-73c1-4083-bb1c-22d13770c349");

  // The object's own settings table (no reference added).
  virtual ISettingsTable* GetSettings() = 0;

 protected:
  ~IObjectInstance() = default;
};

}  // namespace mosaro
