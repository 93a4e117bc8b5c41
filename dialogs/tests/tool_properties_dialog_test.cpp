/*
 * Opens tool property dialogs and checks what their caller and user see: page switching, captions,
 * the remembered place and activation. The first group of tests gets its dialogs from the
 * fixture's Open and reads the fixture's list of actions to prove that opening, refreshing or
 * changing pages writes no setting. The second group puts a small recording dialog straight on the
 * paged base class, so that the path of a command through the page host to the handlers can be
 * followed, including when no host could be made.
 */
#include "dialogs/tool_properties_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include "dialogs/tab_control.h"
#include "dialogs/tests/tool_dialog_fixture.h"
#include "platform/profile/profile.h"
#include "platform/ui/document.h"
#include "resources/program_resources.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {
namespace {

using test::ToolDialogTest;

// Asks for visibility relative to the dialog, so the answer is right even while the dialog itself
// has not been shown yet. A control that does not exist counts as not shown.
bool Shown(QWidget* dialog, int id) {
  QWidget* w = ui::FindControl(dialog, id);
  return w && w->isVisibleTo(dialog);
}

// Qt delivers mnemonics only in the active window, so a test that sends Alt keys must not go on
// before this returns true. It returns false if the window does not become active within the wait.
bool ShowAndActivate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

class ToolPropertiesDialogTest : public ToolDialogTest {};

TEST_F(ToolPropertiesDialogTest, EveryRegisteredDialogOpensAndItsRefreshWritesNothing) {
  const int ids[] = {126, 127, 128, 130, 131, 133, 134, 135, 136, 137, 138, 139, 140, 143, 144, 193, 310};
  for (int id : ids) {
    SCOPED_TRACE(id);
    ToolPropertiesDialog* dialog = Open(id);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetTemplateId(), id);
    EXPECT_EQ(palettes::AsToolDialogWindow(dialog), dialog);
    EXPECT_FALSE(dialog->isVisible()) << "the caller shows it";
    EXPECT_TRUE(dialog->windowFlags() & Qt::Tool);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_ShowWithoutActivating));
    // Opening a dialog may already have filled it once; this second pass covers a refresh on its
    // own. Both are judged by the action list after the loop.
    dialog->UpdateFromSettings();
    EXPECT_NE(dialog->CaptionPrefix(), 0);
  }
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(actions_.empty()) << actions_.front();
  // An id without a factory gives null instead of some default dialog, so callers have to test the
  // result.
  EXPECT_EQ(palettes::CreateToolPropertiesDialog(142), nullptr);
}

TEST_F(ToolPropertiesDialogTest, PagesSwitchByTabAndByMnemonicAlike) {
  ToolPropertiesDialog* by_key = Open(126);
  ToolPropertiesDialog* by_tab = Open(126);
  ASSERT_TRUE(by_key && by_tab && by_key->Host() && by_tab->Host());
  // Both dialogs must start alike, or the comparison of the two routes further down would prove
  // nothing. Control 214 belongs to the General page, 1136 and 1139 to Time Action.
  for (ToolPropertiesDialog* d : {by_key, by_tab}) {
    EXPECT_EQ(d->GetCurrentPage(), kGeneralCategoryButton);
    EXPECT_TRUE(Shown(d, 214));
    EXPECT_FALSE(Shown(d, 1139));
    EXPECT_EQ(ui::ControlText(ui::FindControl(d, 1136)), "") << "a hidden page carries no texts";
    // The category button exists but has no size and lies outside the client area, which leaves
    // the mnemonic and the tab as the ways for a user to change the page.
    EXPECT_EQ(ui::FindControl(d, kTimeActionCategoryButton)->geometry(), QRect(-2, -2, 0, 0));
  }

  ASSERT_TRUE(ShowAndActivate(by_key));
  QTest::keyClick(by_key, Qt::Key_T, Qt::AltModifier);
  // The switch is polled for, because it need not be complete when the key click returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return by_key->GetCurrentPage() == kTimeActionCategoryButton; }));

  TabStrip* strip = by_tab->Host()->Tabs()->Control()->Row(0);
  // The click point comes from the tab's own outline, halfway between points 0 and 5 across and
  // between points 0 and 2 down. If those x values were 100 and 160, the click would land at 130,
  // so the test holds for other fonts and tab widths.
  const auto& s = strip->Tab(1).shape;
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint((s[0].x() + s[5].x()) / 2, (s[0].y() + s[2].y()) / 2));
  EXPECT_EQ(by_tab->GetCurrentPage(), kTimeActionCategoryButton);

  // Whichever way the page was changed, the selected tab, the visible controls and the texts must
  // agree. The texts move with the page: 1136 receives its caption while 214 loses its own.
  for (ToolPropertiesDialog* d : {by_key, by_tab}) {
    EXPECT_EQ(d->Host()->Tabs()->Control()->Row(0)->Selected(), 1);
    EXPECT_FALSE(Shown(d, 214));
    EXPECT_TRUE(Shown(d, 1139));
    EXPECT_EQ(ui::ControlText(ui::FindControl(d, 1136)), "&Paint Over Time");
    EXPECT_EQ(ui::ControlText(ui::FindControl(d, 214)), "");
  }
  EXPECT_TRUE(actions_.empty()) << actions_.front();

  EXPECT_TRUE(by_tab->ShowPage(kGeneralCategoryButton));
  // 1013 is a control of the paint dialog but stands for no page. The refused call must leave the
  // page chosen just before it in place.
  EXPECT_FALSE(by_tab->ShowPage(1013)) << "not a category button";
  EXPECT_EQ(by_tab->GetCurrentPage(), kGeneralCategoryButton);
}

