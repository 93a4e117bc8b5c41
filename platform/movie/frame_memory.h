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

// Bytes [begin, end) of a frame's buffer.
struct FrameBytesSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Bytes of size bytes, not cleared, kept alive while the result (or a
// SharedData made of it) is held; std::bad_alloc when they cannot be had.
// With dirty, *dirty gets the part of the buffer that may be other than 0:
// every byte outside it is 0, so the caller writes there only the bytes
// that are not 0 and within it clears what it does not write (each byte
// written once). New memory is all 0 (an empty span), and pages of it never
// written cost neither time nor memory. A kept buffer's span is what its
// last writer said it wrote (SetFrameBytesWritten), else all of it; a
// buffer under 64 KB (never kept) is all span.
std::shared_ptr<std::uint8_t> NewFrameBytes(std::size_t size, FrameBytesSpan* dirty = nullptr);

// Says that only bytes [begin, end) of bytes (from NewFrameBytes) may be
// other than 0, for the next writer of the buffer once it is let go and
// kept. Called by its writer while it alone holds the buffer; without it,
// every byte counts as written.
void SetFrameBytesWritten(const std::shared_ptr<std::uint8_t>& bytes, std::size_t begin, std::size_t end);

// The budget of bytes of buffers let go that are kept for reuse (0 keeps
// none: the kept ones are freed; past it, see above), and the bytes kept now.
void SetFrameMemoryKept(std::size_t bytes);
std::size_t FrameMemoryKeptBudget();
std::size_t FrameMemoryKept();
// The bytes of the buffers handed out and not let go yet: past the budget,
// as many bytes may be kept as these, up to four budgets.
std::size_t FrameMemoryHeld();

}  // namespace mosaro::movie
