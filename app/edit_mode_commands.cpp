/*
 * Registers three mode commands from one table, so an item's run and update handlers share the
 * same mode string: running passes it to ChangeEditMode, updating compares it with the document's
 * current mode.
 */
#include "app/edit_mode_commands.h"

#include "actions/setting_commands.h"
#include "app/wisp_app.h"
#include "core/interfaces/movie_document.h"
#include "platform/ui/command_items.h"

namespace mosaro {

void AddEditModeCommands(ui::CommandMap& commands, CWispApp& app) {
  static constexpr struct {
    int id;
    const char* mode;
  } kModes[] = {{kModifyCommand, "modify"}, {kStretchCommand, "stretch"}, {kRotateCommand, "rotate"}};
  for (const auto& m : kModes) {
    const char* mode = m.mode;
    commands.On(m.id, [&app, mode](CommandId) {
      if (app.HasActiveMovieView()) ChangeEditMode(app.GetHost(), mode);
    });
    commands.OnUpdate(m.id, [&app, mode](CommandUpdate& update) {
      IMovieDocument* document = app.HasActiveMovieView() ? app.GetHost()->GetActiveMovieContext() : nullptr;
      update.Enable(document != nullptr);
      // Without a document the check is cleared as well as the item disabled.
      update.SetCheck(document && document->GetEditMode() == mode ? 1 : 0);
    });
  }
}

}  // namespace mosaro
