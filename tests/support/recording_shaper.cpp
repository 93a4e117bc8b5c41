/*
 * Plays a shaper whose answers come from a shared script, with fixed defaults where the script has
 * no function. A prototype and its instances hold the same script, so their events mix in one list
 * and a change to the script reaches them all. The settings methods work on the object's real
 * table and ignore the time they are given.
 */
#include "tests/support/recording_shaper.h"

#include <string>

#include "core/extent.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"

namespace mosaro::test {

RecordingShaper::RecordingShaper(std::string kind, int* live, std::shared_ptr<ShaperScript> script)
    : script(std::move(script)), kind_(std::move(kind)), live_(live) {
  // The counter is optional and borrowed; it must outlive every instance, since each destructor
  // writes to it.
  if (live_) ++*live_;
}

RecordingShaper::~RecordingShaper() {
  if (live_) --*live_;
}

IUnknown* RecordingShaper::CreateInstance() {
  // The cast picks one of the class's several interfaces as the way to IUnknown. Passing on the
  // counter and script keeps the instance tied to its prototype.
  return static_cast<IShaperInfo*>(NewComObject<RecordingShaper>(kind_, live_, script));
}

IStroke* RecordingShaper::Render(IPict* picture, IObjectInstance*, double time) {
  ++script->renders;
  // Recorded before the hook runs, so a render that throws still shows. std::to_string prints six
  // decimals: 0.5 gives "render 0.500000".
  script->events.push_back("render " + std::to_string(time));
  return script->on_render ? script->on_render(picture, time) : nullptr;
}

IExtent* RecordingShaper::GetExtent(IObjectInstance*, double time) {
  if (script->extent_at) return script->extent_at(time);
  return CreateExtent(IntRect{0, 0, 10, 10});
}

IPointList* RecordingShaper::GetTransformedPoints(IObjectInstance* object, double time, IPointList* points) {
  // Points passed in win over the script and come back as an untransformed copy, which the caller
  // owns.
  if (points) return points->CopyRange(0, points->GetCount()).Detach();
  if (script->points_at) return script->points_at(time);
  // The ComPtr takes over the reference GetExtent returns and releases it on exit; a null extent
  // falls back to a default rectangle.
  ComPtr<IExtent> extent(GetExtent(object, time));
  const IntRect r = extent ? extent->GetRect() : IntRect{};
  return MakeRectanglePoints(r.left, r.top, r.right, r.bottom).Detach();
}

RealPoint RecordingShaper::ProgressAlongPath(IObjectInstance*, double time, IPointList*) {
  return script->position_at ? script->position_at(time) : RealPoint{5.0, 5.0};
}

IStringList* RecordingShaper::GetEnvironmentKeys() {
  // Made on first use and kept in the script, so all instances answer with the same list and the
  // script holds on to its reference.
  if (!script->environment_keys) script->environment_keys.Reset(CreateStringList());
  return script->environment_keys;
}

void RecordingShaper::ChangeTimeMode(IObjectInstance* object, std::int16_t mode, IUndoStep* recorder) {
  script->events.push_back("time mode " + std::to_string(mode));
  // A null object is accepted: the event is still recorded and only the store is skipped.
  if (object) object->GetSettings()->SetValueAndRelease("timeMode", CreateShortValue(mode), recorder);
}

void RecordingShaper::SetHost(IMovieDocument*, std::int16_t object_number) {
  script->events.push_back("host " + std::to_string(object_number));
}

ISettingsTable* RecordingShaper::BuildObjectSettings(ISettingsTable* parameters) {
  script->events.push_back("build");
  ISettingsTable* table = CreateSettingsTable();
  table->CopyFrom(parameters, nullptr, nullptr);
  return table;
}

IPointList* RecordingShaper::GetPointsAt(IObjectInstance* object, double) {
  ISettingValue* points = object ? object->GetSettings()->Lookup("points") : nullptr;
  // A missing object, a missing entry and an entry of another type all give null, so GetPointList
  // is only called on a point list.
  if (!points || points->GetType() != SettingType::kPointList) return nullptr;
  return points->GetPointList()->CopyRange(0, -1).Detach();
}

ISettingsTable* RecordingShaper::GetSettingsAt(IObjectInstance* object, double) {
  ISettingsTable* table = CreateSettingsTable();
  table->CopyFrom(object->GetSettings(), nullptr, nullptr);
  return table;
}

ISettingValue* RecordingShaper::GetValueAt(const char* key, IObjectInstance* object, double) {
  ISettingValue* value = object->GetSettings()->Lookup(key);
  // The clone belongs to the caller, and the table's own entry stays untouched.
  return value ? value->Clone() : nullptr;
}

void RecordingShaper::SetKeyedValue(IObjectInstance* object, const char* key, ISettingValue* value,
                                    IUndoStep* recorder, std::int16_t which, double) {
  script->events.push_back(std::string("set ") + key + " " + std::to_string(which));
  // The value goes under the plain key whatever `which` says; that number shows only in the event.
  object->GetSettings()->SetValue(key, value, recorder);
}

void RecordingShaper::SetKeyframesToTime(IObjectInstance*, double time, IUndoStep*) {
  script->events.push_back("freeze " + std::to_string(time));
}

IStringList* RecordingShaper::Keys(ComPtr<IStringList>& list, const std::vector<std::string>& keys) {
  // Rebuilt on each call so that edits to the script show at once. Reset drops this shaper's hold
  // on the previous list, so callers should not keep a pointer from an earlier call without a
  // reference of their own.
  list.Reset(CreateStringList());
  for (const std::string& key : keys) list->Add(key);
  return list.get();
}

}  // namespace mosaro::test
