#pragma once
// A 16-byte interface or class id in the OLE byte order: data1 and the two
// 16-bit words little-endian, then eight bytes as written. The text form is the
// registry form without braces, lower-case: "29680a40-2250-101b-98a9-04021c007002".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mosaro {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // Parses the 36-character text form; nullopt for anything else.
  static constexpr std::optional<Guid> Parse(std::string_view text);
  // Compile-time form for constants; a malformed literal does not compile.
  static consteval Guid FromText(std::string_view text) {
    auto g = Parse(text);
    if (!g) throw "malformed GUID literal";
    return *g;
  }

  std::string ToString() const;
  // The 16 bytes in the OLE order, as files and the clipboard carry them.
  std::array<std::uint8_t, 16> ToBytes() const;
  static Guid FromBytes(const std::array<std::uint8_t, 16>& bytes);

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

namespace guid_detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool ReadHex(std::string_view t, std::size_t pos, std::size_t n, std::uint32_t& out) {
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int d = HexDigit(t[pos + i]);
    if (d < 0) return false;
    out = out * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}
}  // namespace guid_detail

constexpr std::optional<Guid> Guid::Parse(std::string_view t) {
  using guid_detail::ReadHex;
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
  Guid g;
  std::uint32_t v = 0;
  if (!ReadHex(t, 0, 8, v)) return std::nullopt;
  g.data1 = v;
  if (!ReadHex(t, 9, 4, v)) return std::nullopt;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(t, 14, 4, v)) return std::nullopt;
  g.data3 = static_cast<std::uint16_t>(v);
  constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(t, kBytePos[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

}  // namespace mosaro
