/*
 * Checks progress reporters without a real window, first from the default services and then from a
 * scripted set installed for a scope.
 */
#include "core/ui_services.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

TEST(UiServicesProgress, SilentSetNeverCancels) {
  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  ASSERT_TRUE(progress);
  const std::string caption = "Working";
  EXPECT_TRUE(progress->Update(0, 3, &caption));
  progress->Show();
  EXPECT_TRUE(progress->Update(3, 3));
}

TEST(UiServicesProgress, ScriptedSetRecordsAndCancelsOnCue) {
  test::ScriptedUi scripted;
  scripted.cancel_progress_at = 2;
  // Declared after scripted, so it is destroyed first and the services are restored before the
  // double goes away.
  ScopedUi scope(&scripted);
  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  std::vector<bool> running;
  // With the cue at 2, updates 0 and 1 answer true, 2 and 3 answer false, and all four are still
  // recorded.
  for (int i = 0; i < 4; ++i) running.push_back(progress->Update(i, 4));
  EXPECT_EQ(running, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(scripted.progress_updates, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
}

}  // namespace
}  // namespace mosaro
