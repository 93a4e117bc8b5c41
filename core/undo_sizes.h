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

// The bytes the process's spill file holds: undo history moved to the disk
// and the documents' own frames moved there alike. The spill file counts
// what it writes and gives back; the disk undo limit counts all of it.
void AddSpilledBytes(std::int64_t bytes);
std::int64_t SpilledBytes();

}  // namespace mosaro
