/*
 * Keeps a document and its views linked both ways while either may go first. Views enter the
 * document's list when constructed and leave it when destroyed, and the last one to leave asks the
 * template to drop the document. Title changes and updates travel from the document to the views,
 * while commands go from a view to its document.
 */
#include "platform/ui/document.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <algorithm>

#include "core/ui_services.h"
#include "platform/ui/application.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/frames.h"
#include "platform/ui/recent_file_list.h"

namespace mosaro::ui {

Document::~Document() {
  // Views that outlive the document get a null pointer, so their destructors do not touch it.
  for (View* v : views_) v->document_ = nullptr;
}

bool Document::OnNewDocument() {
  path_.clear();
  modified_ = false;
  return true;
}

bool Document::OnOpenDocument(const std::string& path) {
  SetPathName(path);
  modified_ = false;
  return true;
}

bool Document::OnSaveDocument(const std::string& path) {
  SetPathName(path);
  modified_ = false;
  return true;
}

void Document::OnCloseDocument() {
  // Works on a copy, because a view destroyed during the loop erases itself from views_.
  const std::vector<View*> views = views_;
  for (View* v : views) {
    QWidget* w = v;
    while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
    if (w) {
      // Without this attribute, closing would just hide the subwindow, and the view and document
      // would stay alive.
      w->setAttribute(Qt::WA_DeleteOnClose);
      w->close();
    } else {
      v->deleteLater();
    }
  }
}

bool Document::SaveModified() {
  if (!modified_) return true;
  switch (Ui().MessageBox("Save changes to " + title_ + "?", "", kMbYesNoCancel | kMbIconExclamation)) {
    case kIdCancel:
      return false;
    case kIdYes:
      return !path_.empty() && OnSaveDocument(path_);
    default:
      return true;
  }
}

void Document::SetTitle(const std::string& title) {
  title_ = title;
  for (View* v : views_) {
    // Walks up from the view to its nearest MdiChild, whose title shows the change.
    for (QWidget* w = v; w; w = w->parentWidget()) {
      if (auto* child = dynamic_cast<MdiChild*>(w)) {
        child->OnUpdateFrameTitle();
        break;
      }
    }
  }
}

void Document::SetPathName(const std::string& path, bool add_to_recent) {
  path_ = path;
  if (Application* app = Application::Instance(); app && add_to_recent && !path.empty()) {
    if (RecentFileList* recent = app->RecentFiles()) recent->Add(path);
  }
  // The path "/clips/a.avi" gives the title "a.avi".
  SetTitle(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
}

void Document::UpdateAllViews(View* sender, long hint, void* object) {
  for (View* v : views_) {
    // A null sender leaves no view out.
    if (v != sender) v->OnUpdate(sender, hint, object);
  }
}

View::View(Document* document, QWidget* parent) : BackingWindow(parent), document_(document) {
  if (document_) document_->views_.push_back(this);
}

View::~View() {
  if (!document_) return;
  std::erase(document_->views_, this);
  // This can delete the document, so document_ must not be used after it. The view is erased
  // first, so the document's destructor finds an empty list.
  if (document_->views_.empty() && document_->template_) document_->template_->RemoveDocument(document_);
}

void View::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void View::OnUpdate(View*, long, void*) { Invalidate(); }
void View::OnActivateView(bool, View*, View*) {}

bool View::OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) {
  // The document is asked when the view's own handlers return false.
  return CommandTarget::OnCmdMsg(id, code, update) || (document_ && document_->OnCmdMsg(id, code, update));
}

}  // namespace mosaro::ui
