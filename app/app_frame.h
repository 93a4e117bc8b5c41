#pragma once
// The program's main frame: the main window of views/ (CMainFrame) behind
// the interface start-up uses. Its layout lives in the application's
// profile; closing it saves the environment settings and the profile and
// ends the help driver.

#include <filesystem>
#include <memory>

#include "app/main_frame.h"
#include "app/wisp_app.h"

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

// What the program starts with: its profile folder and its own path as
// given, the machine's memory figures, this main frame, the movie and file
// browser document classes and the shape kinds. The splash and the
// embedding flag are left to the caller.
StartupEnvironment ProgramStartupEnvironment(CWispApp& app, const std::filesystem::path& profile_directory,
                                             const std::filesystem::path& program_path);

}  // namespace mosaro
