#pragma once
// The undo calls of the time-edit chain. A frames-changed call is the base
// record itself (it announces again that first..second changed, over the
// collected extent); the two below invert a cut and an insertion: their
// Invoke ignores the extent.

#include "actions/undo_call.h"

namespace mosaro {

using CFramesChangedCall = CUndoCall;

// Announces that first..second were removed.
class CFramesRemovedCall : public CUndoCall {
 public:
  void Invoke(IKeyTrack* extent) override;
};

// Announces that first..second were inserted, `word` copies.
class CFramesInsertedCall : public CUndoCall {
 public:
  void Invoke(IKeyTrack* extent) override;
};

}  // namespace mosaro
