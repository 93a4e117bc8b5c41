/*
 * Repeats frame notices on the target without a call list, so undoing records nothing.
 */
#include "model/frame_undo_calls.h"

namespace mosaro {

void CFramesRemovedCall::Invoke(IKeyTrack*) { target_->FramesRemoved(first_, second_, nullptr); }

void CFramesInsertedCall::Invoke(IKeyTrack*) { target_->FramesInserted(first_, second_, nullptr, word_); }

}  // namespace mosaro
