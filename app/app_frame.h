#pragma once
// The program's main frame until the full main window lands: an MDI frame
// with the menu of resource 2, titled after the program. It has no panels to
// refresh and no palettes to take the activation back from.

#include <memory>

#include "app/main_frame.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"

namespace mosaro {

class CAppFrame final : public IMainFrame {
 public:
  CAppFrame();
  ~CAppFrame() override;

  bool HasMenu() override { return has_menu_; }
  bool LoadFrame() override;
  void DragAcceptFiles() override;
  void InitialShowWindow() override;
  void RefreshPanels(bool) override {}
  void ReturnActivationFromPalette() override {}
  void InvalidateActiveView() override;
  ui::MdiFrame* Window() override { return frame_.get(); }

 private:
  std::unique_ptr<ui::MdiFrame> frame_;
  bool has_menu_ = false;
};

}  // namespace mosaro
