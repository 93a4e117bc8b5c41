#pragma once
// The program's document templates. Every movie and picture file type gets a
// template of its own over the same movie document (so file dialogs list one
// entry per type); mask and macro files get templates that never make a
// document: opening such a file loads a mask into the active movie, or makes
// the file the application's macro.

#include <string>

#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"

namespace mosaro {

class CWispApp;

// The string ids of the templates in the order the application holds them:
// the main movie template first, the file-browser template last.
inline constexpr int kMainMovieTemplate = 3;
inline constexpr int kMovieTemplates[] = {6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24};
inline constexpr int kMacroTemplate = 21;
inline constexpr int kMaskTemplate = 22;
inline constexpr int kFileBrowserTemplate = 9;

// A template that holds no document and opens nothing.
class CNonDocTemplate : public ui::DocTemplate {
 public:
  explicit CNonDocTemplate(std::string doc_string);

  ui::Document* OpenDocumentFile(const std::string& path, bool visible) override;
  std::unique_ptr<ui::Document> CreateNewDocument() override { return nullptr; }
  ui::MdiChild* CreateNewFrame(ui::Document&) override { return nullptr; }
  std::vector<ui::Document*> Documents() const override { return {}; }
  void AddDocument(std::unique_ptr<ui::Document>) override {}
  void RemoveDocument(ui::Document*) override {}
};

// Opening a ".msk" file: with no movie open, message 133; else action 43
// (load mask) on the active document's mask layer with {"srcMovieName":
// path}. An exception is reported. Never makes a document.
class CMaskDocTemplate final : public CNonDocTemplate {
 public:
  CMaskDocTemplate(std::string doc_string, CWispApp& app);
  ui::Document* OpenDocumentFile(const std::string& path, bool visible) override;

 private:
  CWispApp& app_;
};

// Opening a ".omm" file: the file becomes the application's macro (an
// exception is reported and the old macro stays). Never makes a document.
class CMacroDocTemplate final : public CNonDocTemplate {
 public:
  CMacroDocTemplate(std::string doc_string, CWispApp& app);
  ui::Document* OpenDocumentFile(const std::string& path, bool visible) override;

 private:
  CWispApp& app_;
};

}  // namespace mosaro
