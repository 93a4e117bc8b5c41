/*
 * Runs idle work between events and keeps exceptions from unwinding through Qt. Events pass
 * through notify, where a real one resets the idle count and starts the zero-interval timer; the
 * timer calls RunIdlePass until OnIdle answers false. PostQuit and PumpMessages share the pump
 * depth and the pending flag, so a quit delivered inside a pump is handed on to the main loop
 * instead of being lost.
 */
#include "platform/ui/application.h"

#include <QEvent>
#include <QToolBar>

#include "core/ui_services.h"
#include "platform/ui/command_items.h"

namespace mosaro::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Every mouse move arrives in order: strokes sample each one.
  setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
  setAttribute(Qt::AA_CompressTabletEvents, false);
  // Single shot: each further pass has to start the timer again, which is how idling stops.
  idle_timer_.setSingleShot(true);
  idle_timer_.setInterval(0);
  QObject::connect(&idle_timer_, &QTimer::timeout, [this] { RunIdlePass(); });
  idle_timer_.start();
}

Application::~Application() = default;

Application* Application::Instance() { return dynamic_cast<Application*>(QCoreApplication::instance()); }

bool Application::OnIdle(int count) {
  if (count == 0) {
    // A deleted bar has turned null and must go before the loop dereferences it. The target is a
    // plain pointer and has to live as long as its bar.
    std::erase_if(idle_bars_, [](const IdleBar& b) { return b.bar.isNull(); });
    for (const IdleBar& b : idle_bars_) {
      if (b.bar->isVisible()) UpdateCommandItems(b.bar->actions(), *b.target);
    }
  }
  return false;
}

void Application::WakeIdle() {
  if (!idle_timer_.isActive()) idle_timer_.start();
}

void Application::RunIdlePass() {
  bool more = false;
  try {
    // The count rises before OnIdle runs, so a real event dispatched inside can still put it back
    // to 0. A throw leaves `more` false and ends the passes.
    more = OnIdle(idle_count_++);
  } catch (...) {
    ReportException(std::current_exception());
  }
  if (more) idle_timer_.start();
}

void Application::ReportException(std::exception_ptr error) {
  std::string text = "An unexpected error occurred.";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  Ui().MessageBox(text, applicationName().toStdString(), kMbOk | kMbIconExclamation);
}

bool Application::RunCommand(ICommandTarget& target, CommandId id) {
  try {
    return target.OnCmdMsg(id, CommandCode::kCommand, nullptr);
  } catch (...) {
    ReportException(std::current_exception());
    return true;
  }
}

void Application::AddIdleToolBar(QToolBar* bar, ICommandTarget* target) { idle_bars_.push_back({bar, target}); }

void Application::PostQuit(int code) {
  quit_code_ = code;
  QMetaObject::invokeMethod(
      this,
      [this, code] {
        // The depth is tested on delivery, not when the quit is posted, since only then is it
        // known which loop is running.
        if (pump_depth_ > 0) {
          quit_pending_ = true;
        } else {
          exit(code);
        }
      },
      Qt::QueuedConnection);
}

bool Application::PumpMessages() {
  ++pump_depth_;
  processEvents(QEventLoop::AllEvents);
  --pump_depth_;
  bool quit = quit_pending_;
  if (quit) {
    // Cleared before posting again; with nested pumps the new call can stop the outer one in the
    // same way.
    quit_pending_ = false;
    PostQuit(quit_code_);
  }
  try {
    // The answers are ignored, so a pump ends after two passes even if OnIdle wants more. A throw
    // in pass 0 skips pass 1.
    OnIdle(0);
    OnIdle(1);
  } catch (...) {
    ReportException(std::current_exception());
  }
  return !quit;
}

bool Application::IsRealEvent(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::MetaCall:
      return true;
    default:
      return false;
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  if (IsRealEvent(*event)) {
    idle_count_ = 0;
    if (!idle_timer_.isActive()) idle_timer_.start();
  }
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return true;
  }
}

}  // namespace mosaro::ui
