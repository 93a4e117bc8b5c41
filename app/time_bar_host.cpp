/*
 * Answers the time bar's requests from the application object and from modal dialogs, and tells it
 * whether to stop a long drawing. Values go into a dialog and come back through the same
 * references, with the bool result telling whether the user accepted them.
 */
#include "app/time_bar_host.h"

#include "app/wisp_app.h"
#include "dialogs/film_strip_preferences.h"
#include "dialogs/number_picker_dialog.h"
#include "dialogs/prompt_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/key_state.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr int kGoToFrameCaption = 61265;
constexpr int kGoToFrameLabel = 61266;

}  // namespace

Profile& CAppTimeBarHost::GetProfile() { return app_.GetProfile(); }

IAppHost* CAppTimeBarHost::GetAppHost() { return app_.GetHost(); }

bool CAppTimeBarHost::EscapePending() {
  const auto now = std::chrono::steady_clock::now();
  // An answer less than 15 ms old is used again: after a query at 0 ms, asks at 5 and 14 ms get
  // the stored state and one at 15 ms queries anew.
  if (now - escape_asked_ >= std::chrono::milliseconds(15)) {
    escape_down_ = ui::IsEscapeKeyDown();
    escape_asked_ = now;
  }
  return escape_down_;
}

bool CAppTimeBarHost::PickFrameNumber(std::int32_t count, std::int32_t& value) {
  return dialogs::RunNumberPicker(ProgramResources().Strings(), kGoToFrameCaption, kGoToFrameLabel, 1, count,
                                  static_cast<int>(views::kGoToFrame), value);
}

bool CAppTimeBarHost::DefineSegment(std::int32_t count, std::int32_t& first, std::int32_t& last) {
  dialogs::CDefineSegmentDialog dialog;
  dialog.first_frame = first;
  dialog.last_frame = last;
  dialog.max_frame = count;
  // Leaving before the copies below keeps the caller's first and last as they were on Cancel.
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  first = dialog.first_frame;
  last = dialog.last_frame;
  return true;
}

bool CAppTimeBarHost::EditFilmStripPreferences(views::TimeBarSettings& settings) {
  return dialogs::RunFilmStripPreferences(settings);
}

}  // namespace mosaro
