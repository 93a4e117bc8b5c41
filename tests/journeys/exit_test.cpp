// File > Exit, Ctrl+Q and Alt+F4 end the program through the movies' save
// prompts.

#include <QDialog>
#include <QApplication>
#include <QMdiArea>
#include <QTimer>

#include "app/movie_doc.h"
#include "core/ui_services.h"
#include "tests/journeys/journey.h"
#include "views/file_browser_link.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Runs each test once for every way of leaving the program. Where the program should end,
// ExitEndsTheMainLoop() starts a real event loop and triggers the exit inside it; where Cancel
// should keep it alive, the test calls Exit() directly and looks at what is left. Answers to the
// save prompt are queued in Boxes() beforehand, and the number of boxes shown tells how often the
// user was asked.
constexpr CommandId kFileExit = 57665;
constexpr CommandId kFileBrowser = 33091;

struct ExitWay {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  int key;  // 0: the menu item
  Qt::KeyboardModifiers modifiers;
};

class ExitJourney : public Journey, public testing::WithParamInterface<ExitWay> {
 protected:
  // Runs the exit from the program's main loop; whether the loop ended
  // (a loop still running after 5 s is stopped and answers false).
  bool ExitEndsTheMainLoop() {
    // The zero timer fires only once exec() is running, so the exit request meets a live loop;
    // quitting before exec() would have no effect on it.
    QTimer::singleShot(0, [this] { Exit(); });
    // Being local, the guard is destroyed on return and cannot stop a loop started later.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(5000);
    // An ordinary quit returns 0, while the guard's exit code of 99 makes this false.
    return QApplication::exec() == 0;
  }
  void Exit() {
    const ExitWay& way = GetParam();
    if (way.key == 0) {
      EXPECT_TRUE(PickMenuItem(kFileExit));
    } else {
      PressKey(way.key, way.modifiers);
    }
    Settle();
  }
  // Sets the modified flag by hand, so the save prompt appears without a real edit. A failed open
  // returns null for the caller to check.
  CMovieDoc* OpenModifiedMovie() {
    const std::string path = MakeFile("clip.avi",
                                      "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 3 "
                                      "-c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    CMovieDoc* document = OpenThroughFileMenu(path);
    if (document) document->SetModifiedFlag(true);
    return document;
  }
};

TEST_P(ExitJourney, WithoutMoviesTheProgramEnds) {
  EXPECT_TRUE(IsMenuItemEnabled(kFileExit));
  EXPECT_TRUE(ExitEndsTheMainLoop());
  EXPECT_FALSE(MainFrame().isVisible());
}

TEST_P(ExitJourney, AModifiedMovieAsksAndCancelKeepsEverything) {
  CMovieDoc* document = OpenModifiedMovie();
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(IsMenuItemEnabled(kFileExit));

  // The prompt comes up inside Exit(), so its answer has to be waiting.
  Boxes().Answer(kIdCancel);
  Exit();
  ASSERT_EQ(Boxes().shown.size(), 1u);
  // The low four bits of a message box style select its buttons; the mask drops the icon and
  // default-button bits.
  EXPECT_EQ(Boxes().shown[0].style & 0xF, static_cast<std::uint32_t>(kMbYesNoCancel));
  EXPECT_TRUE(MainFrame().isVisible());
  EXPECT_EQ(MainFrame().Client()->subWindowList().size(), 1);
  EXPECT_EQ(ActiveDocument(), document);
  EXPECT_TRUE(document->IsModified());

  Boxes().Answer(kIdNo);
  EXPECT_TRUE(ExitEndsTheMainLoop());
  // The count includes the cancelled attempt: one prompt for each of the two exits.
  EXPECT_EQ(Boxes().shown.size(), 2u);
  EXPECT_FALSE(MainFrame().isVisible());
}

// The file browser only hides when it is closed; it must not keep the
// program from ending, whether it is hidden or still shown.
TEST_P(ExitJourney, AFileBrowserOpenedBeforeDoesNotKeepTheProgramRunning) {
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  QWidget* browser = MainFrame().GetFileBrowser() ? MainFrame().GetFileBrowser()->Frame() : nullptr;
  ASSERT_NE(browser, nullptr);
  browser->close();
  Settle();
  // Confirms that the browser is hidden before the exit; the widget itself still exists and can be
  // asked.
  ASSERT_FALSE(browser->isVisible());
  EXPECT_TRUE(ExitEndsTheMainLoop());
  EXPECT_FALSE(MainFrame().isVisible());
}

TEST_P(ExitJourney, AShownFileBrowserAndAModifiedMovieAskOnceAndEnd) {
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  CMovieDoc* document = OpenModifiedMovie();
  ASSERT_NE(document, nullptr);
  // Cancel keeps the movie and the browser.
  Boxes().Answer(kIdCancel);
  Exit();
  EXPECT_TRUE(MainFrame().isVisible());
  ASSERT_NE(MainFrame().GetFileBrowser(), nullptr);
  // The browser and the movie each have a subwindow, so two remain after Cancel.
  EXPECT_EQ(MainFrame().Client()->subWindowList().size(), 2);

  Boxes().Answer(kIdNo);
  EXPECT_TRUE(ExitEndsTheMainLoop());
  // Two exits gave two prompts, both for the movie; the open browser adds none.
  EXPECT_EQ(Boxes().shown.size(), 2u);
  EXPECT_FALSE(MainFrame().isVisible());
}

// The last argument names each case after its ExitWay, so a failure shows Menu, CtrlQ or AltF4
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Ways, ExitJourney,
                         testing::Values(ExitWay{"Menu", 0, Qt::NoModifier},
                                         ExitWay{"CtrlQ", Qt::Key_Q, Qt::ControlModifier},
                                         ExitWay{"AltF4", Qt::Key_F4, Qt::AltModifier}),
                         [](const testing::TestParamInfo<ExitWay>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mosaro::test
