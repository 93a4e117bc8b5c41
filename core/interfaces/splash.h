#pragma once
// The start-up splash window. Every operation does nothing when no splash
// window exists, so start-up runs the same with or without one.

#include <string>

#include "core/interfaces/unknown.h"

namespace mosaro {

class ISplashWindow : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("d15bc9e1-62b3-4406-ba82-2006135bc359");

  // Shows the text as the splash window's status line.
  virtual void ShowSplashStatus(const std::string& text) = 0;
  // Hides and closes the splash window; later calls find none.
  virtual void CloseSplash() = 0;

 protected:
  ~ISplashWindow() = default;
};

}  // namespace mosaro
