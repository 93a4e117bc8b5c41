/*
 * Drives the one application object, g_app, with posted and simulated Qt events and checks idle
 * passes, reports of exceptions, quit codes, window timers, and the routing and updating of
 * commands. g_app lives on from test to test, so its log of passes and more_until are shared
 * state: the tests clear the log after the loop has settled and put more_until back to 0. The
 * command tests route through a small chain of targets, and the update tests add a menu and a
 * toolbar that share the same actions.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <stdexcept>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/ui/command_items.h"
#include "platform/ui/tests/test_app.h"
#include "platform/ui/window_timers.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::ui {
namespace {

using test::g_app;

// Lets the loop run until idle has settled (no pass asked for more).
void Settle(int ms = 50) {
  // The full time is spent even if idle settles sooner; each turn handles events for at most 5 ms,
  // so the clock is looked at again soon.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(IdleTest, PassesCountWhileMoreIsAskedAndRestartAfterAnEvent) {
  QWidget w;
  w.show();
  Settle();
  g_app->passes.clear();
  // With 3 here the log is expected to hold passes 0, 1 and 2, and a new event starts the count at
  // 0 again.
  g_app->more_until = 3;
  QTest::keyClick(&w, Qt::Key_A);
  Settle();
  ASSERT_EQ(g_app->passes, (std::vector<int>{0, 1, 2}));

  g_app->passes.clear();
  QTest::mouseClick(&w, Qt::LeftButton);
  Settle();
  EXPECT_EQ(g_app->passes, (std::vector<int>{0, 1, 2}));
  g_app->more_until = 0;
}

TEST(IdleTest, NoPassRunsWithoutAnEventOnceIdleSettled) {
  g_app->more_until = 0;
  Settle();
  // Cleared only after settling, so passes owed to earlier events do not count; the second Settle
  // then turns the loop with no input.
  g_app->passes.clear();
  Settle();
  EXPECT_TRUE(g_app->passes.empty());
}

// Allocations made while it lives are not reported as leaks (a no-op without
// the leak checker).
struct LeaksNotChecked {
#ifdef __SANITIZE_ADDRESS__
  // The two calls have to balance, which the object's scope ensures even when a test returns
  // early.
  LeaksNotChecked() { __lsan_disable(); }
  ~LeaksNotChecked() { __lsan_enable(); }
#endif
};

class ThrowingWidget : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("broken handler"); }
};

TEST(CatchFrameTest, ExceptionFromAnEventHandlerIsReported) {
  mosaro::test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  ThrowingWidget w;
  // Qt's event delivery is built without exceptions: the event objects of the
  // click the handler throws from are never freed. The leak checker is not
  // told of them.
  [[maybe_unused]] LeaksNotChecked unchecked;
  w.show();
  QTest::mouseClick(&w, Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "broken handler");
}

TEST(QuitTest, DeferredQuitEndsTheMainLoopWithItsCode) {
  // A zero timer fires only once a loop runs, so the quit is posted from inside exec().
  QTimer::singleShot(0, [] { g_app->PostQuit(5); });
  EXPECT_EQ(g_app->exec(), 5);
}

TEST(QuitTest, QuitDuringPumpStopsThePumpAndReachesTheMainLoop) {
  // Starts as true so that the false expected below can only come from PumpMessages.
  bool pump_answer = true;
  QTimer::singleShot(0, [&] {
    g_app->PostQuit(7);
    pump_answer = g_app->PumpMessages();
  });
  EXPECT_EQ(g_app->exec(), 7);
  EXPECT_FALSE(pump_answer);
}

TEST(QuitTest, PumpRunsTwoIdlePassesAndDropsTimerTicks) {
  Settle();
  QObject window;
  int ticks = 0;
  SetTimer(&window, 1, 1, [&](int) { ++ticks; });
  g_app->passes.clear();
  QTest::qWait(5);  // let a tick become due
  // qWait has delivered ticks of its own, so the count starts over here and covers PumpMessages
  // alone.
  ticks = 0;
  g_app->passes.clear();
  g_app->PumpMessages();
  EXPECT_EQ(ticks, 0);
  ASSERT_GE(g_app->passes.size(), 2u);
  // The pump may log more than two passes, so only the last two are compared.
  EXPECT_EQ((std::vector<int>(g_app->passes.end() - 2, g_app->passes.end())), (std::vector<int>{0, 1}));
}

TEST(TimerTest, SettingAnIdTwiceKeepsOnlyTheSecondInterval) {
  QObject window;
  std::vector<int> fired;
  // The logged number holds the id and which setting fired: 666 * 10 + 1 = 6661 for the first,
  // 6662 for the second.
  SetTimer(&window, 666, 20, [&](int id) { fired.push_back(id * 10 + 1); });
  SetTimer(&window, 666, 200, [&](int id) { fired.push_back(id * 10 + 2); });
  // 120 ms is well past the first interval of 20 and short of the second of 200, so a first timer
  // still alive would show. After 200 ms more, 320 in all, the second is due.
  QTest::qWait(120);
  EXPECT_TRUE(fired.empty());
  QTest::qWait(200);
  ASSERT_FALSE(fired.empty());
  for (int f : fired) EXPECT_EQ(f, 6662);
  EXPECT_TRUE(KillTimer(&window, 666));
  // A second kill finds no timer and says so.
  EXPECT_FALSE(KillTimer(&window, 666));
  EXPECT_FALSE(HasTimer(&window, 666));
}

TEST(TimerTest, IdsAreKeyedByWindow) {
  QObject a, b;
  int ticks_a = 0, ticks_b = 0;
  SetTimer(&a, 1, 10, [&](int) { ++ticks_a; });
  SetTimer(&b, 1, 10, [&](int) { ++ticks_b; });
  // Both windows use id 1, so this must stop the timer of a and leave that of b running.
  KillTimer(&a, 1);
  QTest::qWait(60);
  EXPECT_EQ(ticks_a, 0);
  EXPECT_GT(ticks_b, 0);
}

// A chain of view, document, frame and application as the editor routes.
class Target : public CommandTarget {
 public:
  using CommandTarget::Commands;
};

class Chain : public ICommandTarget {
 public:
  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override {
    // The order of this list decides who wins when two targets handle the same id: view, then
    // document, then frame.
    return RouteCommand({&view, &doc, &frame}, id, code, update);
  }
  Target view, doc, frame;
};

TEST(RoutingTest, CommandGoesToTheFirstTargetThatHandlesIt) {
  Chain chain;
  std::vector<std::string> log;
  chain.doc.Commands().On(100, [&](CommandId) { log.push_back("doc"); });
  chain.frame.Commands().On(100, [&](CommandId) { log.push_back("frame"); });
  chain.frame.Commands().OnRange(35300, 35309, [&](CommandId id) { log.push_back(std::to_string(id)); });
  EXPECT_TRUE(g_app->RunCommand(chain, 100));
  EXPECT_TRUE(g_app->RunCommand(chain, 35302));
  // 35310 lies just past the registered range, so no target takes it and the log gains no entry.
  EXPECT_FALSE(g_app->RunCommand(chain, 35310));
  EXPECT_EQ(log, (std::vector<std::string>{"doc", "35302"}));
}

TEST(RoutingTest, ExceptionInACommandIsReportedAndCountsAsHandled) {
  mosaro::test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  Chain chain;
  chain.view.Commands().On(7, [](CommandId) { throw std::runtime_error("no movie"); });
  // The command still counts as run although its handler threw.
  EXPECT_TRUE(g_app->RunCommand(chain, 7));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "no movie");
}

// Items 1..4: enabled by update, checked and retitled, enabled because a
// command handler exists, and unhandled (disabled).
struct UpdateFixture {
  UpdateFixture() {
    // The handler reads the static flag at each update, so a test can change the answer after the
    // fixture is built.
    chain.view.Commands().OnUpdate(1, [](CommandUpdate& u) { u.Enable(playing); });
    chain.doc.Commands().OnUpdate(2, [](CommandUpdate& u) {
      u.SetCheck(1);
      u.SetText("&Stop");
    });
    chain.frame.Commands().On(3, [](CommandId) {});
    for (CommandId id = 1; id <= 4; ++id) {
      QAction* a = menu.addAction("item");
      SetCommandId(a, id);
      a->setEnabled(id != 4);
      // Menu and toolbar hold the same QAction objects, so an update made through one shows in the
      // other.
      bar.addAction(a);
    }
  }
  static inline bool playing = true;
  // Declared before the menu and the toolbar, so it is destroyed after the widgets that are
  // connected to it.
  Chain chain;
  QMenu menu;
  QToolBar bar;
};

void ExpectUpdated(const QList<QAction*>& actions) {
  // Positions 0 to 3 are items 1 to 4. A failed ASSERT leaves this helper only, not the test that
  // called it, but it keeps the indexing below in range.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_TRUE(actions[1]->isChecked());
  EXPECT_EQ(actions[1]->text(), "&Stop");
  EXPECT_TRUE(actions[2]->isEnabled());
  EXPECT_FALSE(actions[3]->isEnabled());
}

TEST(UpdateTest, MenuItemsAreUpdatedBeforeTheMenuOpens) {
  UpdateFixture f;
  // All items start disabled, so one found enabled later must have been enabled by the update.
  for (QAction* a : f.menu.actions()) a->setEnabled(false);
  ConnectCommands(&f.menu, f.chain);
  // Emits the signal by name, which runs the update without opening a menu on the screen.
  QMetaObject::invokeMethod(&f.menu, "aboutToShow");
  ExpectUpdated(f.menu.actions());
  UpdateFixture::playing = false;
  QMetaObject::invokeMethod(&f.menu, "aboutToShow");
  EXPECT_FALSE(f.menu.actions()[0]->isEnabled());
  // The flag is static and would otherwise stay false for the tests that follow.
  UpdateFixture::playing = true;
}

TEST(UpdateTest, ToolBarButtonsAreUpdatedOnIdle) {
  UpdateFixture f;
  for (QAction* a : f.bar.actions()) a->setEnabled(false);
  f.bar.show();
  g_app->AddIdleToolBar(&f.bar, &f.chain);
  QTest::mouseClick(&f.bar, Qt::LeftButton);  // a real event: idle starts over
  Settle();
  ExpectUpdated(f.bar.actions());
}

TEST(UpdateTest, TriggeringAnItemRunsItsCommandOnTheChain) {
  UpdateFixture f;
  int runs = 0;
  // Item 4 has no handler in the fixture; this one sits on the last target of the chain, so the
  // command has to pass the view and the document first.
  f.chain.frame.Commands().On(4, [&](CommandId) { ++runs; });
  ConnectCommands(&f.menu, f.chain);
  f.menu.actions()[3]->setEnabled(true);
  f.menu.actions()[3]->trigger();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace mosaro::ui
