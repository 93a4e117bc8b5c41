#pragma once
// The recordable prompt asked before an operation on selections that lie
// outside the segment. It is settled at most once per outer action.

#include "core/interfaces/unknown.h"

namespace mosaro {

class ISelectionPrompt : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("4ee616c7-38bf-44ae-8fa8-a03186e7b467");

  // Forgets that the prompt was settled; called when every outer action ends.
  virtual void ClearSelectionPromptHandled() = 0;

 protected:
  ~ISelectionPrompt() = default;
};

}  // namespace mosaro
