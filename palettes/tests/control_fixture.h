#pragma once
// Builds a dialog of the program's controls from template lines, shows and
// activates it (focus changes need an active window), and drives timers
// with a clock of the test's own.

#include <QApplication>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/window_timers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource_set.h"

namespace mosaro::palettes::test {

class ControlDialog {
 public:
  // `controls`: CONTROL lines of a 200 x 120 dialog.
  explicit ControlDialog(const std::string& controls) {
    resources_.Parse("DIALOG 100 0 0 200 120 \"Test\" WS_POPUP\n" + controls + "END\n", ".");
    dialog_ = std::make_unique<ui::Dialog>(resources_.Dialog("100"), nullptr, ui::BaseUnits{4, 8});
  }
  ui::Dialog& Dialog() { return *dialog_; }
  template <class T>
  T* Get(int id) {
    return qobject_cast<T*>(dialog_->Control(id));
  }
  // Shows and activates the dialog; false when it never became active.
  bool Show() {
    dialog_->show();
    QApplication::setActiveWindow(dialog_.get());
    dialog_->activateWindow();
    return QTest::qWaitForWindowActive(dialog_.get());
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }

 private:
  ui::ResourceSet resources_;
  std::unique_ptr<ui::Dialog> dialog_;
};

// Timers on a clock that moves only when the test says so.
class FakeTimers final : public ui::ControlTimers {
 public:
  void Set(QObject*, int id, int period_ms, ui::TimerHandler handler) override {
    timers_[id] = {period_ms, now_ + period_ms, std::move(handler)};
  }
  void Kill(QObject*, int id) override { timers_.erase(id); }
  bool Has(int id) const { return timers_.contains(id); }
  // Moves the clock, firing each timer that falls due, in time order.
  void Advance(int ms) {
    const int end = now_ + ms;
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
      if (next == timers_.end()) break;
      now_ = next->second.due;
      next->second.due += next->second.period;
      const int id = next->first;
      ui::TimerHandler handler = next->second.handler;
      handler(id);
    }
    now_ = end;
  }

 private:
  struct Timer {
    int period;
    int due;
    ui::TimerHandler handler;
  };
  std::map<int, Timer> timers_;
  int now_ = 0;
};

}  // namespace mosaro::palettes::test
