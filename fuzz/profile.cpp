// Profile text from outside (a hand-edited settings file): any text must parse,
// print back in a form that parses to itself, and give typed values and ink
// tables without a crash; writing the tables back may refuse, never break.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "actions/environment_settings.h"
#include "actions/profile_settings.h"
#include "core/exceptions.h"
#include "core/setting_value.h"
#include "core/settings_table.h"

namespace {

mosaro::ISettingValue* EmptyTableValue() {
  mosaro::CSettingsTablePtr table(mosaro::CreateSettingsTable());
  return mosaro::CreateTableValue(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  Profile profile = Profile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = profile.Text();
  if (Profile::Parse(text).Text() != text) std::abort();

  for (const char* key : {"color", "backgroundColor", "paintSampleTime", "textSize", "spriteName"}) {
    for (std::uint16_t tag = 0; tag <= 8; ++tag) {
      CSettingValuePtr value(ReadProfileValue(profile, kEnvironmentSection, key, static_cast<SettingType>(tag)));
    }
  }

  CSettingsTablePtr inks(CreateSettingsTable());
  for (const char* ink : {"Color Ink", "Darken Ink", "inkSettings"}) inks->SetValueAndRelease(ink, EmptyTableValue(), nullptr);
  CSettingsTablePtr environment(CreateSettingsTable());
  environment->SetValueAndRelease("inkSettings", CreateTableValue(inks), nullptr);
  LoadInkSettings(environment, profile);
  try {
    WriteProfileSettings(profile, environment, kEnvironmentSection, "brushSettings");
  } catch (const CNotSupportedException&) {
  }
  return 0;
}
