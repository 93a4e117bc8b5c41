#pragma once
// The program's side of the plug-in hosts in tests: an environment table, a
// scripted settings change, and recorded window services.

#include <functional>
#include <string>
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

  ComPtr<ISettingsTable> environment{CreateSettingsTable()};
  std::function<HRESULT(ISettingsTable*)> execute;
  std::vector<std::string> events;
};

}  // namespace mosaro::test
