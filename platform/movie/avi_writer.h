#pragma once
// Writes streams of a movie store as a RIFF AVI file: the header list (main
// header, then per stream 'strh', 'strf' and, for a named stream, 'strn'), the
// samples in one 'movi' list interleaved by time, and the 'idx1' index. The
// stream flags (disabled among them) are written as stored. A video frame that
// shares the buffer of the frame before it is written as an empty sample,
// which readers show as a repeat of that frame; audio runs are cut into
// chunks of at most half a second. Files stay below 4 GB (one RIFF part).

#include <span>
#include <string>

#include "platform/movie/movie_store.h"

namespace mosaro::movie {

class ByteSink {
 public:
  virtual void Write(const void* data, std::size_t size) = 0;
  // Told once, before the first Write, how many bytes will follow.
  virtual void Expect(std::uint64_t) {}

 protected:
  ~ByteSink() = default;
};

// Writes the listed streams (indices into the store), in that order.
void WriteAvi(const MovieStore& store, std::span<const int> streams, ByteSink& sink);
Bytes WriteAviBytes(const MovieStore& store, std::span<const int> streams);
// Saves through FileSave (platform/save), so a failed or killed write leaves
// an existing file as it was and nothing beside it. kErrorWrite on failure.
void WriteAviFile(const MovieStore& store, std::span<const int> streams, const std::string& path);

}  // namespace mosaro::movie
