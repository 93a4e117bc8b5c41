#pragma once
// Work that may wait on the outside world for ever (a file on a network
// mount that does not answer) run where the program stays usable: the work
// runs on a thread of its own while the calling thread waits; when it has
// not ended after a moment, the Working dialog shows, and its Cancel ends
// the wait. Cancelled work runs on to its end on its own thread and its
// result is dropped, so it must own everything it uses (take its inputs by
// value).

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/ui_services.h"

namespace mosaro {

inline constexpr std::chrono::milliseconds kWorkingDialogDelay{400};

// The work's result, or nullopt when the user cancelled; an exception of the
// work is raised here.
template <class Work>
auto RunWhileWaiting(Work work, const std::string& caption, const std::string& line,
                     std::chrono::milliseconds delay = kWorkingDialogDelay) -> std::optional<decltype(work())> {
  using Result = decltype(work());
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<Result> result;
    std::exception_ptr error;
  };
  auto state = std::make_shared<State>();
  std::thread([state, work = std::move(work)]() mutable {
    std::optional<Result> result;
    std::exception_ptr error;
    try {
      result.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(state->mutex);
    state->result = std::move(result);
    state->error = error;
    state->done = true;
    state->ended.notify_all();
  }).detach();

  const auto answer = [&]() -> std::optional<Result> {
    if (state->error) std::rethrow_exception(state->error);
    return std::move(state->result);
  };
  {
    std::unique_lock lock(state->mutex);
    if (state->ended.wait_for(lock, delay, [&] { return state->done; })) return answer();
  }
  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  progress->Update(0, 1, &caption, &line);
  progress->Show();
  for (;;) {
    {
      std::unique_lock lock(state->mutex);
      if (state->ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return state->done; })) return answer();
    }
    if (!progress->Update(0, 1)) return std::nullopt;
  }
}

}  // namespace mosaro
