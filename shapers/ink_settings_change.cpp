/*
 * Wraps the ink's table in a parameter table, builds one action from it for the active document
 * and object, has the host execute it and turns the host's result into a status.
 */
#include "shapers/ink_settings_change.h"

#include "actions/action.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/setting_value.h"
#include "core/settings_table.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kChangeSettingsAction = 1;

}  // namespace

HRESULT ExecuteInkSettingsChange(IAppHost* host, ISettingsTable* ink_settings) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("inkSettings", CreateTableValue(ink_settings), nullptr);
  IMovieDocument* document = host->GetActiveMovieContext();
  std::int16_t object = 0;
  // The number stays 0 when there is no active document or the document has no engine.
  if (document && document->GetEditEngine()) object = document->GetEditEngine()->GetActiveObjectNumber();
  CActionPtr action(CreateAction(kChangeSettingsAction, document, object, parameters.get()));
  switch (host->Execute(action.get())) {
    case kActionDone:
    case kActionDoneNoLimitCheck:
      return S_OK;
    case kActionNotHandled:
      return S_FALSE;
    // Any result not listed above counts as a failure.
    default:
      return E_FAIL;
  }
}

}  // namespace mosaro
