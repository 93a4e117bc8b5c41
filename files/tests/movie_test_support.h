#pragma once
// Helpers of the movie-file tests: pictures of known pixels, temporary
// folders and running the installed media tools on files we write.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/pict.h"

namespace mosaro::test {

// A picture of the kind whose pixel (x, y) is Pattern(x, y, seed) (4 bytes
// for colour, the first of them for one-byte kinds).
ComPtr<IPict> PatternPicture(const Guid& kind, std::int32_t width, std::int32_t height, int seed);
std::uint8_t PatternByte(std::int32_t x, std::int32_t y, int seed, int channel);
// All bytes of a picture, row after row.
std::vector<std::uint8_t> PictureBytes(IPict* picture);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Standard output of a shell command.
std::string RunTool(const std::string& command);

}  // namespace mosaro::test
