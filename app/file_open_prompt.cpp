/*
 * Builds file type lists and runs the Open dialog for two prompts, one over the document templates
 * and one over fixed sprite type strings. In both, the caller's path is the dialog's starting
 * point and also receives the answer, and it stays untouched when the user cancels.
 */
#include "app/file_open_prompt.h"

#include "core/message_table.h"
#include "core/ui_services.h"
#include "platform/ui/doc_template.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr unsigned kAllFiles = 61442;

}  // namespace

FileFilterList FileOpenFilters(const std::vector<std::unique_ptr<ui::DocTemplate>>& templates) {
  FileFilterList filters;
  for (const auto& doc_template : templates) {
    const std::string extension = doc_template->GetDocString(ui::DocTemplate::kFilterExt);
    const std::string name = doc_template->GetDocString(ui::DocTemplate::kFilterName);
    // Only a star is put in front, so the template's extension must carry its own dot: ".avi"
    // becomes "*.avi".
    if (!extension.empty() && !name.empty()) filters.emplace_back(name, "*" + extension);
  }
  filters.emplace_back(std::string(LoadMessageText(kAllFiles)), "*.*");
  return filters;
}

bool FileOpenPrompt(const std::vector<std::unique_ptr<ui::DocTemplate>>& templates, std::string& path,
                    unsigned title_id) {
  FileDialogRequest request;
  request.title = std::string(LoadMessageText(title_id));
  request.filters = FileOpenFilters(templates);
  request.initial_path = path;
  const std::optional<FileDialogAnswer> answer = Ui().FileDialog(request);
  // An answer with an empty path counts as a cancel.
  if (!answer || answer->path.empty()) return false;
  path = answer->path;
  return true;
}

bool AddFileFilter(FileFilterList& filters, int string_id) {
  const ui::StringTable& strings = ProgramResources().Strings();
  if (!strings.Has(string_id)) return false;
  const std::string text = strings.Load(string_id);
  const std::size_t dot = text.rfind('.');
  // Four characters are the dot and a three-letter extension, which leaves out a closing bracket
  // after it. Text without a dot gets "*", which matches any name.
  filters.emplace_back(text, dot == std::string::npos ? std::string("*") : std::string("*").append(text, dot, 4));
  return true;
}

FileFilterList LoadSpriteFilters() {
  FileFilterList filters;
  // The result is ignored on purpose of the loop: an id absent from the string table just adds no
  // entry, and the rest keep their order.
  for (int id = 61369; id <= 61380; ++id) AddFileFilter(filters, id);
  AddFileFilter(filters, 61393);
  return filters;
}

bool LoadSpritePrompt(std::string& path, unsigned title_id) {
  FileDialogRequest request;
  request.title = ProgramResources().Strings().Load(static_cast<int>(title_id));
  request.filters = LoadSpriteFilters();
  request.initial_path = path;
  const std::optional<FileDialogAnswer> answer = Ui().FileDialog(request);
  if (!answer || answer->path.empty()) return false;
  path = answer->path;
  return true;
}

}  // namespace mosaro
