#pragma once
// The object descriptor of a copied or dragged object ("Object Descriptor"):
// the object's size and the point grabbed in it, so that a view under the
// pointer can place the object's picture. Plain C++ (fuzzed).
//
// The record: 52 bytes, little-endian 32-bit fields: its size, a 16-byte
// class id, the draw aspect, the width and height, the grab point (x, y),
// the status and two text offsets. Sizes and points are pixels. A block
// shorter than the record, or a width or height outside 0..32767, carries
// no description; the grab point is the low 16 bits of each field, signed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mosaro {

inline constexpr std::size_t kObjectDescriptorBytes = 52;
inline constexpr const char* kObjectDescriptorFormat = "Object Descriptor";

struct DropObjectInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int16_t grab_x = 0;
  std::int16_t grab_y = 0;
  friend bool operator==(const DropObjectInfo&, const DropObjectInfo&) = default;
};

std::optional<DropObjectInfo> ParseObjectDescriptor(std::span<const std::uint8_t> bytes);
// The record of an object of width x height grabbed at (x, y); sizes are
// held to 0..32767.
std::vector<std::uint8_t> MakeObjectDescriptor(std::int32_t width, std::int32_t height, std::int16_t grab_x,
                                               std::int16_t grab_y);

}  // namespace mosaro
