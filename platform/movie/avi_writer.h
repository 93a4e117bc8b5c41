#pragma once
// Writes streams of a movie store as a RIFF AVI file: the header list (main
// header, then per stream 'strh', 'strf' and, for a named stream, 'strn'), the
// samples in one 'movi' list interleaved by time, and the 'idx1' index. The
// stream flags (disabled among them) are written as stored. A video frame that
// shares the buffer of the frame before it is written as an empty sample,
// which readers show as a repeat of that frame; audio runs are cut into
// chunks of at most half a second. A file that does not fit one RIFF part
// (4 GB) is written as OpenDML: a first 'AVI ' part and 'AVIX' extension
// parts of at most 1 GB each, a super index ('indx') per stream in its header
// list pointing at a standard index ('ix##') at the end of each part's
// 'movi' list, and the extended header ('dmlh') with the whole frame count;
// the first part keeps its 'idx1' (and the main header its frame count) for
// readers that know only one part.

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

// The size of a file written as one RIFF part at most (whole), and of each
// part of an OpenDML file (part); tests lower them to write small
// multi-part files. Answers the limits that were in force.
struct AviRiffLimits {
  std::uint64_t whole = 0xFFFFFFF0u;
  std::uint64_t part = std::uint64_t{1} << 30;
};
AviRiffLimits SetAviRiffLimits(AviRiffLimits limits);

// Writes the listed streams (indices into the store), in that order.
void WriteAvi(const MovieStore& store, std::span<const int> streams, ByteSink& sink);
Bytes WriteAviBytes(const MovieStore& store, std::span<const int> streams);
// Saves through FileSave (platform/save), so a failed or killed write leaves
// an existing file as it was and nothing beside it. kErrorWrite on failure.
void WriteAviFile(const MovieStore& store, std::span<const int> streams, const std::string& path);

}  // namespace mosaro::movie
