#pragma once
// Ids of the actions that the road, the undo history, the setting-change
// commands and macro playback treat specially (the history log's table names
// every id).

#include <cstdint>

namespace mosaro {

inline constexpr std::uint16_t kActionChangeSettings = 1;
inline constexpr std::uint16_t kActionCreateObject = 2;
inline constexpr std::uint16_t kActionDeleteObject = 3;
inline constexpr std::uint16_t kActionRenderObject = 4;
inline constexpr std::uint16_t kActionChangeTime = 5;
inline constexpr std::uint16_t kActionChangeSegment = 6;
inline constexpr std::uint16_t kActionChangeTimeMode = 7;
inline constexpr std::uint16_t kActionChangeTool = 14;
inline constexpr std::uint16_t kActionFloat = 17;
inline constexpr std::uint16_t kActionChangeBrushes = 44;
inline constexpr std::uint16_t kActionEditScope = 58;
inline constexpr std::uint16_t kActionEditMode = 59;

}  // namespace mosaro
