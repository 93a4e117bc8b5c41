/*
 * Forwards editor prompts and value readouts to the main frame's status bar through one shared
 * object. That object stores no pointer to the bar but looks it up on each call, so it can be
 * handed out before the bar exists.
 */
#include "app/editor_status.h"

#include "platform/ui/document.h"
#include "views/main_frame.h"
#include "views/status_bar.h"

namespace mosaro {
namespace {

class MainFrameStatus final : public EditorStatus {
 public:
  void SetPrompt(int id) override {
    if (views::WispStatBar* bar = Bar()) bar->SetStatusPrompt(id, false);
  }
  // Panes count from 1; a number other than 1 or 2 changes nothing.
  void SetValueText(int pane, const std::string& text) override {
    views::WispStatBar* bar = Bar();
    if (!bar) return;
    if (pane == 1) bar->SetFirstValueText(text);
    if (pane == 2) bar->SetSecondValueText(text);
  }
  // The bar only formats the numbers; SetValueText then picks the pane.
  void ShowXY(int pane, int x, int y) override {
    views::WispStatBar* bar = Bar();
    if (bar) SetValueText(pane, bar->FormatXY(x, y, 0));
  }
  void ShowDegrees(int pane, int x, int y, int z) override {
    views::WispStatBar* bar = Bar();
    if (bar) SetValueText(pane, bar->FormatXYZ(x, y, z, false, true));
  }
  void ClearValue(int pane) override {
    views::WispStatBar* bar = Bar();
    if (!bar) return;
    if (pane == 1) bar->ClearFirstValue();
    if (pane == 2) bar->ClearSecondValue();
  }

 private:
  static views::WispStatBar* Bar() {
    views::CMainFrame* frame = views::CMainFrame::Get();
    return frame ? frame->GetStatusBarMember() : nullptr;
  }
};

}  // namespace

EditorStatus& MainFrameEditorStatus() {
  static MainFrameStatus status;
  return status;
}

}  // namespace mosaro
