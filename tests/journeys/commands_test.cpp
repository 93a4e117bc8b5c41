// The Edit, Time, Settings and Utilities commands on an open movie, the
// macro keys and File > Close, through the menus and keys of the main window.

#include <QDialog>
#include <QMdiArea>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/edit_engine.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Drives the main window by command number and key, then reads the result back from menu texts,
// the edit engine and the recorded boxes. Engine() and Frames() go through the active document, so
// a clip must be open before either is used. Commands that ask for a number take it from
// Boxes().number_answers, which has to be filled before the menu item is picked.
class CommandsJourney : public Journey {
 protected:
  // With the Key Color dialog turned off, OpenClip needs no AnswerNextDialog before it.
  CommandsJourney() { App().Preferences().show_key_color_dialog = 0; }
  CMovieDoc* OpenClip(int frames) { return OpenThroughFileMenu(MakeTestPattern("clip.avi", "64x48", frames)); }
  IEditEngine* Engine() { return ActiveDocument()->GetEngine(); }
  // Frames count from 0, so the frame at the movie's end time equals the number of frames: a
  // 6-frame clip ends where frame 6 would start.
  int Frames() { return Engine()->TimeToFrame(Engine()->GetMovieLength()); }
};

// The steps build on each other: the clip goes from 6 frames to 8, 16, 2 and then 1, and the last
// checks depend on those short lengths.
TEST_F(CommandsJourney, TheMenusNameTheirTargetAndTheNumberCommandsRun) {
  ASSERT_NE(OpenClip(6), nullptr);
  EXPECT_EQ(MenuItemText(30007), "&Delete Frame\tDEL");
  EXPECT_EQ(MenuItemText(30010), "Cle&ar Frame\tCtrl+E");
  EXPECT_TRUE(IsMenuItemChecked(30052));
  PressKey(Qt::Key_F6);
  EXPECT_EQ(Engine()->GetTimeMode(), kTimeMode);
  EXPECT_TRUE(IsMenuItemChecked(40000));
  EXPECT_FALSE(IsMenuItemChecked(30052));
  EXPECT_EQ(MenuItemText(30007), "&Delete Segment\tDEL");
  EXPECT_EQ(MenuItemText(30074), "Dupl&icate Segment\tCtrl+L");

  ASSERT_TRUE(PickMenuItem(32829));  // Put All of Movie in Segment
  // The segment's end is the time of its last frame, not the end of the movie, so 6 frames give 5
  // here while Frames() would give 6.
  EXPECT_EQ(Engine()->TimeToFrame(Engine()->GetSegmentEnd()), 5);
  EXPECT_FALSE(IsMenuItemEnabled(32831)) << "nothing before the whole movie";

  Boxes().number_answers.push_back(8);
  ASSERT_TRUE(PickMenuItem(30107));  // Settings > Movie Length...
  EXPECT_EQ(Frames(), 8);
  Boxes().number_answers.push_back(5);
  ASSERT_TRUE(PickMenuItem(33037));  // Settings > Playback Speed...
  // Five frames a second make each frame last 1/5 = 0.2 s; the tolerance allows for floating-point
  // rounding.
  EXPECT_NEAR(Engine()->GetFrameDuration(), 0.2, 1e-9);
  Boxes().number_answers.push_back(16);
  ASSERT_TRUE(PickMenuItem(30108));  // Utilities > Stretch Time...
  EXPECT_EQ(Frames(), 16);
  ASSERT_EQ(Boxes().number_requests.size(), 3u);
  // Three picks have asked for a number so far, so index 2 is the request made by Stretch Time.
  EXPECT_EQ(Boxes().number_requests[2].first.maximum, 80);

  EXPECT_TRUE(IsMenuItemEnabled(32989));
  Boxes().number_answers.push_back(2);
  ASSERT_TRUE(PickMenuItem(30107));
  EXPECT_EQ(Frames(), 2);
  EXPECT_FALSE(IsMenuItemEnabled(32989)) << "Ping-Pong needs three frames";
  Boxes().number_answers.push_back(1);
  ASSERT_TRUE(PickMenuItem(30107));
  EXPECT_FALSE(IsMenuItemEnabled(40000)) << "one frame has no time mode";
  EXPECT_FALSE(IsMenuItemEnabled(30007)) << "nor a frame to delete";
}

// The macro holds one Right key, so the frame number counts how often it ran: recording moves 0 to
// 1, F8 moves to 2, four repeats reach 6 and a plain Right ends on 7. The 20 frames leave room for
// all of these steps.
TEST_F(CommandsJourney, F7RecordsF8PlaysAndRepeatMacroRunsItAgain) {
  ASSERT_NE(OpenClip(20), nullptr);
  EXPECT_FALSE(IsMenuItemEnabled(33031));
  PressKey(Qt::Key_F7);
  EXPECT_EQ(MenuItemText(30102), "Stop &Record Macro\tF7");
  PressKey(Qt::Key_Right);
  PressKey(Qt::Key_F7);
  EXPECT_EQ(MenuItemText(30102), "&Record Macro\tF7");
  // The key also acts while it is being recorded, so playback starts from frame 1.
  ASSERT_EQ(ActiveFrame(), 1);
  PressKey(Qt::Key_F8);
  EXPECT_EQ(ActiveFrame(), 2);
  Boxes().number_answers.push_back(4);
  ASSERT_TRUE(PickMenuItem(40001));
  EXPECT_EQ(ActiveFrame(), 6);
  ASSERT_GE(Boxes().progress_texts.size(), 2u);
  EXPECT_EQ(Boxes().progress_texts[0], "Repeating macro...");
  EXPECT_EQ(App().GetProfile().GetInt("Dialog Variables", "RepeatMacro", 0), 4);
  // The commands still reach the movie afterwards.
  PressKey(Qt::Key_Right);
  EXPECT_EQ(ActiveFrame(), 7);
}

TEST_F(CommandsJourney, FileCloseClosesTheActiveMovie) {
  ASSERT_NE(OpenClip(3), nullptr);
  EXPECT_TRUE(IsMenuItemEnabled(57602));
  ASSERT_TRUE(PickMenuItem(57602));
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_TRUE(App().GetOpenDocuments().empty());
  EXPECT_FALSE(IsMenuItemEnabled(57602));
}

// Ctrl+Shift-click on the main window's empty ground tells what the
// thumbnail cache holds.
TEST_F(CommandsJourney, CtrlShiftClickOnTheGroundShowsTheThumbnailCache) {
  // Mouse events of a QMdiArea arrive at its viewport, so the clicks are sent there. No movie is
  // opened, which leaves the point free of windows.
  QWidget* ground = MainFrame().Client()->viewport();
  QTest::mouseClick(ground, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(Boxes().shown.empty()) << "a plain click shows nothing";
  QTest::mouseClick(ground, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(5, 5));
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].caption, "Thumbnail Cache");
  // Finding the text at position 0 means that it starts with "RAM=".
  EXPECT_EQ(Boxes().shown[0].text.rfind("RAM=", 0), 0u) << Boxes().shown[0].text;
  EXPECT_NE(Boxes().shown[0].text.find("  File="), std::string::npos) << Boxes().shown[0].text;
}

}  // namespace
}  // namespace mosaro::test
