#include "shapers/object_keys.h"

namespace mosaro {
namespace {

ISettingValue* Typed(ISettingsTable* table, std::string_view key, SettingType type) {
  ISettingValue* value = table ? table->Lookup(key) : nullptr;
  return value && value->GetType() == type ? value : nullptr;
}

}  // namespace

std::int16_t ShortIn(ISettingsTable* table, std::string_view key, std::int16_t neutral) {
  ISettingValue* value = Typed(table, key, SettingType::kShort);
  return value ? value->GetShort() : neutral;
}

double DoubleIn(ISettingsTable* table, std::string_view key, double neutral) {
  ISettingValue* value = Typed(table, key, SettingType::kDouble);
  return value ? value->GetDouble() : neutral;
}

std::string TextIn(ISettingsTable* table, std::string_view key) {
  ISettingValue* value = Typed(table, key, SettingType::kString);
  return value && value->GetString() ? value->GetString() : std::string();
}

IPointList* PointListIn(ISettingsTable* table, std::string_view key) {
  ISettingValue* value = Typed(table, key, SettingType::kPointList);
  return value ? value->GetPointList() : nullptr;
}

}  // namespace mosaro
