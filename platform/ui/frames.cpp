#include "platform/ui/frames.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QCloseEvent>
#include <QResizeEvent>

#include "platform/ui/application.h"
#include "platform/ui/document.h"

namespace mosaro::ui {

MdiChild::MdiChild(Document* document) : document_(document) {}

void MdiChild::SetView(View* view) { view_ = view; }

QMdiSubWindow* MdiChild::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void MdiChild::OnUpdateFrameTitle() {
  if (!document_) return;
  std::string title = document_->Title();
  if (window_number_ > 0) title.append(":").append(std::to_string(window_number_));
  const QString text = QString::fromStdString(title);
  if (windowTitle() != text) setWindowTitle(text);
}

bool MdiChild::OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) {
  return (view_ && view_->OnCmdMsg(id, code, update)) || CommandTarget::OnCmdMsg(id, code, update);
}

void MdiChild::resizeEvent(QResizeEvent* event) {
  if (view_) view_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void MdiChild::closeEvent(QCloseEvent* event) {
  bool last = document_ != nullptr;
  if (document_) {
    for (View* v : document_->Views()) last = last && isAncestorOf(v);
  }
  if (last && !document_->SaveModified()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

MdiFrame::MdiFrame() : client_(new QMdiArea(this)) {
  setCentralWidget(client_);
  connect(client_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    View* next = ActiveView();
    View* previous = active_view_;
    if (next == previous) return;
    active_view_ = next;
    if (previous) previous->OnActivateView(false, next, previous);
    if (next) next->OnActivateView(true, next, previous);
  });
}

// The MDI area outlives this part of the frame (it goes with the window's
// children) and activates its remaining windows as they go: that must no
// longer reach the frame.
MdiFrame::~MdiFrame() { QObject::disconnect(client_, nullptr, this, nullptr); }

void MdiFrame::AddChild(MdiChild* child) {
  QMdiSubWindow* sub = client_->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The window's title bar shows the program's icon, not the toolkit's.
  sub->setWindowIcon(QApplication::windowIcon());
  // The window's own menu gives its Close the desktop's close keys, Ctrl+W
  // among them: a key that the frame's accelerators already use stays
  // theirs (two shortcuts on one key in one window answer neither).
  QList<QKeySequence> taken;
  for (const QShortcut* shortcut : findChildren<QShortcut*>()) {
    if (!sub->isAncestorOf(qobject_cast<QWidget*>(shortcut->parent()))) taken += shortcut->keys();
  }
  for (QAction* action : sub->actions()) {
    QList<QKeySequence> keys = action->shortcuts();
    if (keys.removeIf([&taken](const QKeySequence& key) { return taken.contains(key); }) > 0) action->setShortcuts(keys);
  }
  sub->hide();
}

MdiChild* MdiFrame::ActiveChild() const {
  QMdiSubWindow* sub = client_->activeSubWindow();
  return sub ? dynamic_cast<MdiChild*>(sub->widget()) : nullptr;
}

std::vector<MdiChild*> MdiFrame::Children() const {
  std::vector<MdiChild*> out;
  for (QMdiSubWindow* sub : client_->subWindowList(QMdiArea::CreationOrder)) {
    if (auto* child = dynamic_cast<MdiChild*>(sub->widget())) out.push_back(child);
  }
  return out;
}

void MdiFrame::Activate(MdiChild* child) {
  if (child && child->SubWindow()) client_->setActiveSubWindow(child->SubWindow());
}

View* MdiFrame::ActiveView() const {
  MdiChild* child = ActiveChild();
  return child ? child->GetView() : nullptr;
}

bool MdiFrame::OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) {
  MdiChild* child = ActiveChild();
  if (child && child->OnCmdMsg(id, code, update)) return true;
  if (CommandTarget::OnCmdMsg(id, code, update)) return true;
  Application* app = Application::Instance();
  return app && app->OnCmdMsg(id, code, update);
}

}  // namespace mosaro::ui
