/*
 * Both records pass their stored times to FramesChanged on the target without a call list; one
 * sends the extent given to Invoke, the other its own held track.
 */
#include "actions/undo_call.h"

#include "core/interfaces/key_track.h"

namespace mosaro {

IUndoCall* CUndoCall::Init(ITimeEdit* target, double first, double second, std::int16_t word) {
  target_ = target;
  first_ = first;
  second_ = second;
  word_ = word;
  return this;
}

void CUndoCall::Invoke(IKeyTrack* extent) { target_->FramesChanged(extent, first_, second_, nullptr); }

void CUndoCallRef::Invoke(IKeyTrack*) {
  auto track = QueryAs<IKeyTrack>(held_.get());
  target_->FramesChanged(track.get(), first_, second_, nullptr);
}

}  // namespace mosaro
