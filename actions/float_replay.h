#pragma once
// Two operations that reuse a document's undo history for something other
// than undo.
//
// Float after a render: a Float (17) that no handler takes, because there is
// no active object, takes the newest render (or delete, for a Float with
// parameters) back out of the history so that its object floats again, while
// the changes of settings, time and segment made after it survive: they are
// undone first and executed again afterwards, in the order they first ran,
// as outer actions of their own (logged and undoable, never recorded into a
// macro). The render is looked for before anything is undone: without one,
// or when its items cannot be found, the answer is 2 (60022) and nothing has
// changed. A replayed action that does not end done (1 or 3) stops the
// replay with 60022 and its own status; it and the actions not yet replayed
// stay on the redo list.
//
// Repeat runs the newest create-object action of a shaper other than the
// floating selection again, with the same parameter table.

#include "core/com_object.h"
#include "core/interfaces/float_replay.h"

namespace mosaro {

class CActionExecutor;
class IApplication;

class CFloatReplay final : public CComObject<IFloatReplay> {
 public:
  CFloatReplay(IApplication& app, CActionExecutor& executor) : app_(app), executor_(executor) {}

  ActionStatus ReplayUndoneStepsForFloat(bool no_parameters, IMovieDocument* document) override;
  ActionStatus RepeatLastCreate(IMovieDocument* document) override;

 private:
  IApplication& app_;
  CActionExecutor& executor_;
};

}  // namespace mosaro
