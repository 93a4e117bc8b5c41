#pragma once
// The windowing layer's application for the program: its idle passes and the
// exceptions that reach an event handler go to CWispApp.

#include "app/wisp_app.h"
#include "platform/ui/application.h"

namespace mosaro {

class CWispQtApplication final : public ui::Application {
 public:
  CWispQtApplication(int& argc, char** argv, CWispApp& app);

  bool OnIdle(int count) override;
  void ReportException(std::exception_ptr error) override;

 private:
  CWispApp& app_;
};

}  // namespace mosaro
