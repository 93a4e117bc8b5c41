#pragma once
// UiServices over Qt: message boxes over the active window, the mouse
// capture, a nesting wait cursor and Qt's file dialogs.
//
// A box shows the buttons of its style (OK, OK/Cancel, Abort/Retry/Ignore,
// Yes/No/Cancel, Yes/No, Retry/Cancel), the icon of its style and the
// default button it names; closing it answers Cancel where it has one, else
// its first button's answer.

#include "core/ui_services.h"

namespace mosaro::ui {

class QtUiServices : public UiServices {
 public:
  int MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) override;
  void ReleaseCapture() override;
  // Grabs the mouse for the active top-level window (the main window while
  // the program runs); nothing when no window is active.
  void CaptureMainWindow() override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  std::optional<FileDialogAnswer> FileDialog(const FileDialogRequest& request) override;

 private:
  int wait_depth_ = 0;
};

// A dialog's filter text for a (description, "*.a;*.b") pair.
std::string QtFilterText(const std::pair<std::string, std::string>& filter);

}  // namespace mosaro::ui
