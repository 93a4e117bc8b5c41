#pragma once
// A process-wide count of the changes that may alter what undo items kept in
// a history report as their sizes after they were recorded: a movie's undo
// levels or samples changed (an edit, an undo, levels dropped, samples moved
// to the spill file), or an item's tie to its movie changed. Whoever makes
// such a change notes it; an undo history measures its steps again only when
// the count has moved since it last did, so an action that changes none of
// them costs the same however long the history is.

#include <cstdint>

namespace mosaro {

void NoteUndoSizesChanged();
std::uint64_t UndoSizesGeneration();

}  // namespace mosaro
