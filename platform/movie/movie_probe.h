#pragma once
// What a browser shows of a movie or picture file without opening it as a
// document: the size and length of its first video stream and its first
// frame. An AVI is mapped and only its headers, index and first frame are
// decoded; FLIC and still pictures are read by their readers.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/movie/still_image.h"

namespace mosaro::movie {

struct MovieProbe {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t frames = 0;
  StillImage first;  // RGB, never indexed
};

// Nothing when the file is unreadable, damaged or holds no video frames;
// never throws.
std::optional<MovieProbe> ProbeMovieFile(const std::string& path);

}  // namespace mosaro::movie
