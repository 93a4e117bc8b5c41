#pragma once
// Documents and their views. A document owns the data, knows its views and
// its template, and routes commands after the view that is asked first. A
// view is a window with a backing image (backing_window.h) that shows one
// document; it is destroyed with its frame and then leaves its document.

#include <string>
#include <vector>

#include "platform/ui/backing_window.h"
#include "platform/ui/command_map.h"

namespace mosaro::ui {

class DocTemplate;
class View;

class Document : public CommandTarget {
 public:
  virtual ~Document();

  // A new, empty document; false refuses it.
  virtual bool OnNewDocument();
  // Reads the file; false when it could not (the reader has shown why).
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  // Closes every view's frame; the document goes with its last view.
  virtual void OnCloseDocument();
  // Asks whether to save a modified document: true to go on closing.
  virtual bool SaveModified();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  const std::string& PathName() const { return path_; }
  // Sets the path and, from its file name, the title; a path also enters the
  // application's recently used file list unless add_to_recent is false.
  void SetPathName(const std::string& path, bool add_to_recent = true);
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

  // Tells every view but `sender` about a change.
  void UpdateAllViews(View* sender, long hint = 0, void* object = nullptr);
  const std::vector<View*>& Views() const { return views_; }
  DocTemplate* Template() const { return template_; }

 private:
  friend class View;
  friend class DocTemplate;
  std::string title_;
  std::string path_;
  bool modified_ = false;
  std::vector<View*> views_;
  DocTemplate* template_ = nullptr;
};

// A view leaves its document when it is destroyed; the document's template
// drops the document with its last view.
class View : public BackingWindow, public CommandTarget {
 public:
  View(Document* document, QWidget* parent);
  ~View() override;

  Document* GetDocument() const { return document_; }
  // Once, after the frame is made and before it is shown; the base calls
  // OnUpdate with hint 0.
  virtual void OnInitialUpdate();
  // A change in the document; the base invalidates the whole view.
  virtual void OnUpdate(View* sender, long hint, void* object);
  virtual void OnActivateView(bool activate, View* activated, View* deactivated);

  // The view's own handlers, then its document's.
  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;

 private:
  friend class Document;
  Document* document_;
};

}  // namespace mosaro::ui
