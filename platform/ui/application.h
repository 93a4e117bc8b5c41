#pragma once
// The application object over QApplication: idle passes, the catch frame
// around every event and command, a deferred quit and the message pump that
// long operations use.
//
// Idle: a zero-interval timer runs OnIdle(count) once Qt has no more events
// waiting. The count starts at 0 and grows by one per pass while OnIdle asks
// for more (answers true); when it answers false, no pass runs until a real
// event arrives. A real event (input, activation, closing, a drag, a queued
// call) restarts the count at 0. Paint, timer and Qt's internal bookkeeping
// events are not real events.
//
// Catch frame: an exception that leaves an event handler or a command handler
// is handed to ReportException and the event counts as handled; it never
// unwinds through Qt.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <vector>

#include "platform/ui/command_map.h"

class QToolBar;

namespace mosaro::ui {

class RecentFileList;

class Application : public QApplication, public CommandTarget {
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // The running application, or null when the QApplication is not ours.
  static Application* Instance();

  // One idle pass; the base updates the registered tool bars on pass 0 and
  // asks for no more time. Overrides call it and or their own answer in.
  virtual bool OnIdle(int count);
  // The count the next idle pass receives.
  int IdleCount() const { return idle_count_; }
  // Starts the idle passes again: work arrived without an event.
  void WakeIdle();

  // Shows the exception: the base shows its text in a message box through
  // Ui(). The program's application maps exception kinds to its messages.
  virtual void ReportException(std::exception_ptr error);

  // Runs the command along the target's chain inside a catch frame; an
  // exception is reported and the command counts as handled.
  bool RunCommand(ICommandTarget& target, CommandId id);
  // Tool bars whose buttons are updated from `target` on idle.
  void AddIdleToolBar(QToolBar* bar, ICommandTarget* target);

  // Ends the main loop with `code` once control is back in it; a quit seen
  // while PumpMessages runs stops that pump and is posted again.
  void PostQuit(int code);

  // Dispatches every waiting event, then runs two idle passes (0 and 1);
  // timers of WindowTimers do not fire meanwhile. False when a quit arrived:
  // the caller should finish soon, the main loop will see the quit.
  bool PumpMessages();
  bool IsPumping() const { return pump_depth_ > 0; }

  bool notify(QObject* receiver, QEvent* event) override;

  // The File menu's recently used files, owned by the program; null when it
  // keeps none. A document that takes a path adds it there.
  void SetRecentFileList(RecentFileList* list) { recent_files_ = list; }
  RecentFileList* RecentFiles() const { return recent_files_; }

 private:
  static bool IsRealEvent(const QEvent& event);
  void RunIdlePass();

  QTimer idle_timer_;
  int idle_count_ = 0;
  int pump_depth_ = 0;
  bool quit_pending_ = false;
  int quit_code_ = 0;
  struct IdleBar {
    QPointer<QToolBar> bar;
    ICommandTarget* target;
  };
  std::vector<IdleBar> idle_bars_;
  RecentFileList* recent_files_ = nullptr;
};

}  // namespace mosaro::ui
