#include "app/qt_application.h"

namespace mosaro {

CWispQtApplication::CWispQtApplication(int& argc, char** argv, CWispApp& app)
    : ui::Application(argc, argv), app_(app) {
  app_.SetCommandTarget(this);
}

bool CWispQtApplication::OnIdle(int count) {
  return app_.OnIdle(count, [this, count] { return ui::Application::OnIdle(count); });
}

void CWispQtApplication::ReportException(std::exception_ptr error) { app_.ProcessWndProcException(error); }

}  // namespace mosaro
