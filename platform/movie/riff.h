#pragma once
// Little-endian reading of RIFF data with every read checked against the
// bytes there are: a read past the end is a damaged file, never a read of
// memory outside the data.

#include <cstdint>
#include <span>
#include <string>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {

class RiffCursor {
 public:
  explicit RiffCursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Remaining() const { return data_.size() - pos_; }
  std::size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }

  std::uint32_t U32() {
    const std::uint8_t* p = Take(4).data();
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  std::uint16_t U16() {
    const std::uint8_t* p = Take(2).data();
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  // The next n bytes; fewer than n left is a damaged file.
  std::span<const std::uint8_t> Take(std::size_t n) {
    if (n > Remaining()) ThrowBadFile("a chunk runs past the end of its list");
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  void Skip(std::size_t n) { Take(n); }
  // Skips the pad byte after an odd-sized chunk when there is one.
  void SkipPad(std::size_t size) {
    if ((size & 1) != 0 && Remaining() > 0) ++pos_;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

constexpr std::uint32_t Tag(const char (&t)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}

}  // namespace mosaro::movie
