#include "tests/support/recording_shaper.h"

#include <string>

#include "core/extent.h"
#include "core/settings_table.h"

namespace mosaro::test {

RecordingShaper::RecordingShaper(std::string kind, int* live, std::shared_ptr<ShaperScript> script)
    : script(std::move(script)), kind_(std::move(kind)), live_(live) {
  if (live_) ++*live_;
}

RecordingShaper::~RecordingShaper() {
  if (live_) --*live_;
}

IUnknown* RecordingShaper::CreateInstance() {
  return static_cast<IShaperInfo*>(NewComObject<RecordingShaper>(kind_, live_, script));
}

IStroke* RecordingShaper::Render(IPict* picture, IObjectInstance*, double time) {
  ++script->renders;
  script->events.push_back("render " + std::to_string(time));
  return script->on_render ? script->on_render(picture, time) : nullptr;
}

IExtent* RecordingShaper::GetExtent(IObjectInstance*, double time) {
  if (script->extent_at) return script->extent_at(time);
  return CreateExtent(IntRect{0, 0, 10, 10});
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

}  // namespace mosaro::test
