#include "core/undo_sizes.h"

#include <atomic>

namespace mosaro {
namespace {

// Atomic, so that a change made on any thread can note itself; only the
// count's moving matters, not the order of the notes.
std::atomic<std::uint64_t> g_generation{0};
std::atomic<std::int64_t> g_spilled{0};

}  // namespace

void NoteUndoSizesChanged() { g_generation.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t UndoSizesGeneration() { return g_generation.load(std::memory_order_relaxed); }

void AddSpilledBytes(std::int64_t bytes) { g_spilled.fetch_add(bytes, std::memory_order_relaxed); }

std::int64_t SpilledBytes() { return g_spilled.load(std::memory_order_relaxed); }

}  // namespace mosaro
