#pragma once
// The test program's application: records idle passes and can be told to ask
// for more idle time for a number of passes.

#include <vector>

#include "platform/ui/application.h"

namespace mosaro::ui::test {

class TestApp : public Application {
 public:
  using Application::Application;
  bool OnIdle(int count) override {
    Application::OnIdle(count);
    passes.push_back(count);
    return count + 1 < more_until;
  }
  std::vector<int> passes;
  int more_until = 0;
};

extern TestApp* g_app;

}  // namespace mosaro::ui::test
