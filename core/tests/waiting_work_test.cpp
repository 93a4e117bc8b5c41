// Work that may hang runs on its own thread: quick work answers at once
// without a dialog, slow work shows the Working dialog, whose Cancel frees
// the caller while the work is still stuck.

#include "core/waiting_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using namespace std::chrono_literals;

TEST(RunWhileWaiting, QuickWorkAnswersWithoutTheDialogAndItsErrorsReachTheCaller) {
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  EXPECT_EQ(RunWhileWaiting([] { return 42; }, "Working", "Opening a.avi", 5s), 42);
  EXPECT_THROW(RunWhileWaiting([]() -> int { throw std::runtime_error("unreadable"); }, "Working", "x", 5s),
               std::runtime_error);
  EXPECT_TRUE(ui.progress_updates.empty());
}

// A dialog that lets the work end once it has been shown and updated.
class ReleasingUi : public test::ScriptedUi {
 public:
  explicit ReleasingUi(std::shared_ptr<std::promise<void>> release) : release_(std::move(release)) {}
  std::unique_ptr<ProgressReporter> CreateProgress() override {
    class Reporter : public ProgressReporter {
     public:
      Reporter(ReleasingUi& ui) : ui_(ui) {}
      bool Update(int, int, const std::string* caption, const std::string* line) override {
        if (caption) ui_.progress_texts.push_back(*caption);
        if (line) ui_.progress_texts.push_back(*line);
        if (++ui_.updates == 2) ui_.release_->set_value();
        return true;
      }
      void Show() override {}

     private:
      ReleasingUi& ui_;
    };
    return std::make_unique<Reporter>(*this);
  }
  int updates = 0;

 private:
  std::shared_ptr<std::promise<void>> release_;
};

TEST(RunWhileWaiting, SlowWorkShowsTheDialogUntilItEnds) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  ReleasingUi ui(release);
  ScopedUi scoped(&ui);
  EXPECT_EQ(RunWhileWaiting(
                [released] {
                  released.wait();
                  return 7;
                },
                "Working", "Opening b.avi", 1ms),
            7);
  EXPECT_GE(ui.updates, 2);
  EXPECT_EQ(ui.progress_texts, (std::vector<std::string>{"Working", "Opening b.avi"}));
}

TEST(RunWhileWaiting, CancelFreesTheCallerWhileTheWorkHangs) {
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  ui.cancel_progress_at = 2;
  auto hang = std::make_shared<std::promise<void>>();
  std::shared_future<void> hung = hang->get_future().share();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> work_ended = ended->get_future();
  const std::optional<int> answer = RunWhileWaiting(
      [hung, ended] {
        hung.wait();
        ended->set_value();
        return 1;
      },
      "Working", "Opening c.avi", 1ms);
  EXPECT_FALSE(answer);
  EXPECT_EQ(ui.progress_updates.size(), 3u);
  // The work ends on its own thread once the file answers.
  hang->set_value();
  EXPECT_EQ(work_ended.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace mosaro
