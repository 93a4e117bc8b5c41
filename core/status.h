#pragma once
// 32-bit OLE status codes: negative means failure. Facility is bits 16 to 28
// (the high word masked with 0x1FFF), the code is the low word.

#include <cstdint>

namespace mosaro {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80000001u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80000003u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80000007u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80000008u);

// Facility of the movie player library's errors.
inline constexpr int kFacilityPlayer = 14;

constexpr bool Succeeded(HRESULT s) { return s >= 0; }
constexpr bool Failed(HRESULT s) { return s < 0; }
constexpr int StatusFacility(HRESULT s) { return static_cast<int>((static_cast<std::uint32_t>(s) >> 16) & 0x1FFF); }
constexpr int StatusCode(HRESULT s) { return static_cast<int>(static_cast<std::uint32_t>(s) & 0xFFFF); }
constexpr HRESULT MakeFailure(int facility, int code) {
  return static_cast<HRESULT>(0x80000000u | (static_cast<std::uint32_t>(facility & 0x1FFF) << 16) |
                              (static_cast<std::uint32_t>(code) & 0xFFFF));
}

}  // namespace mosaro
