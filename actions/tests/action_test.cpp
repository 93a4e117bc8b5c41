/*
 * Pins down what an action holds and how a stored error id becomes a message. The action tests
 * build actions through the factory functions and look at the parameter table from outside, by its
 * contents and its reference count. The error test puts a scripted UI in place for its own scope
 * and reads back what was shown.
 */
#include "actions/action.h"

#include <gtest/gtest.h>

#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

TEST(ActionTest, ANullTableBecomesANewEmptyOne) {
  CActionPtr action(CreateAction(4, nullptr, 3, nullptr));
  ASSERT_NE(action->GetParameters(), nullptr);
  EXPECT_EQ(action->GetParameters()->GetCount(), 0);
  EXPECT_EQ(action->GetId(), 4);
  EXPECT_EQ(action->GetArgument(), 3);
  EXPECT_EQ(action->GetExtra(), nullptr);
}

TEST(ActionTest, ActionsShareTheirParameterTable) {
  CSettingsTablePtr params(CreateSettingsTable());
  CActionPtr first(CreateAction(5, nullptr, 0, params));
  CActionPtr second(CreateAction(5, nullptr, 0, first->GetParameters()));
  second->GetParameters()->SetValueAndRelease("time", CreateDoubleValue(0.5), nullptr);
  ASSERT_NE(first->GetParameters()->Lookup("time"), nullptr);
  EXPECT_EQ(params->Lookup("time")->GetDouble(), 0.5);
}

TEST(ActionTest, ReleasingAnActionReleasesItsTableOnceAndLeavesTheExtra) {
  CSettingsTablePtr params(CreateSettingsTable());
  int dropped = 0;
  {
    // The 9 is not the argument: GetArgument still gives 0 for an action made this way.
    CActionPtr action(CreateActionEx(13, nullptr, 9, params, &dropped));
    EXPECT_EQ(action->GetArgument(), 0);
    EXPECT_EQ(action->GetExtra(), &dropped);
    action->ClearExtra();
    EXPECT_EQ(action->GetExtra(), nullptr);
  }
  // Release returns the count that is left, so 1 means that params is the last holder and the
  // action gave back exactly its own reference.
  params->AddRef();
  EXPECT_EQ(params->Release(), 1);
}

TEST(ActionErrorTest, ReportShowsTheStoredIdTheDefaultOrNothing) {
  test::ScriptedUi ui;
  ScopedUi scope(&ui);
  const std::pair<unsigned, const char*> cases[] = {
      {0, "An internal error occurred.\nCanceling current action."},
      {60013, "There is no redoable action.\nCanceling attempt to redo."},
      {kActionCancelledByUser, nullptr},
  };
  for (const auto& [id, text] : cases) {
    ui.shown.clear();
    SetActionErrorId(id);
    EXPECT_EQ(GetActionErrorId(), id);
    ReportActionError();
    if (!text) {
      EXPECT_TRUE(ui.shown.empty()) << id;
      continue;
    }
    ASSERT_EQ(ui.shown.size(), 1u) << id;
    EXPECT_EQ(ui.shown[0].text, text);
    EXPECT_EQ(ui.shown[0].style, kMbOk);
  }
  EXPECT_EQ(ActionFailed(), kActionFailed);
  // The stored id outlives the test, so it is put back to 0 for the next one.
  SetActionErrorId(0);
}

}  // namespace
}  // namespace mosaro
