// The memory the program holds once started.
//
// - startup_memory: the resident memory of the program (its own binary, as
//   a user starts it) after its first idle with its main window at
//   1920 x 1200, over that of the yardstick (startup_memory_yardstick.cpp):
//   a Qt program on the same Qt, platform and icon theme showing an empty
//   QMainWindow of that size with the same tool bar (plain ratio, goal
//   <= 1.5). Both run on the offscreen platform with a 1920 x 1200 screen,
//   where the window's backing store is the process's own memory as the X
//   server's shared memory is under X. Each is measured from outside the
//   same way: idle once a second has passed and its resident size has not
//   changed for half a second; then it is ended. The two alternate; the
//   medians of five starts each are compared. This is the usual start: a
//   fresh config folder holding only the main window's place, and the cache
//   folder with the pictures an earlier start drew (an unmeasured start
//   fills it).
// - startup_memory_x11 (only when MOSARO_BENCH_DISPLAY names an X display,
//   e.g. an Xvfb of at least 1920 x 1200): the same with both on the xcb
//   platform of that display, as users run the editor; the window's backing
//   store is then the X server's shared memory mapped into the process.
// Before measuring, both windows are checked to be 1920 x 1200 with tool
// bars of the same buttons (ours by this program run again with --child,
// which starts the program as its main does).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_frame.h"
#include "app/qt_application.h"
#include "bench_support.h"
#include "dialogs/progress_dialog.h"
#include "platform/profile/profile.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/splash_window.h"
#include "startup_memory.h"
#include "views/main_frame.h"
#include "views/tool_bars.h"

