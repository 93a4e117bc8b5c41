/*
 * Makes documents with their frames and views from caller-supplied factories, and owns the open
 * documents. Opening goes through creation, loading, registration, frame making and the first view
 * update, and a failure on the way yields null. Registration also gives the document its back
 * pointer to the template, through which the last view to be destroyed has the document removed
 * and thereby deleted.
 */
#include "platform/ui/doc_template.h"

#include <QFileInfo>
#include <QMdiSubWindow>

#include "platform/ui/document.h"
#include "platform/ui/frames.h"

namespace mosaro::ui {

// Splits at each newline and keeps empty fields, so positions still match DocString: "a\n\nb"
// gives "a", "" and "b".
DocTemplate::DocTemplate(std::string doc_string, Factories factories, MdiFrame* main_frame)
    : factories_(std::move(factories)), main_frame_(main_frame) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = doc_string.find('\n', start);
    fields_.push_back(doc_string.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

DocTemplate::~DocTemplate() = default;

std::string DocTemplate::GetDocString(DocString index) const {
  const auto i = static_cast<std::size_t>(index);
  return i < fields_.size() ? fields_[i] : std::string();
}

// Compares the text after the last dot: "x.tar.avi" has the suffix ".avi", which matches in
// ".avi;*.fli". A path without an extension matches nothing.
bool DocTemplate::MatchDocType(const std::string& path) const {
  const std::string filter = GetDocString(kFilterExt);
  const QString suffix = "." + QFileInfo(QString::fromStdString(path)).suffix();
  if (suffix == ".") return false;
  for (QString pattern : QString::fromStdString(filter).split(';', Qt::SkipEmptyParts)) {
    if (pattern.startsWith('*')) pattern.remove(0, 1);
    if (pattern == suffix) return true;
  }
  return false;
}

std::unique_ptr<Document> DocTemplate::CreateNewDocument() {
  return factories_.document ? factories_.document() : nullptr;
}

MdiChild* DocTemplate::CreateNewFrame(Document& document) {
  if (!main_frame_ || !factories_.frame) return nullptr;
  MdiChild* frame = factories_.frame(document, *main_frame_);
  if (!frame) return nullptr;
  if (factories_.view) frame->SetView(factories_.view(document, frame));
  main_frame_->AddChild(frame);
  return frame;
}

void DocTemplate::InitialUpdateFrame(MdiChild& frame, Document& document, bool visible) {
  for (View* v : document.Views()) {
    // A document may have views in other frames; those are not updated again here.
    if (frame.isAncestorOf(v)) v->OnInitialUpdate();
  }
  frame.OnUpdateFrameTitle();
  if (visible) {
    frame.SubWindow()->show();
    main_frame_->Activate(&frame);
  }
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool visible) {
  std::unique_ptr<Document> made = CreateNewDocument();
  if (!made) return nullptr;
  const bool ok = path.empty() ? made->OnNewDocument() : made->OnOpenDocument(path);
  // Returning here destroys the document, which the template does not hold yet.
  if (!ok) return nullptr;
  if (path.empty()) made->SetTitle(GetDocString(kDocName));
  Document* document = made.get();
  // Registered before the frame is made, so a view's destructor can already reach the template.
  AddDocument(std::move(made));
  MdiChild* frame = CreateNewFrame(*document);
  if (!frame) {
    RemoveDocument(document);
    return nullptr;
  }
  InitialUpdateFrame(*frame, *document, visible);
  return document;
}

std::vector<Document*> DocTemplate::Documents() const {
  std::vector<Document*> out;
  for (const auto& d : documents_) out.push_back(d.get());
  return out;
}

void DocTemplate::AddDocument(std::unique_ptr<Document> document) {
  document->template_ = this;
  documents_.push_back(std::move(document));
}

void DocTemplate::RemoveDocument(Document* document) {
  // Erasing the owning pointer deletes the document, so the caller's pointer is dead afterwards.
  std::erase_if(documents_, [document](const auto& d) { return d.get() == document; });
}

bool DocTemplate::SaveAllModified() {
  for (Document* d : Documents()) {
    if (!d->SaveModified()) return false;
  }
  return true;
}

void DocTemplate::CloseAllDocuments() {
  // Documents() returns a separate list, since closing can remove entries from documents_ during
  // the loop.
  for (Document* d : Documents()) d->OnCloseDocument();
}

}  // namespace mosaro::ui
