#pragma once
// What code below the window tier needs of a window: message boxes, the mouse
// capture, a wait cursor, file dialogs. The Qt implementation lives in
// platform/ui; tests install a scripted double (tests/support) that records
// what was shown and answers from a queue. Long operations get a progress
// window from CreateProgress (the window tier's is the "Working" dialog).
// Later needs (prompts) are added here as they come.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mosaro {

// Message box styles and answers, numbered as the string table and the
// callers expect.
enum MessageBoxStyle : std::uint32_t {
  kMbOk = 0x0000,
  kMbOkCancel = 0x0001,
  kMbAbortRetryIgnore = 0x0002,
  kMbYesNoCancel = 0x0003,
  kMbYesNo = 0x0004,
  kMbRetryCancel = 0x0005,
  kMbIconHand = 0x0010,
  kMbIconQuestion = 0x0020,
  kMbIconExclamation = 0x0030,
  kMbIconAsterisk = 0x0040,
  kMbDefButton2 = 0x0100,
  kMbDefButton3 = 0x0200,
};

enum MessageBoxAnswer : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

// A file to open or save. Filters are (description, patterns) with the
// patterns separated by ";" ("*.avi;*.fli"); the index counts from 0.
struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;
  int filter_index = 0;
  std::string default_extension;  // added to a typed name without one, as ".avi"
  std::string initial_path;       // a folder, or a file in it
  // When set, a change of type rewrites the typed name: it gets the name
  // shown and the new type's index and answers the name to show.
  std::function<std::string(const std::string& name, int filter_index)> on_type_change;
  // When set, the name accepted becomes its answer (given the name and the
  // chosen type's index) before an existing file is asked about, and no
  // default extension is added: the answer decides the extension.
  std::function<std::string(const std::string& name, int filter_index)> on_accept;
};

// A whole number to ask for: the caption and label as string ids of the
// program's string table, the range, and the help id of the prompt.
struct NumberRequest {
  int caption_id = 0;
  int label_id = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  int help_id = 0;
};

struct FileDialogAnswer {
  std::string path;
  int filter_index = 0;
};

// The window of a long operation: a percentage bar and a Cancel button.
// Calling order: create, Update(0, total, caption, first line), Show, then
// Update(i, total) once per step until it answers false (cancelled) or the
// work is done; destroying the reporter closes the window. Each Update lets
// the program repaint and answer the Cancel button meanwhile.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  // Shows `done` of `total` (at least 1); a caption or text line given
  // replaces the shown one. False once the user cancelled.
  virtual bool Update(int done, int total, const std::string* caption = nullptr,
                      const std::string* line = nullptr) = 0;
  virtual void Show() = 0;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  // Shows a modal message box over the main window; returns the answer.
  virtual int MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) = 0;
  // Releases the mouse capture, whoever holds it.
  virtual void ReleaseCapture() = 0;
  // Captures the mouse for the main window (while a macro plays); nothing
  // where there is no main window.
  virtual void CaptureMainWindow() {}
  // Shows or hides the wait cursor; calls nest.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // Rebuilds the Ink Properties window for the current ink when it is open.
  virtual void RebuildInkProperties() {}
  // Asks for a file; nullopt when the user cancels (as the silent set does).
  virtual std::optional<FileDialogAnswer> FileDialog(const FileDialogRequest&) { return std::nullopt; }
  // A progress window over the main window, hidden until Show; the silent
  // set's shows nothing and is never cancelled.
  virtual std::unique_ptr<ProgressReporter> CreateProgress();
  // A modal dialog of the program's templates that offers one group of
  // radio buttons (the prompts 307, 309 and 339), its choice preset; the
  // value chosen on OK, nullopt on Cancel. The silent set answers OK with
  // the preset choice.
  virtual std::optional<int> ChooseOption(int template_id, int choice) {
    (void)template_id;
    return choice;
  }
  // The number picker started at value: the number chosen on OK (within the
  // range), nullopt on Cancel. The silent set answers OK with the start
  // value held to the range.
  virtual std::optional<std::int32_t> AskNumber(const NumberRequest& request, std::int32_t value) {
    return value < request.minimum ? request.minimum : value > request.maximum ? request.maximum : value;
  }
};

// The answer of a box's first button (OK, Abort, Yes or Retry): what a box
// answers when nobody is there to click.
int FirstButtonAnswer(std::uint32_t style);

// The services in force. Never null: until a window tier or a test installs
// its own, a silent set answers every box with its first button.
UiServices& Ui();
// Installs services (null restores the silent set); returns the previous ones.
UiServices* SetUi(UiServices* services);

// Installs services for the lifetime of a scope.
class ScopedUi {
 public:
  explicit ScopedUi(UiServices* services) : previous_(SetUi(services)) {}
  ~ScopedUi() { SetUi(previous_); }
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;

 private:
  UiServices* previous_;
};

}  // namespace mosaro
