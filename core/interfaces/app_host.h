#pragma once
// The application's host interface, through which every component reaches the
// application: Execute for every change, the active document, the registries.
// Later issues add the setting look-ups, the ink and notifier accessors.

#include "core/interfaces/action.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieDocument;
class INamedObjectRegistry;

class IAppHost : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("469f01c0-27d9-101b-8f22-04021c007002");

  // Runs an action: logged, undoable, recordable. Reentrant for nested actions.
  virtual ActionStatus Execute(IAction* action) = 0;
  // The shaper-prototype registry (no reference added).
  virtual INamedObjectRegistry* GetShaperRegistry() = 0;
  // The active object's shaper, else a new shaper of the current kind, as its
  // main interface (one reference for the caller).
  virtual IUnknown* GetCurrentShaper() = 0;
  // The document of the active movie view, or null (no reference added).
  virtual IMovieDocument* GetActiveMovieContext() = 0;

 protected:
  ~IAppHost() = default;
};

}  // namespace mosaro
