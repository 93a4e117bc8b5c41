#pragma once
// SettingValue: one typed value of a setting, an action parameter or a table
// entry (see SettingType for the tags). The factories below each return a new
// value with one reference owned by the caller.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/color.h"
#include "core/com_ptr.h"
#include "core/interfaces/settings.h"

namespace mosaro {

ISettingValue* CreateShortValue(std::int16_t value);
ISettingValue* CreateDoubleValue(double value);
// A copy of the text; a null text stays null (GetString gives null).
ISettingValue* CreateStringValue(const char* text);
ISettingValue* CreateStringValue(std::string_view text);
// Red, green and blue; the alpha of an RGBAColor is dropped.
ISettingValue* CreateRGBValue(RGBColor color);
ISettingValue* CreateRGBAValue(RGBAColor color);
// Each holds one reference to its object (AddRef'd), which must not be null.
// An interpolated value's table holds the entries "start" and "end".
ISettingValue* CreateTableValue(ISettingsTable* table);
ISettingValue* CreatePointListValue(IPointList* list);
ISettingValue* CreateInterpolatedValue(ISettingsTable* table);
// A copy of the bytes; a block holds at most 65535 bytes and a longer one
// raises CNotSupportedException.
ISettingValue* CreateBlobValue(std::span<const std::uint8_t> bytes);

using CSettingValuePtr = ComPtr<ISettingValue>;

}  // namespace mosaro
