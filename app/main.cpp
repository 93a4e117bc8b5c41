// The editor's program: start-up, the main loop, shut-down.

#include <QCoreApplication>

#include "app/file_browser_host.h"
#include "app/app_frame.h"
#include "app/movie_doc.h"
#include "app/qt_application.h"
#include "app/shaper_kinds.h"
#include "core/com_ptr.h"
#include "platform/profile/profile.h"
#include "dialogs/progress_dialog.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/splash_window.h"

namespace {

// The class library's switches for a start by an embedding client or for
// automation.
bool StartedForEmbedding(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]).toLower();
    if (arg == "-embedding" || arg == "/embedding" || arg == "-automation" || arg == "/automation") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The main window and its panels are placed where the saved layout says;
  // Wayland ignores client positions, so the X11 platform is used when the
  // session offers one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  mosaro::CWispApp app;
  mosaro::CWispQtApplication qt(argc, argv, app);
  mosaro::dialogs::DialogUiServices services;
  mosaro::ScopedUi ui(&services);
  // Copies go to the desktop's clipboard, and pastes come from it.
  mosaro::ui::QtClipboard clipboard;
  mosaro::SetClipboard(&clipboard);

  mosaro::StartupEnvironment environment;
  environment.profile_directory = mosaro::ConfigDirectory();
  environment.program_path = QCoreApplication::applicationFilePath().toStdString();
  environment.memory = mosaro::ReadMemoryFigures();
  mosaro::ComPtr<mosaro::ui::SplashWindow> splash(mosaro::NewComObject<mosaro::ui::SplashWindow>("Mosaro Studio"));
  environment.splash = splash.get();
  environment.create_main_frame = [&app] { return std::make_unique<mosaro::CAppFrame>(app); };
  environment.movie_classes = mosaro::MovieDocumentClasses(app);
  environment.browser_classes = mosaro::FileBrowserClasses(app);
  environment.embedding = StartedForEmbedding(argc, argv);
  environment.shaper_factories = mosaro::ShaperPrototypeFactories();

  // No client can reach an object server on this platform, so a start for
  // embedding has nothing to serve once start-up ends: it does not wait.
  int code = 1;
  if (app.InitInstance(environment)) code = environment.embedding ? 0 : qt.exec();
  const int exit_code = app.ExitInstance();
  mosaro::SetClipboard(nullptr);
  return code != 0 ? code : exit_code;
}
