#pragma once
// The Preferences dialog (template 305): the preferences' check boxes, the
// drag threshold and antialiasing level (each an edit with a slider), the
// macro form (Absolute only; Relative is disabled), the undo limits in
// kilobytes and megabytes with the undo information's memory and disk use,
// and the handle size. Each number accepts only its range. It opens where the
// main frame remembers it ("Preferences Dialog Position"), or centred on its
// owner when nothing is remembered, and leaves its top-left corner there.

#include "app/memory_check.h"
#include "app/preferences.h"
#include "platform/ui/dialog.h"

namespace mosaro {

class CWispApp;

// Settings > Preferences...: runs the dialog over the main frame and applies
// the choices on OK; Cancel changes nothing.
void OnPreferences(CWispApp& app);

class CPreferencesDialog final : public ui::Dialog {
 public:
  // used_memory, used_disk: the undo information's totals in bytes.
  CPreferencesDialog(const PreferenceChoices& start, std::uint64_t used_memory, std::uint64_t used_disk,
                     QWidget* parent);
  ~CPreferencesDialog() override;

  const PreferenceChoices& Choices() const { return choices_; }

  // The status lines as they are shown.
  static std::string MemoryLine(std::uint64_t used_bytes, const std::optional<MemoryFigures>& figures);
  static std::string DiskLine(std::uint64_t used_bytes, std::uint64_t free_bytes);

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  // Ties the number edit to its slider over the range.
  void LinkSlider(int edit_id, int slider_id, int low, int high);

  PreferenceChoices choices_;
  const PreferenceChoices start_;
  std::uint64_t used_memory_;
  std::uint64_t used_disk_;
  // The limits' tops on this machine, looked at when the dialog was made.
  UndoLimitTops tops_;
};

}  // namespace mosaro
