/*
 * These tests build a CMainFrame on an in-memory profile and check what it does with menus,
 * commands, panels, progress reports, key events and its saved layout. FrameFixture joins a
 * profile, a document template and the frame, and its helpers send command and update messages
 * through OnCmdMsg as a menu would. MainFrameParts carries callbacks that stand in for panels,
 * progress windows, the time bar and the close hook, so tests record calls through them. Layout
 * tests close one frame, copy the profile text and start a second frame from it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>

#include "platform/profile/profile.h"
#include "platform/ui/command_items.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "views/file_browser_link.h"
#include "views/main_frame.h"
#include "views/movie_frame.h"
#include "views/status_bar.h"
#include "tests/support/scripted_ui.h"
#include "views/tool_bars.h"

namespace mosaro::views {
namespace {

// Captures what a handler answers to an update message. The checked field starts at -1, so a
// handler that never calls SetCheck can be told apart from one that sets 0 or 1; radio and text
// answers are dropped.
class Update final : public CommandUpdate {
 public:
  explicit Update(CommandId id) : CommandUpdate(id) {}
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { checked = state; }
  void SetRadio(bool) override {}
  void SetText(const std::string&) override {}
  bool enabled = false;
  int checked = -1;
};

// Member order matters here. The profile is built first because the frame is constructed from it,
// and the frame is destroyed first because it is declared last. The template receives the address
// of the frame before the frame is constructed, so its constructor must not call into the frame.
struct FrameFixture {
  explicit FrameFixture(MainFrameParts parts = {}, std::string profile_text = "")
      : profile(Profile::Parse(profile_text)),
        movies("\nmovie\nmovie Document\nWindows AVI (*.avi)\n.avi\nmovie.Document\nmovie Document",
               {[] { return std::make_unique<ui::Document>(); },
                [](ui::Document& d, ui::MdiFrame&) { return new CWispFrame(&d); },
                [](ui::Document& d, QWidget* parent) { return new CWispScrollView(&d, parent); }},
               &frame),
        frame(profile, std::move(parts)) {
    // A fatal ASSERT cannot be used in a constructor, so a failed Create is only reported here and
    // the test body still runs.
    EXPECT_TRUE(frame.Create());
  }
  // Also expects that the message was handled, so it suits only commands that must have an update
  // handler; a disabled command still counts as handled. The id is printed on failure.
  Update Ask(CommandId id) {
    Update u(id);
    EXPECT_TRUE(frame.OnCmdMsg(id, CommandCode::kUpdate, &u)) << id;
    return u;
  }
  // Drops the result of the routing, so a test that uses it has to check the effect of the command
  // itself.
  void Run(CommandId id) { frame.OnCmdMsg(id, CommandCode::kCommand, nullptr); }
  std::vector<std::string> WindowItems() {
    // Emitting the signal by hand makes the frame refresh its window list without popping the menu
    // up, which would need user input to end.
    emit frame.WindowMenu()->aboutToShow();
    std::vector<std::string> out;
    for (QAction* a : frame.WindowMenu()->actions()) {
      std::optional<CommandId> id = ui::CommandIdOf(a);
      // Keeps the entries whose id falls in the 100 ids from kFirstWindowItem. Separators and
      // fixed commands in the same menu have no id or one outside that range, so they are skipped.
      if (id && *id >= CMainFrame::kFirstWindowItem && *id < CMainFrame::kFirstWindowItem + 100) out.push_back(a->text().toStdString());
    }
    return out;
  }
  Profile profile;
  // The template outlives the frame: the views leave their documents as the
  // frame goes.
  ui::DocTemplate movies;
  CMainFrame frame;
};

TEST(MainFrameTest, HasTheMenusToolBarsAndStatusPanes) {
  FrameFixture f;
  std::vector<std::string> titles;
  for (QAction* a : f.frame.menuBar()->actions()) titles.push_back(a->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&Time", "&Action", "&Utilities",
                                              "&Settings", "&Window", "&Help"}));
  ASSERT_TRUE(f.frame.WindowMenu());
  // Index 7 counts from zero and is the entry titled "&Window" in the list above.
  EXPECT_EQ(f.frame.WindowMenu(), f.frame.menuBar()->actions()[7]->menu()) << "the eighth pop-up";
  EXPECT_FALSE(f.frame.findChildren<QShortcut*>().isEmpty()) << "the accelerators";

  std::vector<CommandId> buttons;
  // Separators become 0 and an action without a command id becomes 1, so a button that lost its id
  // shows up as a mismatch instead of vanishing from the list.
  for (QAction* a : f.frame.MovieToolBar()->actions())
    buttons.push_back(a->isSeparator() ? 0 : ui::CommandIdOf(a).value_or(1));
  EXPECT_EQ(buttons, MovieToolBarIds());
  // The 29 includes the separators, since each of them adds an entry to the list.
  EXPECT_EQ(buttons.size(), 29u);
  EXPECT_FALSE(f.frame.MovieToolBar()->isHidden());
  EXPECT_TRUE(f.frame.BrowserToolBar()->isHidden()) << "one tool bar at a time";
  EXPECT_EQ(f.frame.BrowserToolBar()->actions().size(), 9);

  WispStatBar* status = f.frame.GetStatusBarMember();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->PaneText(0), "For Help, press F1.");
  EXPECT_GT(status->Pane(1)->minimumWidth(), 0);
  EXPECT_GT(status->Pane(2)->minimumWidth(), 0);
}

TEST(MainFrameTest, WindowMenuNumbersItsItemsWithTheirMnemonics) {
  // The index counts from zero and the number shown from one, with the ampersand placed before the
  // last digit: index 4 gives "&5", index 9 gives "1&0" and index 10 gives "1&1".
  EXPECT_EQ(CMainFrame::WindowItemText(4, "title"), "&5 title");
  EXPECT_EQ(CMainFrame::WindowItemText(10, "title"), "1&1 title");
  EXPECT_EQ(CMainFrame::WindowItemText(9, "title"), "1&0 title");
  // The limit covers the whole item, number and ampersand included, so a title of 400 characters
  // ends as 260 in total.
  EXPECT_EQ(CMainFrame::WindowItemText(0, std::string(400, 'a')).size(), 260u);

  FrameFixture f;
  f.frame.resize(800, 600);
  f.frame.show();
  EXPECT_TRUE(f.WindowItems().empty());
  // Eleven movies are enough to reach two-digit numbers in a real menu.
  for (int i = 1; i <= 11; ++i) f.movies.OpenDocumentFile("/m/movie" + std::to_string(i) + ".avi");
  const std::vector<std::string> items = f.WindowItems();
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[4], "&5 movie5.avi");
  EXPECT_EQ(items[10], "1&1 movie11.avi");
  // The window items stand at the end of the menu, so the last action belongs to movie11, the
  // window opened last and therefore active.
  QAction* last = f.frame.WindowMenu()->actions().back();
  EXPECT_TRUE(last->isChecked()) << "the active window";

  // A closed window leaves the list; reopening the menu does not repeat items.
  f.frame.MovieWindows()[0]->SubWindow()->close();
  // No event loop runs in the test, so deletions that closing has deferred are carried out here
  // before the list is read again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const std::vector<std::string> after = f.WindowItems();
  // The remaining windows are renumbered from one: movie2 moves up from "&2" to "&1", and the item
  // ids shift with it.
  ASSERT_EQ(after.size(), 10u);
  EXPECT_EQ(after[0], "&1 movie2.avi");

  Update u = f.Ask(CMainFrame::kFirstWindowItem);
  EXPECT_TRUE(u.enabled);
  // The first id now stands for the first remaining window, so running it must move the activation
  // from the last window to that one.
  f.Run(CMainFrame::kFirstWindowItem);
  EXPECT_EQ(f.frame.ActiveChild(), f.frame.MovieWindows()[0]);
}

TEST(MainFrameTest, NewWindowNumbersTheDocumentsWindows) {
  FrameFixture f;
  f.frame.show();
  // Ask expects the command to be handled even here, so with no movie open it has to answer
  // disabled rather than go unrouted.
  EXPECT_FALSE(f.Ask(57648).enabled) << "no movie window";
  f.movies.OpenDocumentFile("/m/walk.avi");
  EXPECT_TRUE(f.Ask(57648).enabled);
  // The second window shows the same document. Its arrival also renames the first one, because the
  // number appears in both titles once there are two.
  f.Run(57648);
  ASSERT_EQ(f.frame.MovieWindows().size(), 2u);
  EXPECT_EQ(f.frame.MovieWindows()[0]->windowTitle().toStdString(), "walk.avi:1");
  EXPECT_EQ(f.frame.MovieWindows()[1]->windowTitle().toStdString(), "walk.avi:2");
}

TEST(MainFrameTest, PanelCommandsToggleThePanelsThatExist) {
  MainFrameParts parts;
  // The callback reports success and hands the widget over through SetPanel. The frame is the
  // widget's parent, so Qt deletes the panel along with it.
  parts.create_panel = [](CMainFrame& frame, PanelIndex panel, QPoint) {
    auto* w = new QWidget(&frame, Qt::Tool);
    w->setObjectName(QString::number(panel));
    frame.SetPanel(panel, w);
    return true;
  };
  FrameFixture f(std::move(parts));
  f.frame.show();
  ASSERT_TRUE(f.frame.GetToolPanel());
  EXPECT_TRUE(f.frame.GetToolPanel()->isVisible()) << "Tool Box Visible defaults to 1";
  EXPECT_FALSE(f.frame.GetPremixedColors()->isVisible()) << "Color Palette Visible defaults to 0";
  // The check mark follows the visibility of the panel: 1 while it is shown, and 0 after the
  // command has hidden it.
  EXPECT_EQ(f.Ask(30125).checked, 1);
  f.Run(30125);
  EXPECT_FALSE(f.frame.GetToolPanel()->isVisible());
  EXPECT_EQ(f.Ask(30125).checked, 0);
  f.Run(30128);
  EXPECT_TRUE(f.frame.GetPremixedColors()->isVisible());
  EXPECT_TRUE(f.Ask(32905).enabled);
}

// Uses the frame directly, because FrameFixture expects Create to succeed. One refused panel among
// accepted ones is enough to make Create return false.
TEST(MainFrameTest, PanelCreationFailureFailsTheFrame) {
  Profile profile = Profile::Parse("");
  MainFrameParts parts;
  parts.create_panel = [](CMainFrame&, PanelIndex panel, QPoint) { return panel != kEnvironmentPanel; };
  CMainFrame frame(profile, std::move(parts));
  EXPECT_FALSE(frame.Create());
}

// A progress window that records its updates and answers from a script.
struct ProgressLog {
  std::vector<unsigned> done;
  // Read at each update, so a test can change it between two reports.
  int answer = PlayerProgress::kGoOn;
  // Counted by the window's constructor and destructor, which shows when the frame opened a window
  // and when it was destroyed.
  int opened = 0;
  int closed = 0;
};

// Holds the log by reference, so the log has to outlive the window.
class RecordingProgress final : public IProgressWindow {
 public:
  explicit RecordingProgress(ProgressLog& log) : log_(log) { ++log_.opened; }
  ~RecordingProgress() override { ++log_.closed; }
  int Update(unsigned done, unsigned, const std::string&, const std::string&) override {
    log_.done.push_back(done);
    return log_.answer;
  }

 private:
  ProgressLog& log_;
};

// A frame whose progress windows are RecordingProgress, and a report of
// `total` steps.
struct ProgressFixture {
  // The log is declared before the frame and the report, so it is destroyed after them and a
  // window still open at the end of a test can count its closing.
  explicit ProgressFixture(std::uint16_t total) : f(Parts(log)) { report.total = total; }
  static MainFrameParts Parts(ProgressLog& log) {
    MainFrameParts parts;
    parts.open_progress = [&log](QWidget*) { return std::make_unique<RecordingProgress>(log); };
    return parts;
  }
  // Sends the same report object each time, so the window and the answer left in it by one call
  // are what the next call finds.
  int Report(std::uint16_t done) {
    report.done = done;
    return f.frame.OnPlayerProgress(&report);
  }
  ProgressLog log;
  FrameFixture f;
  PlayerProgress report;
};

// With a total of 10, report 0 opens the window and updates it, report 5 updates it again, and
// report 11 lies past the total and closes it without an update. The log therefore holds 0 and 5
// only.
TEST(MainFrameTest, PlayerProgressOpensUpdatesAndClosesItsWindow) {
  ProgressFixture p(10);
  const ProgressLog& log = p.log;
  const PlayerProgress& report = p.report;
  EXPECT_EQ(p.Report(0), 1);
  EXPECT_EQ(log.opened, 1);
  EXPECT_EQ(p.Report(5), 1);
  EXPECT_EQ(report.answer, PlayerProgress::kGoOn);
  EXPECT_EQ(p.Report(11), 1);
  EXPECT_EQ(log.done, (std::vector<unsigned>{0, 5}));
  EXPECT_EQ(log.closed, 1);
  EXPECT_FALSE(report.window);

  PlayerProgress other;
  // A report of another kind and a null report are both answered with 0.
  other.kind = 1;
  EXPECT_EQ(p.f.frame.OnPlayerProgress(&other), 0);
  EXPECT_EQ(p.f.frame.OnPlayerProgress(nullptr), 0);
}

TEST(MainFrameTest, ACancelledProgressWindowCancelsTheOperation) {
  ProgressFixture p(10);
  p.Report(0);
  // Takes effect at the next update: report 3 gets the cancel answer, which is passed on in the
  // report and closes the window.
  p.log.answer = PlayerProgress::kCancel;
  p.Report(3);
  EXPECT_EQ(p.report.answer, PlayerProgress::kCancel);
  EXPECT_FALSE(p.report.window);
  p.Report(4);  // the player reports again: no window, so it is told to stop
  EXPECT_EQ(p.report.answer, PlayerProgress::kCancel);
}

// A total of 2 is too short for a window. The first report returns 0, and later ones return 1 and
// answer go on, even report 3 past the total. A missing window therefore means cancel only when
// one had been open before.
TEST(MainFrameTest, AShortOperationOpensNoWindowAndIsNeverCancelled) {
  ProgressFixture p(2);
  EXPECT_EQ(p.Report(0), 0);
  for (std::uint16_t done : {1, 2, 3}) {
    EXPECT_EQ(p.Report(done), 1);
    EXPECT_EQ(p.report.answer, PlayerProgress::kGoOn) << done;
  }
  EXPECT_EQ(p.log.opened, 0);
}

TEST(MainFrameTest, AProgressWindowThatCannotOpenAnswersZero) {
  MainFrameParts parts;
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void. The exception must not leave OnPlayerProgress; it becomes the answer 0.
  parts.open_progress = [](QWidget*) -> std::unique_ptr<IProgressWindow> { throw std::bad_alloc(); };
  FrameFixture f(std::move(parts));
  PlayerProgress report;
  report.total = 10;
  EXPECT_EQ(f.frame.OnPlayerProgress(&report), 0);
}

// Records what the frame asks of the file browser. The widget it returns is a member without a
// parent, so it must never be given to anything that would delete it.
class BrowserDouble final : public FileBrowserLink {
 public:
  void SetFilePatterns(const std::string& p) override { patterns.push_back(p); }
  void AddPatternChoice(const std::string& p) override { choices.push_back(p); }
  void SetSortOrder(int id) override { sorts.push_back(id); }
  int Columns() const override { return 3; }
  QWidget* Frame() override { return &frame; }
  std::vector<std::string> patterns, choices;
  std::vector<int> sorts;
  QWidget frame;
};

TEST(MainFrameTest, TheBrowserCombosDriveTheFileBrowser) {
  FrameFixture f;
  QComboBox* types = f.frame.FileTypeCombo();
  ASSERT_EQ(types->count(), 18);
  EXPECT_EQ(types->currentIndex(), 6);
  EXPECT_EQ(types->itemText(0).toStdString(), "All Media Types");
  EXPECT_EQ(f.frame.SortCombo()->itemText(1).toStdString(), "Media Type");

  BrowserDouble browser;
  f.frame.SetFileBrowser(&browser);
  // Looks the entry up by its label, so the command id below does not depend on the order of the
  // list.
  const int still = types->findText("Still Pictures (*.bmp,*.dib,*.rle,*.jpg,*.tif,*.tga,*.pcx,*.gif,*.png)");
  ASSERT_GE(still, 0);
  // File type commands are numbered in the order of the combo box, so the id is the first one plus
  // the index of the entry.
  f.Run(CMainFrame::kFirstFileType + static_cast<CommandId>(still));
  EXPECT_EQ(browser.patterns, (std::vector<std::string>{"*.bmp;*.dib;*.rle;*.jpg;*.tif;*.tga;*.pcx;*.gif;*.png"}));
  // One choice makes one call of each kind, both with the same pattern; the commas of the label
  // have become semicolons.
  EXPECT_EQ(browser.choices, browser.patterns);
  EXPECT_EQ(f.Ask(CMainFrame::kFirstFileType + static_cast<CommandId>(still)).checked, 1);

  EXPECT_TRUE(f.frame.SelectFileTypeByPattern("*.wav"));
  EXPECT_EQ(types->currentText().toStdString(), "Windows WAV (*.wav)");
  // The comparison is case-sensitive, and a pattern that is not found leaves the current selection
  // as it was.
  EXPECT_FALSE(f.frame.SelectFileTypeByPattern("*.WAV"));
  EXPECT_EQ(f.frame.GetSelectedFilePattern(), "*.wav");

  // Choosing the order already in force returns false and tells the browser nothing, which is why
  // the record below holds 61297 alone.
  EXPECT_FALSE(f.frame.SelectBrowserSortOrder(61296)) << "already selected";
  EXPECT_TRUE(f.frame.SelectBrowserSortOrder(61297));
  EXPECT_EQ(browser.sorts, (std::vector<int>{61297}));
  // The browser is declared after the fixture and destroyed before it, so the frame has to let go
  // of the pointer first.
  f.frame.SetFileBrowser(nullptr);
}

TEST(MainFrameTest, ClosingSavesTheLayoutAndTheNextFrameComesBackThere) {
  std::string saved;
  {
    FrameFixture f;
    f.frame.InitialShowWindow(1);
    // The window is on screen before its geometry is set, so the rectangle applies to a shown
    // window and not to one still being placed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.frame));
    f.frame.setGeometry(40, 50, 500, 400);
    f.frame.close();
    // Copied out after close, which writes the layout, and before the scope ends and the profile
    // goes with it.
    saved = f.profile.Text();
    // The second number is the show command and the last four are left, top, right and bottom: 40
    // + 500 = 540 and 50 + 400 = 450.
    EXPECT_EQ(f.profile.GetString("Window", "Main Frame Position"), "0,1,-1,-1,-1,-1,40,50,540,450");
    EXPECT_EQ(f.profile.GetString("Window", "File Browser Visible"), "0");
    // No file browser was attached, so there is no column count to store and -1 is written.
    EXPECT_EQ(f.profile.GetString("Window", "File Browser Columns"), "-1");
  }
  FrameFixture again({}, saved);
  // Asks for 3, the command stored for a maximised window, while the profile holds 1, so the two
  // disagree and the test shows which is used.
  again.frame.InitialShowWindow(3);
  EXPECT_EQ(again.frame.geometry(), QRect(40, 50, 500, 400));
  EXPECT_FALSE(again.frame.isMaximized()) << "the stored show command wins";
}

TEST(MainFrameTest, AMainWindowStoredHiddenIsShown) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // The stored screen size equals the current one, so the stored position is not judged against a
  // different screen. The second number of the position, 0, is the hidden show command.
  const std::string profile = "[Window]\nPrevious Screen Width=" + std::to_string(screen.width()) +
                              "\nPrevious Screen Height=" + std::to_string(screen.height()) +
                              "\nMain Frame Position=0,0,-1,-1,-1,-1,10,10,300,200\n";
  FrameFixture f({}, profile);
  f.frame.InitialShowWindow(1);
  EXPECT_TRUE(f.frame.isVisible());
  // The stored corners 10,10 and 300,200 give a width of 290 and a height of 190.
  EXPECT_EQ(f.frame.geometry(), QRect(10, 10, 290, 190));
}

TEST(MainFrameTest, WithoutAStoredPlacementTheDefaultRectangleIsUsed) {
  FrameFixture f;
  f.frame.InitialShowWindow(1);
  const QSize screen = f.frame.screen()->size();
  EXPECT_EQ(f.frame.geometry(), DefaultMainFrameRect(screen, 0));
  EXPECT_FALSE(IsUnset(f.frame.GetToolPropertiesPosition())) << "the property windows got default places";
}

TEST(MainFrameTest, CloseRunsTheSaveHookAfterTheLayout) {
  std::vector<std::string> seen;
  MainFrameParts parts;
  Profile* profile = nullptr;
  // The hook is made before the fixture that owns the profile, so it captures a pointer by
  // reference and the test fills it in below, before close can run the hook. An empty screen width
  // means that the layout was not yet written.
  parts.on_close = [&](CMainFrame&) {
    seen.push_back(profile->GetString("Window", "Previous Screen Width").empty() ? "before" : "after");
  };
  FrameFixture f(std::move(parts));
  profile = &f.profile;
  f.frame.show();
  f.frame.close();
  EXPECT_EQ(seen, (std::vector<std::string>{"after"}));
}

}  // namespace
}  // namespace mosaro::views

namespace mosaro::views {
namespace {

class KeyRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<int> keys;

 protected:
  // Does not call the base class, which would ignore the event and let it travel on to the parent.
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(MainFrameTest, KeysReachTheTimeBarWhileTheMouseRestsOverIt) {
  KeyRecorder* time_bar = nullptr;
  MainFrameParts parts;
  // The frame gets the bar as the return value, and the captured pointer lets the test reach the
  // same widget.
  parts.create_time_bar = [&time_bar](CMainFrame& frame) {
    time_bar = new KeyRecorder(&frame);
    time_bar->setGeometry(0, 60, 300, 40);
    return time_bar;
  };
  FrameFixture f(std::move(parts));
  auto* field = new QLineEdit(&f.frame);
  field->setGeometry(0, 200, 100, 20);
  f.frame.resize(600, 400);
  f.frame.show();
  f.frame.activateWindow();
  // Keyboard focus takes effect only in an active window, so the test cannot go on without one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.frame));
  field->setFocus();
  ASSERT_TRUE(time_bar->isVisible());
  EXPECT_FALSE(time_bar->isEnabled()) << "created disabled";
  time_bar->setEnabled(true);  // as when a movie view is attached

  // Outside the bar, which covers 300 by 40 pixels from (0, 60), so the first key must reach the
  // field alone.
  QCursor::setPos(f.frame.mapToGlobal(QPoint(500, 350)));
  QTest::keyClick(field, Qt::Key_A);
  EXPECT_TRUE(time_bar->keys.empty());
  QCursor::setPos(time_bar->mapToGlobal(QPoint(10, 10)));
  // (H: a letter that is no accelerator of the main window.)
  QTest::keyClick(field, Qt::Key_H);
  EXPECT_EQ(time_bar->keys, (std::vector<int>{Qt::Key_H}));
  EXPECT_EQ(field->text().toStdString(), "ah") << "the focus keeps its keys";
}

}  // namespace
}  // namespace mosaro::views

namespace mosaro::views {
namespace {

// Panels made as plain tool windows at the position the frame asks for.
MainFrameParts PanelParts(std::vector<QPoint>* asked = nullptr) {
  MainFrameParts parts;
  parts.create_panel = [asked](CMainFrame& frame, PanelIndex panel, QPoint position) {
    if (asked) asked->push_back(position);
    auto* w = new QWidget(&frame, Qt::Tool);
    w->resize(80, 120);
    if (!IsUnset(position)) w->move(position);
    frame.SetPanel(panel, w);
    return true;
  };
  return parts;
}

TEST(MainFrameTest, AHiddenPanelKeepsItsPlaceAndStaysHiddenNextTime) {
  std::string saved;
  {
    FrameFixture f(PanelParts());
    f.frame.InitialShowWindow(1);
    f.frame.GetToolPanel()->move(33, 44);
    // Hidden after the move, so the position has to be saved for a panel that is not visible at
    // closing time.
    f.frame.GetToolPanel()->hide();
    f.frame.close();
    saved = f.profile.Text();
  }
  EXPECT_NE(saved.find("Tool Box Position=33,44"), std::string::npos);
  EXPECT_NE(saved.find("Tool Box Visible=0"), std::string::npos);
  std::vector<QPoint> asked;
  FrameFixture again(PanelParts(&asked), saved);
  again.frame.InitialShowWindow(1);
  ASSERT_EQ(asked.size(), 4u);
  // The tool panel is the first of the four to be created, and it is asked for at its stored place
  // although it will stay hidden.
  EXPECT_EQ(asked[0], QPoint(33, 44));
  EXPECT_EQ(again.frame.GetToolPanel()->pos(), QPoint(33, 44));
  EXPECT_FALSE(again.frame.GetToolPanel()->isVisible());
  EXPECT_TRUE(again.frame.GetPaintControlPanel()->isVisible());
}

TEST(MainFrameTest, AMaximisedWindowIsStoredWithItsNormalRectangleAndComesBackMaximised) {
  std::string saved;
  {
    FrameFixture f;
    f.frame.InitialShowWindow(1);
    f.frame.setGeometry(30, 40, 400, 300);
    f.frame.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.frame));
    f.frame.close();
    // The rectangle is the one set before maximising, 30 + 400 = 430 and 40 + 300 = 340, and the
    // show command is now 3.
    EXPECT_EQ(f.profile.GetString("Window", "Main Frame Position"), "2,3,-1,-1,-1,-1,30,40,430,340");
    saved = f.profile.Text();
  }
  FrameFixture again({}, saved);
  again.frame.InitialShowWindow(1);
  EXPECT_TRUE(again.frame.isMaximized());
}

TEST(MainFrameTest, CtrlShiftClickOnTheMdiBackgroundShowsTheThumbnailCache) {
  mosaro::test::ScriptedUi ui;
  // Messages go to the scripted interface while this object lives, so the box is recorded instead
  // of waiting for a click.
  ScopedUi scoped(&ui);
  MainFrameParts parts;
  parts.thumbnail_use = [] { return std::pair<std::uint32_t, std::int32_t>(4096, -1); };
  FrameFixture f(std::move(parts));
  f.frame.resize(600, 400);
  f.frame.show();
  // The viewport is the widget that receives mouse events in a QMdiArea, so the clicks are sent
  // there.
  QWidget* background = f.frame.Client()->viewport();
  QTest::mouseClick(background, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_TRUE(ui.shown.empty());
  QTest::mouseClick(background, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(20, 20));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "RAM=4096  File=-1");
  EXPECT_EQ(ui.shown[0].caption, "Thumbnail Cache");
}

}  // namespace
}  // namespace mosaro::views