TEST_F(ToolPropertiesDialogTest, EveryWayOfClosingKeepsThePlaceForTheNextDialog) {
  Profile profile = Profile::Parse("");
  views::CMainFrame frame(profile);
  frame.resize(400, 300);
  ASSERT_TRUE(ShowAndActivate(&frame));
  struct Route {
    const char* name;
    std::function<void(ToolPropertiesDialog*)> close;
  };
  const Route routes[] = {
      {"Close button", [](ToolPropertiesDialog* d) { Click(d, kToolCloseButton); }},
      {"Escape", [](ToolPropertiesDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"close box", [](ToolPropertiesDialog* d) { d->close(); }},
  };
  // The offset grows by 20 per route, giving the places (120, 70), (140, 90) and (160, 110). As
  // they differ, a place remembered from an earlier route cannot satisfy a later check.
  int offset = 0;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    offset += 20;
    // The dialog deletes itself after closing, so a guarded pointer is needed: it turns null at
    // that moment, and the wait below relies on this.
    QPointer<ToolPropertiesDialog> dialog = Open(128);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), nullptr) << "no main window given to the dialogs here";
    dialog->show();
    const QPoint place(100 + offset, 50 + offset);
    dialog->move(place);
    route.close(dialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }));
    EXPECT_EQ(frame.GetToolPropertiesPosition(), place);

    // A different template is opened on purpose, as the place is shared by the tool dialogs and
    // not kept for each tool.
    ToolPropertiesDialog* next = Open(140);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pos(), place) << "the next dialog opens there";
    next->show();
    // The offscreen platform activates every window it shows; what the
    // window system is asked is whether this one takes the activation.
    ASSERT_TRUE(next->windowHandle());
    EXPECT_TRUE(next->windowHandle()->property("_q_showWithoutActivating").toBool())
        << "shown without taking the activation";
    next->close();
  }
}

TEST_F(ToolPropertiesDialogTest, TheCaptionPrefixFollowsTheActiveObject) {
  ToolPropertiesDialog* dialog = Open(128);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Tool: Rectangle");
  EXPECT_EQ(dialog->CaptionPrefix(), kToolPrefixString);

  SetActiveObject("Rectangle");
  dialog->UpdateFromSettings();
  EXPECT_EQ(dialog->windowTitle(), "Object: Rectangle");
  EXPECT_EQ(dialog->CaptionPrefix(), kObjectPrefixString);

  // A refresh with the right prefix leaves the caption alone.
  dialog->setWindowTitle("Touched");
  dialog->UpdateFromSettings();
  EXPECT_EQ(dialog->windowTitle(), "Touched");

  // The object is cleared directly in the engine, which changes no caption by itself; the refresh
  // has to notice it. The title is then rebuilt from the template's caption, so "Touched" does not
  // survive.
  movie_->engine->active_object = {};
  dialog->UpdateFromSettings();
  EXPECT_EQ(dialog->windowTitle(), "Tool: Rectangle") << "the tail is the template caption's";
}

