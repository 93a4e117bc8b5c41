#pragma once
// The start-up splash window: a small frameless window in the middle of the
// screen that shows the program's name and one line of status text. It
// stands in for the separate splash program: each status text replaces the
// last one at once (the window repaints before start-up goes on), and
// CloseSplash hides and deletes it; later calls find no window and do
// nothing, as the operations do when no splash window exists at all.

#include <QPointer>
#include <string>

#include "core/com_object.h"
#include "core/interfaces/splash.h"

class QLabel;
class QWidget;

namespace mosaro::ui {

class SplashWindow final : public CComObject<ISplashWindow> {
 public:
  // Shows the window with the title line.
  explicit SplashWindow(const std::string& title);
  ~SplashWindow() override;

  void ShowSplashStatus(const std::string& text) override;
  void CloseSplash() override;

  // The status line shown, empty once closed.
  std::string StatusText() const;
  bool IsOpen() const { return !window_.isNull(); }

 private:
  QPointer<QWidget> window_;
  QPointer<QLabel> status_;
};

}  // namespace mosaro::ui
