#pragma once
// The program's main frame: the main window of views/ (CMainFrame) behind
// the interface start-up uses. Its layout lives in the application's
// profile; closing it saves the environment settings and the profile and
// ends the help driver.

#include <memory>

#include "app/main_frame.h"

namespace mosaro {

class CAppPanels;
class CWispApp;

namespace views {
class CMainFrame;
}

class CAppFrame final : public IMainFrame {
 public:
  explicit CAppFrame(CWispApp& app);
  ~CAppFrame() override;

  bool HasMenu() override { return frame_ != nullptr; }
  bool LoadFrame() override;
  void DragAcceptFiles() override;
  void InitialShowWindow() override;
  void RefreshPanels(bool has_active_view) override;
  void UpdateInkProperties() override;
  void ReturnActivationFromPalette() override;
  void InvalidateActiveView() override;
  ui::MdiFrame* Window() override;
  CAppPanels* Panels() const { return panels_.get(); }

 private:
  std::unique_ptr<CAppPanels> panels_;
  std::unique_ptr<views::CMainFrame> frame_;
};

}  // namespace mosaro
