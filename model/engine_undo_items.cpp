#include "model/engine_undo_items.h"

#include "core/real_math.h"

namespace mosaro {

void CCurrentTimeUndo::Apply() { engine_->SetCurrentTime(value_, nullptr); }

void CSegmentStartUndo::Apply() { engine_->SetSegmentStart(value_, nullptr); }

void CSegmentEndUndo::Apply() { engine_->SetSegmentEnd(value_, nullptr); }

void CTimeModeUndo::Apply() { engine_->SetTimeMode(TruncateTo<std::int16_t>(value_), nullptr); }

void CScopeUndo::Apply() { engine_->SetScope(scope_, nullptr); }

}  // namespace mosaro
