/*
 * The dialog fills in the new curve and the changed flag through pointers, and the host executes a
 * settings change after that.
 */
#include "app/action_envelope_command.h"

#include "app/wisp_app.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "dialogs/action_envelope_dialog.h"
#include "shapers/settings_change.h"

namespace mosaro {

void OnActionEnvelope(CWispApp& app) {
  IAppHost* host = app.GetHost();
  ComPtr<ISettingValue> envelope(host->GetSettingValue("action envelope"));
  bool changed = false;
  IMainFrame* frame = app.GetMainFrame();
  dialogs::ActionEnvelopeDialog dialog(app.GetProfile(), &envelope, &changed, frame ? frame->Window() : nullptr);
  // OK without an edit, or with no curve in the pointer, also ends here, so no empty action is
  // executed.
  if (dialog.DoModal() != ui::kIdOkButton || !changed || !envelope) return;
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValue("action envelope", envelope.get(), nullptr);
  ExecuteSettingsChange(host, parameters.get());
}

}  // namespace mosaro
