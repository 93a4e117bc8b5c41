#pragma once
// The File Open prompt: the platform's Open dialog over a list of file types
// made from the document templates, in the application's order (a template
// without a filter name or extension adds nothing), then "All Files (*.*)".
// The dialog opens on the first type, "All Media Types".

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mosaro {

namespace ui {
class DocTemplate;
}

using FileFilterList = std::vector<std::pair<std::string, std::string>>;

// (filter name, "*" + filter extensions) per template, then the "All Files"
// entry with "*.*".
FileFilterList FileOpenFilters(const std::vector<std::unique_ptr<ui::DocTemplate>>& templates);

// Asks for a file to open under the title string; true with the path set
// when the user chose one.
bool FileOpenPrompt(const std::vector<std::unique_ptr<ui::DocTemplate>>& templates, std::string& path,
                    unsigned title_id);

// Appends the string's text as a description with "*" and the four
// characters from its last "." as pattern (".avi" of "Windows AVI (.avi)");
// false, appending nothing, when the string table has no such string.
bool AddFileFilter(FileFilterList& filters, int string_id);

// The Load Sprite prompt: the twelve movie and picture types, no "All
// Files"; true with the path set when the user chose a file.
FileFilterList LoadSpriteFilters();
bool LoadSpritePrompt(std::string& path, unsigned title_id);

}  // namespace mosaro
