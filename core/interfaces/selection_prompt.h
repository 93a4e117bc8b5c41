#pragma once
// The recordable prompt asked before an operation on selections that lie
// outside the segment. It is settled at most once per outer action.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IInterfaceList;
class IMovieDocument;
class IUndoStep;

class ISelectionPrompt : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("4ee616c7-38bf-44ae-8fa8-a03186e7b467");

  // Forgets that the prompt was settled; called when every outer action ends.
  virtual void ClearSelectionPromptHandled() = 0;

 protected:
  ~ISelectionPrompt() = default;
};

// Takes the selection off the frames of a time range: the floating-selection
// operations implement it; the selection prompt's answer "deselect" calls it.
class ISelectionEraser {
 public:
  // Blanks the selection channel of every frame in [from, to] and drops
  // those frames' keys from the selection extents, recording into the
  // recorder; with a call list, undo announces the frames again.
  virtual void ClearSelection(IMovieDocument* document, IUndoStep* recorder, IInterfaceList* call_list, double from,
                              double to) = 0;

 protected:
  ~ISelectionEraser() = default;
};

}  // namespace mosaro
