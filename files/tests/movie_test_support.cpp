#include "movie_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/picture/picture.h"

namespace mosaro::test {

std::uint8_t PatternByte(std::int32_t x, std::int32_t y, int seed, int channel) {
  return static_cast<std::uint8_t>(x * 13 + y * 29 + seed * 47 + channel * 61);
}

ComPtr<IPict> PatternPicture(const Guid& kind, std::int32_t width, std::int32_t height, int seed) {
  ComPtr<IPict> picture;
  CreatePicture(kind, width, height, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kind, kPictAccessWrite, access.Out());
  const std::int32_t bytes = picture->GetBytesPerPixel();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * bytes);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      for (std::int32_t c = 0; c < bytes; ++c) row[x * bytes + c] = PatternByte(x, y, seed, c);
    }
    access->WriteRun(row.data(), 0, y, width);
  }
  return picture;
}

std::vector<std::uint8_t> PictureBytes(IPict* picture) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out());
  const std::int32_t bytes = picture->GetBytesPerPixel();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(picture->GetWidth()) * picture->GetHeight() * bytes);
  for (std::int32_t y = 0; y < picture->GetHeight(); ++y) {
    access->ReadRun(out.data() + static_cast<std::size_t>(y) * picture->GetWidth() * bytes, 0, y, picture->GetWidth());
  }
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mosaro-files-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

std::string RunTool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace mosaro::test
