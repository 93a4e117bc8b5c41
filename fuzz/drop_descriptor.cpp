// The object descriptor of data dropped on a movie view.
#include <cstddef>
#include <cstdint>
#include <span>

#include "views/drop_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = mosaro::views::ParseObjectDescriptor(std::span<const std::uint8_t>(data, size));
  if (info && (info->width < 0 || info->width > 32767 || info->height < 0 || info->height > 32767)) __builtin_trap();
  return 0;
}
