#pragma once
// An application started on doubles: a recording main frame, a recording
// splash window, a scripted UiServices and a profile in a fresh folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/wisp_app.h"
#include "platform/movie/sample_source.h"
#include "tests/support/recording_splash.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {

class RecordingMainFrame final : public IMainFrame {
 public:
  explicit RecordingMainFrame(std::vector<std::string>& events, bool menu = true) : events_(events), menu_(menu) {}
  bool HasMenu() override { return menu_; }
  bool LoadFrame() override { return Note("load frame"), true; }
  void DragAcceptFiles() override { Note("accept files"); }
  void InitialShowWindow() override { Note("show window"); }
  void RefreshPanels(bool view) override { Note(view ? "refresh panels with view" : "refresh panels"); }
  void ReturnActivationFromPalette() override { Note("return activation"); }
  void InvalidateActiveView() override { Note("invalidate view"); }
  ui::MdiFrame* Window() override { return nullptr; }

 private:
  void Note(const char* event) { events_.push_back(event); }
  std::vector<std::string>& events_;
  bool menu_;
};

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    environment_.profile_directory = directory_;
    environment_.program_path = directory_ / "mosaro";
    environment_.memory = MemoryFigures{16384, 16384, 32768, 8192, 4096};
    environment_.splash = splash_.get();
    environment_.create_main_frame = [this] { return std::make_unique<RecordingMainFrame>(frame_events_, menu_); };
    // Undo history spilled to the disk stays in the test's folder.
    movie::SetSpillDirectory(directory_ / "cache");
  }
  ~AppTest() override { movie::SetSpillDirectory({}); }

  // Writes the profile text before start-up.
  void WriteProfile(const std::string& text) {
    std::ofstream(directory_ / "MOSARO.INI") << text;
  }
  bool Start() { return app_.InitInstance(environment_); }

  // The profile's folder, of this test alone (tests of this program run at
  // once in other processes); it goes after the application.
  TempDir folder_;
  const std::filesystem::path directory_ = folder_.Path();
  ScriptedUi ui_;
  ScopedUi scoped_{&ui_};
  ComPtr<RecordingSplash> splash_{NewComObject<RecordingSplash>()};
  std::vector<std::string> frame_events_;
  bool menu_ = true;
  StartupEnvironment environment_;
  CWispApp app_;
};

}  // namespace mosaro::test
