/*
 * Stands in for the user: a box or file dialog is recorded first and then answered from the front
 * of its queue, so a test queues answers in the order the dialogs will open. The progress reporter
 * writes into the same object, which must outlive it.
 */
#include "tests/support/scripted_ui.h"

namespace mosaro::test {

int ScriptedUi::MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
  shown.push_back({text, caption, style});
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  return FirstButtonAnswer(style);
}

std::optional<FileDialogAnswer> ScriptedUi::FileDialog(const FileDialogRequest& request) {
  file_requests.push_back(request);
  if (file_answers.empty()) return std::nullopt;
  std::optional<FileDialogAnswer> a = file_answers.front();
  file_answers.pop_front();
  return a;
}

namespace {

class RecordingProgress final : public ProgressReporter {
 public:
  explicit RecordingProgress(ScriptedUi& ui) : ui_(ui) {}
  bool Update(int done, int total, const std::string* caption, const std::string* line) override {
    ui_.progress_updates.emplace_back(done, total);
    for (const std::string* text : {caption, line}) {
      if (text) ui_.progress_texts.push_back(*text);
    }
    // Index of the update just recorded, from 0: with cancel_progress_at 2, updates 0 and 1 return
    // true and later ones false. A negative value never cancels.
    const int index = static_cast<int>(ui_.progress_updates.size()) - 1;
    return ui_.cancel_progress_at < 0 || index < ui_.cancel_progress_at;
  }
  void Show() override {}

 private:
  ScriptedUi& ui_;
};

}  // namespace

std::unique_ptr<ProgressReporter> ScriptedUi::CreateProgress() { return std::make_unique<RecordingProgress>(*this); }

}  // namespace mosaro::test
