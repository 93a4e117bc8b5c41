/*
 * Converts a Guid to text and to and from its 16 stored bytes, using shifts so that the host's
 * byte order does not matter.
 */
#include "core/guid.h"

#include <cstdio>

namespace mosaro {

std::string Guid::ToString() const {
  // 32 digits, 4 hyphens and the terminating zero.
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return buf;
}

std::array<std::uint8_t, 16> Guid::ToBytes() const {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = data4[i];
  return b;
}

Guid Guid::FromBytes(const std::array<std::uint8_t, 16>& b) {
  Guid g;
  // Runs from the highest byte down, so b[0] ends up lowest: 40 0a 68 29 gives 0x29680a40.
  for (int i = 3; i >= 0; --i) g.data1 = (g.data1 << 8) | b[i];
  g.data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  g.data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

}  // namespace mosaro
