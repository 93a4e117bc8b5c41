/*
 * Runs an ink settings change against a recording host whose callback copies out the action's id,
 * target, argument and intensity, then returns a chosen status. The same settings table is sent
 * twice over: first with no active document, then with one that has an active object, so that the
 * change of target and argument shows.
 */
#include "shapers/ink_settings_change.h"

#include <gtest/gtest.h>

#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro {
namespace {

struct Seen {
  std::uint16_t id = 0;
  IMovieDocument* target = nullptr;
  std::int16_t argument = -1;
  std::int16_t intensity = 0;
};

TEST(InkSettingsChange, IsOneChangeSettingsActionAimedAtTheActiveObject) {
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  Seen seen;
  ActionStatus answer = kActionDone;
  host->execute = [&](IAction* action) {
    seen = {action->GetId(), action->GetTarget(), action->GetArgument(),
            action->GetParameters()->Lookup("inkSettings")->GetTable()->Lookup("intensity")->GetShort()};
    return answer;
  };
  ComPtr<ISettingsTable> ink(CreateSettingsTable());
  ink->SetValueAndRelease("intensity", CreateShortValue(90), nullptr);

  // No movie view: the global settings.
  EXPECT_EQ(ExecuteInkSettingsChange(host.get(), ink.get()), S_OK);
  EXPECT_EQ(seen.id, 1);
  EXPECT_EQ(seen.target, nullptr);
  EXPECT_EQ(seen.argument, 0);
  EXPECT_EQ(seen.intensity, 90);

  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("movie"));
  document->engine->SetActiveObject(true);
  host->active_document = document.get();
  // The callback captured answer by reference, so setting it here changes what the installed host
  // returns. The status is mapped to a result: failed to E_FAIL, not handled to S_FALSE.
  answer = kActionFailed;
  EXPECT_EQ(ExecuteInkSettingsChange(host.get(), ink.get()), E_FAIL);
  EXPECT_EQ(seen.target, document.get());
  EXPECT_EQ(seen.argument, 7);
  answer = kActionNotHandled;
  EXPECT_EQ(ExecuteInkSettingsChange(host.get(), ink.get()), S_FALSE);
}

}  // namespace
}  // namespace mosaro
