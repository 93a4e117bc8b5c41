#pragma once
// The program's side of the plug-in hosts in tests: an environment table, a
// scripted settings change, and recorded window services.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/com_ptr.h"
#include "core/settings_table.h"
#include "shapers/plugin_host_services.h"

namespace mosaro::test {

class TestHost : public PluginHostServices {
 public:
  ISettingsTable* Environment() override { return environment.get(); }
  HRESULT ExecuteSettingsChange(ISettingsTable* parameters) override {
    return execute ? execute(parameters) : E_NOTIMPL;
  }
  void ShowPrompt(const std::string& text, bool full_width) override {
    events.push_back("prompt " + text + (full_width ? " (full)" : ""));
  }
  void RefreshPanels() override { events.push_back("refresh panels"); }
  // A value at a time: current_at's answer, else the environment's.
  ISettingValue* CurrentValueAt(std::string_view name, double time) override {
    asked_at.emplace_back(std::string(name), time);
    if (current_at) return current_at(name, time);
    ISettingValue* value = environment->Lookup(name);
    return value ? value->Clone() : nullptr;
  }
  bool ActiveObjectOnPath(double, double& x, double& y) override {
    if (!object_at) return false;
    std::tie(x, y) = *object_at;
    return true;
  }

  ComPtr<ISettingsTable> environment{CreateSettingsTable()};
  std::function<ISettingValue*(std::string_view, double)> current_at;
  // Where the active object stands on its path; none without one.
  std::optional<std::pair<double, double>> object_at;
  std::vector<std::pair<std::string, double>> asked_at;
  std::function<HRESULT(ISettingsTable*)> execute;
  std::vector<std::string> events;
};

}  // namespace mosaro::test
