// Start-up with the program's pictures against start-up without them.
//
// - startup_pictures: the time from the start of the program's main to its
//   main window shown and painted (offscreen), with every picture loaded
//   (the icon theme and our own drawings) against the same start with the
//   theme folder and our drawings hidden, so that every button keeps its
//   letter face. Each start is a process of its own on a fresh config
//   folder (this program run again with --child), both kinds alternating
//   in one run, over 61 rounds, its ratio the median of the rounds' ratios
//   (see below). This is the usual start: the user's cache folder holds the
//   pictures an earlier start drew (an untimed start fills it).
// - startup_pictures_first: the same on the first start of a new user, the
//   cache folder empty, over 61 rounds, its ratio the median of the rounds'
//   ratios (the two starts of a round run one right after the other): how
//   fast the machine runs a process changes from start to start and from
//   spell to spell, by up to half, while the pictures' cost is a few percent.
// Before timing, the two kinds are checked: every tool-bar button has a
// picture in one and none in the other.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_frame.h"
#include "app/qt_application.h"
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

// One start: prints "seconds buttons pictured" and ends the process; with
// `fill`, first waits (at most 10 s) for the picture cache to be written.
int Child(int argc, char** argv, bool pictures, bool fill, const Clock::time_point began) {
  if (!pictures) {
    SetPictureThemeFolder("/nonexistent/icons");
    SetOwnPictureFolder("/nonexistent/pictures");
  }
  CWispApp app;
  CWispQtApplication qt(argc, argv, app);
  dialogs::DialogUiServices services;
  ScopedUi ui(&services);
  StartupEnvironment environment =
      ProgramStartupEnvironment(app, ConfigDirectory(), QCoreApplication::applicationFilePath().toStdString());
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
  const std::filesystem::path cache = std::filesystem::path(qgetenv("XDG_CACHE_HOME").toStdString()) / "mosaro" / "pictures.cache";
  if (fill) {
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(cache) && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(20);
    }
  }
  std::_Exit(0);
}

struct Start {
  double seconds = 0;
  int buttons = 0, pictured = 0;
};

// One start of a kind in its own folder: a fresh config folder, and the
// cache folder kept from the kind's earlier starts or emptied.
bool RunChild(const std::filesystem::path& self, const std::filesystem::path& base, bool pictures, bool keep_cache,
              Start& out, bool fill = false) {
  const std::filesystem::path folder = base / (pictures ? "ours" : "ref");
  std::filesystem::remove_all(folder / "config");
  if (!keep_cache) std::filesystem::remove_all(folder / "cache");
  std::filesystem::create_directories(folder / "config");
  std::filesystem::create_directories(folder / "cache");
  const std::string command = "MOSARO_CONFIG_DIR='" + (folder / "config").string() + "' XDG_CACHE_HOME='" +
                              (folder / "cache").string() + "' QT_QPA_PLATFORM=offscreen '" + self.string() +
                              "' --child " + (pictures ? "pictures" : "none") + (fill ? " fill" : "") + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  const int read = std::fscanf(pipe, "%lf %d %d", &out.seconds, &out.buttons, &out.pictured);
  return pclose(pipe) == 0 && read == 3;
}

// The medians of that many starts of each kind, and of the rounds' ratios,
// the kinds alternating (the machine may be shared: more starts, steadier
// medians).
bool Compare(const std::filesystem::path& self, const std::filesystem::path& folder, bool keep_cache, int rounds,
             bench::PairedSeconds& out) {
  std::vector<double> with, without, ratios;
  for (int round = 0; round < rounds; ++round) {
    // Which kind goes first alternates, so both see the same load.
    for (const bool pictures : {round % 2 == 0, round % 2 != 0}) {
      Start start;
      if (!RunChild(self, folder, pictures, keep_cache, start)) return false;
      (pictures ? with : without).push_back(start.seconds);
    }
    if (without.back() > 0) ratios.push_back(with.back() / without.back());
  }
  out = {bench::Median(with), bench::Median(without), bench::Median(ratios)};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point began = Clock::now();
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    return Child(argc, argv, std::string(argv[2]) == "pictures", argc >= 4 && std::string(argv[3]) == "fill", began);
  }

  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path folder = bench::DiskFolder("mosaro-bench-startup");
  std::filesystem::remove_all(folder);
  Start with, without;
  // The first start with pictures also fills its cache folder (the start
  // without draws nothing to keep).
  if (!RunChild(self, folder, true, false, with, true) || !RunChild(self, folder, false, false, without)) {
    bench::ReportMismatch("startup_pictures", "a start failed");
    return 1;
  }
  if (with.buttons == 0 || with.pictured != with.buttons || without.pictured != 0) {
    bench::ReportMismatch("startup_pictures", "pictures " + std::to_string(with.pictured) + "/" +
                                                  std::to_string(with.buttons) + " with, " +
                                                  std::to_string(without.pictured) + " without");
    return 1;
  }
  bench::PairedSeconds s;
  constexpr int kRounds = 61;
  const std::string how = std::to_string(kRounds) + " rounds, median of the rounds' ratios";
  if (!Compare(self, folder, true, kRounds, s)) {
    bench::ReportMismatch("startup_pictures", "a start failed");
    return 1;
  }
  bench::ReportRatio("startup_pictures", s, 1, 1, "start-up without pictures; " + how, true);
  if (!Compare(self, folder, false, kRounds, s)) {
    bench::ReportMismatch("startup_pictures_first", "a start failed");
    return 1;
  }
  bench::ReportRatio("startup_pictures_first", s, 1, 1, "first start-up without pictures; " + how, true);
  std::filesystem::remove_all(folder);
  return 0;
}
