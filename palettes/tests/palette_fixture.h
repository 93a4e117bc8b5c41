#pragma once
// A settings table behind a recording host for the palettes: actions are
// recorded (id and parameters) and, for action 1 and 14, applied to the
// table, as the application would.

#include <string>
#include <vector>

#include "core/interfaces/action.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "palettes/palette_context.h"
#include "tests/support/recording_app.h"

namespace mosaro::palettes::test {

struct Executed {
  std::uint16_t id;
  std::vector<std::string> keys;
};

// The recording host with a brush library.
class LibraryHost : public mosaro::test::RecordingAppHost {
 public:
  IBrushLibrary* GetBrushLibrary() override { return library; }
  IBrushLibrary* library = nullptr;
};

class PaletteHost {
 public:
  PaletteHost() {
    host->settings = ComPtr<ISettingsTable>(CreateSettingsTable());
    host->execute = [this](IAction* action) {
      Executed record{action->GetId(), {}};
      ISettingsTable* parameters = action->GetParameters();
      CStringListPtr keys(parameters->GetKeyList());
      for (int i = 0; i < keys->GetCount(); ++i) {
        const std::string key = keys->GetAt(i);
        record.keys.push_back(key);
        if (apply) host->settings->SetValueAndRelease(key, parameters->Lookup(key)->Clone(), nullptr);
      }
      executed.push_back(record);
      return kActionDone;
    };
    context.host = host.get();
  }
  void Set(const char* key, ISettingValue* value) { host->settings->SetValueAndRelease(key, value, nullptr); }

  ComPtr<LibraryHost> host{NewComObject<LibraryHost>()};
  PaletteContext context;
  std::vector<Executed> executed;
  bool apply = true;
};

}  // namespace mosaro::palettes::test
