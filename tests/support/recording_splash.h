#pragma once
// A splash window for tests: records each status text and each close.

#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/splash.h"

namespace mosaro::test {

class RecordingSplash : public CComObject<ISplashWindow> {
 public:
  void ShowSplashStatus(const std::string& text) override { texts.push_back(text); }
  void CloseSplash() override { ++closes; }

  std::vector<std::string> texts;
  int closes = 0;
};

}  // namespace mosaro::test
