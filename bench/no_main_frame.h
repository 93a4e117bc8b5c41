#pragma once
// A main window that is not there: benchmarks run the program's objects
// without windows.

#include "app/main_frame.h"

namespace mosaro::bench {

class NoMainFrame final : public IMainFrame {
 public:
  bool HasMenu() override { return true; }
  bool LoadFrame() override { return true; }
  void DragAcceptFiles() override {}
  void InitialShowWindow() override {}
  void RefreshPanels(bool) override {}
  void ReturnActivationFromPalette() override {}
  void InvalidateActiveView() override {}
  ui::MdiFrame* Window() override { return nullptr; }
};

}  // namespace mosaro::bench
