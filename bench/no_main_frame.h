#pragma once
// A main window that is not there: benchmarks run the program's objects
// without windows.

#include <filesystem>
#include <memory>

#include "app/main_frame.h"
#include "app/memory_check.h"
#include "app/wisp_app.h"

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

// Starts the program as the benchmarks run it: its profile in dir, its
// path there too, the machine's memory figures, and no main window. False
// when the start fails.
inline bool StartWithoutMainFrame(CWispApp& app, const std::filesystem::path& dir) {
  StartupEnvironment environment;
  environment.profile_directory = dir;
  environment.program_path = dir / "mosaro";
  environment.memory = ReadMemoryFigures();
  environment.create_main_frame = [] { return std::make_unique<NoMainFrame>(); };
  return app.InitInstance(environment);
}

}  // namespace mosaro::bench
