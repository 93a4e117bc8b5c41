// The workspace: the movie windows written at close and rebuilt at the next
// start with "Load Movies on Start Up".

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/movie_doc.h"
#include "app/preferences.h"
#include "app/workspace.h"
#include "platform/profile/profile.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Makes two clips, a_ with 12 frames and b_ with 8, and arranges windows on them before a save or
// restart. The name of a_ holds a comma and spaces on purpose: the comma also separates the fields
// of the profile's Document entries, so reading one back has to cope with commas inside the path.
class WorkspaceJourney : public Journey {
 protected:
  WorkspaceJourney() {
    // The clips have no alpha: no Key Color dialog, in this run or the next.
    App().Preferences().show_key_color_dialog = 0;
    App().GetProfile().WriteInt(kPreferencesSection, "ShowKeyColorDialog", 0);
    a_ = MakeMovie("a, b c.avi", 12);
    b_ = MakeMovie("b.avi", 8);
  }
  // At ten frames a second a frame lasts 0.1 s, so frame 3 lies at 0.3 s, the time the Document0
  // check looks for.
  std::string MakeMovie(const std::string& name, int frames) {
    return MakeFile(name, "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " + std::to_string(frames) +
                              " -c:v rawvideo -pix_fmt bgr24 {}");
  }
  // The tests take an empty string as the sign that no such entry was written.
  std::string Key(const char* key) { return App().GetProfile().GetString("Window", key); }
  // The movie windows from the top of the stacking order down: document
  // path and view time (frames).
  std::vector<std::pair<std::string, int>> Windows() {
    std::vector<std::pair<std::string, int>> out;
    // Qt lists the stacking order from the bottom up, with the topmost window last, so the loop
    // runs backwards.
    QList<QMdiSubWindow*> order = MainFrame().Client()->subWindowList(QMdiArea::StackingOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      // Each subwindow must hold an MdiChild with a frame view, since the casts are not checked.
      // Call this only while movie windows alone are open.
      auto* view = dynamic_cast<views::CFrameView*>(dynamic_cast<ui::MdiChild*>((*it)->widget())->GetView());
      out.emplace_back(view->GetDocument()->PathName(), view->TimeToFrame(view->GetTime()));
    }
    return out;
  }
  // Two windows on a (the active one at frame 3), one on b at frame 5 below.
  void OpenThree() {
    ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
    ASSERT_TRUE(PickMenuItem(57648));  // Window > New Window
    CMovieDoc* b = OpenThroughFileMenu(b_);
    ASSERT_NE(b, nullptr);
    // The window on b was opened last and is active, so the five key presses take it to frame 5.
    for (int i = 0; i < 5; ++i) PressKey(Qt::Key_Right);
    // The first open document is a, which was opened before b; the next line makes sure of it.
    CMovieDoc* a = CMovieDoc::FromInterface(App().GetOpenDocuments().front());
    ASSERT_EQ(a->PathName(), a_);
    // Activating view 0 and then view 1 leaves the stack, from the top, as a's second window, a's
    // first window, b's window.
    for (int view : {0, 1}) {
      MainFrame().Activate(dynamic_cast<ui::MdiChild*>(a->GetViewAt(view)->parentWidget()));
      Settle();
    }
    for (int i = 0; i < 3; ++i) PressKey(Qt::Key_Right);
  }
  // Written to the profile for the next start to read, so it has to come before Restart().
  void LoadMoviesOnStartUp() { App().GetProfile().WriteInt(kPreferencesSection, "LoadMovieOnStartup", 1); }
  std::string a_, b_;
};

