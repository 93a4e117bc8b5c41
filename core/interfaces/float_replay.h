#pragma once
// Floating a rendered object again: a Float that no handler takes takes the
// render back out of the undo history and replays what came after it. And
// Repeat, which runs the newest drawing again.

#include "core/interfaces/action.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieDocument;

class IFloatReplay : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("628291a0-cb5c-41ca-85c6-440da529f9b8");

  // no_parameters: the Float carries no parameters (take back a render, else a
  // delete). document: the Float's target, or null for the active one.
  virtual ActionStatus ReplayUndoneStepsForFloat(bool no_parameters, IMovieDocument* document) = 0;
  // Edit > Repeat: executes the newest create-object action of the document
  // (null: the active one) again with its parameters; 2 (60023) when there is
  // none to repeat.
  virtual ActionStatus RepeatLastCreate(IMovieDocument* document) = 0;

 protected:
  ~IFloatReplay() = default;
};

}  // namespace mosaro
