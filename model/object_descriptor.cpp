/*
 * Reads and writes the fixed-offset, little-endian block that describes a dragged object's size
 * and grab point; what the writer makes, the parser accepts.
 */
#include "model/object_descriptor.h"

#include <algorithm>

namespace mosaro {
namespace {

constexpr std::size_t kWidthAt = 24;
constexpr std::size_t kHeightAt = 28;
constexpr std::size_t kGrabXAt = 32;
constexpr std::size_t kGrabYAt = 36;
constexpr std::int32_t kLargest = 32767;

// Does not check bounds: the caller makes sure that at + 3 lies inside b.
std::int32_t Read32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(b[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void Write32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace

std::optional<DropObjectInfo> ParseObjectDescriptor(std::span<const std::uint8_t> bytes) {
  // Must precede the reads below; a longer block passes and its extra bytes are ignored.
  if (bytes.size() < kObjectDescriptorBytes) return std::nullopt;
  DropObjectInfo info;
  info.width = Read32(bytes, kWidthAt);
  info.height = Read32(bytes, kHeightAt);
  if (info.width < 0 || info.width > kLargest || info.height < 0 || info.height > kLargest) return std::nullopt;
  // Keeps the low 16 bits as a signed value, so 0x0000FFFF and 0xFFFFFFFF both give -1.
  info.grab_x = static_cast<std::int16_t>(Read32(bytes, kGrabXAt) & 0xFFFF);
  info.grab_y = static_cast<std::int16_t>(Read32(bytes, kGrabYAt) & 0xFFFF);
  return info;
}

std::vector<std::uint8_t> MakeObjectDescriptor(std::int32_t width, std::int32_t height, std::int16_t grab_x,
                                               std::int16_t grab_y) {
  std::vector<std::uint8_t> bytes(kObjectDescriptorBytes, 0);
  Write32(bytes, 0, static_cast<std::int32_t>(kObjectDescriptorBytes));
  Write32(bytes, 20, 1);  // the content aspect
  // Clamped to the range the parser accepts: 40000 is written as 32767, and a negative size as 0.
  Write32(bytes, kWidthAt, std::clamp(width, 0, kLargest));
  Write32(bytes, kHeightAt, std::clamp(height, 0, kLargest));
  // Widening keeps the sign: -1 is stored as four 0xFF bytes and reads back as -1.
  Write32(bytes, kGrabXAt, grab_x);
  Write32(bytes, kGrabYAt, grab_y);
  return bytes;
}

}  // namespace mosaro
