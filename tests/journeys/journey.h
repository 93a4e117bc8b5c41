#pragma once
// The journey fixture: the real program, start-up and main window run
// offscreen with a fresh config folder, driven as a user drives it. Files
// open through File > Open with a scripted answer to the file dialog;
// commands are picked from the menu bar, keys go to the active movie view,
// and frames are read back from the active document. Message boxes are
// answered from a queue (their first button when it is empty) and recorded;
// a modal dialog is answered by a callback given before it opens.
//
// Each journey is one test; a journey that adds something a user does is
// added here by the issue that builds it.

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>

#include "app/wisp_app.h"
#include "core/interfaces/command_target.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

class QAction;
class QDialog;
class QWidget;
class QMenu;

namespace mosaro {
class CMovieDoc;
class CWispQtApplication;
namespace views {
class CFrameView;
class CMainFrame;
}  // namespace views
}  // namespace mosaro

namespace mosaro::test {

class Journey : public ::testing::Test {
 protected:
  Journey();
  ~Journey() override;

  CWispApp& App() { return *app_; }
  views::CMainFrame& MainFrame();
  ScriptedUi& Boxes() { return ui_; }
  const TempDir& Files() const { return files_; }

  // Makes a file in the journey's folder with a shell command in which
  // "{}" stands for its path; the path.
  std::string MakeFile(const std::string& name, const std::string& command);

  // File > Open..., the dialog answering path. The document opened, or null.
  CMovieDoc* OpenThroughFileMenu(const std::string& path);
  // Makes a clip of ffmpeg's test pattern in the journey's folder (size
  // "WxH", 10 frames a second, raw); its path.
  std::string MakeTestPattern(const std::string& name, const std::string& size, int frames);
  // That clip opened through File > Open, the dialog the opening shows
  // accepted. The document, or null.
  CMovieDoc* OpenTestPattern(const std::string& name = "clip.avi", const std::string& size = "64x48", int frames = 3);
  // Runs the menu item of the id as a click on it does (its update first:
  // a disabled item does nothing); false when the menu bar has no such
  // item or it is disabled.
  bool PickMenuItem(CommandId id);
  // The item's enabled state after its update, or false without the item.
  bool IsMenuItemEnabled(CommandId id);
  // The item's text and tick after its update (empty and false without it).
  std::string MenuItemText(CommandId id);
  bool IsMenuItemChecked(CommandId id);
  // Presses the key (with modifiers) on the active movie view.
  void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // A drag on the view between two image points as the mouse does it: the
  // pointer over the first, the press, ten moves, the release; then Settle.
  void DragOnView(views::CFrameView* view, QPoint from, QPoint to);
  // The same in steps moves, each sent as a move with the left button held,
  // and the modifiers held throughout (the selection tools read both).
  void DragHoldingButton(views::CFrameView* view, QPoint from, QPoint to, int steps,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The pointer moved to an image point of the view, then a left click there;
  // then Settle.
  void ClickOnView(views::CFrameView* view, QPoint image);
  // The right button pressed on the widget at a point: the item of that
  // text in the pop-up menu it opens, or null.
  QAction* ContextMenuItem(QWidget* widget, QPoint at, const std::string& text);
  // The menu's choice of that item: the menu closes, the right button comes
  // up, the item runs; then Settle.
  void ChooseContextMenuItem(QWidget* widget, QPoint at, QAction* item);
  // Lets queued events run.
  void Settle();
  // Closes the main window as the user does (nothing asks to save), ends the
  // program and starts it again on the same config folder.
  void Restart(const std::function<void()>& while_stopped = {});

  // The next modal dialog that opens is handed to answer (which should
  // accept or reject it).
  void AnswerNextDialog(std::function<void(QDialog&)> answer);
  bool DialogWasAnswered() const { return dialog_answered_; }

  views::CFrameView* ActiveView();
  CMovieDoc* ActiveDocument();
  // The active movie window's title.
  std::string ActiveTitle();
  // The active view's frame number (from 0).
  int ActiveFrame();
  // The active document's frame at the frame number, as RGBA (8 bits each).
  QImage FrameOf(int frame);
  // The frames ffmpeg reads from the file, as RGBA.
  std::vector<QImage> FramesOfFile(const std::string& path, int width, int height);

 private:
  TempDir config_;
  TempDir files_;
  ScriptedUi ui_;
  ScopedUi scoped_ui_{&ui_};
  // Starts the program; Shutdown closes it.
  void Start();
  void Shutdown();

  std::unique_ptr<CWispApp> app_;
  std::unique_ptr<CWispQtApplication> qt_;
  bool started_ = false;
  bool dialog_answered_ = false;
};

}  // namespace mosaro::test
