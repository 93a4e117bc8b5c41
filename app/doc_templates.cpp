/*
 * Lets mask and macro files go through the ordinary open-document path while acting on what is
 * already loaded. Both overrides do their work as a side effect and return null whether it
 * succeeded or failed, so a caller cannot tell the outcome from the result.
 */
#include "app/doc_templates.h"

#include "actions/action.h"
#include "app/wisp_app.h"
#include "core/exception_reporter.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/setting_value.h"
#include "core/settings_table.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kLoadMaskAction = 43;
constexpr unsigned kLoadMovieFirst = 133;

}  // namespace

CNonDocTemplate::CNonDocTemplate(std::string doc_string) : ui::DocTemplate(std::move(doc_string), {}, nullptr) {}

ui::Document* CNonDocTemplate::OpenDocumentFile(const std::string&, bool) { return nullptr; }

CMaskDocTemplate::CMaskDocTemplate(std::string doc_string, CWispApp& app)
    : CNonDocTemplate(std::move(doc_string)), app_(app) {}

ui::Document* CMaskDocTemplate::OpenDocumentFile(const std::string& path, bool) {
  IMovieDocument* document = app_.GetHost()->GetActiveMovieContext();
  // The action needs a document to work on, so this is settled before any parameters are built.
  if (!document) {
    ShowResourceMessage(kLoadMovieFirst);
    return nullptr;
  }
  try {
    ComPtr<ISettingsTable> parameters(CreateSettingsTable());
    parameters->SetValueAndRelease("srcMovieName", CreateStringValue(path), nullptr);
    // The action is addressed by layer number, so the number is taken from the active document's
    // own mask layer.
    const std::int16_t layer = document->GetEditEngine()->GetMaskLayer()->GetNumber();
    ComPtr<IAction> action(CreateAction(kLoadMaskAction, document, layer, parameters.get()));
    app_.GetHost()->Execute(action.get());
  } catch (...) {
    ReportException(std::current_exception());
  }
  return nullptr;
}

CMacroDocTemplate::CMacroDocTemplate(std::string doc_string, CWispApp& app)
    : CNonDocTemplate(std::move(doc_string)), app_(app) {}

ui::Document* CMacroDocTemplate::OpenDocumentFile(const std::string& path, bool) {
  try {
    // An exception stops here, so a file that fails to load is reported and does not disturb the
    // caller.
    app_.LoadMacroFile(path);
  } catch (...) {
    ReportException(std::current_exception());
  }
  return nullptr;
}

}  // namespace mosaro