// A paged dialog that records what reaches its own handlers.
class ProbeDialog : public PagedDialog {
 public:
  // Takes the paintbrush template directly, without the registry and without tool settings, so
  // only the behaviour of the paged base is under test.
  ProbeDialog() : PagedDialog(ProgramResources().Dialog("126"), nullptr) {}
  std::vector<std::pair<int, bool>> heard;  // id, host busy
  std::function<void(int)> on_command;

 protected:
  void OnDialogCommand(int id) override {
    // The entry is recorded before the callback runs. A command sent from inside the callback
    // therefore comes after the one that caused it.
    heard.emplace_back(id, Host() && Host()->IsBusy());
    if (on_command) on_command(id);
  }
};

const PageList kPaintPages = {{0, kGeneralCategoryButton, "PAINTBRUSH_GENERAL"},
                              {1, kTimeActionCategoryButton, "PAINT_TIME_ACTION"}};

TEST(PagedDialogTest, ACommandWhileTheHostIsBusyGoesStraightToTheHandlers) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.CreatePageHost(kPaintPages, kPageAnchorId));
  // Sends a category command from within the handler of another command, at a time when the host
  // is still busy with the outer one.
  dialog.on_command = [&dialog](int id) {
    if (id == 1136) dialog.SendCommand(kTimeActionCategoryButton);
  };
  dialog.SendCommand(1136);
  EXPECT_EQ(dialog.heard, (std::vector<std::pair<int, bool>>{{1136, true}, {kTimeActionCategoryButton, true}}));
  EXPECT_EQ(dialog.GetCurrentPage(), kGeneralCategoryButton) << "the nested category command switched nothing";
  EXPECT_FALSE(dialog.Host()->IsBusy());

  // The same category command, now sent from outside while the host is idle, does switch the page.
  // This shows that the nested one was held back by the busy state and not by its id.
  dialog.heard.clear();
  dialog.on_command = nullptr;
  dialog.SendCommand(kTimeActionCategoryButton);
  EXPECT_EQ(dialog.GetCurrentPage(), kTimeActionCategoryButton);
  EXPECT_EQ(dialog.heard, (std::vector<std::pair<int, bool>>{{kTimeActionCategoryButton, true}}))
      << "a category command still reaches the dialog after the switch";
}

TEST(PagedDialogTest, AMissingPageTemplateOrAnchorLeavesNoHost) {
  // The first list has a good page before the bad one, so a failure halfway must discard the whole
  // host and not leave a dialog with one page. In the second the template exists but the dialog
  // has no button 4444.
  const PageList missing[] = {
      {{0, kGeneralCategoryButton, "PAINTBRUSH_GENERAL"}, {1, kTimeActionCategoryButton, "NO_SUCH_PAGE"}},
      {{0, 4444, "PAINTBRUSH_GENERAL"}},
  };
  for (const PageList& pages : missing) {
    ProbeDialog dialog;
    EXPECT_FALSE(dialog.CreatePageHost(pages, kPageAnchorId));
    EXPECT_EQ(dialog.Host(), nullptr);
    EXPECT_EQ(dialog.GetCurrentPage(), 0);
    EXPECT_FALSE(dialog.ShowPage(kGeneralCategoryButton));
    // With no host there is nothing to be busy, so the command arrives at the handler once, with
    // false, even though its id is a category button.
    dialog.SendCommand(kGeneralCategoryButton);
    EXPECT_EQ(dialog.heard, (std::vector<std::pair<int, bool>>{{kGeneralCategoryButton, false}}))
        << "every command takes the default road";
  }
  ProbeDialog dialog;
  // The pages are valid here; the unknown anchor control alone must be enough to refuse the host.
  EXPECT_FALSE(dialog.CreatePageHost(kPaintPages, 999));
  EXPECT_EQ(dialog.Host(), nullptr);
}

}  // namespace
}  // namespace mosaro::dialogs