namespace {

using namespace mosaro;

constexpr int kWidth = 1920;
constexpr int kHeight = 1200;
constexpr int kStarts = 5;

// The start of ours that fills the picture cache (it waits at most 10 s for
// it to be written): prints "WIDTH HEIGHT BUTTONS" (the main window's outer
// size) and, on a second line, the theme folder, the theme, the picture
// size and the tool bar's words.
int Child(int argc, char** argv) {
  CWispApp app;
  CWispQtApplication qt(argc, argv, app);
  dialogs::DialogUiServices services;
  ScopedUi ui(&services);
  ui::QtClipboard clipboard;
  SetClipboard(&clipboard);
  StartupEnvironment environment =
      ProgramStartupEnvironment(app, ConfigDirectory(), QCoreApplication::applicationFilePath().toStdString());
  ComPtr<ui::SplashWindow> splash(NewComObject<ui::SplashWindow>("Mosaro Studio"));
  environment.splash = splash.get();
  if (!app.InitInstance(environment)) return 1;
  QWidget* window = app.GetMainFrame() ? app.GetMainFrame()->Window() : nullptr;
  if (!window) return 1;
  const std::filesystem::path cache =
      std::filesystem::path(qgetenv("XDG_CACHE_HOME").toStdString()) / "mosaro" / "pictures.cache";
  QElapsedTimer waited;
  waited.start();
  while (!std::filesystem::exists(cache) && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  const views::WispToolBar& bar = *views::CMainFrame::Get()->MovieToolBar();
  int buttons = 0;
  for (const QAction* action : bar.actions()) buttons += action->isVisible() && !action->isSeparator();
  const QSize outer = window->frameGeometry().size();
  std::printf("%d %d %d\n", outer.width(), outer.height(), buttons);
  const QStringList paths = QIcon::themeSearchPaths();
  std::printf("%s %s %d %s\n", paths.isEmpty() ? "-" : paths.front().toStdString().c_str(),
              QIcon::themeName().toStdString().c_str(), bar.iconSize().height(), bench::DescribeToolBar(bar).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

// The window system both sides start on: the QT_QPA_PLATFORM value and,
// for xcb, the X display.
struct Platform {
  std::string qpa;
  std::string display;
};

struct Start {
  double mb = 0;
  int width = 0, height = 0, buttons = 0;
  std::string bar;  // ours only: the yardstick's arguments after the size
};

// The config folder of a start of ours: fresh, placing the main window at
// 1920 x 1200.
std::filesystem::path FreshConfig(const std::filesystem::path& folder) {
  const std::filesystem::path config = folder / "config";
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(config);
  std::ofstream(config / "MOSARO.INI") << "[Window]\nPrevious Screen Width=" << kWidth << "\nPrevious Screen Height="
                                        << kHeight << "\nMain Frame Position=0,1,-1,-1,-1,-1,0,0," << kWidth << ","
                                        << kHeight << "\n";
  return config;
}

// Starts the program with the environment added; measures its resident
// memory after its first idle from outside and reads the first line it
// printed (if any), then ends it. False when it could not start or ended
// by itself.
bool MeasureStart(const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& env,
                  Start& out) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::dup2(pipe_fds[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ::close(pipe_fds[0]);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  const std::string pid = std::to_string(child);
  const auto began = std::chrono::steady_clock::now();
  const auto since = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  };
  std::uint64_t last = 0;
  long long steady_from = 0;
  bool idle = false, alive = true;
  while (since() < 10000 && !idle && alive) {
    ::usleep(50000);
    alive = ::waitpid(child, nullptr, WNOHANG) == 0;
    const std::uint64_t now = bench::ResidentKb(pid);
    if (now != last) {
      last = now;
      steady_from = since();
    }
    idle = alive && last > 0 && since() >= 1000 && since() - steady_from >= 500;
  }
  std::string text;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char buffer[8192];
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (alive) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  out.mb = static_cast<double>(last) / 1024.0;
  std::sscanf(text.c_str(), "%d %d %d", &out.width, &out.height, &out.buttons);
  return idle;
}

// The start of ours that fills the picture cache (this program as --child),
// reading the window's size and its tool bar.
bool FillAndDescribe(const std::filesystem::path& self, const std::filesystem::path& folder,
                     const Platform& platform, Start& out) {
  const std::filesystem::path config = FreshConfig(folder);
  std::filesystem::create_directories(folder / "cache");
  std::ostringstream command;
  command << "MOSARO_CONFIG_DIR='" << config.string() << "' XDG_CACHE_HOME='" << (folder / "cache").string()
          << "' QT_QPA_PLATFORM='" << platform.qpa << "' ";
  if (!platform.display.empty()) command << "DISPLAY='" << platform.display << "' ";
  command << "'" << self.string() << "' --child 2>/dev/null";
  FILE* pipe = popen(command.str().c_str(), "r");
  if (!pipe) return false;
  const bool read = std::fscanf(pipe, "%d %d %d", &out.width, &out.height, &out.buttons) == 3;
  char line[8192];
  if (read && std::fgets(line, sizeof line, pipe) && std::fgets(line, sizeof line, pipe)) {
    out.bar = line;
    while (!out.bar.empty() && out.bar.back() == '\n') out.bar.pop_back();
  }
  return pclose(pipe) == 0 && read && !out.bar.empty();
}

// The environment that starts a program on `platform`, added to `env`.
std::vector<std::pair<std::string, std::string>> OnPlatform(std::vector<std::pair<std::string, std::string>> env,
                                                           const Platform& platform) {
  env.emplace_back("QT_QPA_PLATFORM", platform.qpa);
  if (!platform.display.empty()) env.emplace_back("DISPLAY", platform.display);
  return env;
}

bool RunOurs(const std::filesystem::path& program, const std::filesystem::path& folder, const Platform& platform,
             Start& out) {
  const std::filesystem::path config = FreshConfig(folder);
  return MeasureStart(
      {program.string()},
      OnPlatform({{"MOSARO_CONFIG_DIR", config.string()}, {"XDG_CACHE_HOME", (folder / "cache").string()}}, platform),
      out);
}

bool RunYardstick(const std::filesystem::path& yardstick, const std::filesystem::path& folder,
                  const Platform& platform, const std::string& bar, Start& out) {
  std::vector<std::string> arguments{yardstick.string(), std::to_string(kWidth), std::to_string(kHeight)};
  std::istringstream words(bar);
  for (std::string word; words >> word;) arguments.push_back(word);
  return MeasureStart(arguments, OnPlatform({{"XDG_CACHE_HOME", (folder / "cache-yardstick").string()}}, platform),
                      out);
}

// Measures both sides on `platform` and prints the line `name`; false
// (with a MISMATCH line) when a side would not start or the windows differ.
bool Compare(const std::string& name, const char* label, const std::filesystem::path& self,
             const std::filesystem::path& program, const std::filesystem::path& yardstick,
             const std::filesystem::path& folder, const Platform& platform) {
  std::filesystem::remove_all(folder / "cache");
  std::filesystem::remove_all(folder / "cache-yardstick");
  Start first, ref;
  if (!FillAndDescribe(self, folder, platform, first)) {
    bench::ReportMismatch(name, "the program did not start");
    return false;
  }
  if (!RunYardstick(yardstick, folder, platform, first.bar, ref)) {
    bench::ReportMismatch(name, "the yardstick did not start");
    return false;
  }
  if (first.width != kWidth || first.height != kHeight || ref.width != kWidth || ref.height != kHeight ||
      first.buttons == 0 || first.buttons != ref.buttons) {
    bench::ReportMismatch(name, "windows " + std::to_string(first.width) + "x" + std::to_string(first.height) + " and " +
                                    std::to_string(ref.width) + "x" + std::to_string(ref.height) + ", buttons " +
                                    std::to_string(first.buttons) + " and " + std::to_string(ref.buttons));
    return false;
  }
  std::vector<double> ours_mb, ref_mb;
  for (int round = 0; round < kStarts; ++round) {
    // Which side goes first alternates, so both see the same load.
    for (const bool ours : {round % 2 == 0, round % 2 != 0}) {
      Start start;
      if (!(ours ? RunOurs(program, folder, platform, start)
                 : RunYardstick(yardstick, folder, platform, first.bar, start))) {
        bench::ReportMismatch(name, ours ? "a start of the program failed" : "a start of the yardstick failed");
        return false;
      }
      (ours ? ours_mb : ref_mb).push_back(start.mb);
    }
  }
  const double ours = bench::Median(ours_mb), theirs = bench::Median(ref_mb);
  char note[256];
  std::snprintf(note, sizeof note,
                "ours=%.1f ref=%.1f (MB resident after the first idle, main window %dx%d, %s; an empty "
                "QMainWindow with the same tool bar)",
                ours, theirs, kWidth, kHeight, label);
  bench::ReportPlainRatio(name, ours / theirs, note);
  std::snprintf(note, sizeof note, "%s: the idle main window at %dx%d holds %.1f MB resident", name.c_str(), kWidth,
                kHeight, ours);
  bench::ReportNote(note);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--child") return Child(argc, argv);

  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path yardstick = self.parent_path() / "startup_memory_yardstick";
  const std::filesystem::path program = MOSARO_PROGRAM;
  const std::filesystem::path folder = bench::DiskFolder("mosaro-bench-startup-memory");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The offscreen platform with a screen of the window's size.
  std::ofstream(folder / "screen.json") << "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " << kWidth
                                        << ", \"height\": " << kHeight
                                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
  bool ok = Compare("startup_memory", "offscreen", self, program, yardstick, folder,
                    {"offscreen:configfile=" + (folder / "screen.json").string(), {}});
  const std::string display = qEnvironmentVariable("MOSARO_BENCH_DISPLAY").toStdString();
  if (ok && !display.empty()) {
    if (display.find('\'') != std::string::npos) {
      bench::ReportMismatch("startup_memory_x11", "MOSARO_BENCH_DISPLAY is not a display name");
      ok = false;
    } else {
      ok = Compare("startup_memory_x11", ("xcb on " + display).c_str(), self, program, yardstick, folder,
                   {"xcb", display});
    }
  }
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