TEST_F(WorkspaceJourney, TwoWindowsOnOneMovieAndOneOnAnotherWriteFourViewsAndTwoDocuments) {
  OpenThree();
  SaveWorkspace(App());
  // A View entry begins with the document's index and the view's index within it, and View0 is the
  // top window: "0,1," is the second window on a. After the three windows comes "-1" as the end
  // mark, which makes the fourth entry.
  EXPECT_EQ(Key("View0").substr(0, 4), "0,1,");
  EXPECT_EQ(Key("View1").substr(0, 4), "0,0,");
  EXPECT_EQ(Key("View2").substr(0, 4), "1,0,");
  EXPECT_EQ(Key("View3"), "-1");
  EXPECT_EQ(Key("View4"), "");
  // The 19 characters after the path are ",0.300000,0.000000,", where 0.3 s is frame 3.
  EXPECT_EQ(Key("Document0").substr(0, a_.size() + 19), a_ + ",0.300000,0.000000,");
  EXPECT_EQ(Key("Document1").substr(0, b_.size() + 1), b_ + ",");
  EXPECT_EQ(Key("Document2"), "");
}

TEST_F(WorkspaceJourney, TheNextStartReopensTheMoviesInTheirWindowsStackingAndTimes) {
  OpenThree();
  // Windows() yields paths and frame numbers and no pointers, so the list can be compared after
  // the restart has replaced the objects.
  const auto before = Windows();
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0], (std::pair<std::string, int>{a_, 3}));
  LoadMoviesOnStartUp();
  Restart();
  EXPECT_EQ(App().GetOpenDocuments().size(), 2u);
  EXPECT_EQ(Windows(), before);
  ASSERT_NE(ActiveDocument(), nullptr);
  EXPECT_EQ(ActiveDocument()->PathName(), a_);
  EXPECT_EQ(ActiveDocument()->GetEngine()->TimeToFrame(ActiveDocument()->GetEngine()->GetCurrentTime()), 3);
  // Twelve characters cover the file name and ":2", which shows that the second window on a is the
  // active one again.
  EXPECT_EQ(ActiveTitle().substr(0, 12), "a, b c.avi:2");
  EXPECT_FALSE(IsMenuItemEnabled(30001)) << "reopening left nothing to undo";

  // Without the preference the next start opens nothing.
  App().GetProfile().WriteInt(kPreferencesSection, "LoadMovieOnStartup", 0);
  Restart();
  EXPECT_TRUE(App().GetOpenDocuments().empty());
}

TEST_F(WorkspaceJourney, AMaximizedWindowComesBackMaximizedAndAnotherScreenSizeRestoresNothing) {
  ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
  MainFrame().ActiveChild()->SubWindow()->showMaximized();
  Settle();
  LoadMoviesOnStartUp();
  Restart();
  ASSERT_NE(MainFrame().ActiveChild(), nullptr);
  EXPECT_TRUE(MainFrame().ActiveChild()->SubWindow()->isMaximized());
  EXPECT_NE(Key("View0").find(",2,3,"), std::string::npos) << Key("View0");

  // Copied before the restart, so the callback need not ask App() for it.
  const std::filesystem::path profile = App().ProfilePath();
  // The edit has to fall between the close that writes the profile and the start that reads it. A
  // saved width of 123 differs from the present screen's, so nothing is reopened although the
  // preference is still on.
  Restart([&profile] {
    Profile edited = Profile::Load(profile);
    edited.WriteInt("Window", "Previous Screen Width", 123);
    edited.Save();
  });
  EXPECT_TRUE(App().GetOpenDocuments().empty());
}

TEST_F(WorkspaceJourney, AnUntitledMovieIsLeftOutAndTheOthersComeBack) {
  ASSERT_NE(OpenThroughFileMenu(b_), nullptr);
  Boxes().number_answers.clear();
  // File > New answers its dialog with OK.
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(PickMenuItem(57600));
  // Both movies are open before the restart, so a single one afterwards means that the untitled
  // one was left out.
  ASSERT_EQ(App().GetOpenDocuments().size(), 2u);
  LoadMoviesOnStartUp();
  Restart();
  ASSERT_EQ(App().GetOpenDocuments().size(), 1u);
  EXPECT_EQ(ActiveDocument()->PathName(), b_);
}

}  // namespace
}  // namespace mosaro::test
