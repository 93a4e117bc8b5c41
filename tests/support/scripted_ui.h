#pragma once
// UiServices for tests: records every box shown and answers from a queue
// (the box's first button when the queue is empty).

#include <deque>
#include <string>
#include <vector>

#include "core/ui_services.h"

namespace mosaro::test {

class ScriptedUi : public UiServices {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    std::uint32_t style;
  };

  int MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) override;
  void ReleaseCapture() override {
    ++capture_releases;
    main_window_captured = false;
  }
  void CaptureMainWindow() override { main_window_captured = true; }
  void BeginWaitCursor() override { ++wait_depth; }
  void EndWaitCursor() override { --wait_depth; }
  void RebuildInkProperties() override { ++ink_properties_rebuilds; }

  // Records the request; answers from file_answers (cancel when empty).
  std::optional<FileDialogAnswer> FileDialog(const FileDialogRequest& request) override;

  // A reporter that records each update in progress_updates and answers
  // false (cancelled) from update number cancel_progress_at (counting from 0) on.
  std::unique_ptr<ProgressReporter> CreateProgress() override;

  // Records the request; answers from choice_answers (the preset when empty).
  std::optional<int> ChooseOption(int template_id, int choice) override {
    choices_shown.emplace_back(template_id, choice);
    if (choice_answers.empty()) return choice;
    std::optional<int> answer = choice_answers.front();
    choice_answers.pop_front();
    return answer;
  }

  // Records the request and its start value; answers from number_answers
  // (OK with the start value held to the range when empty).
  std::optional<std::int32_t> AskNumber(const NumberRequest& request, std::int32_t value) override {
    number_requests.push_back({request, value});
    if (number_answers.empty()) return UiServices::AskNumber(request, value);
    std::optional<std::int32_t> answer = number_answers.front();
    number_answers.pop_front();
    return answer;
  }

  // Queues the answer of the next box.
  void Answer(int answer) { answers.push_back(answer); }

  std::vector<Shown> shown;
  std::deque<int> answers;
  std::vector<FileDialogRequest> file_requests;
  std::deque<std::optional<FileDialogAnswer>> file_answers;
  std::vector<std::pair<int, int>> progress_updates;  // done, total
  std::vector<std::pair<int, int>> choices_shown;     // template, preset
  std::deque<std::optional<int>> choice_answers;
  std::vector<std::pair<NumberRequest, std::int32_t>> number_requests;  // request, start value
  std::deque<std::optional<std::int32_t>> number_answers;
  std::vector<std::string> progress_texts;            // captions and lines given, in order
  int cancel_progress_at = -1;
  int capture_releases = 0;
  bool main_window_captured = false;
  int wait_depth = 0;
  int ink_properties_rebuilds = 0;
};

}  // namespace mosaro::test
