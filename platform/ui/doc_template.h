#pragma once
// Document templates: how a kind of document is made, shown and matched to a
// file. The template's string has seven fields separated by "\n": window
// title, document name, name for File New, filter name, filter extensions
// (".avi;*.fli", the first without its "*"), registration type id and
// registration type name.
//
// A template makes a document, a child frame for it inside the main MDI
// frame and a view inside the frame; it holds its open documents. Every
// operation is virtual, so a template can open files without making any
// document.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace mosaro::ui {

class Document;
class MdiFrame;
class MdiChild;
class View;

class DocTemplate {
 public:
  enum DocString { kWindowTitle, kDocName, kFileNewName, kFilterName, kFilterExt, kRegFileTypeId, kRegFileTypeName };

  struct Factories {
    std::function<std::unique_ptr<Document>()> document;
    std::function<MdiChild*(Document& document, MdiFrame& frame)> frame;
    std::function<View*(Document& document, QWidget* parent)> view;
  };

  DocTemplate(std::string doc_string, Factories factories, MdiFrame* main_frame);
  virtual ~DocTemplate();

  std::string GetDocString(DocString index) const;
  // True when the path's extension is one of the filter extensions (the
  // case of letters is kept: paths are case-sensitive).
  virtual bool MatchDocType(const std::string& path) const;

  // Opens the file (or a new document for an empty path) in a new document
  // and frame; the document, or null when it could not be made or read.
  virtual Document* OpenDocumentFile(const std::string& path, bool visible = true);
  virtual std::unique_ptr<Document> CreateNewDocument();
  // A child frame with a view of the document, not yet shown.
  virtual MdiChild* CreateNewFrame(Document& document);
  // Runs the views' initial update and shows the frame when `visible`.
  virtual void InitialUpdateFrame(MdiChild& frame, Document& document, bool visible);

  virtual std::vector<Document*> Documents() const;
  virtual void AddDocument(std::unique_ptr<Document> document);
  virtual void RemoveDocument(Document* document);
  // Asks each modified document; false when the user cancelled.
  virtual bool SaveAllModified();
  // Closes every document's frames; each document goes with its last view.
  virtual void CloseAllDocuments();

  MdiFrame* MainFrame() const { return main_frame_; }
  // The frame the template's windows open in; templates made before the main
  // frame get it once it exists.
  void SetMainFrame(MdiFrame* frame) { main_frame_ = frame; }

 private:
  std::vector<std::string> fields_;
  Factories factories_;
  MdiFrame* main_frame_;
  std::vector<std::unique_ptr<Document>> documents_;
};

}  // namespace mosaro::ui
