/*
 * Reads typed values out of settings tables that may hold anything, and writes the starting
 * placement of a new object. The readers share one check of table, key and type, and fall back to
 * a neutral value when it fails. The placement writer stores origin and centre as shorts, then
 * passes the centre on for the path, which keeps it as real numbers.
 */
#include "shapers/object_keys.h"

#include <algorithm>
#include <cmath>

#include "core/point_list.h"
#include "core/setting_value.h"

namespace mosaro {
namespace {

// A null table, a missing key and a value of another type all answer null, so each reader has one
// case to handle. Nothing is converted: a short stored under a key that DoubleIn reads gives the
// neutral value.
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
  // A string value may hold a null pointer, from which std::string must not be built.
  return value && value->GetString() ? value->GetString() : std::string();
}

IPointList* PointListIn(ISettingsTable* table, std::string_view key) {
  ISettingValue* value = Typed(table, key, SettingType::kPointList);
  return value ? value->GetPointList() : nullptr;
}

std::int16_t TruncatedToShort(double v) {
  // The clamp comes before the cast, because casting a double outside the range of the type is
  // undefined. -3.7 gives -3 and 40000.5 gives 32767.
  return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

void SetPlacementKeys(ISettingsTable* table, RealPoint origin, RealPoint centre, double frame_duration) {
  auto set = [&](const char* key, ISettingValue* value) { table->SetValueAndRelease(key, value, nullptr); };
  set("origin point x", CreateShortValue(TruncatedToShort(origin.x)));
  set("origin point y", CreateShortValue(TruncatedToShort(origin.y)));
  set("center point x", CreateShortValue(TruncatedToShort(centre.x)));
  set("center point y", CreateShortValue(TruncatedToShort(centre.y)));
  SetUntransformedKeys(table, centre, frame_duration);
}

void SetUntransformedKeys(ISettingsTable* table, RealPoint centre, double frame_duration) {
  auto set = [&](const char* key, ISettingValue* value) { table->SetValueAndRelease(key, value, nullptr); };
  set("frameDuration", CreateDoubleValue(frame_duration));
  set("xScale", CreateDoubleValue(1.0));
  set("yScale", CreateDoubleValue(1.0));
  set("xRotation", CreateDoubleValue(0.0));
  set("yRotation", CreateDoubleValue(0.0));
  set("zRotation", CreateDoubleValue(0.0));
  CPointListPtr path(CreatePointList());
  // Two equal samples stand for an object that does not move; the path editor shows such a pair as
  // one point.
  path->Append(centre, 0.0, 0.0);
  path->Append(centre, 0.0, 0.0);
  set("path", CreatePointListValue(path.get()));
}

}  // namespace mosaro
