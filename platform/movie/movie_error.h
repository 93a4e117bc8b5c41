#pragma once
// Failures of the movie store, its files and its streams. Each carries a
// player error code and a text; the movie-file layer turns the code into a
// status (256 memory, 263 cancelled, 776 unsupported, any other n a
// facility-14 status) and keeps the text for the error reporter.

#include <cstdint>
#include <string>

#include "core/exceptions.h"

namespace mosaro::movie {

inline constexpr std::uint16_t kErrorOutOfMemory = 256;
inline constexpr std::uint16_t kErrorOpen = 257;
inline constexpr std::uint16_t kErrorBadFile = 258;
inline constexpr std::uint16_t kErrorWrite = 259;
inline constexpr std::uint16_t kErrorDecode = 260;
inline constexpr std::uint16_t kErrorNoStream = 261;
inline constexpr std::uint16_t kErrorBadRange = 262;
inline constexpr std::uint16_t kErrorCancelled = 263;
inline constexpr std::uint16_t kErrorUnsupported = 776;

class MovieError : public CException {
 public:
  MovieError(std::uint16_t code, std::string text) : CException(std::move(text)), code_(code) {}
  std::uint16_t Code() const { return code_; }

 private:
  std::uint16_t code_;
};

// A damaged or unreadable file: the text says what was wrong.
[[noreturn]] inline void ThrowBadFile(const std::string& what) {
  throw MovieError(kErrorBadFile, "The movie file is damaged: " + what + ".");
}

}  // namespace mosaro::movie
