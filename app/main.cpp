// The editor's program: start-up, the main loop, shut-down.

#include <QCoreApplication>
#include <cstdio>

#include "app/command_line.h"
#include "app/app_frame.h"
#include "app/qt_application.h"
#include "core/com_ptr.h"
#include "platform/profile/profile.h"
#include "dialogs/progress_dialog.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/splash_window.h"

int main(int argc, char** argv) {
  // --help and --version answer before any window system is asked for.
  {
    const mosaro::CommandLine line = mosaro::ParseCommandLine(argc, argv);
    if (line.help) {
      std::fputs(mosaro::CommandLineUsage(argc > 0 ? argv[0] : "mosaro").c_str(), stdout);
      return 0;
    }
    if (line.version) {
      std::fputs(mosaro::ProgramVersionText().c_str(), stdout);
      return 0;
    }
  }
  // The main window and its panels are placed where the saved layout says;
  // Wayland ignores client positions, so the X11 platform is used when the
  // session offers one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  mosaro::CWispApp app;
  mosaro::CWispQtApplication qt(argc, argv, app);
  // The toolkit has taken its own options out of argv by now.
  const mosaro::CommandLine line = mosaro::ParseCommandLine(argc, argv);
  for (const std::string& option : line.unknown)
    std::fprintf(stderr, "mosaro: unknown option %s passed over (see --help)\n", option.c_str());
  mosaro::dialogs::DialogUiServices services;
  mosaro::ScopedUi ui(&services);
  // Copies go to the desktop's clipboard, and pastes come from it.
  mosaro::ui::QtClipboard clipboard;
  mosaro::SetClipboard(&clipboard);

  mosaro::StartupEnvironment environment = mosaro::ProgramStartupEnvironment(
      app, mosaro::ConfigDirectory(), QCoreApplication::applicationFilePath().toStdString());
  mosaro::ComPtr<mosaro::ui::SplashWindow> splash(mosaro::NewComObject<mosaro::ui::SplashWindow>("Mosaro Studio"));
  environment.splash = splash.get();
  environment.embedding = line.embedding;

  // No client can reach an object server on this platform, so a start for
  // embedding has nothing to serve once start-up ends: it does not wait.
  int code = 1;
  if (app.InitInstance(environment)) {
    if (!environment.embedding) {
      mosaro::OpenCommandLineFiles(app, line.files);
      code = qt.exec();
    } else {
      code = 0;
    }
  }
  const int exit_code = app.ExitInstance();
  mosaro::SetClipboard(nullptr);
  return code != 0 ? code : exit_code;
}
