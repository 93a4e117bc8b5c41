#pragma once
// The main window as an MDI frame over QMdiArea, and its child frames.
//
// Command routing, from the main frame: the active child frame (which asks
// its view, which asks its document), then the main frame's own handlers,
// then the application. Update handlers follow the same road, so a menu item
// is updated by whichever of them knows its command.

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include "platform/ui/command_map.h"

class QMdiArea;
class QMdiSubWindow;

namespace mosaro::ui {

class Document;
class View;

class MdiChild : public QWidget, public CommandTarget {
 public:
  explicit MdiChild(Document* document);

  // The frame's view; the first is the one commands go to.
  void SetView(View* view);
  View* GetView() const { return view_; }
  Document* GetDocument() const { return document_; }
  // The window in the MDI area that holds this frame (null until added).
  QMdiSubWindow* SubWindow() const;

  // The title: the document's, then ":n" when the window number is above 0.
  virtual void OnUpdateFrameTitle();
  void SetWindowNumber(int number) { window_number_ = number; }
  int WindowNumber() const { return window_number_; }

  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Closing the last frame of a modified document asks to save it first.
  void closeEvent(QCloseEvent* event) override;

 private:
  Document* document_;
  QPointer<View> view_;
  int window_number_ = 0;
};

class MdiFrame : public QMainWindow, public CommandTarget {
 public:
  MdiFrame();
  ~MdiFrame() override;

  QMdiArea* Client() const { return client_; }
  // Puts the child in the MDI area (not shown yet).
  void AddChild(MdiChild* child);
  MdiChild* ActiveChild() const;
  std::vector<MdiChild*> Children() const;
  void Activate(MdiChild* child);
  // The active child's view, or null.
  View* ActiveView() const;

  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;

 private:
  QMdiArea* client_;
  QPointer<View> active_view_;
};

}  // namespace mosaro::ui
