#pragma once
// Memory for frame bytes held in memory (frames written into a movie, frames
// read on demand into the frame cache). A buffer let go is kept for reuse,
// up to a budget, and handed out again for a frame of the same size: frames
// of one movie all have one size, so a movie made after another of its shape
// (a resize run again, an edit after an undo dropped its frames) writes into
// memory the process already holds, instead of fresh pages that the system
// must clear and map one at a time. Past the budget, as many bytes are kept
// as frames are held then (up to four budgets): an edit of every frame of a
// movie lets its old version go while the new one is held, and the next such
// edit finds all of it. Safe to use from several threads.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mosaro::movie {

// 64 MB until the program sets its own (none under the address sanitizer).
inline constexpr std::size_t kDefaultFrameMemoryKept = std::size_t{64} << 20;

// Bytes of size bytes, not cleared, kept alive while the result (or a
// SharedData made of it) is held; std::bad_alloc when they cannot be had.
// With cleared, a buffer that is not kept for reuse comes all 0 and
// *cleared says so: the caller then writes only the bytes that are not 0,
// and pages of new memory never written cost neither time nor memory.
std::shared_ptr<std::uint8_t> NewFrameBytes(std::size_t size, bool* cleared = nullptr);

// The budget of bytes of buffers let go that are kept for reuse (0 keeps
// none: the kept ones are freed; past it, see above), and the bytes kept now.
void SetFrameMemoryKept(std::size_t bytes);
std::size_t FrameMemoryKeptBudget();
std::size_t FrameMemoryKept();
// The bytes of the buffers handed out and not let go yet: past the budget,
// as many bytes may be kept as these, up to four budgets.
std::size_t FrameMemoryHeld();

}  // namespace mosaro::movie
