// Start-up with the program's pictures against start-up without them.
//
// - startup_pictures: the time from the start of the program's main to its
//   main window shown and painted (offscreen), with every picture loaded
//   (the icon theme and our own drawings) against the same start with the
//   theme folder and our drawings hidden, so that every button keeps its
//   letter face. Each start is a process of its own on a fresh config
//   folder (this program run again with --child), both kinds alternating
//   in one run; the medians are compared. Before timing, the two kinds are
//   checked: every tool-bar button has a picture in one and none in the
//   other.

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_frame.h"
#include "app/file_browser_host.h"
#include "app/movie_doc.h"
#include "app/qt_application.h"
#include "app/shaper_kinds.h"
#include "bench_support.h"
#include "dialogs/progress_dialog.h"
#include "platform/profile/profile.h"
#include "platform/ui/command_items.h"
#include "resources/pictures.h"
#include "views/main_frame.h"
#include "views/tool_bars.h"

namespace {

using namespace mosaro;
using Clock = std::chrono::steady_clock;

// One start: prints "seconds buttons pictured" and ends the process.
int Child(int argc, char** argv, bool pictures, const Clock::time_point began) {
  if (!pictures) {
    SetPictureThemeFolder("/nonexistent/icons");
    SetOwnPictureFolder("/nonexistent/pictures");
  }
  CWispApp app;
  CWispQtApplication qt(argc, argv, app);
  dialogs::DialogUiServices services;
  ScopedUi ui(&services);
  StartupEnvironment environment;
  environment.profile_directory = ConfigDirectory();
  environment.program_path = QCoreApplication::applicationFilePath().toStdString();
  environment.memory = ReadMemoryFigures();
  environment.create_main_frame = [&app] { return std::make_unique<CAppFrame>(app); };
  environment.movie_classes = MovieDocumentClasses(app);
  environment.browser_classes = FileBrowserClasses(app);
  environment.shaper_factories = ShaperPrototypeFactories();
  if (!app.InitInstance(environment)) return 1;
  QWidget* window = app.GetMainFrame() ? app.GetMainFrame()->Window() : nullptr;
  if (!window) return 1;
  QCoreApplication::processEvents();
  window->grab();  // every button painted
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  int buttons = 0, pictured = 0;
  for (views::WispToolBar* bar : {views::CMainFrame::Get()->MovieToolBar(), views::CMainFrame::Get()->BrowserToolBar()}) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator() || !ui::CommandIdOf(action)) continue;
      ++buttons;
      pictured += !action->icon().name().isEmpty();
    }
  }
  std::printf("%.6f %d %d\n", seconds, buttons, pictured);
  std::fflush(stdout);
  std::_Exit(0);
}

struct Start {
  double seconds = 0;
  int buttons = 0, pictured = 0;
};

bool RunChild(const std::filesystem::path& self, const std::filesystem::path& folder, bool pictures, Start& out) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "cache");
  const std::string command = "MOSARO_CONFIG_DIR='" + folder.string() + "' XDG_CACHE_HOME='" +
                              (folder / "cache").string() + "' QT_QPA_PLATFORM=offscreen '" + self.string() +
                              "' --child " + (pictures ? "pictures" : "none") + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  const int read = std::fscanf(pipe, "%lf %d %d", &out.seconds, &out.buttons, &out.pictured);
  return pclose(pipe) == 0 && read == 3;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point began = Clock::now();
  if (argc >= 3 && std::string(argv[1]) == "--child") return Child(argc, argv, std::string(argv[2]) == "pictures", began);

  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path folder = bench::DiskFolder("mosaro-bench-startup");
  Start with, without;
  if (!RunChild(self, folder, true, with) || !RunChild(self, folder, false, without)) {
    bench::ReportMismatch("startup_pictures", "a start failed");
    return 1;
  }
  if (with.buttons == 0 || with.pictured != with.buttons || without.pictured != 0) {
    bench::ReportMismatch("startup_pictures", "pictures " + std::to_string(with.pictured) + "/" +
                                                  std::to_string(with.buttons) + " with, " +
                                                  std::to_string(without.pictured) + " without");
    return 1;
  }
  std::vector<double> ours, ref;
  for (int round = 0; round < 15; ++round) {
    // Which kind goes first alternates, so both see the same load.
    for (const bool pictures : {round % 2 == 0, round % 2 != 0}) {
      Start start;
      if (!RunChild(self, folder, pictures, start)) {
        bench::ReportMismatch("startup_pictures", "a start failed");
        return 1;
      }
      (pictures ? ours : ref).push_back(start.seconds);
    }
  }
  std::filesystem::remove_all(folder);
  bench::ReportRatio("startup_pictures", {Median(ours), Median(ref)}, 1, 1, "start-up without pictures");
  return 0;
}
